/*
 * Declares the PostgreSQL E2eeRepository; it keeps a reference to a PgConnection it does not own,
 * so the connection must outlive the repository.
 */
#pragma once

#include "db/e2ee_repository.h"

namespace zelta::db {

class PgConnection;

class PgE2eeRepository final : public E2eeRepository {
public:
    explicit PgE2eeRepository(PgConnection& connection) : connection_(connection) {}

    Result<void> register_device(const DeviceRecord& device,
                                 std::span<const OneTimePreKeyRecord> oneTimePreKeys) override;
    Result<std::vector<KeyBundle>> bundles(std::string_view userId) override;
    Result<bool> consume_prekey(std::string_view userId, std::string_view deviceId,
                                std::int64_t keyId, TimePoint now) override;

private:
    PgConnection& connection_;
};

}  // namespace zelta::db
