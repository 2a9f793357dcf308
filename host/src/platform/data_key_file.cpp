/*
 * Gets the store data key, reusing the stored one or creating it, by chaining read,
 * generate_data_key and read_or_store.
 */
#include "platform/data_key_file.h"

#include <QDir>

namespace zelta::platform {

DataKeyFile::DataKeyFile(const QString& appDataDir)
    : folder_(QDir(appDataDir).filePath(QStringLiteral("keys"))),
      path_(QDir(folder_).filePath(QStringLiteral("store-data.key"))) {}

Result<QByteArray> DataKeyFile::read_or_create() const {
    // A read error, such as a damaged or foreign-owned file, stops here so that no new key is
    // generated over it.
    auto existing = read();
    if (!existing) {
        return existing.error();
    }
    if (existing.value()) {
        return std::move(*existing.value());
    }
    auto fresh = generate_data_key();
    if (!fresh) {
        return fresh.error();
    }
    // Storing goes through read_or_store, so a key file that appears in the meantime wins over the
    // fresh key.
    return read_or_store(fresh.value());
}

}  // namespace zelta::platform
