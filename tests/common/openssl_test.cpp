// RSA keys from PEM and from modulus and exponent, RS256 signatures, and
// the state each call leaves in OpenSSL's error queue.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <stout/try.hpp>

#include "common/openssl.hpp"
#include "common/sentrel/base64url.hpp"

#include "support/test_keys.hpp"

using namespace ovra_test;

namespace {

const std::string MESSAGE = "eyJhbGciOiJSUzI1NiJ9.eyJ1aWQiOiJhbGljZSJ9";


std::shared_ptr<RSA> key(const Try<std::shared_ptr<RSA>>& key)
{
  EXPECT_TRUE(key.isSome()) << (key.isError() ? key.error() : "");
  return key.isSome() ? key.get() : nullptr;
}


std::string decoded(const std::string& text)
{
  Try<std::string> bytes = base64::decode_uri(text);
  EXPECT_TRUE(bytes.isSome());
  return bytes.isSome() ? bytes.get() : "";
}


class OpenSSLTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ERR_clear_error();
    privateKey_ = key(openssl::privateKey(test_keys::PRIVATE_KEY));
    ASSERT_NE(nullptr, privateKey_);
  }

  // Every call must leave the thread's error queue empty, on every path.
  void TearDown() override { EXPECT_EQ(0u, ERR_peek_error()); }

  std::string sign(const std::string& message)
  {
    Try<std::string> signature = openssl::signature(message, privateKey_);
    EXPECT_TRUE(signature.isSome())
        << (signature.isError() ? signature.error() : "");
    return signature.isSome() ? signature.get() : "";
  }

  std::shared_ptr<RSA> privateKey_;
};

} // namespace {


TEST_F(OpenSSLTest, SignatureVerifiesWithEveryFormOfThePublicKey)
{
  const std::string signature = sign(MESSAGE);
  EXPECT_EQ(256u, signature.size());

  const std::string modulus = decoded(test_keys::MODULUS);
  const std::string exponent = decoded(test_keys::EXPONENT);

  const std::vector<std::pair<std::string, std::shared_ptr<RSA>>> keys = {
      {"private key", privateKey_},
      {"PEM public key", key(openssl::publicKey(test_keys::PUBLIC_KEY))},
      {"modulus and exponent", key(openssl::publicKey(modulus, exponent))},
      {"leading zero bytes",
       key(openssl::publicKey(
           std::string(3, '\0') + modulus, std::string(1, '\0') + exponent))},
  };

  for (const auto& [name, publicKey] : keys) {
    Try<bool> valid = openssl::validateSignature(MESSAGE, signature, publicKey);
    ASSERT_TRUE(valid.isSome()) << name << ": " << valid.error();
    EXPECT_TRUE(valid.get()) << name;
  }
}


TEST_F(OpenSSLTest, KeyIsLeftUnchangedAndUsableFromManyThreads)
{
  std::shared_ptr<RSA> publicKey =
      key(openssl::publicKey(test_keys::PUBLIC_KEY));

  // Signatures are deterministic (PKCS#1 v1.5): one taken before the
  // threads ran changes if they altered the key.
  const std::string before = sign(MESSAGE);

  std::vector<std::thread> threads;
  std::vector<int> results(4, 0);
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i]() {
      const std::string message = MESSAGE + std::to_string(i);
      Try<std::string> signature = openssl::signature(message, privateKey_);
      Try<bool> valid = signature.isSome()
          ? openssl::validateSignature(message, signature.get(), publicKey)
          : Try<bool>(Error(signature.error()));
      results[i] = valid.isSome() && valid.get() ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  EXPECT_EQ(std::vector<int>(4, 1), results);
  EXPECT_EQ(before, sign(MESSAGE));
}


TEST_F(OpenSSLTest, EmptyMessageIsSignedLikeAnyOther)
{
  const std::string signature = sign("");
  ASSERT_EQ(256u, signature.size());

  Try<bool> valid = openssl::validateSignature("", signature, privateKey_);
  ASSERT_TRUE(valid.isSome()) << valid.error();
  EXPECT_TRUE(valid.get());

  valid =
      openssl::validateSignature(std::string(1, '\0'), signature, privateKey_);
  ASSERT_TRUE(valid.isSome()) << valid.error();
  EXPECT_FALSE(valid.get());
}


// A signature that does not match is a decision (false), not an error.
TEST_F(OpenSSLTest, MismatchedSignaturesAreFalse)
{
  const std::string signature = sign(MESSAGE);

  std::string alteredMessage = MESSAGE;
  alteredMessage[5] ^= 0x01;

  std::string alteredSignature = signature;
  alteredSignature[100] ^= 0x01;

  std::shared_ptr<RSA> otherKey =
      key(openssl::publicKey(test_keys::OTHER_PUBLIC_KEY));

  const struct
  {
    const char* name;
    std::string message;
    std::string signature;
    std::shared_ptr<RSA> key;
  } cases[] = {
      {"message differs in one byte", alteredMessage, signature, privateKey_},
      {"signature differs in one bit", MESSAGE, alteredSignature, privateKey_},
      {"another key", MESSAGE, signature, otherKey},
      {"empty signature", MESSAGE, "", privateKey_},
      {"truncated signature", MESSAGE, signature.substr(0, 255), privateKey_},
      {"signature with a byte more", MESSAGE, signature + "x", privateKey_},
      {"oversized signature",
       MESSAGE,
       std::string(100000, '\xff'),
       privateKey_},
      {"zero bytes", MESSAGE, std::string(256, '\0'), privateKey_},
  };

  for (const auto& c : cases) {
    Try<bool> valid = openssl::validateSignature(c.message, c.signature, c.key);
    ASSERT_TRUE(valid.isSome()) << c.name << ": " << valid.error();
    EXPECT_FALSE(valid.get()) << c.name;
    EXPECT_EQ(0u, ERR_peek_error()) << c.name;
  }
}


