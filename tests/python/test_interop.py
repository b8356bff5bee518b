"""The classic areas against independent implementations: sealed blobs, OAEP
blocks, envelopes and PSS against `cryptography`; records against hashlib, json."""

from __future__ import annotations

import base64
import datetime
import hashlib
import json
import os
import re

import pytest
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives import serialization as ser
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from hypothesis import given, settings
from hypothesis import strategies as st

from morvex import DecryptionError
from morvex._internal.keys import convert_key
from morvex.aes import core as aes
from morvex.password import core as password
from morvex.rsa import core


@settings(max_examples=30, deadline=None)
@given(st.binary(min_size=1, max_size=300),
       st.text(min_size=1, max_size=30) | st.binary(min_size=1, max_size=70).map(lambda b: base64.b64encode(b).decode()))
def test_blobs_open_with_independent_aesgcm_and_back(data, key):
    raw_key = convert_key(key)
    blob = aes.encrypt_bytes(data, key)
    assert AESGCM(raw_key).decrypt(blob[:12], blob[12:], None) == data
    nonce = os.urandom(12)
    assert aes.decrypt_bytes(nonce + AESGCM(raw_key).encrypt(nonce, data, None), key) == data


def test_independent_aesgcm_edge_blobs():
    raw, nonce = AESGCM.generate_key(bit_length=256), os.urandom(12)
    # Associated data is never used: a blob sealed with some does not open;
    # 28 bytes that authenticate as the empty plaintext are still refused.
    for blob in (nonce + AESGCM(raw).encrypt(nonce, b"x", b"ad"), nonce + AESGCM(raw).encrypt(nonce, b"", None)):
        with pytest.raises(DecryptionError, match="^AES decryption failed: data is not valid AES-GCM") as info:
            aes.decrypt_bytes(blob, base64.b64encode(raw).decode())
        assert info.value.__cause__ is None


OAEP = padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None)


def pss(salt: int) -> padding.PSS:
    return padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=salt)


@pytest.fixture(scope="module")
def theirs(rsa_pairs):
    """A pair of tests/data/keys as `cryptography` objects."""
    priv, pub = rsa_pairs[0]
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


def test_cryptography_opens_our_blocks_and_envelopes(rsa_pairs, theirs):
    priv, pub = rsa_pairs[0]
    sk, pk = theirs
    data = bytes(range(256)) * 2
    for n in (1, 446):
        block = core.encrypt_bytes(data[:n], pub)
        assert len(block) == 512 and sk.decrypt(block, OAEP) == data[:n]
    # (Blocks and envelopes made by cryptography: the frozen vectors.)
    # The envelope: the RSA block holds the AES-256 key; tag before ciphertext.
    env = core.encrypt_bytes(data * 4, pub)
    assert len(env) == 544 + len(data) * 4 and env[:4] == (512).to_bytes(4, "little")
    key = sk.decrypt(env[4:516], OAEP)
    assert len(key) == 32
    assert AESGCM(key).decrypt(env[516:528], env[544:] + env[528:544], None) == data * 4


def test_pss_interop_and_salt_length(rsa_pairs, theirs):
    priv, pub = rsa_pairs[0]
    sk, pk = theirs
    data = "signed text \u2713".encode()
    pk.verify(core.sign_bytes(data, priv), data, pss(32), hashes.SHA256())
    pk.verify(base64.b64decode(core.sign_str("signed text \u2713", priv)), data, pss(32), hashes.SHA256())
    # Its signatures with a salt of 32 and of 20: the frozen vectors.
    for salt in (0, 64, padding.PSS.MAX_LENGTH):
        assert core.verify_bytes(data, sk.sign(data, pss(salt), hashes.SHA256()), pub) is False
    assert core.verify_bytes(data, sk.sign(data, padding.PKCS1v15(), hashes.SHA256()), pub) is False


RECORD_RE = re.compile(
    r'\{"algorithm":"pbkdf2","createdUtc":"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)","hash":"([A-Za-z0-9+/]{86}==)",'
    r'"parameters":\{"hashAlgorithm":"SHA512","iterations":(\d+),"outputLength":64,"saltLength":32\},'
    r'"salt":"([A-Za-z0-9+/]{43}=)","version":2\}'
)


def test_record_text_is_byte_exact_and_matches_hashlib():
    text = "pässwörd \u20ac\U0001f600"
    rec = password.hash_password(text, 1000)
    m = RECORD_RE.fullmatch(rec)
    assert m, rec
    created, h, iterations, salt = m.groups()
    # Non-ASCII passwords derive over their UTF-8 bytes.
    want = hashlib.pbkdf2_hmac("sha512", text.encode(), base64.b64decode(salt), 1000, 64)
    assert iterations == "1000" and base64.b64decode(h) == want
    # Exactly what json writes with sorted keys and compact separators.
    assert rec == json.dumps(json.loads(rec), sort_keys=True, separators=(",", ":"))
    # UTC, to the whole second, at the time of the call.
    when = datetime.datetime.strptime(created, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    assert abs((datetime.datetime.now(datetime.timezone.utc) - when).total_seconds()) < 30
