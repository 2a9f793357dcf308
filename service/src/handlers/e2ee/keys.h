#pragma once

#include <string_view>

#include "common/result.h"

// The rules the keys and names of end-to-end encryption follow.
namespace zelta::e2ee {

// 1 to 64 characters of the base64url alphabet (A-Z, a-z, 0-9, "-" and "_"): what clients name
// their devices with.
bool valid_device_id(std::string_view deviceId);

// Non-empty text in the base64url alphabet without padding, of a length unpadded base64 can
// have (never one more than a multiple of four).
bool is_unpadded_base64url(std::string_view text);

// `identityKey` must be the JSON text of a public JSON Web Key on P-256: an object with kty "EC",
// crv "P-256", and x and y in unpadded base64url of 32 bytes each that name a point of the curve.
// A key that carries its private part "d" is refused: the service must never hold one. Other
// members (ext, key_ops…) are allowed. The refusal names the first rule broken.
[[nodiscard]] Result<void> check_identity_key(std::string_view identityKey);

}  // namespace zelta::e2ee
