#pragma once

#include <string>
#include <string_view>

namespace zelta::db {

// `text` as a LIKE pattern (with ESCAPE '\') that matches it anywhere, its own %, _ and \ taken
// literally.
inline std::string contains_pattern(std::string_view text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

}  // namespace zelta::db
