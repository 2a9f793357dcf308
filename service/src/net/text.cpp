/*
 * Text helpers for parsing requests and making identifiers. Case-insensitive comparison and
 * lowering work byte by byte through one lowering function. split and trim return views into the
 * caller's text, so their results live only as long as that text. parse_query builds on split and
 * percent_decode, while base64 and random identifiers go through libsodium.
 */
#include "net/text.h"

#include <sodium.h>

#include <algorithm>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/pct_string_view.hpp>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace zelta::net {

namespace {

// Casting to unsigned char first keeps bytes above 0x7F from reaching std::tolower as negative
// values, which would be undefined behaviour.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

void ensure_sodium() {
    // sodium_init() is idempotent and thread-safe; it fails only when the
    // system offers no randomness, which leaves nothing sensible to do.
    if (sodium_init() < 0) {
        std::abort();
    }
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
    // Comparing sizes first lets std::equal walk b with a's length without reading past its end.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    // Empty text, or text of only spaces, tabs and line breaks, trims to an empty view.
    if (first == std::string_view::npos) {
        return {};
    }
    // find_last_not_of cannot fail here, since at least one other character exists. For "  ab \n",
    // first is 2 and last is 3, giving a length of 2.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string to_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find(separator);
        // When no separator remains, substr with npos takes the rest, so the final part is still
        // pushed, even when it is empty after a trailing separator.
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return parts;
        }
        // Skipping past the separator itself, "a," yields "a" and then an empty final part.
        text.remove_prefix(end + 1);
    }
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    const auto escaped = boost::urls::make_pct_string_view(text);
    if (!escaped) {
        return std::nullopt;
    }
    boost::urls::encoding_opts options;
    // With space_as_plus set, each '+' decodes to a space; otherwise it stays '+'.
    options.space_as_plus = plus_is_space;
    return escaped->decode(options);
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> params;
    if (query.empty()) {
        return params;
    }
    for (const auto pair : split(query, '&')) {
        const auto eq = pair.find('=');
        // A pair without '=' gives npos here, so the whole pair becomes the key and the value is
        // empty.
        auto key = percent_decode(pair.substr(0, eq), true);
        auto value = percent_decode(
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
        // Empty pairs, such as the middle of "a=1&&b=2", are dropped, as are pairs whose key or
        // value has a broken escape.
        if (!pair.empty() && key && value) {
            params.emplace_back(std::move(*key), std::move(*value));
        }
    }
    return params;
}

std::string base64_encode(std::string_view bytes) {
    const auto variant = sodium_base64_VARIANT_ORIGINAL;
    // Sized by libsodium for this length and variant, so the encoder fills the buffer up to its
    // NUL.
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), variant);
    out.resize(out.size() - 1);  // the encoder's terminating NUL
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Every 4 characters decode to at most 3 bytes, and the extra 3 cover a last group without
    // padding. For "AA==" the buffer is 6 bytes and length comes back as 1.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::string random_id(std::size_t length) {
    // Runs before the first use of libsodium's random source.
    ensure_sodium();
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::vector<unsigned char> noise(length);
    randombytes_buf(noise.data(), noise.size());
    std::string id(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // Masking to the low 6 bits maps every byte evenly onto the 64 characters, so each
        // character is equally likely.
        id[i] = kAlphabet[noise[i] & 63];
    }
    return id;
}

}  // namespace zelta::net
