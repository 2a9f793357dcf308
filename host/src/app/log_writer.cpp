/*
 * Formats log lines and appends them to a file in a "logs" folder under the per-user application
 * data folder. The folder lookup and the clock are injected, which lets tests fix both.
 * append_log_line resolves the path and creates the folder first, then opens, writes and closes
 * the file inside one lock. Each failure comes back as an error that carries its cause.
 */
#include "app/log_writer.h"

#include <QDir>
#include <QFile>
#include <chrono>

namespace zelta {

std::string format_log_line(std::int64_t unixSeconds, std::string_view level,
                            std::string_view message) {
    std::string line;
    line.reserve(message.size() + level.size() + 32);
    line += '[';
    line += std::to_string(unixSeconds);
    line += "] [";
    line += level;
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

QString normalize_log_level(const QString* level) {
    if (level == nullptr) {
        return QString::fromLatin1(kLevelInfo);
    }
    const QString trimmed = level->trimmed();
    if (trimmed.isEmpty()) {
        return QString::fromLatin1(kLevelInfo);
    }
    return trimmed.toUpper();
}

std::int64_t system_unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 would give a negative count, so it is clamped to 0 and the line
    // never starts with a minus sign.
    return seconds < 0 ? 0 : seconds;
}

LogWriter::LogWriter(std::function<Result<QString>()> resolveAppDataDir,
                     std::function<std::int64_t()> clock)
    : resolveAppDataDir_(std::move(resolveAppDataDir)), clock_(std::move(clock)) {}

Result<QString> LogWriter::ensure_log_dir() const {
    auto appData = resolveAppDataDir_();
    if (!appData) {
        return error_with_cause("failed to resolve app data dir", appData.error().message);
    }
    const QString logDir = QDir(appData.value()).filePath(QStringLiteral("logs"));
    // mkpath also succeeds when the folder already exists, so this runs for every line. It fails
    // when, for example, a file already has the folder's name.
    if (!QDir().mkpath(logDir)) {
        return error_with_cause("failed to create log dir",
                                "cannot create " + logDir.toStdString());
    }
    return logDir;
}

Result<QString> LogWriter::log_file_path() const {
    auto dir = ensure_log_dir();
    if (!dir) {
        return dir.error();
    }
    return QDir(dir.value()).filePath(QString::fromLatin1(kLogFileName));
}

Result<void> LogWriter::append_log_line(std::string_view level, std::string_view message) {
    // The path is resolved before the lock is taken, so folder errors return without touching the
    // lock.
    auto path = log_file_path();
    if (!path) {
        return path.error();
    }
    Result<void> outcome;
    // Once the lock is poisoned, with_lock returns false without running the body. Otherwise
    // outcome stays as constructed, a success, unless opening or writing fails.
    const bool locked = lock_.with_lock([&] {
        QFile file(path.value());
        // Append places every write at the end of the file, and Unbuffered hands each write
        // straight to the file rather than holding it in Qt's buffer.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            outcome = error_with_cause("failed to open log file", file.errorString().toStdString());
            return;
        }
        const std::string line = format_log_line(clock_(), level, message);
        // One write call per line, so concurrent writers in other processes
        // see whole lines.
        const qint64 written = file.write(line.data(), static_cast<qint64>(line.size()));
        if (written != static_cast<qint64>(line.size()) || !file.flush()) {
            outcome =
                error_with_cause("failed to write log line", file.errorString().toStdString());
        }
        file.close();
    });
    if (!locked) {
        return Error{"failed to lock log writer"};
    }
    return outcome;
}

}  // namespace zelta
