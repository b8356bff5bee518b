#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "morvex/encoding.hpp"
#include "morvex/hybrid.hpp"
#include "morvex/rsa.hpp"
#include "test_rsa_keys.hpp"
#include "test_util.hpp"

using namespace morvex;
using namespace morvex::test;

namespace {

// Expects `stmt` to throw `Err` whose message begins with `prefix` and goes
// on with a non-empty text; returns the message.
#define EXPECT_PREFIXED_ERROR(stmt, Err, prefix)                                       \
  do {                                                                                 \
    try {                                                                              \
      stmt;                                                                            \
      ADD_FAILURE() << "expected " #Err " \"" << (prefix) << "...\"";                  \
    } catch (const Err& e__) {                                                         \
      const std::string m__ = e__.what();                                              \
      EXPECT_EQ(m__.rfind(prefix, 0), 0u) << m__;                                      \
      EXPECT_GT(m__.size(), std::string(prefix).size()) << m__;                        \
      EXPECT_TRUE(e__.cause() != nullptr) << m__;                                      \
    } catch (const std::exception& e__) {                                              \
      ADD_FAILURE() << "unexpected exception: " << e__.what();                         \
    }                                                                                  \
  } while (0)

constexpr const char* kPubPrefix = "Invalid RSA public key PEM: ";
constexpr const char* kPrivPrefix = "Invalid RSA private key PEM: ";
constexpr const char* kEncFailed = "RSA encryption failed: ";
constexpr const char* kDecFailed = "RSA decryption failed: ";

Bytes filled(std::size_t n, std::uint8_t seed = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 31);
  return b;
}

