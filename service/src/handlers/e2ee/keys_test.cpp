#include "handlers/e2ee/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace zelta::e2ee {
namespace {

// The generator of P-256: a point of the curve, in unpadded base64url.
constexpr const char* kGx = "axfR8uEsQkf4vOblY6RA8ncDfYEt6zOg9KE5RdiYwpY";
constexpr const char* kGy = "T-NC4v4af5uO5-tKfA-eFivOM1drMV7Oy7ZAaDe_UfU";

// A public key's JSON text around two coordinates (already quoted, or any JSON value).
std::string jwk(const std::string& x, const std::string& y, const std::string& extra = "") {
    return R"({"kty":"EC","crv":"P-256","x":)" + x + R"(,"y":)" + y + extra + "}";
}
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string outcome(const Result<void>& result) {
    return result.ok() ? "ok" : result.error().message;
}

constexpr const char* kNotObject = "identityKey must be the JSON text of a public JSON Web Key";
constexpr const char* kNotJson = "identityKey must be valid JSON text";
constexpr const char* kNotP256 =
    "identityKey must be an EC key on the P-256 curve (kty \"EC\", crv \"P-256\")";
constexpr const char* kBadCoordinates =
    "identityKey x and y must each be 32 bytes in unpadded base64url";
constexpr const char* kNotOnCurve = "identityKey is not a point on the P-256 curve";
constexpr const char* kPrivate =
    "identityKey must be a public key: it must not carry the private part \"d\"";

TEST(IdentityKeyTest, OnlyAPublicP256JsonWebKeyIsAccepted) {
    const struct {
        const char* name;
        std::string identityKey;
        const char* expected;
    } cases[] = {
        {"the generator point", jwk(quoted(kGx), quoted(kGy)), "ok"},
        {"as a browser exports it", jwk(quoted(kGx), quoted(kGy), R"(,"ext":true,"key_ops":[])"),
         "ok"},
        {"members in another order",
         std::string(R"({"y":")") + kGy + R"(","x":")" + kGx + R"(","crv":"P-256","kty":"EC"})",
         "ok"},
        {"with the private part", jwk(quoted(kGx), quoted(kGy), R"(,"d":"AAAA")"), kPrivate},
        {"private part even when null", jwk(quoted(kGx), quoted(kGy), R"(,"d":null)"), kPrivate},
        {"private part on an otherwise broken key", R"({"kty":"RSA","d":"AAAA"})", kPrivate},
        {"not JSON", "kty=EC", kNotJson},
        {"empty text", "", kNotJson},
        {"truncated JSON", jwk(quoted(kGx), quoted(kGy)).substr(0, 40), kNotJson},
        {"JSON text of a string", quoted("EC P-256"), kNotObject},
        {"JSON list", "[1,2]", kNotObject},
        {"wrong curve",
         std::string(R"({"kty":"EC","crv":"P-384","x":")") + kGx + R"(","y":")" + kGy + "\"}",
         kNotP256},
        {"curve in lower case",
         std::string(R"({"kty":"EC","crv":"p-256","x":")") + kGx + R"(","y":")" + kGy + "\"}",
         kNotP256},
        {"an octet key",
         std::string(R"({"kty":"oct","crv":"P-256","x":")") + kGx + R"(","y":")" + kGy + "\"}",
         kNotP256},
        {"no key type", std::string(R"({"crv":"P-256","x":")") + kGx + R"(","y":")" + kGy + "\"}",
         kNotP256},
        {"curve not text",
         std::string(R"({"kty":"EC","crv":256,"x":")") + kGx + R"(","y":")" + kGy + "\"}",
         kNotP256},
        {"no y", std::string(R"({"kty":"EC","crv":"P-256","x":")") + kGx + "\"}", kBadCoordinates},
        {"x a number", jwk("12345", quoted(kGy)), kBadCoordinates},
        {"x of 31 bytes", jwk(quoted("F9Hy4SxCR_i85uVjpEDydwN9gS3rM6D0oTlF2JjClg"), quoted(kGy)),
         kBadCoordinates},
        {"x of 33 bytes", jwk(quoted("AGsX0fLhLEJH-Lzm5WOkQPJ3A32BLeszoPShOUXYmMKW"), quoted(kGy)),
         kBadCoordinates},
        {"y in standard base64",
         jwk(quoted(kGx), quoted("T+NC4v4af5uO5+tKfA+eFivOM1drMV7Oy7ZAaDe/UfU")), kBadCoordinates},
        {"x padded", jwk(quoted(std::string(kGx) + "="), quoted(kGy)), kBadCoordinates},
        {"stray bits in the last character",
         jwk(quoted("axfR8uEsQkf4vOblY6RA8ncDfYEt6zOg9KE5RdiYwpZ"), quoted(kGy)), kBadCoordinates},
        {"empty x", jwk(quoted(""), quoted(kGy)), kBadCoordinates},
        {"off the curve", jwk(quoted(kGx), quoted("T-NC4v4af5uO5-tKfA-eFivOM1drMV7Oy7ZAaDe_UfY")),
         kNotOnCurve},
        // (0, y) is on the curve; x = p names the same residue but is no valid coordinate.
        {"x not below the field prime",
         jwk(quoted("_____wAAAAEAAAAAAAAAAAAAAAD_______________8"),
             quoted("ZkhceA4vg9ckM71dhKBrtlQcKvMdrocXKL-FahdPk_Q")),
         kNotOnCurve},
        {"the same point with x reduced",
         jwk(quoted("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
             quoted("ZkhceA4vg9ckM71dhKBrtlQcKvMdrocXKL-FahdPk_Q")),
         "ok"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(outcome(check_identity_key(test.identityKey)), test.expected) << test.name;
    }
}

TEST(DeviceIdTest, TakesOneToSixtyFourBase64UrlCharacters) {
    const struct {
        const char* name;
        std::string deviceId;
        bool valid;
    } cases[] = {
        {"what clients draw: 12 bytes", "q2Yx9_Ab-3kLmN0p", true},
        {"one character", "a", true},
        {"64 characters", std::string(64, 'Z'), true},
        {"empty", "", false},
        {"65 characters", std::string(65, 'Z'), false},
        {"plus of standard base64", "q2Yx9+Ab3kLmN0p", false},
        {"slash", "q2Yx9/Ab", false},
        {"padding", "q2Yx9Ab=", false},
        {"space", "q2Yx 9Ab", false},
        {"dot", "device.1", false},
        {"NUL byte", std::string("abc\0def", 7), false},
        {"non-ASCII letter", "устройство", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(valid_device_id(test.deviceId), test.valid) << test.name;
    }
}

TEST(CiphertextTest, IsNonEmptyUnpaddedBase64Url) {
    const struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"ciphertext and tag", "2sXb6-Tq_0aKJ1nVvR8uYw", true},
        {"two characters (one byte)", "AA", true},
        {"three characters (two bytes)", "AAA", true},
        {"whole groups", "AAAA", true},
        {"empty", "", false},
        {"a length no encoding has", "AAAAA", false},
        {"plus", "2sXb6+Tq", false},
        {"slash", "2sXb6/Tq", false},
        {"padded", "AA==", false},
        {"plain text", "hello world", false},
        {"line break", "AAAA\nAAAA", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(is_unpadded_base64url(test.text), test.valid) << test.name;
    }
}

}  // namespace
}  // namespace zelta::e2ee
