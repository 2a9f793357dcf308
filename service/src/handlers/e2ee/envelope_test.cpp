#include "handlers/e2ee/envelope.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <string>

namespace zelta::e2ee {
namespace {

// An envelope as clients seal it, with the four fields every usable one has.
constexpr const char* kSealed =
    R"({"e2ee":{"version":1,"algorithm":"p256-ecdh-aes-gcm-v1","senderDeviceId":"q2Yx9_Ab-3kLmN0p",)"
    R"("recipientDeviceId":"Zr7c0Qe_xT2mWv9k","sessionId":"b3JhbmdlLXNlc3Np","messageIndex":1,)"
    R"("nonce":"n0nc3-n0nc3_n0nc","aad":"{\"senderPub\":{}}"}})";
constexpr const char* kCiphertext = "2sXb6-Tq_0aKJ1nVvR8uYw";

std::string outcome(const char* metadata, const char* content) {
    const auto result = check_envelope(boost::json::parse(metadata).as_object(), content);
    return result.ok()
               ? "ok"
               : std::to_string(http_status(result.error().code)) + " " + result.error().message;
}

TEST(EnvelopeTest, AnEncryptedMessageNeedsAUsableEnvelopeAndCiphertext) {
    const struct {
        const char* name;
        const char* metadata;
        const char* content;
        const char* expected;
    } cases[] = {
        {"sealed ciphertext", kSealed, kCiphertext, "ok"},
        {"only the four fields",
         R"({"e2ee":{"algorithm":"a","senderDeviceId":"s",)"
         R"("recipientDeviceId":"r","nonce":"n"}})",
         kCiphertext, "ok"},
        {"no envelope, plain text", R"({"linkPreview":{"url":"https://example.com"}})",
         "hello world", "ok"},
        {"envelope null", R"({"e2ee":null})", kCiphertext,
         "400 metadata.e2ee must be a JSON object"},
        {"envelope a string", R"({"e2ee":"sealed"})", kCiphertext,
         "400 metadata.e2ee must be a JSON object"},
        {"envelope a list", R"({"e2ee":[]})", kCiphertext,
         "400 metadata.e2ee must be a JSON object"},
        {"empty envelope", R"({"e2ee":{}})", kCiphertext,
         "400 metadata.e2ee.algorithm must be non-empty text"},
        {"no nonce", R"({"e2ee":{"algorithm":"a","senderDeviceId":"s","recipientDeviceId":"r"}})",
         kCiphertext, "400 metadata.e2ee.nonce must be non-empty text"},
        {"empty sender device",
         R"({"e2ee":{"algorithm":"a","senderDeviceId":"",)"
         R"("recipientDeviceId":"r","nonce":"n"}})",
         kCiphertext, "400 metadata.e2ee.senderDeviceId must be non-empty text"},
        {"recipient device a number",
         R"({"e2ee":{"algorithm":"a","senderDeviceId":"s",)"
         R"("recipientDeviceId":7,"nonce":"n"}})",
         kCiphertext, "400 metadata.e2ee.recipientDeviceId must be non-empty text"},
        {"algorithm null",
         R"({"e2ee":{"algorithm":null,"senderDeviceId":"s",)"
         R"("recipientDeviceId":"r","nonce":"n"}})",
         kCiphertext, "400 metadata.e2ee.algorithm must be non-empty text"},
        {"plaintext under an envelope", kSealed, "hello world",
         "400 An encrypted message's content must be non-empty unpadded base64url text"},
        {"empty ciphertext", kSealed, "",
         "400 An encrypted message's content must be non-empty unpadded base64url text"},
        {"standard base64 ciphertext", kSealed, "2sXb6+Tq/0aKJ1nVvR8uYw==",
         "400 An encrypted message's content must be non-empty unpadded base64url text"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(outcome(test.metadata, test.content), test.expected) << test.name;
    }
}

}  // namespace
}  // namespace zelta::e2ee
