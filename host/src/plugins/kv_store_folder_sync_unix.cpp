/*
 * Flushes a folder's directory entries on POSIX systems by opening the folder itself and calling
 * fsync on its descriptor. An open or flush failure is reported with the system's error text.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "plugins/kv_store_folder_sync.h"

namespace zelta::plugins {

Result<void> sync_folder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return error_with_cause("cannot open " + folder.toStdString(), std::strerror(errno));
    }
    int synced = 0;
    do {
        synced = ::fsync(fd);
    } while (synced != 0 && errno == EINTR);
    // errno is saved before close, which may overwrite it.
    const int code = errno;
    ::close(fd);
    if (synced != 0) {
        return error_with_cause("cannot flush " + folder.toStdString(), std::strerror(code));
    }
    return {};
}

}  // namespace zelta::plugins
