/*
 * Declares the SQLite-backed E2eeRepository over a borrowed Connection. register_device wraps
 * write_registration, which holds the writes and runs without opening a transaction of its own.
 */
#pragma once

#include "db/e2ee_repository.h"

namespace zelta::db {

class Connection;

class SqliteE2eeRepository final : public E2eeRepository {
public:
    explicit SqliteE2eeRepository(Connection& connection) : connection_(connection) {}

    Result<void> register_device(const DeviceRecord& device,
                                 std::span<const OneTimePreKeyRecord> oneTimePreKeys) override;
    Result<std::vector<KeyBundle>> bundles(std::string_view userId) override;
    Result<bool> consume_prekey(std::string_view userId, std::string_view deviceId,
                                std::int64_t keyId, TimePoint now) override;

private:
    // Expects to run inside a transaction, because its delete-then-insert would otherwise be
    // visible half done.
    Result<void> write_registration(const DeviceRecord& device,
                                    std::span<const OneTimePreKeyRecord> oneTimePreKeys);

    Connection& connection_;
};

}  // namespace zelta::db
