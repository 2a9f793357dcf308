#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace zelta::db {

struct TrustRating {
    std::int64_t score = 0;
    std::int64_t positiveSignals = 0;
    std::int64_t negativeSignals = 0;
};

// A user as everyone but the authentication code sees it: no password hash here.
struct UserRecord {
    std::string id{};
    std::string email{};
    std::string username{};
    std::optional<std::string> displayName{};
    std::optional<std::string> avatar{};
    std::string role{};
    std::optional<std::string> bio{};
    std::optional<std::string> location{};
    std::optional<std::string> website{};
    std::string status{};
    std::optional<TimePoint> lastSeen{};
    int kycLevel = 0;
    TrustRating trustRating{};
    bool biometricEnabled = false;
    TimePoint createdAt{};
    TimePoint updatedAt{};
};

struct NewUser {
    std::string id{};
    std::string email{};
    std::string username{};
    std::string passwordHash{};
    std::optional<std::string> displayName{};
    TimePoint createdAt{};
};

// For each field: no value leaves it as it is; a value of nullopt clears it.
struct ProfileChanges {
    std::optional<std::optional<std::string>> displayName{};
    std::optional<std::optional<std::string>> avatar{};
    std::optional<std::optional<std::string>> bio{};
    std::optional<std::optional<std::string>> location{};
    std::optional<std::optional<std::string>> website{};
};

// Which unique handle a sign-in names. E-mail addresses and user names compare without regard to
// ASCII case.
enum class LoginField { Email, Username };

struct UserCredentials {
    std::string userId{};
    std::string passwordHash{};
};

struct UserSearch {
    std::string text{};  // matched anywhere in user name or display name, or as a whole e-mail
    std::string excludeUserId{};
    int limit = 100;
    int offset = 0;
};

class UserRepository {
public:
    virtual ~UserRepository() = default;

    [[nodiscard]] virtual Result<void> insert(const NewUser& user) = 0;
    [[nodiscard]] virtual Result<bool> email_taken(std::string_view email) = 0;
    [[nodiscard]] virtual Result<bool> username_taken(std::string_view username) = 0;
    [[nodiscard]] virtual Result<std::optional<UserRecord>> find_by_id(std::string_view id) = 0;
    [[nodiscard]] virtual Result<std::optional<UserRecord>> find_by_username(
        std::string_view username) = 0;
    [[nodiscard]] virtual Result<std::optional<UserCredentials>> find_credentials(
        LoginField field, std::string_view login) = 0;
    // Ordered by user name.
    [[nodiscard]] virtual Result<std::vector<UserRecord>> search(const UserSearch& query) = 0;

    // Each answers false when no user has the id.
    [[nodiscard]] virtual Result<bool> update_profile(std::string_view id,
                                                      const ProfileChanges& changes,
                                                      TimePoint now) = 0;
    [[nodiscard]] virtual Result<bool> set_password_hash(std::string_view id,
                                                         std::string_view passwordHash,
                                                         TimePoint now) = 0;
    [[nodiscard]] virtual Result<bool> set_biometric_enabled(std::string_view id, bool enabled,
                                                             TimePoint now) = 0;
    // The presence shown to others: "online" or "offline" and when the user was last seen.
    // Changes may be decided on several instances and reach the store out of order: each comes
    // with a version, larger for every later change of the user's, and is stored only when newer
    // than the one stored. False when it is not, or there is no such user.
    [[nodiscard]] virtual Result<bool> set_presence(std::string_view id, std::string_view status,
                                                    TimePoint lastSeen, std::int64_t version) = 0;
    // At start-up, when no one can be connected yet.
    [[nodiscard]] virtual Result<void> set_everyone_offline() = 0;
    // Removes the user with everything that belongs to them (sessions and tokens).
    [[nodiscard]] virtual Result<bool> remove(std::string_view id) = 0;
};

}  // namespace zelta::db
