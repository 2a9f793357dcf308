#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <vector>

#include "common/result.h"
#include "db/e2ee_repository.h"
#include "handlers/e2ee/e2ee_types.h"

// The JSON side of the end-to-end encryption routes: bodies parsed into checked requests (400
// naming the first rule broken), and key bundles turned into what the client reads.
namespace zelta::e2ee {

// `deviceId` (see valid_device_id), `platform` (text of at most 512 bytes), `identityKey` (see
// check_identity_key), `signedPreKey` {keyId, key, signature} and `oneTimePreKeys` [{keyId,
// key}] (absent or null: none; at most kMaxOneTimePreKeys, ids all different).
[[nodiscard]] Result<RegisterDeviceRequest> parse_register_device(const boost::json::value& body);
// `ownerUserId`, `deviceId` (non-empty text) and `keyId` (a whole number of 0 or more).
[[nodiscard]] Result<ConsumePreKeyRequest> parse_consume_prekey(const boost::json::value& body);

// {bundles: [{deviceId, identityKey, signedPreKey, oneTimePreKey?}]} in the given order.
boost::json::object bundles_json(const std::vector<db::KeyBundle>& bundles);

}  // namespace zelta::e2ee
