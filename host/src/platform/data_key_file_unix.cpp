/*
 * Keeps the data key in a per-user file on POSIX systems, guarded by owner-only permissions.
 * Reading and storing both start from open_key_folder, which opens the folder (creating it on
 * demand) and checks it with restrict_to_owner. read_key_at then opens the key relative to that
 * open descriptor and accepts only exactly kDataKeySize bytes. read_or_store reads first and, only
 * when no key exists, writes a temporary file, syncs it and hard-links it into place, so a key
 * another process stored meanwhile wins over the candidate. UniqueFd closes each descriptor on
 * every return path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/data_key_file.h"

namespace zelta::platform {
namespace {

Q_LOGGING_CATEGORY(lcDataKeyFile, "zelta.platform.datakey")

constexpr char kKeyFileName[] = "store-data.key";
// Owner-only modes: rwx for the folder, rw for the file; restrict_to_owner compares the full
// permission bits against these exactly.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Owns one file descriptor.
class UniqueFd {
public:
    // -1 marks "no descriptor", so a default-constructed UniqueFd closes nothing.
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    // Takes the other descriptor first and then closes the one held before, through reset.
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor, if any, before adopting fd; a failing close is not reported.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// Pairs the description with std::strerror's text for code.
Error errno_error(const QString& what, int code) {
    return error_with_cause(what.toStdString(), std::strerror(code));
}

// Converts to the local 8-bit file name encoding that the POSIX calls below expect.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Checks that the open file or folder `fd` belongs to this user and removes
// any group/other permission bits it carries. A key that others could read
// must not stay readable by them; one owned by someone else is not ours to
// trust.
Result<void> restrict_to_owner(int fd, const QString& path, mode_t wanted, bool wantFolder) {
    struct stat info {};
    // fstat on the already open descriptor, so the object checked is exactly the one that is then
    // read, whatever the path names later.
    if (::fstat(fd, &info) != 0) {
        return errno_error(QStringLiteral("cannot inspect %1").arg(path), errno);
    }
    // A device, pipe or other special file in the key's place is rejected, as is a file where the
    // folder should be.
    if (wantFolder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        return Error{QStringLiteral("%1 is not a %2")
                         .arg(path, wantFolder ? QStringLiteral("folder") : QStringLiteral("file"))
                         .toStdString()};
    }
    if (info.st_uid != ::geteuid()) {
        return Error{QStringLiteral("%1 belongs to another user; refusing to use it")
                         .arg(path)
                         .toStdString()};
    }
    // The mask keeps setuid, setgid and sticky bits too, so any mode other than exactly wanted is
    // rewritten: 0644 or even 0400 on the file both become 0600.
    if ((info.st_mode & 07777) != wanted) {
        if (::fchmod(fd, wanted) != 0) {
            return errno_error(
                QStringLiteral("%1 is accessible to other users and its permissions cannot be "
                               "restricted")
                    .arg(path),
                errno);
        }
        // Logged only after a successful change; %o prints the mode in octal, e.g. 600 for the
        // file.
        qCWarning(lcDataKeyFile, "restricted the permissions of %s to %o", native(path).constData(),
                  static_cast<unsigned>(wanted));
    }
    return {};
}

// The key folder, checked; an invalid descriptor when it does not exist and
// `create` is false.
Result<UniqueFd> open_key_folder(const QString& folder, bool create) {
    if (create) {
        // mkpath creates missing parents with default permissions; the folder itself is then made
        // by mkdir so that it starts out 0700. An existing folder (EEXIST) is accepted and its
        // mode is corrected by the check below.
        if (!QDir().mkpath(QFileInfo(folder).absolutePath())) {
            return Error{QStringLiteral("cannot create %1").arg(folder).toStdString()};
        }
        if (::mkdir(native(folder).constData(), kFolderMode) != 0 && errno != EEXIST) {
            return errno_error(QStringLiteral("cannot create %1").arg(folder), errno);
        }
    }
    // O_NOFOLLOW makes a symbolic link in the folder's place fail to open instead of leading
    // elsewhere; O_DIRECTORY rejects anything that is not a folder.
    UniqueFd dir(
        ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) {
        // Only a missing folder in read mode means "no key"; with create set, ENOENT means the
        // folder did not survive the mkdir above and is an error.
        if (errno == ENOENT && !create) {
            return UniqueFd();
        }
        return errno_error(QStringLiteral("cannot open %1").arg(folder), errno);
    }
    if (auto checked = restrict_to_owner(dir.get(), folder, kFolderMode, true); !checked) {
        return checked.error();
    }
    return dir;
}

// Reads the key file inside the open folder `dir`.
Result<std::optional<QByteArray>> read_key_at(int dir, const QString& path) {
    // Opened relative to the checked folder, without following a link at the key's name.
    UniqueFd file(::openat(dir, kKeyFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT) {
            // A missing file is "no key yet", an empty optional rather than an error.
            return std::optional<QByteArray>();
        }
        return errno_error(QStringLiteral("cannot open %1").arg(path), errno);
    }
    if (auto checked = restrict_to_owner(file.get(), path, kFileMode, false); !checked) {
        return checked.error();
    }
    // One byte more than a key, so that a longer file is noticed.
    QByteArray key(kDataKeySize + 1, Qt::Uninitialized);
    // Reads until the buffer is full or end of file, since read may return fewer bytes than asked;
    // EINTR retries. With a 32-byte key, a 40-byte file stops at 33 bytes, a 5-byte file at 5 and
    // an empty one at 0, and all three fail the size check below.
    qsizetype filled = 0;
    while (filled < key.size()) {
        const ssize_t got = ::read(file.get(), key.data() + filled, key.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno_error(QStringLiteral("cannot read %1").arg(path), errno);
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    if (filled != kDataKeySize) {
        return Error{QStringLiteral("%1 is damaged (it does not hold a %2-byte key)")
                         .arg(path)
                         .arg(kDataKeySize)
                         .toStdString()};
    }
    // Drops the spare slot, which the size check proved unused.
    key.truncate(kDataKeySize);
    return std::optional<QByteArray>(std::move(key));
}

// Loops because write may take only part of the buffer; EINTR retries the same chunk. The bare
// error text is wrapped with the file name by the caller.
Result<void> write_all(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return Error{std::strerror(errno)};
        }
        written += put;
    }
    return {};
}

}  // namespace

Result<std::optional<QByteArray>> DataKeyFile::read() const {
    // Never creates the folder: a missing folder simply means no key is stored.
    auto dir = open_key_folder(folder_, false);
    if (!dir) {
        return dir.error();
    }
    if (!dir.value().valid()) {
        return std::optional<QByteArray>();
    }
    return read_key_at(dir.value().get(), path_);
}

Result<QByteArray> DataKeyFile::read_or_store(const QByteArray& candidate) const {
    // A wrong-sized candidate is refused before anything touches the disk, so only a kDataKeySize
    // key can ever be stored.
    if (candidate.size() != kDataKeySize) {
        return Error{"refusing to store a data key of the wrong size"};
    }
    // The folder stays open as dirFd for the whole call, so both reads look in the same checked
    // folder and it can be synced at the end.
    auto dir = open_key_folder(folder_, true);
    if (!dir) {
        return dir.error();
    }
    const int dirFd = dir.value().get();
    auto existing = read_key_at(dirFd, path_);
    if (!existing) {
        return existing.error();
    }
    // An existing key is returned and the candidate dropped, so callers must use the returned key,
    // not their own candidate.
    if (existing.value()) {
        return std::move(*existing.value());
    }

    // Write a complete file under a temporary name first and link it into
    // place, so that a crash never leaves a short key file behind and a key
    // file that appeared meanwhile is never replaced.
    QByteArray tempPath = native(path_) + ".XXXXXX";
    // mkostemp replaces XXXXXX in tempPath in place, so cleanup later unlinks the name that was
    // actually created.
    UniqueFd temp(::mkostemp(tempPath.data(), O_CLOEXEC));  // created 0600
    if (!temp.valid()) {
        return errno_error(QStringLiteral("cannot create a key file in %1").arg(folder_), errno);
    }
    const auto cleanup = [&tempPath] { ::unlink(tempPath.constData()); };
    // Sets 0600 explicitly rather than depending on the mode mkostemp chose.
    if (::fchmod(temp.get(), kFileMode) != 0) {
        const int code = errno;
        cleanup();
        return errno_error(QStringLiteral("cannot protect %1").arg(path_), code);
    }
    if (auto written = write_all(temp.get(), candidate); !written) {
        cleanup();
        return error_with_cause(QStringLiteral("cannot write %1").arg(path_).toStdString(),
                                written.error().message);
    }
    // Synced before linking, so the final name never points at data not yet on disk.
    if (::fsync(temp.get()) != 0) {
        const int code = errno;
        cleanup();
        return errno_error(QStringLiteral("cannot write %1").arg(path_), code);
    }
    // Closes the temporary file before it gets its final name.
    temp.reset();

    // Unlike rename, link fails with EEXIST instead of replacing a key file that another process
    // put there after the read above.
    if (::link(tempPath.constData(), native(path_).constData()) != 0) {
        const int code = errno;
        if (code == EEXIST) {
            // Another instance stored its key first; that one wins.
            cleanup();
            // Reading again through dirFd also checks the other key's owner, mode and size.
            auto theirs = read_key_at(dirFd, path_);
            if (!theirs) {
                return theirs.error();
            }
            if (theirs.value()) {
                return std::move(*theirs.value());
            }
            return Error{
                QStringLiteral("%1 disappeared while it was created").arg(path_).toStdString()};
        }
        // File systems without hard links: a plain rename is the next best.
        if (::rename(tempPath.constData(), native(path_).constData()) != 0) {
            const int renameCode = errno;
            cleanup();
            return errno_error(QStringLiteral("cannot create %1").arg(path_), renameCode);
        }
    } else {
        // After a successful link both names point at the same file; removing the temporary name
        // leaves only the key's name.
        cleanup();
    }
    ::fsync(dirFd);  // best effort: make the new name durable
    return candidate;
}

Result<void> DataKeyFile::remove() const {
    // ENOENT counts as success, so removing a key that is already gone is not an error; the folder
    // stays.
    if (::unlink(native(path_).constData()) != 0 && errno != ENOENT) {
        return errno_error(QStringLiteral("cannot delete %1").arg(path_), errno);
    }
    return {};
}

}  // namespace zelta::platform
