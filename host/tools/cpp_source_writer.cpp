/*
 * Helpers for the build-time generators: parsing their "--name value" options, escaping bytes into
 * C++ string literals, emitting byte arrays either as string literals or as number lists, and
 * replacing an output file through a temporary sibling. Generators append text to a std::string
 * and then write it in one step.
 */
#include "cpp_source_writer.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace zelta::tools {
namespace {

// Source bytes per literal piece or list line; keeps lines editor-friendly.
constexpr std::size_t kBytesPerLine = 128;

// Example: 0x0a gives \012 and 200 gives \310, one octal digit per 3 bits taken from the top.
void append_escaped(std::string& out, unsigned char c) {
    // Octal escapes always take three digits, so a digit after one is never
    // swallowed (unlike \x, which is greedy). '?' is escaped against
    // trigraphs in older language modes.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
        out += static_cast<char>(c);
        return;
    }
    out += '\\';
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

}  // namespace

Result<DataForm> parse_data_form(std::string_view text) {
    if (text == "literal") {
        return DataForm::StringLiteral;
    }
    if (text == "bytes") {
        return DataForm::ByteList;
    }
    return Error{"unknown data form \"" + std::string(text) + "\" (expected literal or bytes)"};
}

Result<void> parse_tool_options(int argc, char** argv, std::span<const PathOption> paths,
                                DataForm& form, std::string_view usage) {
    // Every argument is taken as a name followed by a value, so "tool --out" with nothing after it
    // gives "missing value after --out". When an option is repeated, the last value wins.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Checked before the value is consumed, so argv is never read past argc.
        if (i + 1 >= argc) {
            return Error{"missing value after " + std::string(arg)};
        }
        const std::string_view value = argv[++i];
        if (arg == "--data-form") {
            Result<DataForm> parsed = parse_data_form(value);
            if (!parsed) {
                return parsed.error();
            }
            form = parsed.value();
            continue;
        }
        const auto option = std::find_if(paths.begin(), paths.end(),
                                         [arg](const PathOption& o) { return o.name == arg; });
        if (option == paths.end()) {
            return Error{"unknown option " + std::string(arg)};
        }
        *option->target = std::filesystem::path(value);
    }
    // Only emptiness is checked, so targets must start out empty; a path given twice or a data
    // form that is never given both pass, and the form keeps the caller's value.
    for (const PathOption& option : paths) {
        if (option.target->empty()) {
            return Error{std::string(usage)};
        }
    }
    return {};
}

void append_string_literal(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        append_escaped(out, static_cast<unsigned char>(c));
    }
    out += '"';
}

void append_byte_array(std::string& out, std::string_view name,
                       std::span<const unsigned char> bytes, DataForm form) {
    out += "extern const unsigned char ";
    out += name;
    out += "[];\nconst unsigned char ";
    out += name;
    out += "[] =";
    switch (form) {
        case DataForm::StringLiteral:
            if (bytes.empty()) {
                out += " \"\"";
            }
            // Splits the bytes into 128-byte pieces, one quoted piece per line, which the compiler
            // joins. For example, 300 bytes become pieces of 128, 128 and 44 bytes. The string
            // literal adds a terminating zero, so the array is one byte longer.
            for (std::size_t i = 0; i < bytes.size(); i += kBytesPerLine) {
                out += "\n    \"";
                for (const unsigned char c :
                     bytes.subspan(i, std::min(kBytesPerLine, bytes.size() - i))) {
                    append_escaped(out, c);
                }
                out += '"';
            }
            break;
        case DataForm::ByteList: {
            static constexpr char kDigits[] = "0123456789";
            out += " {";
            if (bytes.empty()) {
                out += "0";  // an array cannot be empty
            }
            // Each byte is written in decimal without leading zeros, so 7 gives "7," and 255 gives
            // "255,". A trailing comma after the last byte is valid in a brace list, and a new
            // line starts every 128 bytes.
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                out += i % kBytesPerLine == 0 ? "\n    " : "";
                const unsigned char c = bytes[i];
                if (c >= 100) {
                    out += kDigits[c / 100];
                }
                if (c >= 10) {
                    out += kDigits[c / 10 % 10];
                }
                out += kDigits[c % 10];
                out += ',';
            }
            out += "\n}";
            break;
        }
    }
    out += ";\n";
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        // Opening in binary mode with trunc writes the bytes unchanged and discards anything left
        // by an earlier run.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            return Error{"cannot open " + temporary.string() + " for writing"};
        }
        file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        file.close();
        // Checked after close() so that a failure while flushing buffered data is also reported.
        if (!file) {
            return Error{"cannot write " + temporary.string()};
        }
    }
    // The inner scope has closed the stream before the rename; for out.cpp the data is written to
    // out.cpp.tmp and then moved over out.cpp.
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        return error_with_cause("cannot replace " + path.string(), error.message());
    }
    return {};
}

}  // namespace zelta::tools
