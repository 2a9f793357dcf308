/*
 * Keeps end-to-end encryption devices and their one-time prekeys in PostgreSQL, running bound
 * statements on a PgConnection it borrows. Registration happens under the writer lock. It rewrites
 * the device row and replaces the device's prekeys, and keeps the consumption marks of keys sent
 * again unchanged. Bundle reads return each device of a user with its lowest unconsumed prekey,
 * newest registration first. Consuming a prekey marks it used, and only once.
 */
#include "db/pg_e2ee_repository.h"

#include <map>
#include <utility>

#include "db/pg_connection.h"
#include "db/pg_rows.h"
#include "db/record_readers.h"

// The same statements as on SQLite, in PostgreSQL's terms.

namespace zelta::db {

Result<void> PgE2eeRepository::register_device(
    const DeviceRecord& device, std::span<const OneTimePreKeyRecord> oneTimePreKeys) {
    // The writer lock orders registrations, so that two of one user's never draw the same seq.
    return with_writer_lock(connection_, [&]() -> Result<void> {
        // Records the device's already consumed prekeys by key id, with public key and time,
        // before the DELETE below removes them.
        ZELTA_TRY_ASSIGN(const auto earlier,
                         connection_.query("SELECT key_id, public_key, consumed_at_ms "
                                           "FROM e2ee_one_time_prekeys WHERE user_id = $1 AND "
                                           "device_id = $2 AND consumed_at_ms IS NOT NULL",
                                           device.userId, device.deviceId));
        std::map<std::int64_t, std::pair<std::string, std::int64_t>> consumed;
        for (int i = 0; i < earlier.rows(); ++i) {
            const auto row = earlier.row(i);
            consumed.emplace(row.int64(0), std::pair(row.text(1), row.int64(2)));
        }

        // The new registration_seq is one more than the user's highest, or 1 for a first device.
        // On re-registration it replaces the old seq: a user with seqs 1 and 2 who re-registers
        // the seq-1 device gets 3 for it.
        ZELTA_TRY(connection_.query(
            "INSERT INTO e2ee_devices (user_id, device_id, platform, identity_key, "
            "signed_prekey_id, signed_prekey, signed_prekey_signature, registered_at_ms, "
            "registration_seq) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, "
            "(SELECT COALESCE(MAX(registration_seq), 0) + 1 FROM e2ee_devices WHERE user_id = $1)) "
            "ON CONFLICT (user_id, device_id) DO UPDATE SET platform = excluded.platform, "
            "identity_key = excluded.identity_key, signed_prekey_id = excluded.signed_prekey_id, "
            "signed_prekey = excluded.signed_prekey, "
            "signed_prekey_signature = excluded.signed_prekey_signature, "
            "registered_at_ms = excluded.registered_at_ms, "
            "registration_seq = excluded.registration_seq",
            device.userId, device.deviceId, device.platform, device.identityKey,
            device.signedPreKey.keyId, device.signedPreKey.key, device.signedPreKey.signature,
            to_unix_ms(device.registeredAt)));

        // All of the device's old prekeys go, and the list given here replaces them.
        ZELTA_TRY(connection_.query(
            "DELETE FROM e2ee_one_time_prekeys WHERE user_id = $1 AND device_id = $2",
            device.userId, device.deviceId));
        for (const auto& preKey : oneTimePreKeys) {
            std::optional<std::int64_t> consumedAt;
            // A key stays consumed only if both its id and public key match. Key 7 consumed at
            // time T is re-inserted consumed at T when its key is the same, and as unconsumed
            // under a new key.
            if (const auto match = consumed.find(preKey.keyId);
                match != consumed.end() && match->second.first == preKey.key) {
                consumedAt = match->second.second;
            }
            ZELTA_TRY(connection_.query(
                "INSERT INTO e2ee_one_time_prekeys (user_id, device_id, "
                "key_id, public_key, consumed_at_ms) "
                "VALUES ($1, $2, $3, $4, $5)",
                device.userId, device.deviceId, preKey.keyId, preKey.key, consumedAt));
        }
        return {};
    });
}

Result<std::vector<KeyBundle>> PgE2eeRepository::bundles(std::string_view userId) {
    // When names_nothing holds for the id, an empty list is returned without a query.
    if (names_nothing(userId)) {
        return std::vector<KeyBundle>();
    }
    // The LEFT JOIN keeps a device that has no unconsumed prekey, with its prekey columns NULL.
    // The subquery picks the smallest unconsumed key_id.
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT " ZELTA_KEY_BUNDLE_COLUMNS " FROM e2ee_devices d "
                          "LEFT JOIN e2ee_one_time_prekeys k ON k.user_id = d.user_id "
                          "AND k.device_id = d.device_id AND k.key_id = "
                          "(SELECT MIN(key_id) FROM e2ee_one_time_prekeys WHERE user_id = "
                          "d.user_id AND device_id = d.device_id AND consumed_at_ms IS NULL) "
                          "WHERE d.user_id = $1 ORDER BY d.registration_seq DESC",
                          userId));
    return read_all(result, read_key_bundle<PgRow>);
}

Result<bool> PgE2eeRepository::consume_prekey(std::string_view userId, std::string_view deviceId,
                                              std::int64_t keyId, TimePoint now) {
    if (names_nothing(userId, deviceId)) {
        return false;
    }
    // Under READ COMMITTED a second UPDATE of the row waits for the first to commit and then
    // re-checks `consumed_at_ms IS NULL`, so only one consumer changes it.
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE e2ee_one_time_prekeys SET consumed_at_ms = $1 "
                                       "WHERE user_id = $2 AND device_id = $3 AND key_id = $4 "
                                       "AND consumed_at_ms IS NULL",
                                       to_unix_ms(now), userId, deviceId, keyId));
    // 1 for the caller whose UPDATE marked the key; 0 when it was already consumed or does not
    // exist.
    return result.changed() > 0;
}

}  // namespace zelta::db
