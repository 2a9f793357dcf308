/*
 * Table-driven tests of the two request parsers. Each case builds a body, runs it through the
 * parser and compares one line of output with the expected text. A registration case starts from a
 * valid body and changes one field through a lambda, so each refusal case tests a single rule.
 * outcome() flattens a result into either a summary of what was read or the HTTP status followed
 * by the error message. The expected refusal strings are written out in full, so they must match
 * e2ee_errors.h word for word.
 */
#include "handlers/e2ee/e2ee_json.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <string>

namespace zelta::e2ee {
namespace {

namespace json = boost::json;

// The generator of P-256 as a public JSON Web Key, as a browser exports one.
json::object identity_key() {
    // A public key with no "d" member. Because the unedited registration is accepted, the extra
    // ext and key_ops members a browser export adds are shown to be allowed.
    return json::object{{"kty", "EC"},
                        {"crv", "P-256"},
                        {"x", "axfR8uEsQkf4vOblY6RA8ncDfYEt6zOg9KE5RdiYwpY"},
                        {"y", "T-NC4v4af5uO5-tKfA-eFivOM1drMV7Oy7ZAaDe_UfU"},
                        {"ext", true},
                        {"key_ops", json::array()}};
}

// A registration as the client sends it, changed by `edit`.
template <typename Edit>
json::value registration(Edit edit) {
    // Every field here is valid, so the unedited body gives kAccepted. identityKey and the signed
    // prekey's key hold the serialized text of identity_key(), because the parser wants text, not
    // an object.
    json::object body{
        {"deviceId", "q2Yx9_Ab-3kLmN0p"},
        {"platform", "Mozilla/5.0 (X11; Linux x86_64)"},
        {"identityKey", json::serialize(identity_key())},
        {"signedPreKey", json::object{{"keyId", 1},
                                      {"key", json::serialize(identity_key())},
                                      {"signature", "mvp-unsigned"}}},
        {"oneTimePreKeys", json::array()},
    };
    // The edit runs on the object before it becomes a json::value, so a case can erase or replace
    // any member.
    edit(body);
    return body;
}

// Keys with ids 0 to count-1 and key text "k" followed by the id; for example, prekeys(2) gives
// {0, "k0"} and {1, "k1"}. Used to sit exactly on the 100-key limit and one past it.
json::array prekeys(int count) {
    json::array keys;
    for (int i = 0; i < count; ++i) {
        keys.emplace_back(json::object{{"keyId", i}, {"key", "k" + std::to_string(i)}});
    }
    return keys;
}

// What was read in one line, or the refusal.
std::string outcome(const Result<RegisterDeviceRequest>& result) {
    // A failed parse prints as the status from http_status, a space and the message, for example
    // "400 deviceId is required", so every expected refusal starts with the status.
    if (!result) {
        return std::to_string(http_status(result.error().code)) + " " + result.error().message;
    }
    const auto& request = result.value();
    std::string ids;
    for (const auto& key : request.oneTimePreKeys) {
        // One-time keys print as id=key joined by commas in the order parsed. The [7=seven,0=zero]
        // case shows the parser keeps input order rather than sorting by id.
        ids += (ids.empty() ? "" : ",") + std::to_string(key.keyId) + "=" + key.key;
    }
    return "device=" + request.deviceId + " signed=" + std::to_string(request.signedPreKey.keyId) +
           "/" + request.signedPreKey.signature + " oneTime=[" + ids + "]";
}

constexpr const char* kBadDeviceId =
    "400 deviceId must be 1 to 64 characters of A-Z, a-z, 0-9, - and _";
constexpr const char* kBadSigned =
    "400 signedPreKey must be an object with keyId (a whole number of 0 or more), key (non-empty "
    "text) and signature (text), each text at most 4096 bytes";
constexpr const char* kBadOneTime =
    "400 oneTimePreKeys must be a list of objects with keyId (a whole number of 0 or more) and "
    "key (non-empty text of at most 4096 bytes)";
// The summary of the unedited registration: signed prekey id 1 with its signature as sent, and no
// one-time keys.
constexpr const char* kAccepted = "device=q2Yx9_Ab-3kLmN0p signed=1/mvp-unsigned oneTime=[]";

TEST(RegisterDeviceRequestTest, ReadsAValidRegistrationAndRefusesMalformedOnes) {
    using Body = json::object;
    const struct {
        const char* name;
        json::value body;
        std::string expected;
    } cases[] = {
        {"as the client sends it", registration([](Body&) {}), kAccepted},
        {"one-time prekeys", registration([](Body& b) {
             b["oneTimePreKeys"] = json::array{json::object{{"keyId", 7}, {"key", "seven"}},
                                               json::object{{"keyId", 0}, {"key", "zero"}}};
         }),
         "device=q2Yx9_Ab-3kLmN0p signed=1/mvp-unsigned oneTime=[7=seven,0=zero]"},
        {"no one-time prekeys", registration([](Body& b) { b.erase("oneTimePreKeys"); }),
         kAccepted},
        {"one hundred one-time prekeys",
         registration([](Body& b) { b["oneTimePreKeys"] = prekeys(100); }),
         "device=q2Yx9_Ab-3kLmN0p signed=1/mvp-unsigned oneTime=[" +
             [] {
                 // Builds the expected 0=k0,...,99=k99 list so that it matches prekeys(100) one
                 // for one.
                 std::string ids;
                 for (int i = 0; i < 100; ++i) {
                     ids += (i ? "," : "") + std::to_string(i) + "=k" + std::to_string(i);
                 }
                 return ids;
             }() +
             "]"},
        {"body not an object", json::array{}, "400 Request body must be a JSON object"},
        {"no body", nullptr, "400 Request body must be a JSON object"},
        {"no device id", registration([](Body& b) { b.erase("deviceId"); }), kBadDeviceId},
        {"empty device id", registration([](Body& b) { b["deviceId"] = ""; }), kBadDeviceId},
        {"device id of 65 characters",
         registration([](Body& b) { b["deviceId"] = std::string(65, 'a'); }), kBadDeviceId},
        {"device id with a plus", registration([](Body& b) { b["deviceId"] = "q2Yx9+Ab"; }),
         kBadDeviceId},
        {"device id a number", registration([](Body& b) { b["deviceId"] = 12; }), kBadDeviceId},
        {"platform missing", registration([](Body& b) { b.erase("platform"); }),
         "400 platform must be text of at most 512 bytes"},
        {"platform too long", registration([](Body& b) { b["platform"] = std::string(513, 'p'); }),
         "400 platform must be text of at most 512 bytes"},
        {"identity key as an object rather than its text",
         registration([](Body& b) { b["identityKey"] = identity_key(); }),
         "400 identityKey must be the JSON text of a public JSON Web Key"},
        {"identity key with its private part", registration([](Body& b) {
             // A private part is added to an otherwise valid key before it is serialized. The key
             // is still text under the size limit, so the refusal must come from the identity key
             // check itself.
             auto key = identity_key();
             key["d"] = "c2VjcmV0LXNjYWxhci1vZi0zMi1ieXRlcy1sb25nLi4";
             b["identityKey"] = json::serialize(key);
         }),
         "400 identityKey must be a public key: it must not carry the private part \"d\""},
        {"identity key too long",
         registration([](Body& b) { b["identityKey"] = std::string(4097, ' '); }),
         "400 identityKey must be at most 4096 bytes"},
        {"no signed prekey", registration([](Body& b) { b.erase("signedPreKey"); }), kBadSigned},
        {"signed prekey a string", registration([](Body& b) { b["signedPreKey"] = "key"; }),
         kBadSigned},
        {"signed prekey without signature",
         registration([](Body& b) { b["signedPreKey"].as_object().erase("signature"); }),
         kBadSigned},
        {"signed prekey id negative",
         registration([](Body& b) { b["signedPreKey"].as_object()["keyId"] = -1; }), kBadSigned},
        {"signed prekey id a fraction",
         registration([](Body& b) { b["signedPreKey"].as_object()["keyId"] = 1.5; }), kBadSigned},
        {"signed prekey id as text",
         registration([](Body& b) { b["signedPreKey"].as_object()["keyId"] = "1"; }), kBadSigned},
        {"signed prekey key empty",
         registration([](Body& b) { b["signedPreKey"].as_object()["key"] = ""; }), kBadSigned},
        {"one-time prekeys an object", registration([](Body& b) {
             // An object where a list is expected fails if_array and gets the general one-time
             // prekey text.
             b["oneTimePreKeys"] = json::object{{"keyId", 1}};
         }),
         kBadOneTime},
        {"one-time prekey not an object",
         registration([](Body& b) { b["oneTimePreKeys"] = json::array{"k1"}; }), kBadOneTime},
        {"one-time prekey without key", registration([](Body& b) {
             // A missing key fails key_of; a valid keyId alone does not make the item valid.
             b["oneTimePreKeys"] = json::array{json::object{{"keyId", 1}}};
         }),
         kBadOneTime},
        {"one-time prekey key a number", registration([](Body& b) {
             b["oneTimePreKeys"] = json::array{json::object{{"keyId", 1}, {"key", 5}}};
         }),
         kBadOneTime},
        {"one-time prekey id negative", registration([](Body& b) {
             b["oneTimePreKeys"] = json::array{json::object{{"keyId", -3}, {"key", "k"}}};
         }),
         kBadOneTime},
        {"one-time prekey id too large for a whole number", registration([](Body& b) {
             // This literal does not fit int64, so Boost.JSON holds it as uint64, and key_id_of's
             // is_int64 test rejects it.
             b["oneTimePreKeys"] =
                 json::array{json::object{{"keyId", 18446744073709551615ULL}, {"key", "k"}}};
         }),
         kBadOneTime},
        {"repeated one-time prekey id", registration([](Body& b) {
             // Both items are well formed and only the repeated id 2 is wrong, so the specific
             // repeat message is expected, not the general one.
             b["oneTimePreKeys"] = json::array{json::object{{"keyId", 2}, {"key", "a"}},
                                               json::object{{"keyId", 2}, {"key", "b"}}};
         }),
         "400 oneTimePreKeys must not repeat a keyId"},
        {"one hundred and one one-time prekeys",
         registration([](Body& b) { b["oneTimePreKeys"] = prekeys(101); }),
         "400 oneTimePreKeys may hold at most 100 keys"},
    };
    // Each case's name is streamed into the failure message so that a failing row can be
    // identified.
    for (const auto& test : cases) {
        EXPECT_EQ(outcome(parse_register_device(test.body)), test.expected) << test.name;
    }
}

TEST(ConsumePreKeyRequestTest, NamesTheOwnerTheDeviceAndAKeyId) {
    const struct {
        const char* name;
        const char* body;
        const char* expected;
    } cases[] = {
        {"as the client sends it", R"({"ownerUserId":"u1","deviceId":"d1","keyId":4})", "u1/d1/4"},
        {"key id zero", R"({"ownerUserId":"u1","deviceId":"d1","keyId":0})", "u1/d1/0"},
        {"not an object", R"(["u1","d1",4])", "400 Request body must be a JSON object"},
        {"no owner", R"({"deviceId":"d1","keyId":4})", "400 ownerUserId is required"},
        {"empty owner", R"({"ownerUserId":"","deviceId":"d1","keyId":4})",
         "400 ownerUserId is required"},
        {"owner a number", R"({"ownerUserId":1,"deviceId":"d1","keyId":4})",
         "400 ownerUserId is required"},
        {"no device", R"({"ownerUserId":"u1","keyId":4})", "400 deviceId is required"},
        {"no key id", R"({"ownerUserId":"u1","deviceId":"d1"})",
         "400 keyId must be a whole number of 0 or more"},
        {"key id as text", R"({"ownerUserId":"u1","deviceId":"d1","keyId":"4"})",
         "400 keyId must be a whole number of 0 or more"},
        {"key id negative", R"({"ownerUserId":"u1","deviceId":"d1","keyId":-4})",
         "400 keyId must be a whole number of 0 or more"},
        {"key id a fraction", R"({"ownerUserId":"u1","deviceId":"d1","keyId":4.5})",
         "400 keyId must be a whole number of 0 or more"},
    };
    for (const auto& test : cases) {
        // These bodies are JSON text read with json::parse, which throws on malformed text before
        // the parser under test runs, so every literal must be valid JSON.
        const auto result = parse_consume_prekey(json::parse(test.body));
        // A success prints as owner/device/keyId, for example u1/d1/4. The key id zero case gives
        // u1/d1/0, which shows that 0 is accepted as an id.
        const auto got = result.ok() ? result.value().ownerUserId + "/" + result.value().deviceId +
                                           "/" + std::to_string(result.value().keyId)
                                     : std::to_string(http_status(result.error().code)) + " " +
                                           result.error().message;
        EXPECT_EQ(got, test.expected) << test.name;
    }
}

}  // namespace
}  // namespace zelta::e2ee
