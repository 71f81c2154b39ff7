// The AES and SHA-256 of the password hash against the published test vectors (FIPS 180-2, NIST SP
// 800-38A), whichever way the processor computes them. The whole hash is checked by opening AES-256
// documents with their passwords (document_test.cpp).
#include "pdf/password_crypto.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string hex(const unsigned char* bytes, std::size_t length)
{
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::vector<unsigned char> bytes_of(const std::string& hex_text)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex_text.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex_text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string sha256_of(const std::string& message)
{
    unsigned char digest[32];
    kl_sha256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
    return hex(digest, sizeof digest);
}

TEST(PasswordCrypto, Sha256GivesThePublishedDigests)
{
    // Messages that close in the last block, that need a block more for their length, and that fill
    // whole blocks.
    EXPECT_EQ(sha256_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256_of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(PasswordCrypto, Aes128CbcGivesThePublishedCiphertext)
{
    std::vector<unsigned char> key = bytes_of("2b7e151628aed2a6abf7158809cf4f3c");
    std::vector<unsigned char> iv = bytes_of("000102030405060708090a0b0c0d0e0f");
    std::vector<unsigned char> data = bytes_of("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                               "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    kl_aes128_cbc_encrypt(key.data(), iv.data(), data.data(), data.size());
    EXPECT_EQ(hex(data.data(), data.size()), "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                             "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
}

} // namespace
