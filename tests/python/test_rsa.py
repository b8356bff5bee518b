"""RSA and envelope areas checked against the independent `cryptography`
package: OAEP blocks, envelopes, PSS signatures, PEM forms, and the key
texts' complaint in the words of Python's codec."""

from __future__ import annotations

import base64

import pytest
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives import serialization as ser
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

from morvex import InvalidInputError
from morvex.rsa import core

OAEP = padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None)


def pss(salt: int) -> padding.PSS:
    return padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=salt)


@pytest.fixture(scope="module")
def theirs(rsa_pair):
    """A pair of tests/data/keys as `cryptography` objects."""
    priv, pub = rsa_pair
    return ser.load_pem_private_key(priv.encode(), None), ser.load_pem_public_key(pub.encode())


def test_new_key_pairs_as_cryptography_reads_them():
    (priv_a, pub_a), (priv_b, pub_b) = core.new_key_pair(), core.new_key_pair()
    assert priv_a != priv_b and pub_a != pub_b
    assert priv_a.startswith("-----BEGIN PRIVATE KEY-----\n") and pub_a.startswith("-----BEGIN PUBLIC KEY-----\n")
    sk, pk = ser.load_pem_private_key(priv_a.encode(), None), ser.load_pem_public_key(pub_a.encode())
    assert (sk.key_size, sk.private_numbers().public_numbers) == (4096, pk.public_numbers())
    assert pk.public_numbers().e == 65537
    assert sk.decrypt(core.encrypt_bytes(b"fresh", pub_a), OAEP) == b"fresh"
    key = core._load_public(pub_a)
    assert (key.type_name, key.bits, key.public_exponent, key.is_private) == ("RSA", 4096, 65537, False)


@pytest.mark.parametrize("text", ["-----BEGIN PUBLIC KEY-----\n\u00a0AAAA", "ab\u20ac", "key \u00e9\u20ac\u00e9 x \u00e9",
                                  "\U0001f511", "\ud800"])
def test_loaders_refuse_non_ascii_as_pythons_codec_words_it(text):
    with pytest.raises(UnicodeEncodeError) as oracle:
        text.encode("ascii")
    with pytest.raises(InvalidInputError) as info:
        core.encrypt_bytes(b"x", text)
    assert str(info.value) == f"Invalid RSA public key PEM: {oracle.value}"
    assert str(info.value.__cause__) == str(oracle.value)
    with pytest.raises(InvalidInputError, match=r"^Invalid RSA private key PEM: 'ascii' codec "):
        core.decrypt_bytes(b"\0" * 512, text)


def test_pem_forms_of_cryptography(theirs):
    sk, pk = theirs
    pkcs1 = sk.private_bytes(ser.Encoding.PEM, ser.PrivateFormat.TraditionalOpenSSL, ser.NoEncryption()).decode()
    pkcs8 = sk.private_bytes(ser.Encoding.PEM, ser.PrivateFormat.PKCS8, ser.NoEncryption()).decode()
    pub1 = pk.public_bytes(ser.Encoding.PEM, ser.PublicFormat.PKCS1).decode()
    assert pkcs1.startswith("-----BEGIN RSA PRIVATE KEY-----") and pub1.startswith("-----BEGIN RSA PUBLIC KEY-----")
    block = core.encrypt_bytes(b"forms", pub1)
    assert core.decrypt_bytes(block, pkcs1) == core.decrypt_bytes(block, pkcs8) == b"forms"
    assert core.verify_bytes(b"forms", core.sign_bytes(b"forms", pkcs1), pub1)


def test_cryptography_opens_our_blocks_and_we_open_its(rsa_pair, theirs):
    priv, pub = rsa_pair
    sk, pk = theirs
    data = bytes(range(256)) * 2
    for n in (1, 446):
        block = core.encrypt_bytes(data[:n], pub)
        assert len(block) == 512 and sk.decrypt(block, OAEP) == data[:n]
    assert core.decrypt_bytes(pk.encrypt(b"from them", OAEP), priv) == b"from them"
    assert core._decrypt_oaep(pk.encrypt(b"", OAEP), priv) == b""
    # The envelope: the RSA block holds the AES-256 key; tag before ciphertext.
    env = core.encrypt_bytes(data * 4, pub)
    assert len(env) == 544 + len(data) * 4 and env[:4] == (512).to_bytes(4, "little")
    key = sk.decrypt(env[4:516], OAEP)
    assert len(key) == 32
    assert AESGCM(key).decrypt(env[516:528], env[544:] + env[528:544], None) == data * 4


def test_pss_interop_and_salt_length(rsa_pair, theirs):
    priv, pub = rsa_pair
    sk, pk = theirs
    data = "signed text \u2713".encode()
    pk.verify(core.sign_bytes(data, priv), data, pss(32), hashes.SHA256())
    pk.verify(base64.b64decode(core.sign_str("signed text \u2713", priv)), data, pss(32), hashes.SHA256())
    with pytest.raises(InvalidSignature):
        pk.verify(core.sign_bytes(data, priv), data + b"!", pss(32), hashes.SHA256())
    assert core.verify_bytes(data, sk.sign(data, pss(32), hashes.SHA256()), pub) is True
    for salt in (0, 20, 64, padding.PSS.MAX_LENGTH):
        assert core.verify_bytes(data, sk.sign(data, pss(salt), hashes.SHA256()), pub) is False
    assert core.verify_bytes(data, sk.sign(data, padding.PKCS1v15(), hashes.SHA256()), pub) is False
