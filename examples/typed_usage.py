# pyright: strict
"""Every public operation of morvex, awaited and called synchronously, with
the types a checker sees (`make typecheck` runs mypy --strict and pyright on
this file).

Small parameters keep it quick: a low PBKDF2 count, a Gen8 key and ML-DSA.
"""

from __future__ import annotations

import asyncio
import io
import pathlib
import tempfile
import time

import morvex
from morvex import sync
from morvex.quantum import QuantumGeneration, QuantumStrength, SignatureAlgorithm

KEY = "correct horse battery staple"
ITERATIONS = 1_000  # far below the default 210000: a demonstration, not a policy


async def async_surface(lines: list[str]) -> tuple[str, str]:
    # AES-256-GCM under a key text.
    token: str = await morvex.aes.encrypt("hello", KEY)
    assert await morvex.aes.decrypt(token, KEY) == "hello"
    blob: bytes = await morvex.aes.encrypt_bytes(b"\x00\x01\x02", KEY)
    assert await morvex.aes.decrypt_bytes(blob, KEY) == b"\x00\x01\x02"
    lines.append(f"aes: text token {len(token)} chars, sealed blob {len(blob)} bytes")
    bound: bytes = await morvex.aes.encrypt_bytes(b"row", KEY, associated_data=b"id=7")
    assert await morvex.aes.decrypt_bytes(bound, KEY, associated_data=b"id=7") == b"row"
    bound_text: str = await morvex.aes.encrypt("row", KEY, associated_data=b"id=7")
    assert await morvex.aes.decrypt(bound_text, KEY, associated_data=b"id=7") == "row"

    # Chunked streams: whole buffers, files (paths or file objects), ranges.
    folder = pathlib.Path(tempfile.mkdtemp())
    (folder / "plain").write_bytes(b"p" * 40_000)
    sealed: bytes = await morvex.stream.encrypt_bytes(b"q" * 40_000, KEY, b"ctx")
    assert await morvex.stream.decrypt_bytes(sealed, KEY, b"ctx") == b"q" * 40_000
    await morvex.stream.encrypt_file(folder / "plain", str(folder / "sealed"), KEY)
    with open(folder / "sealed", "rb") as src:
        out = io.BytesIO()
        await morvex.stream.decrypt_file(src, out, KEY)
    assert out.getvalue() == b"p" * 40_000
    part: bytes = await morvex.stream.read_range(folder / "sealed", KEY, -3, 3)
    assert part == b"ppp"
    lines.append(f"stream: 40000 bytes sealed in {len(sealed)} bytes")

    # RSA-4096: a direct block for short data, an envelope for long data.
    private_pem, public_pem = await morvex.rsa.new_key_pair()
    ct: str = await morvex.rsa.encrypt("short secret", public_pem)
    assert await morvex.rsa.decrypt(ct, private_pem) == "short secret"
    long_blob: bytes = await morvex.rsa.encrypt_bytes(b"x" * 1000, public_pem)
    assert await morvex.rsa.decrypt_bytes(long_blob, private_pem) == b"x" * 1000
    sig_b64: str = await morvex.rsa.sign("statement", private_pem)
    ok: bool = await morvex.rsa.verify("statement", sig_b64, public_pem)
    assert ok
    sig: bytes = await morvex.rsa.sign_bytes(b"statement", private_pem)
    assert await morvex.rsa.verify_bytes(b"statement", sig, public_pem)
    assert not await morvex.rsa.verify_bytes(b"other", sig, public_pem)
    lines.append(f"rsa: envelope of 1000 bytes is {len(long_blob)} bytes, signature {len(sig)} bytes")

    # Hybrid envelopes; decrypt_bytes also opens a direct RSA block.
    env: str = await morvex.hybrid.encrypt("any length", public_pem)
    assert await morvex.hybrid.decrypt(env, private_pem) == "any length"
    env_blob: bytes = await morvex.hybrid.encrypt_bytes(b"payload", public_pem)
    assert await morvex.hybrid.decrypt_bytes(env_blob, private_pem) == b"payload"
    direct: bytes = await morvex.rsa.encrypt_bytes(b"tiny", public_pem)
    assert await morvex.hybrid.decrypt_bytes(direct, private_pem) == b"tiny"
    lines.append(f"hybrid: envelope of 7 bytes is {len(env_blob)} bytes")

    # Password records.
    record: str = await morvex.password.hash("hunter2", ITERATIONS)
    assert await morvex.password.verify("hunter2", record)
    assert not await morvex.password.verify("hunter3", record)
    stale: bool = await morvex.password.needs_rehash(record)
    assert stale  # below the rehash threshold
    lines.append(f"password: record of {len(record)} chars, needs rehash: {stale}")

    # Post-quantum: Gen8 (X25519 + ML-KEM) and ML-DSA.
    pq_pub, pq_priv = await morvex.quantum.generate_keypair()
    secret, message = await morvex.quantum.encrypt("post-quantum hello", pq_pub)
    plain: str = await morvex.quantum.decrypt(message, pq_priv, secret)
    assert plain == "post-quantum hello"
    s_pub, s_priv = await morvex.quantum.generate_signature_keypair(SignatureAlgorithm.ML_DSA, QuantumStrength.STANDARD)
    pq_sig: bytes = await morvex.quantum.sign(b"document", s_priv)
    assert await morvex.quantum.verify(b"document", pq_sig, s_pub)
    lines.append(f"quantum: Gen8 public key {len(pq_pub)} bytes, ML-DSA-44 signature {len(pq_sig)} bytes")

    # Every operation's error is one of the package's classes.
    try:
        await morvex.aes.decrypt("not base64!", KEY)
    except morvex.DecryptionError as err:
        lines.append(f"errors: {type(err).__name__}: {err}")
    return private_pem, public_pem


