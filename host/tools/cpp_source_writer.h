#pragma once

// Shared by the build-time tools that turn files into C++ sources: byte data
// as definitions that compile fast, and atomic output so that an interrupted
// run never leaves a half-written source that looks up to date.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zelta::tools {

enum class DataForm {
    // One long string literal: by far the fastest form for GCC and Clang on
    // megabytes of data.
    StringLiteral,
    // A brace list of numbers, for compilers that cap string literal length
    // (MSVC: 64 KiB).
    ByteList,
};

Result<DataForm> parse_data_form(std::string_view text);

// A "--name <path>" option of a tool and where its value goes.
struct PathOption {
    std::string_view name;
    std::filesystem::path* target;
};

// Parses "--name value" pairs: each of `paths` and "--data-form
// literal|bytes". Every path option is required; `usage` is the error when
// one is missing.
Result<void> parse_tool_options(int argc, char** argv, std::span<const PathOption> paths,
                                DataForm& form, std::string_view usage);

// Appends `text` as one quoted C++ string literal (for short strings such as
// paths).
void append_string_literal(std::string& out, std::string_view text);

// Appends the definition of `const unsigned char <name>[]` holding `bytes`,
// with external linkage: GCC copies the contents of internal or constexpr
// arrays into the debug information, doubling the object file. Emit it at
// namespace scope, outside any unnamed namespace, under a name unique in the
// program. The array may be longer than `bytes` (terminator, or a placeholder
// when empty); users take the length from bytes.size().
void append_byte_array(std::string& out, std::string_view name,
                       std::span<const unsigned char> bytes, DataForm form);

// Writes `contents` to a sibling temporary file and renames it over `path`.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace zelta::tools
