/*
 * Keeps the data key on Windows in a file holding the key sealed with DPAPI for the current user,
 * with a fixed entropy string mixed in. seal and unseal wrap CryptProtectData and
 * CryptUnprotectData and leave DPAPI's output buffers to LocalBlob, which wipes and frees them.
 * read unseals the file and accepts only exactly kDataKeySize bytes; read_or_store reads first and
 * seals and writes its candidate only when no file exists, and remove deletes the file if present.
 */
#include "platform/data_key_file.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// clang-format off
#include <windows.h>  // before wincrypt.h, which depends on it
#include <wincrypt.h>
// clang-format on

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>
#include <string>
#include <utility>

namespace zelta::platform {
namespace {

// Mixed into DPAPI so that another program of the same user that unseals
// blobs blindly does not get this one by accident.
constexpr char kEntropy[] = "zelta-messenger store-data-key";

// Frees a buffer DPAPI allocated, wiping it first since it may hold the key.
class LocalBlob {
public:
    LocalBlob() = default;
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;
    ~LocalBlob() {
        if (blob.pbData != nullptr) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }

    // Filled by DPAPI as the output argument; a null pbData, as after a failed call, makes the
    // destructor do nothing.
    DATA_BLOB blob{0, nullptr};
};

// Points at the QByteArray's own bytes without copying; the const_cast is only for the DATA_BLOB
// field type, and the bytes must stay alive while the blob is used.
DATA_BLOB blob_of(const QByteArray& bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()))};
}

DATA_BLOB entropy_blob() {
    // sizeof minus one leaves out the terminating NUL, so only the visible characters form the
    // entropy.
    return DATA_BLOB{static_cast<DWORD>(sizeof(kEntropy) - 1),
                     reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy))};
}

Error windows_error(const QString& what, DWORD code) {
    // Reports the numeric code from GetLastError, formatted in decimal.
    return error_with_cause(what.toStdString(),
                            "Windows error " + std::to_string(static_cast<unsigned long>(code)));
}

Result<QByteArray> seal(const QByteArray& key) {
    DATA_BLOB in = blob_of(key);
    DATA_BLOB entropy = entropy_blob();
    LocalBlob out;
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail instead of showing a prompt; the description
    // is stored inside the sealed blob.
    if (!CryptProtectData(&in, L"Zelta Messenger store data key", &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return windows_error(QStringLiteral("cannot protect the data key"), GetLastError());
    }
    // Copies the sealed bytes out before LocalBlob frees DPAPI's buffer.
    return QByteArray(reinterpret_cast<const char*>(out.blob.pbData),
                      static_cast<qsizetype>(out.blob.cbData));
}

Result<QByteArray> unseal(const QByteArray& sealed, const QString& path) {
    DATA_BLOB in = blob_of(sealed);
    DATA_BLOB entropy = entropy_blob();
    LocalBlob out;
    // Needs the same entropy as seal; a blob sealed with other entropy or for another user fails
    // here and is reported as an error.
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out.blob)) {
        return windows_error(QStringLiteral("cannot unprotect %1").arg(path), GetLastError());
    }
    // A blob that unseals but holds the wrong number of bytes is treated as damaged, not as a
    // missing key.
    if (out.blob.cbData != static_cast<DWORD>(kDataKeySize)) {
        return Error{QStringLiteral("%1 is damaged (it does not hold a %2-byte key)")
                         .arg(path)
                         .arg(kDataKeySize)
                         .toStdString()};
    }
    return QByteArray(reinterpret_cast<const char*>(out.blob.pbData), kDataKeySize);
}

}  // namespace

Result<std::optional<QByteArray>> DataKeyFile::read() const {
    QFile file(path_);
    // No file means no key yet.
    if (!file.exists()) {
        return std::optional<QByteArray>();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return error_with_cause(QStringLiteral("cannot open %1").arg(path_).toStdString(),
                                file.errorString().toStdString());
    }
    // A sealed 32-byte key is a few hundred bytes; anything far larger is
    // not ours.
    constexpr qint64 kMaxSealedSize = 64 * 1024;
    // Reads at most 64 KiB; anything beyond that is never read, and unseal decides whether what
    // was read is a key.
    const QByteArray sealed = file.read(kMaxSealedSize);
    if (file.error() != QFileDevice::NoError) {
        return error_with_cause(QStringLiteral("cannot read %1").arg(path_).toStdString(),
                                file.errorString().toStdString());
    }
    auto key = unseal(sealed, path_);
    if (!key) {
        return key.error();
    }
    return std::optional<QByteArray>(std::move(key).value());
}

Result<QByteArray> DataKeyFile::read_or_store(const QByteArray& candidate) const {
    if (candidate.size() != kDataKeySize) {
        return Error{"refusing to store a data key of the wrong size"};
    }
    // Reading first lets an existing key win over the candidate; a file that cannot be read or
    // unsealed is reported, not replaced.
    auto existing = read();
    if (!existing) {
        return existing.error();
    }
    if (existing.value()) {
        return std::move(*existing.value());
    }
    if (!QDir().mkpath(folder_)) {
        return Error{QStringLiteral("cannot create %1").arg(folder_).toStdString()};
    }
    auto sealed = seal(candidate);
    if (!sealed) {
        return sealed.error();
    }
    // Written whole under a temporary name and renamed into place, so a
    // crash never leaves a short key file.
    QSaveFile file(path_);
    // A failed open, a short write or a failed commit all end here; an uncommitted QSaveFile
    // discards its temporary file, so no partial key file is left.
    if (!file.open(QIODevice::WriteOnly) || file.write(sealed.value()) != sealed.value().size() ||
        !file.commit()) {
        return error_with_cause(QStringLiteral("cannot write %1").arg(path_).toStdString(),
                                file.errorString().toStdString());
    }
    // The candidate is now the stored key.
    return candidate;
}

Result<void> DataKeyFile::remove() const {
    QFile file(path_);
    // A missing file counts as success.
    if (file.exists() && !file.remove()) {
        return error_with_cause(QStringLiteral("cannot delete %1").arg(path_).toStdString(),
                                file.errorString().toStdString());
    }
    return {};
}

}  // namespace zelta::platform
