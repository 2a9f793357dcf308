/*
 * Splits a multipart/form-data body into parts by walking an offset through it. Any preamble is
 * skipped first. Then each part's header block is read and its data is taken up to the next CRLF
 * plus delimiter, until a delimiter is followed by "--". Each part's data is a view into the body,
 * so nothing is copied. multipart_boundary and the part parser share header_parameter for the ";
 * name=value" syntax, and every failure is the same 400 error.
 */
#include "net/multipart.h"

#include "net/text.h"

namespace zelta::net {

namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::size_t kMaxBoundary = 70;
// Header blocks longer than 8 KiB are refused instead of being searched further.
constexpr std::size_t kMaxPartHeaders = 8 * 1024;

Error malformed() {
    return Error{.code = ErrorCode::BadRequest, .message = "Malformed multipart body"};
}

// The value of `name` among "; name=value" parameters, quotes removed.
std::optional<std::string> header_parameter(std::string_view header, std::string_view name) {
    // Index 0 is the value before the first ';' (the media type or disposition), so the scan
    // starts at 1; names compare case-insensitively and the first match wins.
    const auto parts = split(header, ';');
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto parameter = trim(parts[i]);
        const auto eq = parameter.find('=');
        if (eq == std::string_view::npos || !iequals(trim(parameter.substr(0, eq)), name)) {
            continue;
        }
        auto value = trim(parameter.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::nullopt;
}

// Reads the header block of one part (up to its blank line) into `part`.
Result<void> read_part_headers(std::string_view headers, FormPart& part) {
    bool disposition = false;
    // A trailing CR is dropped, so CRLF and bare LF header lines both parse; headers other than
    // the two below are ignored.
    for (const auto line : split(headers, '\n')) {
        auto text = line;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (text.empty()) {
            continue;
        }
        const auto colon = text.find(':');
        if (colon == std::string_view::npos) {
            return malformed();
        }
        const auto name = trim(text.substr(0, colon));
        const auto value = trim(text.substr(colon + 1));
        if (iequals(name, "content-disposition")) {
            if (!iequals(trim(split(value, ';').front()), "form-data")) {
                return malformed();
            }
            const auto fieldName = header_parameter(value, "name");
            if (!fieldName) {
                return malformed();
            }
            part.name = *fieldName;
            part.filename = header_parameter(value, "filename");
            disposition = true;
        } else if (iequals(name, "content-type")) {
            part.contentType = std::string(value);
        }
    }
    // A part with an empty header block arrives here with an empty view and is refused too.
    if (!disposition) {
        return malformed();
    }
    return {};
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view contentType) {
    if (!iequals(trim(split(contentType, ';').front()), "multipart/form-data")) {
        return std::nullopt;
    }
    auto boundary = header_parameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > kMaxBoundary) {
        return std::nullopt;
    }
    return boundary;
}

Result<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    // Text before the first delimiter is a preamble and is ignored.
    std::size_t at = 0;
    if (!body.starts_with(delimiter)) {
        // Without a leading delimiter, the delimiter must start a line, so the search includes the
        // CRLF before it and `at` then steps past that CRLF onto the delimiter.
        at = body.find(std::string(kCrlf) + delimiter);
        if (at == std::string_view::npos) {
            return malformed();
        }
        at += kCrlf.size();
    }
    const std::string separator = std::string(kCrlf) + delimiter;
    std::vector<FormPart> parts;
    while (true) {
        at += delimiter.size();
        // `at` now sits just past a delimiter: "--" closes the body, and anything else must be
        // optional padding then CRLF, so "--bjunk" is refused.
        if (body.substr(at, 2) == "--") {
            return parts;  // closing delimiter; an epilogue may follow
        }
        // Transport padding (spaces, tabs) may sit between a delimiter and its line end.
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) {
            ++at;
        }
        if (body.substr(at, 2) != kCrlf) {
            return malformed();
        }
        at += kCrlf.size();
        const auto headersEnd = body.find("\r\n\r\n", at);
        const bool noHeaders = body.substr(at, 2) == kCrlf;
        if (!noHeaders &&
            (headersEnd == std::string_view::npos || headersEnd - at > kMaxPartHeaders)) {
            return malformed();
        }
        FormPart part{.name = {}, .filename = {}, .contentType = "text/plain", .data = {}};
        const auto dataStart = noHeaders ? at + kCrlf.size() : headersEnd + 4;
        ZELTA_TRY(read_part_headers(
            noHeaders ? std::string_view() : body.substr(at, headersEnd - at), part));
        // Data ends at the next CRLF followed by the full delimiter, so "\r\n--Xy" inside a file
        // does not end it; that CRLF belongs to the delimiter, and `at` is then set past it, onto
        // the next delimiter.
        const auto dataEnd = body.find(separator, dataStart);
        if (dataEnd == std::string_view::npos) {
            return malformed();
        }
        part.data = body.substr(dataStart, dataEnd - dataStart);
        parts.push_back(std::move(part));
        at = dataEnd + kCrlf.size();
    }
}

}  // namespace zelta::net