Bytes plain(const SecureBytes& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(RsaKeys, NewKeyPairIsPkcs8AndSpkiOfA4096BitKey) {
  const auto [priv, pub] = rsa::new_key_pair();
  EXPECT_EQ(priv.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(pub.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  const rsa::Key pk = rsa::_load_public(pub);
  EXPECT_TRUE(EVP_PKEY_is_a(pk.get(), "RSA"));
  EXPECT_EQ(EVP_PKEY_get_bits(pk.get()), 4096);
  BIGNUM* e = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(pk.get(), "e", &e), 1);
  EXPECT_EQ(BN_get_word(e), rsa::PUBLIC_EXPONENT);
  BN_free(e);
  const rsa::Key sk = rsa::_load_private(priv);
  EXPECT_EQ(EVP_PKEY_eq(pk.get(), sk.get()), 1);  // the halves belong together
  const Bytes msg = bytes_of("pair");
  EXPECT_EQ(plain(rsa::_decrypt_oaep(rsa::_encrypt_oaep(msg, pub), priv)), msg);
}

TEST(RsaKeys, LoadersReadTheirFormsOfAnyKeyType) {
  const rsa::Key a = rsa::_load_public(kPublicA);
  const rsa::Key a1 = rsa::_load_public(kPublicA_Pkcs1);
  EXPECT_EQ(EVP_PKEY_eq(a.get(), a1.get()), 1);
  const rsa::Key s8 = rsa::_load_private(kPrivateA);
  const rsa::Key s1 = rsa::_load_private(kPrivateA_Pkcs1);
  EXPECT_EQ(EVP_PKEY_eq(s8.get(), s1.get()), 1);
  EXPECT_EQ(EVP_PKEY_eq(a.get(), s8.get()), 1);
  // Type and size play no part in loading.
  EXPECT_TRUE(EVP_PKEY_is_a(rsa::_load_public(kEcPublic).get(), "EC"));
  EXPECT_TRUE(EVP_PKEY_is_a(rsa::_load_private(kEcPrivate).get(), "EC"));
  EXPECT_EQ(EVP_PKEY_get_bits(rsa::_load_public(kPublic2048).get()), 2048);
}

TEST(RsaKeys, UnreadableTextsFailWithTheLoadersPrefix) {
  const std::string pub = kPublicA;
  std::string broken_b64 = pub;
  broken_b64[40] = '*';
  std::string broken_der = pub;
  broken_der[60] = broken_der[60] == 'A' ? 'B' : 'A';
  const std::string wrong_label = "-----BEGIN CERTIFICATE-----\n" + pub.substr(27, pub.size() - 27 - 25) +
                                  "-----END CERTIFICATE-----\n";
  for (const std::string& t : {std::string(), std::string("hello"), std::string(kPrivateA), broken_b64, broken_der,
                               wrong_label, pub.substr(0, pub.size() / 2)})
    EXPECT_PREFIXED_ERROR(rsa::_load_public(t), InvalidInputError, kPubPrefix);
  for (const char* t : {"", "hello", kPublicA, kPublicA_Pkcs1, kEncryptedPkcs8, kEncryptedPkcs1})
    EXPECT_PREFIXED_ERROR(rsa::_load_private(t), InvalidInputError, kPrivPrefix);
}

TEST(RsaKeys, NonAsciiTextIsRefusedByTheLoader) {
  // A non-breaking space pasted into the Base64 lines.
  std::string pub = kPublicA;
  pub.insert(64, "\xC2\xA0");
  EXPECT_MORVEX_ERROR(rsa::_load_public(pub), InvalidInputError,
                      "Invalid RSA public key PEM: 'ascii' codec can't encode character '\\xa0' in position 64: "
                      "ordinal not in range(128)");
  EXPECT_MORVEX_ERROR(rsa::_load_private("ab\xE2\x82\xAC"), InvalidInputError,
                      "Invalid RSA private key PEM: 'ascii' codec can't encode character '\\u20ac' in position 2: "
                      "ordinal not in range(128)");
  EXPECT_MORVEX_ERROR(rsa::_load_private("\xF0\x9F\x94\x91"), InvalidInputError,
                      "Invalid RSA private key PEM: 'ascii' codec can't encode character '\\U0001f511' in position "
                      "0: ordinal not in range(128)");
  // A run of characters is reported as a range (in characters, not bytes).
  EXPECT_MORVEX_ERROR(rsa::_load_public("key \xC3\xA9\xE2\x82\xAC\xC3\xA9 x \xC3\xA9"), InvalidInputError,
                      "Invalid RSA public key PEM: 'ascii' codec can't encode characters in position 4-6: "
                      "ordinal not in range(128)");
  // Stray bytes (a lone surrogate handed on as such) never read out of bounds.
  EXPECT_PREFIXED_ERROR(rsa::_load_public("\xED\xA0"), InvalidInputError, kPubPrefix);
  EXPECT_PREFIXED_ERROR(rsa::_load_public("\xFF"), InvalidInputError, kPubPrefix);
}

TEST(RsaOaep, BlocksRoundTripUpToTheLimit) {
  for (std::size_t n : {0u, 1u, 100u, 446u}) {
    const Bytes data = filled(n);
    const Bytes a = rsa::_encrypt_oaep(data, kPublicA);
    const Bytes b = rsa::_encrypt_oaep(data, kPublicA_Pkcs1);
    ASSERT_EQ(a.size(), 512u);
    EXPECT_NE(a, b);  // randomised
    EXPECT_EQ(plain(rsa::_decrypt_oaep(a, kPrivateA)), data);
    EXPECT_EQ(plain(rsa::_decrypt_oaep(b, kPrivateA_Pkcs1)), data);
  }
}

TEST(RsaOaep, TheSharedParametersOnAContextOfOurOwn) {
  // What other areas do with _OAEP: their own context, the library's blocks.
  const rsa::Key key = rsa::_load_public(kPublicA);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
  rsa::apply_oaep(ctx);
  Bytes block(512);
  std::size_t len = block.size();
  const Bytes msg = bytes_of("session key");
  ASSERT_EQ(EVP_PKEY_encrypt(ctx, block.data(), &len, msg.data(), msg.size()), 1);
  EVP_PKEY_CTX_free(ctx);
  EXPECT_EQ(plain(rsa::_decrypt_oaep(block, kPrivateA)), msg);
  const rsa::Key sk = rsa::_load_private(kPrivateA);
  EXPECT_EQ(plain(rsa::decrypt_oaep_with(sk.get(), rsa::encrypt_oaep_with(key.get(), msg))), msg);
}

TEST(RsaOaep, TooLargeIsRefusedBeforeTheKeyIsRead) {
  EXPECT_MORVEX_ERROR(rsa::_encrypt_oaep(filled(447), "not a key"), InvalidInputError,
                      "Data too large for a direct RSA-OAEP block (447 > 446 bytes)");
  EXPECT_MORVEX_ERROR(rsa::_encrypt_oaep(filled(100000), kPublicA), InvalidInputError,
                      "Data too large for a direct RSA-OAEP block (100000 > 446 bytes)");
  EXPECT_PREFIXED_ERROR(rsa::_encrypt_oaep(filled(446), "not a key"), InvalidInputError, kPubPrefix);
  EXPECT_PREFIXED_ERROR(rsa::_encrypt_oaep(filled(1), kPrivateA), InvalidInputError, kPubPrefix);
  EXPECT_PREFIXED_ERROR(rsa::_decrypt_oaep(filled(512), kPublicA), InvalidInputError, kPrivPrefix);
}

TEST(RsaOaep, BadBlocksFailAsDecryption) {
  const Bytes block = rsa::_encrypt_oaep(bytes_of("secret"), kPublicA);
  Bytes altered = block;
  altered[200] ^= 0x01;
  const Bytes longer = [&] { Bytes b = block; b.push_back(0); return b; }();
  for (const Bytes& b : {altered, Bytes(block.begin(), block.end() - 1), longer, Bytes(), Bytes(512, 0xFF)})
    EXPECT_PREFIXED_ERROR(rsa::_decrypt_oaep(b, kPrivateA), DecryptionError, kDecFailed);
  EXPECT_PREFIXED_ERROR(rsa::_decrypt_oaep(block, kPrivateB), DecryptionError, kDecFailed);
}

TEST(RsaOaep, SmallerAndNonRsaKeys) {
  const Bytes block = rsa::_encrypt_oaep(filled(190), kPublic2048);
  EXPECT_EQ(block.size(), 256u);
  EXPECT_EQ(plain(rsa::_decrypt_oaep(block, kPrivate2048)), filled(190));
  for (std::size_t n : {191u, 446u}) EXPECT_PREFIXED_ERROR(rsa::_encrypt_oaep(filled(n), kPublic2048), EncryptionError, kEncFailed);
  EXPECT_PREFIXED_ERROR(rsa::_encrypt_oaep(filled(10), kEcPublic), EncryptionError, kEncFailed);
  EXPECT_PREFIXED_ERROR(rsa::_decrypt_oaep(block, kEcPrivate), DecryptionError, kDecFailed);
}

TEST(RsaPss, SignaturesVerifyAndEveryChangeIsFalse) {
  const Bytes data = bytes_of("message to sign");
  const Bytes sig = rsa::sign_bytes(data, kPrivateA);
  const Bytes sig2 = rsa::sign_bytes(data, kPrivateA_Pkcs1);
  ASSERT_EQ(sig.size(), 512u);
  EXPECT_NE(sig, sig2);  // fresh salt
  EXPECT_TRUE(rsa::verify_bytes(data, sig, kPublicA));
  EXPECT_TRUE(rsa::verify_bytes(data, sig2, kPublicA_Pkcs1));
  Bytes other_data = data;
  other_data[0] ^= 1;
  Bytes other_sig = sig;
  other_sig[100] ^= 1;
  EXPECT_FALSE(rsa::verify_bytes(other_data, sig, kPublicA));
  EXPECT_FALSE(rsa::verify_bytes(data, other_sig, kPublicA));
  EXPECT_FALSE(rsa::verify_bytes(data, sig, kPublicB));
  EXPECT_FALSE(rsa::verify_bytes(data, Bytes(sig.begin(), sig.end() - 1), kPublicA));
  EXPECT_FALSE(rsa::verify_bytes(data, Bytes(), kPublicA));
  Bytes longer = sig;
  longer.push_back(0);
  EXPECT_FALSE(rsa::verify_bytes(data, longer, kPublicA));
  // Empty data is signed like any other.
  EXPECT_TRUE(rsa::verify_bytes({}, rsa::sign_bytes({}, kPrivateA), kPublicA));
  // A 2048-bit key signs with its own modulus length.
  const Bytes small = rsa::sign_bytes(data, kPrivate2048);
  EXPECT_EQ(small.size(), 256u);
  EXPECT_TRUE(rsa::verify_bytes(data, small, kPublic2048));
}

TEST(RsaPss, TextFormsAndKeyErrors) {
  const std::string sig = rsa::sign_str("", kPrivateA);
  EXPECT_EQ(sig.size(), 684u);
  EXPECT_TRUE(rsa::verify_str("", sig, kPublicA));
  const std::string text = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC";
  const std::string sig_text = rsa::sign_str(text, kPrivateA);
  EXPECT_TRUE(rsa::verify_bytes(as_bytes(text), encoding::base64_decode(sig_text), kPublicA));
  EXPECT_FALSE(rsa::verify_str(text + "!", sig_text, kPublicA));
  // Not Base64: false, without the key text being read.
  EXPECT_FALSE(rsa::verify_str(text, sig_text.substr(0, 100) + " " + sig_text.substr(100), kPublicA));
  EXPECT_FALSE(rsa::verify_str(text, sig_text + "\n", "not a key"));
  EXPECT_PREFIXED_ERROR(rsa::verify_str(text, sig_text, "not a key"), InvalidInputError, kPubPrefix);
  EXPECT_PREFIXED_ERROR(rsa::sign_bytes(bytes_of("x"), kPublicA), InvalidInputError, kPrivPrefix);
  EXPECT_PREFIXED_ERROR(rsa::sign_str("x", kEncryptedPkcs8), InvalidInputError, kPrivPrefix);
  EXPECT_PREFIXED_ERROR(rsa::verify_bytes(bytes_of("x"), Bytes(512), kPrivateA), InvalidInputError, kPubPrefix);
}

TEST(RsaPss, KeysOfAnotherAlgorithm) {
  EXPECT_MORVEX_ERROR(rsa::sign_bytes(bytes_of("x"), kEcPrivate), SignatureError,
                      "RSA signing failed: not an RSA key (EC)");
  EXPECT_MORVEX_ERROR(rsa::verify_bytes(bytes_of("x"), Bytes(64), kEcPublic), InvalidInputError,
                      "Invalid RSA public key PEM: not an RSA key (EC)");
  EXPECT_MORVEX_ERROR(rsa::verify_str("x", "AAAA", kEcPublic), InvalidInputError,
                      "Invalid RSA public key PEM: not an RSA key (EC)");
}

TEST(RsaEncrypt, ShortDataIsOneBlockLongerDataAnEnvelope) {
  for (std::size_t n : {1u, 446u, 447u, 5000u}) {
    const Bytes data = filled(n, 7);
    const Bytes c = rsa::encrypt_bytes(data, kPublicA);
    EXPECT_EQ(c.size(), n <= 446 ? 512u : 544u + n);
    if (n > 446) {
      EXPECT_EQ(Bytes(c.begin(), c.begin() + 4), (Bytes{0x00, 0x02, 0x00, 0x00}));
    }
    EXPECT_EQ(rsa::decrypt_bytes(c, kPrivateA), data);
  }
  const Bytes a = rsa::encrypt_bytes(bytes_of("same"), kPublicA);
  const Bytes b = rsa::encrypt_bytes(bytes_of("same"), kPublicA);
  EXPECT_NE(a, b);
  EXPECT_EQ(rsa::decrypt_bytes(b, kPrivateA), bytes_of("same"));
  EXPECT_PREFIXED_ERROR(rsa::decrypt_bytes(a, kPrivateB), DecryptionError, kDecFailed);
}

TEST(RsaEncrypt, EmptyInputIsRefusedFirst) {
  EXPECT_MORVEX_ERROR(rsa::encrypt_bytes({}, "not a key"), InvalidInputError, "Data cannot be empty");
  EXPECT_MORVEX_ERROR(rsa::encrypt_str("", "not a key"), InvalidInputError, "Plaintext cannot be empty");
  EXPECT_PREFIXED_ERROR(rsa::encrypt_bytes(bytes_of("x"), "not a key"), InvalidInputError, kPubPrefix);
  EXPECT_PREFIXED_ERROR(rsa::decrypt_bytes(Bytes(512), "not a key"), InvalidInputError, kPrivPrefix);
}

TEST(RsaEncrypt, TextForms) {
  const std::string text = "h\xC3\xA9llo \xF0\x9F\x94\x91";
  const std::string c = rsa::encrypt_str(text, kPublicA);
  EXPECT_EQ(c.size(), 684u);
  EXPECT_EQ(rsa::decrypt_str(c, kPrivateA), text);
  const std::string long_text(2000, 'z');
  EXPECT_EQ(rsa::decrypt_str(rsa::encrypt_str(long_text, kPublicA), kPrivateA), long_text);
  EXPECT_MORVEX_ERROR(rsa::decrypt_str(c.substr(0, 10) + "!" + c.substr(11), kPrivateA), DecryptionError,
                      "Ciphertext is not valid Base64");
  EXPECT_MORVEX_ERROR(rsa::decrypt_str(c + "\n", "not a key"), DecryptionError, "Ciphertext is not valid Base64");
  EXPECT_PREFIXED_ERROR(rsa::decrypt_str("", kPrivateA), DecryptionError, kDecFailed);
  const Bytes not_utf8 = rsa::encrypt_bytes(Bytes{0xC3, 0x28}, kPublicA);
  EXPECT_MORVEX_ERROR(rsa::decrypt_str(encoding::base64_encode(not_utf8), kPrivateA), DecryptionError,
                      "Decrypted data is not valid UTF-8");
}

TEST(RsaEncrypt, SmallerRecipientKeys) {
  const Bytes c = rsa::encrypt_bytes(filled(190), kPublic2048);
  EXPECT_EQ(c.size(), 256u);
  EXPECT_EQ(rsa::decrypt_bytes(c, kPrivate2048), filled(190));
  for (std::size_t n : {191u, 446u})
    EXPECT_PREFIXED_ERROR(rsa::encrypt_bytes(filled(n), kPublic2048), EncryptionError, kEncFailed);
  // An envelope for a 2048-bit key could never be opened: refused.
  EXPECT_MORVEX_ERROR(rsa::encrypt_bytes(filled(447), kPublic2048), InvalidInputError,
                      "Recipient RSA key is 2048 bits: the hybrid envelope needs a 4096-bit key (a 512-byte RSA "
                      "block, not 256)");
  EXPECT_PREFIXED_ERROR(rsa::encrypt_bytes(filled(10), kEcPublic), EncryptionError, kEncFailed);
  EXPECT_PREFIXED_ERROR(rsa::encrypt_bytes(filled(1000), kEcPublic), EncryptionError, kEncFailed);
}

namespace {

int g_calls = 0;
Bytes g_first;

// Block encryptors whose first results carry another format's mark.
Bytes legacy_marked_then_real(ByteView data, std::string_view pem) {
  Bytes block = rsa::_encrypt_oaep(data, pem);
  if (g_calls++ < 2) std::memcpy(block.data(), "HYBR", 4);
  return block;
}
Bytes envelope_marked_then_real(ByteView data, std::string_view pem) {
  Bytes block = rsa::_encrypt_oaep(data, pem);
  if (g_calls++ == 0) {
    block.resize(600);
    block[0] = 0x00, block[1] = 0x02, block[2] = 0x00, block[3] = 0x00;
    g_first = block;
  }
  return block;
}

}  // namespace

TEST(RsaEncrypt, DirectBlocksThatLookLikeAnotherFormatAreMadeAgain) {
  g_calls = 0;
  const Bytes c = rsa::internal::encrypt_direct(bytes_of("abc"), kPublicA, &legacy_marked_then_real);
  EXPECT_EQ(g_calls, 3);
  EXPECT_NE(std::memcmp(c.data(), "HYBR", 4), 0);
  EXPECT_EQ(rsa::decrypt_bytes(c, kPrivateA), bytes_of("abc"));
  g_calls = 0;
  const Bytes d = rsa::internal::encrypt_direct(bytes_of("abc"), kPublicA, &envelope_marked_then_real);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(hybrid::detect_format(g_first), hybrid::Format::Envelope);
  EXPECT_EQ(rsa::decrypt_bytes(d, kPrivateA), bytes_of("abc"));
  // Never an endless loop.
  EXPECT_MORVEX_ERROR(rsa::internal::encrypt_direct(bytes_of("abc"), kPublicA,
                                                    [](ByteView, std::string_view) { return bytes_of("HYBR1234"); }),
                      EncryptionError, "RSA encryption failed: every block read as another format");
}
