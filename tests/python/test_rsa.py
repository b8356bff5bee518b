"""RSA area: surface, loaders, and interoperation with the independent
`cryptography` package (OAEP blocks, PSS signatures, PEM forms)."""

from __future__ import annotations

import base64

import pytest
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives import serialization as ser
from cryptography.hazmat.primitives.asymmetric import ec, padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

import morvex
from morvex import InvalidInputError, DecryptionError, SignatureError, sync
from morvex.rsa import core

OAEP = padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None)


def pss(salt: int) -> padding.PSS:
    return padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=salt)


@pytest.fixture(scope="module")
def theirs(rsa_pair):
    """The library's pair as `cryptography` objects."""
    priv, pub = rsa_pair
    return ser.load_pem_private_key(priv.encode(), None), ser.load_pem_public_key(pub.encode())


def test_surface_names_and_facade():
    assert morvex.rsa.__all__ == [
        "new_key_pair", "encrypt", "decrypt", "encrypt_bytes", "decrypt_bytes",
        "sign", "verify", "sign_bytes", "verify_bytes", "core",
    ]
    assert (core.KEY_SIZE, core.PUBLIC_EXPONENT, core.MAX_OAEP_PLAINTEXT) == (4096, 65537, 446)
    assert core._OAEP == ("SHA-256", "MGF1", "SHA-256", b"")
    assert core._pss().salt_length == 32
    members = [n for n in vars(type(sync.rsa)) if not n.startswith("_")]
    assert members == morvex.rsa.__all__[:-1]
    assert sync.rsa.encrypt is core.encrypt_str and sync.rsa.verify is core.verify_str
    assert sync.rsa.decrypt_bytes is core.decrypt_bytes and sync.rsa.sign_bytes is core.sign_bytes
    for private in ("_load_public", "_load_private", "_encrypt_oaep", "_decrypt_oaep"):
        assert callable(getattr(core, private))


def test_key_pairs_are_fresh_pkcs8_and_spki(rsa_pairs):
    (priv_a, pub_a), (priv_b, pub_b) = rsa_pairs
    assert priv_a != priv_b and pub_a != pub_b
    assert priv_a.startswith("-----BEGIN PRIVATE KEY-----\n")
    assert pub_a.startswith("-----BEGIN PUBLIC KEY-----\n")
    key = core._load_public(pub_a)
    assert (key.type_name, key.bits, key.public_exponent, key.is_private) == ("RSA", 4096, 65537, False)
    assert core._load_private(priv_a).is_private
    with pytest.raises(TypeError):
        sync.rsa.new_key_pair(None)


def test_loaders_refuse_non_ascii_and_odd_texts(rsa_pair):
    priv, pub = rsa_pair
    pasted = pub[:64] + "\u00a0" + pub[64:]
    with pytest.raises(InvalidInputError) as info:
        core.encrypt_bytes(b"x", pasted)
    assert str(info.value) == (
        "Invalid RSA public key PEM: 'ascii' codec can't encode character '\\xa0' in position 64: "
        "ordinal not in range(128)"
    )
    assert info.value.__cause__ is not None
    # Lone surrogates reach the loader too, and are refused by it.
    with pytest.raises(InvalidInputError, match=r"^Invalid RSA private key PEM: 'ascii' codec .*'\\ud800'"):
        core.decrypt_bytes(b"\0" * 512, "\ud800" + priv)
    # ... at the loader's own step, after the checks before it.
    with pytest.raises(InvalidInputError, match="^Data cannot be empty$"):
        core.encrypt_bytes(b"", "\ud800")
    with pytest.raises(InvalidInputError, match=r"^Invalid RSA private key PEM: .+"):
        core.sign_bytes(b"x", pub)
    with pytest.raises(InvalidInputError, match=r"^Invalid RSA public key PEM: .+"):
        core.verify_bytes(b"x", b"y", priv)


def test_pem_forms_of_cryptography(rsa_pair, theirs):
    sk, pk = theirs
    pkcs1 = sk.private_bytes(ser.Encoding.PEM, ser.PrivateFormat.TraditionalOpenSSL, ser.NoEncryption()).decode()
    pkcs8 = sk.private_bytes(ser.Encoding.PEM, ser.PrivateFormat.PKCS8, ser.NoEncryption()).decode()
    pub1 = pk.public_bytes(ser.Encoding.PEM, ser.PublicFormat.PKCS1).decode()
    assert pkcs1.startswith("-----BEGIN RSA PRIVATE KEY-----") and pub1.startswith("-----BEGIN RSA PUBLIC KEY-----")
    block = core.encrypt_bytes(b"forms", pub1)
    assert core.decrypt_bytes(block, pkcs1) == core.decrypt_bytes(block, pkcs8) == b"forms"
    assert core.verify_bytes(b"forms", core.sign_bytes(b"forms", pkcs1), pub1)
    for enc in (ser.PrivateFormat.PKCS8, ser.PrivateFormat.TraditionalOpenSSL):
        locked = sk.private_bytes(ser.Encoding.PEM, enc, ser.BestAvailableEncryption(b"pw")).decode()
        with pytest.raises(InvalidInputError, match=r"^Invalid RSA private key PEM: .+"):
            core.decrypt_bytes(block, locked)
        with pytest.raises(InvalidInputError, match=r"^Invalid RSA private key PEM: .+"):
            core.sign_str("x", locked)


