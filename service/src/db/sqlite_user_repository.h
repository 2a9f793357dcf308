/*
 * Declares the SQLite UserRepository. It holds only a reference to a Connection it does not own,
 * so the connection must outlive it. SqliteStore ensures this by declaring its connection before
 * its repositories. A forward declaration is enough here, because only the source file uses
 * Connection's members.
 */
#pragma once

#include "db/user_repository.h"

namespace zelta::db {

class Connection;

class SqliteUserRepository final : public UserRepository {
public:
    // Keeps a reference only; it opens, owns and closes nothing.
    explicit SqliteUserRepository(Connection& connection) : connection_(connection) {}

    Result<void> insert(const NewUser& user) override;
    Result<bool> email_taken(std::string_view email) override;
    Result<bool> username_taken(std::string_view username) override;
    Result<std::optional<UserRecord>> find_by_id(std::string_view id) override;
    Result<std::optional<UserRecord>> find_by_username(std::string_view username) override;
    Result<std::optional<UserCredentials>> find_credentials(LoginField field,
                                                            std::string_view login) override;
    Result<std::vector<UserRecord>> search(const UserSearch& query) override;
    Result<bool> update_profile(std::string_view id, const ProfileChanges& changes,
                                TimePoint now) override;
    Result<bool> set_password_hash(std::string_view id, std::string_view passwordHash,
                                   TimePoint now) override;
    Result<bool> set_biometric_enabled(std::string_view id, bool enabled, TimePoint now) override;
    Result<bool> set_presence(std::string_view id, std::string_view status, TimePoint lastSeen,
                              std::int64_t version) override;
    Result<void> set_everyone_offline() override;
    Result<bool> remove(std::string_view id) override;

private:
    // Shared with the store's other repositories, so their statements all run on one connection
    // and inside its transactions.
    Connection& connection_;
};

}  // namespace zelta::db
