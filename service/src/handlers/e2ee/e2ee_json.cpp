/*
 * Turns request bodies for device registration and prekey consumption into checked request
 * structs, and turns key bundles into the response object. Each parser checks its fields in a
 * fixed order and returns the first failure as a BadRequest Error, so a body with several faults
 * reports only the earliest one. Fields are read through text_of and key_id_of, which treat a
 * value of the wrong JSON type the same as a missing one. Text is copied out of the JSON into
 * std::string before a request is returned. Rules on the identity key's content and on device ids
 * are left to check_identity_key and valid_device_id.
 */
#include "handlers/e2ee/e2ee_json.h"

#include <boost/json/array.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "handlers/e2ee/e2ee_errors.h"
#include "handlers/e2ee/e2ee_wire.h"
#include "handlers/e2ee/keys.h"

namespace zelta::e2ee {

namespace json = boost::json;

namespace {

// Both limits compare std::string_view::size, so they count bytes of the text, not characters. The
// refusal texts in e2ee_errors.h state the same numbers.
constexpr std::size_t kMaxPlatformBytes = 512;
constexpr std::size_t kMaxKeyBytes = 4096;

Error bad_request(std::string_view text) {
    return Error{.code = ErrorCode::BadRequest, .message = std::string(text)};
}

// The member's text when it is text (null and absent count as missing).
std::optional<std::string_view> text_of(const json::object& object, std::string_view field) {
    const auto* value = object.if_contains(field);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return std::string_view(value->get_string());
}

// Accepts only a JSON integer held as int64 that is 0 or more. A missing keyId, 1.5 (a double),
// "1" (a string) and a value too large for int64 (held as uint64) all give nullopt.
std::optional<std::int64_t> key_id_of(const json::object& object) {
    const auto* value = object.if_contains(wire::kKeyId);
    if (value == nullptr || !value->is_int64() || value->get_int64() < 0) {
        return std::nullopt;
    }
    return value->get_int64();
}

// Non-empty key text within the size limit.
std::optional<std::string> key_of(const json::object& object) {
    const auto key = text_of(object, wire::kKey);
    if (!key || key->empty() || key->size() > kMaxKeyBytes) {
        return std::nullopt;
    }
    return std::string(*key);
}

Result<db::SignedPreKeyRecord> signed_prekey(const json::object& body) {
    const auto* value = body.if_contains(wire::kSignedPreKey);
    // A signedPreKey that is present but not an object, such as the string "key", gets the same
    // refusal as an absent one.
    const auto* object = value == nullptr ? nullptr : value->if_object();
    if (object == nullptr) {
        return bad_request(errors::kBadSignedPreKey);
    }
    const auto keyId = key_id_of(*object);
    auto key = key_of(*object);
    const auto signature = text_of(*object, wire::kSignature);
    // The signature may be empty text: only its type and its 4096-byte limit are checked. The key,
    // by contrast, must be non-empty.
    if (!keyId || !key || !signature || signature->size() > kMaxKeyBytes) {
        return bad_request(errors::kBadSignedPreKey);
    }
    return db::SignedPreKeyRecord{
        .keyId = *keyId, .key = std::move(*key), .signature = std::string(*signature)};
}

Result<std::vector<db::OneTimePreKeyRecord>> one_time_prekeys(const json::object& body) {
    std::vector<db::OneTimePreKeyRecord> keys;
    const auto* value = body.if_contains(wire::kOneTimePreKeys);
    // An absent or null oneTimePreKeys means the device sends none, so an empty vector is
    // returned. An empty array also gives none, through the loop.
    if (value == nullptr || value->is_null()) {
        return keys;
    }
    const auto* list = value->if_array();
    if (list == nullptr) {
        return bad_request(errors::kBadOneTimePreKeys);
    }
    // The count is checked before any item, so 101 keys that would each pass are still refused as
    // too many.
    if (list->size() > kMaxOneTimePreKeys) {
        return bad_request(errors::kTooManyOneTimePreKeys);
    }
    std::set<std::int64_t> ids;
    for (const auto& item : *list) {
        const auto* object = item.if_object();
        if (object == nullptr) {
            return bad_request(errors::kBadOneTimePreKeys);
        }
        const auto keyId = key_id_of(*object);
        auto key = key_of(*object);
        if (!keyId || !key) {
            return bad_request(errors::kBadOneTimePreKeys);
        }
        // Duplicate ids are caught only after an item's own checks. For [{keyId 2, key "a"},
        // {keyId 2, key "b"}], the second item passes its shape checks and then fails here.
        // Accepted keys keep their input order.
        if (!ids.insert(*keyId).second) {
            return bad_request(errors::kRepeatedOneTimePreKey);
        }
        keys.push_back({.keyId = *keyId, .key = std::move(*key)});
    }
    return keys;
}

}  // namespace

Result<RegisterDeviceRequest> parse_register_device(const json::value& body) {
    const auto* object = body.if_object();
    if (object == nullptr) {
        return bad_request(errors::kBodyNotObject);
    }
    RegisterDeviceRequest request;
    const auto deviceId = text_of(*object, wire::kDeviceId);
    if (!deviceId || !valid_device_id(*deviceId)) {
        return bad_request(errors::kBadDeviceId);
    }
    request.deviceId = std::string(*deviceId);

    const auto platform = text_of(*object, wire::kPlatform);
    // Platform may be empty. Only non-text values and text over 512 bytes are refused.
    if (!platform || platform->size() > kMaxPlatformBytes) {
        return bad_request(errors::kBadPlatform);
    }
    request.platform = std::string(*platform);

    const auto identityKey = text_of(*object, wire::kIdentityKey);
    if (!identityKey) {
        return bad_request(errors::kIdentityKeyNotText);
    }
    // Size is checked before check_identity_key, so 4097 spaces get the too-long message rather
    // than a JSON error.
    if (identityKey->size() > kMaxKeyBytes) {
        return bad_request(errors::kIdentityKeyTooLong);
    }
    ZELTA_TRY(check_identity_key(*identityKey));
    request.identityKey = std::string(*identityKey);

    ZELTA_TRY_ASSIGN(request.signedPreKey, signed_prekey(*object));
    ZELTA_TRY_ASSIGN(request.oneTimePreKeys, one_time_prekeys(*object));
    return request;
}

Result<ConsumePreKeyRequest> parse_consume_prekey(const json::value& body) {
    const auto* object = body.if_object();
    if (object == nullptr) {
        return bad_request(errors::kBodyNotObject);
    }
    const auto owner = text_of(*object, wire::kOwnerUserId);
    if (!owner || owner->empty()) {
        return bad_request(errors::kOwnerUserIdRequired);
    }
    const auto deviceId = text_of(*object, wire::kDeviceId);
    if (!deviceId || deviceId->empty()) {
        return bad_request(errors::kDeviceIdRequired);
    }
    const auto keyId = key_id_of(*object);
    if (!keyId) {
        return bad_request(errors::kBadKeyId);
    }
    return ConsumePreKeyRequest{
        .ownerUserId = std::string(*owner), .deviceId = std::string(*deviceId), .keyId = *keyId};
}

json::object bundles_json(const std::vector<db::KeyBundle>& bundles) {
    json::array out;
    out.reserve(bundles.size());
    for (const auto& bundle : bundles) {
        const auto& device = bundle.device;
        json::object entry{
            {wire::kDeviceId, device.deviceId},
            {wire::kIdentityKey, device.identityKey},
            {wire::kSignedPreKey, json::object{{wire::kKeyId, device.signedPreKey.keyId},
                                               {wire::kKey, device.signedPreKey.key},
                                               {wire::kSignature, device.signedPreKey.signature}}},
        };
        // When the device had no one-time prekey to hand out, oneTimePreKey is left out of the
        // entry altogether rather than set to null.
        if (bundle.oneTimePreKey) {
            entry[wire::kOneTimePreKey] = json::object{{wire::kKeyId, bundle.oneTimePreKey->keyId},
                                                       {wire::kKey, bundle.oneTimePreKey->key}};
        }
        out.emplace_back(std::move(entry));
    }
    return json::object{{wire::kBundles, std::move(out)}};
}

}  // namespace zelta::e2ee