def test_cryptography_opens_our_blocks_and_we_open_its(rsa_pair, theirs):
    priv, pub = rsa_pair
    sk, pk = theirs
    for n in (1, 446):
        data = bytes(range(256)) * 2
        block = core.encrypt_bytes(data[:n], pub)
        assert len(block) == 512
        assert sk.decrypt(block, OAEP) == data[:n]
    assert core.decrypt_bytes(pk.encrypt(b"from them", OAEP), priv) == b"from them"
    assert core._decrypt_oaep(pk.encrypt(b"", OAEP), priv) == b""
    # The envelope: the RSA block holds the AES-256 key; tag before ciphertext.
    data = b"e" * 2000
    env = core.encrypt_bytes(data, pub)
    assert len(env) == 544 + len(data) and env[:4] == (512).to_bytes(4, "little")
    key = sk.decrypt(env[4:516], OAEP)
    assert len(key) == 32
    assert AESGCM(key).decrypt(env[516:528], env[544:] + env[528:544], None) == data


def test_pss_interop_and_salt_length(rsa_pair, theirs):
    priv, pub = rsa_pair
    sk, pk = theirs
    data = "signed text \u2713".encode()
    sig = core.sign_bytes(data, priv)
    pk.verify(sig, data, pss(32), hashes.SHA256())
    with pytest.raises(InvalidSignature):
        pk.verify(sig, data + b"!", pss(32), hashes.SHA256())
    assert core.verify_bytes(data, sk.sign(data, pss(32), hashes.SHA256()), pub) is True
    for salt in (0, 20, 64, padding.PSS.MAX_LENGTH):
        assert core.verify_bytes(data, sk.sign(data, pss(salt), hashes.SHA256()), pub) is False
    # Not PSS at all.
    assert core.verify_bytes(data, sk.sign(data, padding.PKCS1v15(), hashes.SHA256()), pub) is False
    b64 = core.sign_str("signed text \u2713", priv)
    assert len(b64) == 684
    pk.verify(base64.b64decode(b64), data, pss(32), hashes.SHA256())


def test_verify_answers_and_key_errors(rsa_pair, rsa_pairs):
    priv, pub = rsa_pair
    other_pub = rsa_pairs[1][1]
    sig = sync.rsa.sign("text", priv)
    assert sync.rsa.verify("text", sig, pub) is True
    assert sync.rsa.verify("text", sig, other_pub) is False
    assert sync.rsa.verify("text", sig[:-4] + " " + sig[-3:], "no key at all") is False
    assert sync.rsa.verify_bytes(b"text", b"", pub) is False
    with pytest.raises(InvalidInputError):
        sync.rsa.verify("text", sig, "no key at all")
    ec_key = ec.generate_private_key(ec.SECP256R1())
    ec_priv = ec_key.private_bytes(ser.Encoding.PEM, ser.PrivateFormat.PKCS8, ser.NoEncryption()).decode()
    ec_pub = ec_key.public_key().public_bytes(ser.Encoding.PEM, ser.PublicFormat.SubjectPublicKeyInfo).decode()
    with pytest.raises(InvalidInputError, match=r"^Invalid RSA public key PEM: not an RSA key \(EC\)$"):
        sync.rsa.verify_bytes(b"x", b"y", ec_pub)
    with pytest.raises(SignatureError, match=r"^RSA signing failed: not an RSA key \(EC\)$") as info:
        sync.rsa.sign_bytes(b"x", ec_priv)
    assert isinstance(info.value.__cause__, RuntimeError)


def test_encrypt_decrypt_forms_and_errors(rsa_pair, rsa_pairs):
    priv, pub = rsa_pair
    text = "na\u00efve \U0001f511"
    c = sync.rsa.encrypt(text, pub)
    assert len(c) == 684 and sync.rsa.decrypt(c, priv) == text
    big = bytearray(b"\x5a" * (1 << 20))
    env = sync.rsa.encrypt_bytes(memoryview(big), pub)
    assert len(env) == (1 << 20) + 544
    assert sync.rsa.decrypt_bytes(bytearray(env), priv) == big
    with pytest.raises(DecryptionError, match="^Ciphertext is not valid Base64$") as info:
        sync.rsa.decrypt(c + "\n", priv)
    assert type(info.value.__cause__).__name__ == "Error"  # binascii.Error
    with pytest.raises(DecryptionError, match=r"^RSA decryption failed: .+"):
        sync.rsa.decrypt("", priv)
    with pytest.raises(DecryptionError, match=r"^RSA decryption failed: .+"):
        sync.rsa.decrypt(c, rsa_pairs[1][0])
    with pytest.raises(DecryptionError, match="^Decrypted data is not valid UTF-8$") as info:
        sync.rsa.decrypt(base64.b64encode(sync.rsa.encrypt_bytes(b"\xff", pub)).decode(), priv)
    assert isinstance(info.value.__cause__, UnicodeDecodeError)
    with pytest.raises(InvalidInputError, match="^Plaintext cannot be empty$"):
        sync.rsa.encrypt("", "no key")
    with pytest.raises(TypeError):
        sync.rsa.encrypt_bytes("text", pub)


@pytest.mark.asyncio
async def test_async_area(rsa_pair):
    priv, pub = rsa_pair
    c = await morvex.rsa.encrypt("async", pub)
    assert await morvex.rsa.decrypt(c, priv) == "async"
    blob = await morvex.rsa.encrypt_bytes(b"short", pub)
    assert await morvex.hybrid.decrypt_bytes(blob, priv) == b"short"
    sig = await morvex.rsa.sign_bytes(b"d", priv)
    assert await morvex.rsa.verify_bytes(b"d", sig, pub)
    assert await morvex.rsa.verify("d", await morvex.rsa.sign("d", priv), pub)
    with pytest.raises(InvalidInputError, match="^Data cannot be empty$"):
        await morvex.rsa.encrypt_bytes(b"", pub)
    fresh_priv, fresh_pub = await morvex.rsa.new_key_pair()
    assert fresh_priv.startswith("-----BEGIN PRIVATE KEY-----") and fresh_pub != pub
