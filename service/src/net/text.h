#pragma once

// Small text helpers shared by the HTTP and realtime code.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelta::net {

bool iequals(std::string_view a, std::string_view b);
std::string_view trim(std::string_view text);
std::string to_lower(std::string_view text);

// The parts of `text` between separators, empty ones included ("a,,b" has
// three; "" has one).
std::vector<std::string_view> split(std::string_view text, char separator);

// Percent-decodes one path segment or query component. `plus_is_space`
// applies the form encoding of query strings. nullopt for a broken escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

// A query string (without "?") as decoded name/value pairs in order;
// pairs with broken escapes are left out.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// Random URL-safe identifier of `length` characters (identifiers of sessions
// and sockets; not secrets).
std::string random_id(std::size_t length);

}  // namespace zelta::net
