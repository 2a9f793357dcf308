#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace zelta::db {

// A key a device published for others to reach it with. The key is text the service keeps as it
// was given (a public JSON Web Key's JSON text, as the clients make them).
struct SignedPreKeyRecord {
    std::int64_t keyId = 0;
    std::string key{};
    std::string signature{};
};

struct OneTimePreKeyRecord {
    std::int64_t keyId = 0;
    std::string key{};
};

// One installation of a user's client that can receive end-to-end encrypted messages.
struct DeviceRecord {
    std::string userId{};
    std::string deviceId{};  // the client's own name for it, unique per user
    std::string platform{};
    std::string identityKey{};  // JSON text of the device's public JSON Web Key
    SignedPreKeyRecord signedPreKey{};
    TimePoint registeredAt{};
};

// What a sender needs to encrypt for one device: its keys, and one of its one-time prekeys that
// no one has used yet, when it has any left.
struct KeyBundle {
    DeviceRecord device{};
    std::optional<OneTimePreKeyRecord> oneTimePreKey{};
};

// Devices and their prekeys. Removing a user removes their devices, and a device's removal its
// prekeys (foreign keys).
class E2eeRepository {
public:
    virtual ~E2eeRepository() = default;

    // Adds the device, or registers an existing (user, device id) again: its platform and keys
    // become the given ones and it counts as the user's newest registration. The device's
    // one-time prekeys become exactly `oneTimePreKeys` (whose key ids must differ); one that was
    // consumed before and comes again with the same id and key stays consumed, so a key is never
    // handed out twice. Several writes in one step: inside the caller's transaction when one is
    // open, else in one of its own.
    [[nodiscard]] virtual Result<void> register_device(
        const DeviceRecord& device, std::span<const OneTimePreKeyRecord> oneTimePreKeys) = 0;

    // The user's devices, the most recently registered first, each with its unconsumed one-time
    // prekey of the lowest id. Handing a key out does not consume it.
    [[nodiscard]] virtual Result<std::vector<KeyBundle>> bundles(std::string_view userId) = 0;

    // Marks the one-time prekey consumed. False when there is no such key or it was consumed
    // already; of two concurrent calls for one key exactly one answers true.
    [[nodiscard]] virtual Result<bool> consume_prekey(std::string_view userId,
                                                      std::string_view deviceId, std::int64_t keyId,
                                                      TimePoint now) = 0;
};

}  // namespace zelta::db
