/*
 * Wraps libsodium's argon2id string API. hash makes a self-describing string at the configured
 * cost, and verify and needs_rehash read such strings back. verify_nothing runs one verification
 * against a dummy hash made on first use.
 */
#include "handlers/auth/passwords.h"

#include <sodium.h>

#include "common/random.h"

namespace zelta::auth {

PasswordHashLimits PasswordHashLimits::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashLimits PasswordHashLimits::minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

PasswordHasher::PasswordHasher(PasswordHashLimits limits) : limits_(limits) {
    ensure_sodium_initialised();
}

Result<std::string> PasswordHasher::hash(std::string_view password) const {
    // crypto_pwhash_STRBYTES is the output size libsodium requires; it writes a NUL-terminated
    // string into the buffer.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), limits_.opsLimit,
                              limits_.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return internal_error("argon2id hashing failed (out of memory?)");
    }
    return std::string(out);
}

bool PasswordHasher::verify(std::string_view storedHash, std::string_view password) const {
    // crypto_pwhash_str_verify wants a NUL-terminated hash.
    const std::string hash(storedHash);
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::needs_rehash(std::string_view storedHash) const {
    const std::string hash(storedHash);
    // Any nonzero result counts, and libsodium also returns nonzero for a string it cannot parse.
    return crypto_pwhash_str_needs_rehash(hash.c_str(), limits_.opsLimit, limits_.memLimit) != 0;
}

void PasswordHasher::verify_nothing(std::string_view password) const {
    // call_once makes the dummy hash exactly once, even under concurrent callers. If that hashing
    // failed, dummyHash_ stays empty and later calls spend no time.
    std::call_once(dummyOnce_, [this] {
        if (auto made = hash("not a password anyone has")) {
            dummyHash_ = std::move(made).value();
        }
    });
    if (!dummyHash_.empty()) {
        (void)verify(dummyHash_, password);
    }
}

}  // namespace zelta::auth