def sync_surface(lines: list[str], private_pem: str, public_pem: str) -> None:
    token = sync.aes.encrypt("hello", KEY)
    assert sync.aes.decrypt(token, KEY) == "hello"
    assert sync.aes.decrypt_bytes(sync.aes.encrypt_bytes(b"abc", KEY), KEY) == b"abc"
    assert sync.aes.decrypt(sync.aes.encrypt("t", KEY, associated_data=b"a"), KEY, associated_data=b"a") == "t"

    enc = sync.stream.Encryptor(KEY, b"ctx")
    wire: bytes = enc.update(b"chunked ") + enc.update(b"data") + enc.finalize()
    dec = sync.stream.Decryptor(KEY, b"ctx")
    assert dec.update(wire) + dec.finalize() == b"chunked data"
    assert sync.stream.read_range(wire, KEY, 0, 7, b"ctx") == b"chunked"
    assert sync.stream.decrypt_bytes(sync.stream.encrypt_bytes(b"", KEY), KEY) == b""
    folder = pathlib.Path(tempfile.mkdtemp())
    sync.stream.encrypt_file(io.BytesIO(b"f" * 100), folder / "sealed", KEY)
    sync.stream.decrypt_file(folder / "sealed", folder / "plain", KEY)
    assert (folder / "plain").read_bytes() == b"f" * 100

    pair: tuple[str, str] = sync.rsa.new_key_pair()
    assert pair[0].startswith("-----BEGIN PRIVATE KEY-----")
    assert sync.rsa.decrypt(sync.rsa.encrypt("s", public_pem), private_pem) == "s"
    assert sync.rsa.decrypt_bytes(sync.rsa.encrypt_bytes(b"s", public_pem), private_pem) == b"s"
    assert sync.rsa.verify("t", sync.rsa.sign("t", private_pem), public_pem)
    assert sync.rsa.verify_bytes(b"t", sync.rsa.sign_bytes(b"t", private_pem), public_pem)

    assert sync.hybrid.decrypt(sync.hybrid.encrypt("h", public_pem), private_pem) == "h"
    assert sync.hybrid.decrypt_bytes(sync.hybrid.encrypt_bytes(b"h", public_pem), private_pem) == b"h"

    record = sync.password.hash("pw", ITERATIONS)
    assert sync.password.verify("pw", record) and sync.password.needs_rehash(record)

    pub, priv = sync.quantum.generate_keypair(QuantumGeneration.GEN8, QuantumStrength.STANDARD)
    secret, message = sync.quantum.encrypt("q", pub)
    assert sync.quantum.decrypt(message, priv, secret) == "q"
    s_pub, s_priv = sync.quantum.generate_signature_keypair()
    assert sync.quantum.verify(b"d", sync.quantum.sign(b"d", s_priv), s_pub)
    lines.append("sync: every facade member gave the same results")


def main() -> None:
    start = time.perf_counter()
    lines: list[str] = [f"morvex {morvex.__version__}"]
    private_pem, public_pem = asyncio.run(async_surface(lines))
    sync_surface(lines, private_pem, public_pem)
    lines.append(f"done in {time.perf_counter() - start:.2f} s")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
