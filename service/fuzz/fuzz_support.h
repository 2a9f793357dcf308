#pragma once

// What every harness shares: how it reports a broken invariant, how it cuts one fuzz
// input into several values, and how it spells a path another way.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zelta::fuzz {

// A harness's finding: the invariant named by `what` does not hold. Aborting makes
// libFuzzer keep the input as a crash, and fails the corpus replay.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) {
        fail(what);
    }
}

// `text` with every byte written as a %XX escape.
inline std::string percent_encoded(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

// Reads a fuzz input front to back. Taking from an exhausted input gives zeros and
// empty texts, so every input means something.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (rest_.empty()) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    // The text up to the next `separator` (which is consumed), or all that is left.
    std::string_view until(char separator) {
        const auto end = rest_.find(separator);
        const auto text = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return text;
    }

    std::string_view rest() {
        const auto text = rest_;
        rest_ = {};
        return text;
    }

    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace zelta::fuzz
