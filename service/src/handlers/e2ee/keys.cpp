#include "handlers/e2ee/keys.h"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <boost/json/value.hpp>
#include <cstring>
#include <memory>
#include <optional>

#include "common/json_parse.h"
#include "handlers/e2ee/e2ee_errors.h"
#include "handlers/e2ee/e2ee_wire.h"

namespace zelta::e2ee {

namespace {

constexpr std::size_t kMaxDeviceIdLength = 64;
constexpr std::size_t kCoordinateBytes = 32;
using Coordinate = std::array<unsigned char, kCoordinateBytes>;

struct FreeGroup {
    void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};
struct FreePoint {
    void operator()(EC_POINT* point) const { EC_POINT_free(point); }
};

Error bad_request(std::string_view text) {
    return Error{.code = ErrorCode::BadRequest, .message = std::string(text)};
}

bool base64url_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Exactly 32 bytes in unpadded base64url; libsodium also refuses stray bits in the last
// character, so each coordinate has one spelling.
std::optional<Coordinate> coordinate(const boost::json::value* member) {
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    const auto& text = member->get_string();
    Coordinate bytes{};
    std::size_t decoded = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded,
                          &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size() || decoded != kCoordinateBytes) {
        return std::nullopt;
    }
    return bytes;
}

// Whether (x, y) is a point of P-256 (never the point at infinity, which has no coordinates).
// OpenSSL refuses a coordinate that is not below the field's prime rather than reducing it.
bool on_p256(const Coordinate& x, const Coordinate& y) {
    const std::unique_ptr<EC_GROUP, FreeGroup> group(
        EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group) {
        return false;
    }
    const std::unique_ptr<EC_POINT, FreePoint> point(EC_POINT_new(group.get()));
    if (!point) {
        return false;
    }
    // The uncompressed encoding: 0x04, then x, then y.
    std::array<unsigned char, 1 + 2 * kCoordinateBytes> encoded{};
    encoded[0] = 0x04;
    std::memcpy(encoded.data() + 1, x.data(), x.size());
    std::memcpy(encoded.data() + 1 + kCoordinateBytes, y.data(), y.size());
    return EC_POINT_oct2point(group.get(), point.get(), encoded.data(), encoded.size(), nullptr) ==
               1 &&
           EC_POINT_is_on_curve(group.get(), point.get(), nullptr) == 1;
}

}  // namespace

bool valid_device_id(std::string_view deviceId) {
    return !deviceId.empty() && deviceId.size() <= kMaxDeviceIdLength &&
           std::all_of(deviceId.begin(), deviceId.end(), base64url_char);
}

bool is_unpadded_base64url(std::string_view text) {
    return !text.empty() && text.size() % 4 != 1 &&
           std::all_of(text.begin(), text.end(), base64url_char);
}

Result<void> check_identity_key(std::string_view identityKey) {
    boost::system::error_code ec;
    const auto parsed = parse_json(identityKey, ec);
    if (ec) {
        return bad_request(errors::kIdentityKeyNotJson);
    }
    const auto* jwk = parsed.if_object();
    if (jwk == nullptr) {
        return bad_request(errors::kIdentityKeyNotText);
    }
    // Checked first: whatever else is wrong with it, a private key must be told so.
    if (jwk->contains(wire::kJwkPrivate)) {
        return bad_request(errors::kIdentityKeyPrivate);
    }
    const auto* keyType = jwk->if_contains(wire::kJwkKeyType);
    const auto* curve = jwk->if_contains(wire::kJwkCurve);
    if (keyType == nullptr || !keyType->is_string() || keyType->get_string() != wire::kKeyTypeEc ||
        curve == nullptr || !curve->is_string() || curve->get_string() != wire::kCurveP256) {
        return bad_request(errors::kIdentityKeyNotP256);
    }
    const auto x = coordinate(jwk->if_contains(wire::kJwkX));
    const auto y = coordinate(jwk->if_contains(wire::kJwkY));
    if (!x || !y) {
        return bad_request(errors::kIdentityKeyBadCoordinates);
    }
    if (!on_p256(*x, *y)) {
        return bad_request(errors::kIdentityKeyNotOnCurve);
    }
    return {};
}

}  // namespace zelta::e2ee
