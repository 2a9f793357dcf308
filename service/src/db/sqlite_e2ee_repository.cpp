/*
 * Stores end-to-end encryption devices and their one-time prekeys. register_device replaces a
 * device's record and its whole prekey set in one transaction, its own or the caller's. A
 * re-uploaded key keeps its consumed mark when both its id and its text match. bundles returns
 * each of a user's devices with its lowest-numbered unconsumed prekey, and consume_prekey marks
 * one key used at most once.
 */
#include "db/sqlite_e2ee_repository.h"

#include <map>
#include <utility>

#include "db/connection.h"
#include "db/record_readers.h"
#include "db/rows.h"
#include "db/sqlite_row.h"

namespace zelta::db {

namespace {

// A consumed one-time prekey: its key text and when it was consumed.
using ConsumedKeys = std::map<std::int64_t, std::pair<std::string, std::int64_t>>;

}  // namespace

// When a transaction is already open, the writes join it; otherwise an immediate one makes the
// read, upsert, delete and inserts one atomic unit.
Result<void> SqliteE2eeRepository::register_device(
    const DeviceRecord& device, std::span<const OneTimePreKeyRecord> oneTimePreKeys) {
    if (connection_.in_transaction()) {
        return write_registration(device, oneTimePreKeys);
    }
    ZELTA_TRY_ASSIGN(auto tx, connection_.begin_immediate());
    ZELTA_TRY(write_registration(device, oneTimePreKeys));
    return tx.commit();
}

// The consumed keys are read first because the delete further down erases them.
Result<void> SqliteE2eeRepository::write_registration(
    const DeviceRecord& device, std::span<const OneTimePreKeyRecord> oneTimePreKeys) {
    ConsumedKeys consumed;
    {
        ZELTA_TRY_ASSIGN(auto statement,
                         connection_.prepare("SELECT key_id, public_key, consumed_at_ms "
                                             "FROM e2ee_one_time_prekeys WHERE user_id = ? AND "
                                             "device_id = ? AND consumed_at_ms IS NOT NULL"));
        statement.bind_all(device.userId, device.deviceId);
        while (true) {
            ZELTA_TRY_ASSIGN(const bool row, statement.step());
            if (!row) {
                break;
            }
            consumed.emplace(statement.column_int64(0),
                             std::pair(statement.column_text(1), statement.column_int64(2)));
        }
    }

    // registration_seq becomes one above the user's current maximum, counting this device's own
    // old value. Example: devices at 1 and 2, and the one at 1 re-registers and gets 3. That puts
    // it first in bundles().
    ZELTA_TRY_ASSIGN(
        auto upsert,
        connection_.prepare(
            "INSERT INTO e2ee_devices (user_id, device_id, platform, identity_key, "
            "signed_prekey_id, signed_prekey, signed_prekey_signature, registered_at_ms, "
            "registration_seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
            "(SELECT COALESCE(MAX(registration_seq), 0) + 1 FROM e2ee_devices WHERE user_id = ?1)) "
            "ON CONFLICT (user_id, device_id) DO UPDATE SET platform = excluded.platform, "
            "identity_key = excluded.identity_key, signed_prekey_id = excluded.signed_prekey_id, "
            "signed_prekey = excluded.signed_prekey, "
            "signed_prekey_signature = excluded.signed_prekey_signature, "
            "registered_at_ms = excluded.registered_at_ms, "
            "registration_seq = excluded.registration_seq"));
    ZELTA_TRY(upsert
                  .bind_all(device.userId, device.deviceId, device.platform, device.identityKey,
                            device.signedPreKey.keyId, device.signedPreKey.key,
                            device.signedPreKey.signature, to_unix_ms(device.registeredAt))
                  .run());

    // Every prekey of the device is removed, including unconsumed ones that the new list no longer
    // contains.
    ZELTA_TRY_ASSIGN(auto clear, connection_.prepare("DELETE FROM e2ee_one_time_prekeys "
                                                     "WHERE user_id = ? AND device_id = ?"));
    ZELTA_TRY(clear.bind_all(device.userId, device.deviceId).run());
    for (const auto& preKey : oneTimePreKeys) {
        std::optional<std::int64_t> consumedAt;
        // Both id and key text must match. Example: key 7 was consumed, and key 7 comes back with
        // different text; it is stored as unconsumed.
        if (const auto earlier = consumed.find(preKey.keyId);
            earlier != consumed.end() && earlier->second.first == preKey.key) {
            consumedAt = earlier->second.second;
        }
        // The insert is prepared anew for each key.
        ZELTA_TRY_ASSIGN(auto insert,
                         connection_.prepare("INSERT INTO e2ee_one_time_prekeys (user_id, "
                                             "device_id, key_id, public_key, consumed_at_ms) "
                                             "VALUES (?, ?, ?, ?, ?)"));
        ZELTA_TRY(
            insert.bind_all(device.userId, device.deviceId, preKey.keyId, preKey.key, consumedAt)
                .run());
    }
    return {};
}

// The LEFT JOIN keeps devices that have no unconsumed prekey, with empty prekey columns. Rows come
// newest registration first. Reading a bundle does not consume its key; that takes a separate
// consume_prekey call.
Result<std::vector<KeyBundle>> SqliteE2eeRepository::bundles(std::string_view userId) {
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare("SELECT " ZELTA_KEY_BUNDLE_COLUMNS " FROM e2ee_devices d "
                            "LEFT JOIN e2ee_one_time_prekeys k ON k.user_id = d.user_id "
                            "AND k.device_id = d.device_id AND k.key_id = "
                            "(SELECT MIN(key_id) FROM e2ee_one_time_prekeys WHERE user_id = "
                            "d.user_id AND device_id = d.device_id AND consumed_at_ms IS NULL) "
                            "WHERE d.user_id = ? ORDER BY d.registration_seq DESC"));
    statement.bind(1, userId);
    return read_all(statement, read_key_bundle<SqliteRow>);
}

// Returns false when the key is unknown or already consumed.
Result<bool> SqliteE2eeRepository::consume_prekey(std::string_view userId,
                                                  std::string_view deviceId, std::int64_t keyId,
                                                  TimePoint now) {
    // One statement that changes the row only while it is unconsumed: SQLite runs one writer at
    // a time, so a second consumer finds it consumed.
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE e2ee_one_time_prekeys SET consumed_at_ms = ? "
                                         "WHERE user_id = ? AND device_id = ? AND key_id = ? "
                                         "AND consumed_at_ms IS NULL"));
    statement.bind_all(to_unix_ms(now), userId, deviceId, keyId);
    return changed_any(statement);
}

}  // namespace zelta::db
