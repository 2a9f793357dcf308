#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zelta::auth {

// argon2id cost. A server uses interactive(); tests use minimum(), which is fast and weak.
struct PasswordHashLimits {
    unsigned long long opsLimit;
    std::size_t memLimit;

    static PasswordHashLimits interactive();
    static PasswordHashLimits minimum();
};

// Hashes and checks passwords with argon2id (libsodium's crypto_pwhash_str): the stored text
// holds the algorithm, its cost and a random salt. Slow by design (tens of milliseconds at the
// interactive cost): keep it off I/O threads and outside transactions. Thread-safe.
class PasswordHasher {
public:
    explicit PasswordHasher(PasswordHashLimits limits);

    [[nodiscard]] Result<std::string> hash(std::string_view password) const;
    // Constant-time in the password; false for a wrong password or a malformed stored hash.
    bool verify(std::string_view storedHash, std::string_view password) const;
    // True when the stored hash was made with other limits and should be replaced.
    bool needs_rehash(std::string_view storedHash) const;
    // Spends the time of one verify() and answers nothing, so that signing in as someone who
    // does not exist takes as long as a wrong password.
    void verify_nothing(std::string_view password) const;

private:
    PasswordHashLimits limits_;
    mutable std::once_flag dummyOnce_;
    mutable std::string dummyHash_;
};

}  // namespace zelta::auth