TEST_F(OpenSSLTest, UnreadableKeysAreRefused)
{
  const std::string privatePem = test_keys::PRIVATE_KEY;
  const std::string publicPem = test_keys::PUBLIC_KEY;

  const struct
  {
    const char* name;
    std::string pem;
  } cases[] = {
      {"empty", ""},
      {"not PEM", "not a key"},
      {"binary", std::string("\0\x01\x02\xff-----BEGIN", 13)},
      {"truncated private key", privatePem.substr(0, privatePem.size() / 2)},
      {"truncated public key", publicPem.substr(0, publicPem.size() / 2)},
      {"body damaged",
       privatePem.substr(0, 40) + "!!!!" + privatePem.substr(44)},
      {"EC private key", test_keys::EC_PRIVATE_KEY},
      {"EC public key", test_keys::EC_PUBLIC_KEY},
      {"oversized",
       "-----BEGIN RSA PRIVATE KEY-----\n" + std::string(4 << 20, 'A') +
           "\n-----END RSA PRIVATE KEY-----\n"},
  };

  for (const auto& c : cases) {
    for (bool isPrivate : {true, false}) {
      // A public key is no private key, nor the other way round.
      if ((isPrivate && c.pem == privatePem) ||
          (!isPrivate && c.pem == publicPem)) {
        continue;
      }

      Try<std::shared_ptr<RSA>> key =
          isPrivate ? openssl::privateKey(c.pem) : openssl::publicKey(c.pem);

      const std::string expected = isPrivate
          ? "Could not parse private key"
          : "Could not parse public key";

      ASSERT_TRUE(key.isError()) << c.name;
      EXPECT_EQ(0u, key.error().rfind(expected, 0))
          << c.name << ": " << key.error();
      EXPECT_EQ(0u, ERR_peek_error()) << c.name;
    }
  }

  EXPECT_TRUE(openssl::privateKey(publicPem).isError());
  EXPECT_TRUE(openssl::publicKey(privatePem).isError());
}


// A pass-phrase-protected key fails to load; it never waits for a pass
// phrase on the terminal.
TEST_F(OpenSSLTest, EncryptedPrivateKeyIsRefused)
{
  Try<std::shared_ptr<RSA>> key =
      openssl::privateKey(test_keys::ENCRYPTED_PRIVATE_KEY);

  ASSERT_TRUE(key.isError());
  EXPECT_EQ(0u, key.error().rfind("Could not parse private key", 0))
      << key.error();
}


TEST_F(OpenSSLTest, SigningNeedsThePrivatePart)
{
  const std::vector<std::pair<std::string, std::shared_ptr<RSA>>> keys = {
      {"public key", key(openssl::publicKey(test_keys::PUBLIC_KEY))},
      {"modulus and exponent",
       key(openssl::publicKey(
           decoded(test_keys::MODULUS), decoded(test_keys::EXPONENT)))},
  };

  for (const auto& [name, publicKey] : keys) {
    EXPECT_TRUE(openssl::signature(MESSAGE, publicKey).isError()) << name;
    EXPECT_EQ(0u, ERR_peek_error()) << name;
  }
}


TEST_F(OpenSSLTest, MissingKeyIsAnError)
{
  Try<bool> valid = openssl::validateSignature(MESSAGE, "sig", nullptr);
  ASSERT_TRUE(valid.isError());
  EXPECT_EQ("EVP_PKEY_assign_RSA failed", valid.error());

  Try<std::string> signature = openssl::signature(MESSAGE, nullptr);
  ASSERT_TRUE(signature.isError());
  EXPECT_EQ("EVP_PKEY_assign_RSA failed", signature.error());
}


// Keys made from arbitrary bytes are taken as they are; using them fails
// or gives false, but never crashes.
TEST_F(OpenSSLTest, DegenerateModulusAndExponent)
{
  const std::string signature = sign(MESSAGE);

  const struct
  {
    const char* name;
    std::string modulus;
    std::string exponent;
  } cases[] = {
      {"empty", "", ""},
      {"zero", std::string(1, '\0'), std::string(1, '\0')},
      {"tiny", "\x0f", "\x03"},
      {"even exponent", decoded(test_keys::MODULUS), "\x02"},
      {"oversized modulus", std::string(100000, '\x7f'), "\x01\x00\x01"},
  };

  for (const auto& c : cases) {
    Try<std::shared_ptr<RSA>> publicKey =
        openssl::publicKey(c.modulus, c.exponent);
    ASSERT_TRUE(publicKey.isSome()) << c.name << ": " << publicKey.error();

    Try<bool> valid =
        openssl::validateSignature(MESSAGE, signature, publicKey.get());
    EXPECT_TRUE(valid.isError() || !valid.get()) << c.name;
    EXPECT_EQ(0u, ERR_peek_error()) << c.name;
  }
}


TEST_F(OpenSSLTest, AddErrorReasonTakesTheOldestErrorOnly)
{
  EXPECT_EQ("prefix", openssl::addErrorReason("prefix"));

  ERR_raise(ERR_LIB_RSA, RSA_R_DATA_TOO_LARGE);
  ERR_raise(ERR_LIB_RSA, RSA_R_BAD_SIGNATURE);

  EXPECT_EQ("prefix: data too large", openssl::addErrorReason("prefix"));
  EXPECT_EQ("prefix: bad signature", openssl::addErrorReason("prefix"));
  EXPECT_EQ("prefix", openssl::addErrorReason("prefix"));
}
