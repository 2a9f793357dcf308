#pragma once

// The service's log: one line per event on standard error, in the same shape
// as the desktop host's log file: "[" Unix seconds "] [" level "] " message.
// Thread-safe. Never pass secrets (tokens, cookies, bodies) to it.

#include <string_view>

namespace zelta::net {

enum class LogLevel { Debug, Info, Warn, Error };

void log_line(LogLevel level, std::string_view message);

// Quiets Info and Debug lines (benchmarks and noisy test runs).
void set_log_threshold(LogLevel minimum);

}  // namespace zelta::net
