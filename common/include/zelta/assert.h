#pragma once

// ZELTA_ASSERT(condition, "why it holds"): an invariant of the program's own
// code, in the host and the service alike, checked in every build type (NDEBUG
// changes nothing). When it does not hold, the reason, the condition's text,
// file and line go to standard error and the process aborts. Only for broken
// invariants: what a client, a page, a file or the database can get wrong is
// answered with a Result instead.
//
// The reason must be a string literal, so that reporting the failure needs no
// allocation. The condition is evaluated exactly once.
#define ZELTA_ASSERT(condition, why) \
    (static_cast<bool>(condition)    \
         ? static_cast<void>(0)      \
         : ::zelta::detail::assertion_failed(#condition, "" why, __FILE__, __LINE__))

namespace zelta::detail {

// Writes the failure to standard error directly, bypassing the program's log
// writer and its lock (the failing thread may hold it), and aborts.
[[noreturn]] void assertion_failed(const char* condition, const char* why, const char* file,
                                   int line) noexcept;

}  // namespace zelta::detail
