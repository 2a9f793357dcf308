#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/poisoning_mutex.h"
#include "common/result.h"

namespace zelta {

// Levels written by the host itself; pages may write any other level text.
inline constexpr char kLevelDebug[] = "DEBUG";
inline constexpr char kLevelInfo[] = "INFO";
inline constexpr char kLevelWarn[] = "WARN";

inline constexpr char kLogFileName[] = "zelta-desktop.log";

// "[" secs "] [" level "] " message "\n"
std::string format_log_line(std::int64_t unixSeconds, std::string_view level,
                            std::string_view message);

// Level of a page's log request: absent or blank is "INFO", otherwise the
// trimmed text in upper case.
QString normalize_log_level(const QString* level);

// Appends lines to "zelta-desktop.log" in the log folder. One process-wide
// writer; safe from any thread. Every line opens, appends and closes the file
// under one lock, so no handle stays open and lines never interleave.
class LogWriter {
public:
    // `resolveAppDataDir` answers the per-user application data folder (or an
    // error text); `clock` answers whole seconds since the Unix epoch.
    LogWriter(std::function<Result<QString>()> resolveAppDataDir,
              std::function<std::int64_t()> clock);

    Result<void> append_log_line(std::string_view level, std::string_view message);

    // The log folder ("logs" in the application data folder), created with
    // all missing parents.
    Result<QString> ensure_log_dir() const;
    Result<QString> log_file_path() const;

    // For tests of the error path.
    PoisoningMutex& lock_for_test() { return lock_; }

private:
    std::function<Result<QString>()> resolveAppDataDir_;
    std::function<std::int64_t()> clock_;
    PoisoningMutex lock_;
};

// Seconds since the Unix epoch from the system clock, 0 before the epoch.
std::int64_t system_unix_seconds();

}  // namespace zelta
