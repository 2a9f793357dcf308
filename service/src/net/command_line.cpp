/*
 * Turns program arguments into an ordered list of name/value pairs and keeps the first problem
 * found in error_. The constructor parses argv once and stops at that problem. After that, has,
 * value and values scan the list, with value taking the last occurrence. number and milliseconds
 * parse a looked-up value later and may set error_ themselves, so error() is only complete after
 * the last of those calls.
 */
#include "net/command_line.h"

#include <algorithm>
#include <charconv>

namespace zelta::net {

CommandLine::CommandLine(int argc, char** argv, std::vector<std::string> known,
                         std::vector<std::string> switches) {
    const auto contains = [](const std::vector<std::string>& list, std::string_view name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // Parsing halts at the first error, so later arguments are never looked at and error_ names
    // only that one.
    for (int i = 1; i < argc && !error_; ++i) {
        std::string_view arg = argv[i];
        if (!arg.starts_with("--")) {
            error_ = "unexpected argument: " + std::string(arg);
            break;
        }
        arg.remove_prefix(2);
        const auto eq = arg.find('=');
        // The name is everything before the first '=', or the whole argument when there is none:
        // "--port=80" gives "port" and "80".
        const std::string name(arg.substr(0, eq));
        // Switches are checked before `known`, so a switch need not also be listed there.
        // "--verbose=yes" still records "yes", and a bare switch records an empty value.
        if (contains(switches, name)) {
            given_.emplace_back(name, eq == std::string_view::npos ? "" : arg.substr(eq + 1));
        } else if (!contains(known, name)) {
            error_ = "unknown flag: --" + name;
        } else if (eq != std::string_view::npos) {
            given_.emplace_back(name, arg.substr(eq + 1));
        } else if (i + 1 < argc) {
            given_.emplace_back(name, argv[++i]);
        } else {
            error_ = "missing value for --" + name;
        }
    }
}

bool CommandLine::has(std::string_view name) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto& flag) { return flag.first == name; });
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    std::optional<std::string> last;
    for (const auto& [flag, value] : given_) {
        if (flag == name) {
            last = value;
        }
    }
    return last;
}

std::vector<std::string> CommandLine::values(std::string_view name) const {
    std::vector<std::string> all;
    for (const auto& [flag, value] : given_) {
        if (flag == name) {
            all.push_back(value);
        }
    }
    return all;
}

std::uint64_t CommandLine::number(std::string_view name, std::uint64_t fallback) {
    const auto text = value(name);
    if (!text) {
        return fallback;
    }
    std::uint64_t parsed = 0;
    // The whole text must be digits: "12x", an empty value, "-1" and anything above 2^64-1 all
    // fail here. When one fails, an error recorded earlier is kept and this one is dropped.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), parsed);
    if (ec != std::errc{} || end != text->data() + text->size()) {
        if (!error_) {
            error_ = "--" + std::string(name) + " takes a non-negative number";
        }
        return fallback;
    }
    return parsed;
}

std::chrono::milliseconds CommandLine::milliseconds(std::string_view name,
                                                    std::chrono::milliseconds fallback) {
    return std::chrono::milliseconds(number(name, static_cast<std::uint64_t>(fallback.count())));
}

}  // namespace zelta::net
