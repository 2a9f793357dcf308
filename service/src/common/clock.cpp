/*
 * Formats a time point as UTC ISO 8601 text with milliseconds, splitting the Unix milliseconds
 * into whole seconds for gmtime_r and a remainder.
 */
#include "common/clock.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace zelta {

std::string format_iso8601_utc(TimePoint t) {
    const std::int64_t ms = to_unix_ms(t);
    // Floor division, so that instants before 1970 keep a millisecond part in [0, 999].
    std::int64_t seconds = ms / 1000;
    std::int64_t millis = ms % 1000;
    // Example: -1 ms truncates to seconds 0 and millis -1, adjusted to -1 and 999, giving
    // 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const auto asTimeT = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&asTimeT, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace zelta
