/*
 * Writes leveled log lines to stderr. set_log_threshold stores a minimum level atomically, and
 * log_line drops messages below it. Each remaining message gets the Unix time in seconds and the
 * level name as a prefix. It is written in one fwrite under a mutex so lines from different
 * threads do not interleave, and each is flushed at once.
 */
#include "net/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace zelta::net {

namespace {

std::mutex logMutex;
std::atomic<LogLevel> threshold{LogLevel::Info};

std::string_view level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Error:
            return "ERROR";
    }
    // Reached only for a value outside the listed levels.
    return "INFO";
}

}  // namespace

void set_log_threshold(LogLevel minimum) { threshold = minimum; }

void log_line(LogLevel level, std::string_view message) {
    // Levels are compared by their underlying integer values.
    if (static_cast<int>(level) < static_cast<int>(threshold.load())) {
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    std::string line = "[" + std::to_string(seconds) + "] [";
    line += level_name(level);
    line += "] ";
    line += message;
    line += '\n';
    const std::lock_guard lock(logMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace zelta::net
