#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "common/result.h"
#include "platform/data_key_provider.h"

namespace zelta::platform {

// The per-user key file that holds the store data key:
// <app data folder>/keys/store-data.key.
//
// On Unix the file holds the raw key, is created 0600 inside a 0700 folder
// and must belong to the current user; group or other permission bits found
// on the file or its folder are removed before the key is used. On Windows
// the file holds the key sealed with DPAPI for the current user.
//
// Blocking file I/O on a few bytes; call from the GUI thread.
class DataKeyFile {
public:
    explicit DataKeyFile(const QString& appDataDir);

    const QString& path() const { return path_; }

    // The stored key, nothing when there is no key file yet, or an error when
    // the file cannot be trusted or read. A damaged file is reported, never
    // replaced, so data protected with it is not lost.
    Result<std::optional<QByteArray>> read() const;

    // The stored key when there is one, otherwise stores `candidate`
    // (kDataKeySize bytes) and answers it.
    Result<QByteArray> read_or_store(const QByteArray& candidate) const;

    // The stored key, or a new random key stored now.
    Result<QByteArray> read_or_create() const;

    // Deletes the key file; succeeds when there is none.
    Result<void> remove() const;

private:
    QString folder_;
    QString path_;
};

// The key from the key file alone, created on first use.
class KeyFileDataKeyProvider : public DataKeyProvider {
public:
    explicit KeyFileDataKeyProvider(const QString& appDataDir) : file_(appDataDir) {}

    void acquire(DataKeyCallback done) override { done(file_.read_or_create()); }

private:
    DataKeyFile file_;
};

}  // namespace zelta::platform
