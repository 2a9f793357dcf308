#pragma once

// Command-line flags of the service's programs: "--name value" or
// "--name=value", a flag may repeat, "--help" is left to the caller.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelta::net {

class CommandLine {
public:
    // `known` lists the accepted flag names without dashes; `switches` those
    // that take no value.
    CommandLine(int argc, char** argv, std::vector<std::string> known,
                std::vector<std::string> switches = {});

    // The first problem found (unknown flag, missing value), if any.
    const std::optional<std::string>& error() const { return error_; }

    bool has(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;  // the last one given
    std::vector<std::string> values(std::string_view name) const;

    // A non-negative integer flag; `fallback` when absent. Records an error
    // when present but not a number.
    std::uint64_t number(std::string_view name, std::uint64_t fallback);
    std::chrono::milliseconds milliseconds(std::string_view name,
                                           std::chrono::milliseconds fallback);

private:
    std::vector<std::pair<std::string, std::string>> given_;
    std::optional<std::string> error_;
};

}  // namespace zelta::net
