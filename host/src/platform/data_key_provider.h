#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "common/result.h"

namespace zelta::platform {

// Size of the key that protects the values of the host's key-value stores
// (AES-256).
inline constexpr int kDataKeySize = 32;

// Answers the data key, or why it cannot be had.
using DataKeyCallback = std::function<void(Result<QByteArray>)>;

// Where the store data key comes from. The key never leaves the process in
// the clear: it lives in the platform's secret store or in a protected key
// file, and is never logged.
class DataKeyProvider {
public:
    virtual ~DataKeyProvider() = default;

    // Answers `done` exactly once on the GUI thread with a kDataKeySize-byte
    // key, either before returning or later from the event loop. A key that
    // is answered has been stored durably, so the same key comes back on the
    // next start. Nothing is answered once the provider is destroyed.
    virtual void acquire(DataKeyCallback done) = 0;

    // Other keys values may have been sealed with in earlier runs, valid once
    // acquire() has answered: a key file written while the keychain did not
    // answer, next to the keychain's own key. Values are opened with these
    // when the answered key fails, then sealed again with the answered one.
    virtual std::vector<QByteArray> fallback_keys() const { return {}; }
};

// kDataKeySize fresh random bytes from OpenSSL's generator.
Result<QByteArray> generate_data_key();

// The provider for this platform: on Windows a DPAPI-protected key file; on
// other systems the Secret Service, with a per-user key file when no Secret
// Service answers. `appDataDir` is the per-user application data folder.
std::unique_ptr<DataKeyProvider> make_platform_data_key_provider(const QString& appDataDir);

}  // namespace zelta::platform
