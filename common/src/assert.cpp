#include "zelta/assert.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zelta::detail {

void assertion_failed(const char* condition, const char* why, const char* file, int line) noexcept {
    // The same line shape as the host's and the service's logs.
    std::fprintf(stderr, "[%lld] [FATAL] assertion failed at %s:%d: %s (%s)\n",
                 static_cast<long long>(std::time(nullptr)), file, line, why, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace zelta::detail
