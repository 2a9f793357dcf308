#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/e2ee_repository.h"

// Requests the end-to-end encryption handlers take, parsed and checked at the edge.
namespace zelta::e2ee {

// At most this many one-time prekeys in one registration: a client refills its supply in
// batches, and a registration is written in one transaction.
inline constexpr std::size_t kMaxOneTimePreKeys = 100;

// POST /e2ee/devices/register, for the caller's own device.
struct RegisterDeviceRequest {
    std::string deviceId{};
    std::string platform{};
    std::string identityKey{};  // checked: a public P-256 JSON Web Key's JSON text
    db::SignedPreKeyRecord signedPreKey{};
    std::vector<db::OneTimePreKeyRecord> oneTimePreKeys{};  // key ids all different
};

// POST /e2ee/prekeys/consume: the one-time prekey a sender used from another user's bundle.
struct ConsumePreKeyRequest {
    std::string ownerUserId{};
    std::string deviceId{};
    std::int64_t keyId = 0;
};

}  // namespace zelta::e2ee
