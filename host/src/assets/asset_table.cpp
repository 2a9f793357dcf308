/*
 * Maps request paths to embedded assets and serves them. normalize_request_path() drops the query
 * and fragment, adds a leading slash and percent-decodes; resolve_asset() tries the exact key,
 * then .html and index.html variants, and finally /index.html. serve_asset() decompresses the
 * chosen entry with brotli_decode(), which insists on the exact stored size, and pairs the bytes
 * with a content type picked from the file extension.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <limits>
#include <memory>
#include <string>

namespace zelta::assets {
namespace {

constexpr std::string_view kIndexPath = "/index.html";
constexpr std::string_view kOctetStream = "application/octet-stream";

struct ContentType {
    std::string_view extension;  // lower case, without the dot
    std::string_view type;
};

// Searched in order by content_type_for_path(); extensions are stored in lower case and compared
// without regard to ASCII case, and the text types carry charset=utf-8.
constexpr ContentType kContentTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"map", "application/json; charset=utf-8"},
    {"svg", "image/svg+xml; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"wasm", "application/wasm"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
};

// lowerCase must already be lower case; only A–Z in text is folded, so "JS" matches "js" but any
// other byte must match exactly.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowerCase[i]) {
            return false;
        }
    }
    return true;
}

// Gives the digit value 0–15, or -1 for any other character so the caller can leave a bad escape
// as it is.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The table key a request path stands for. A '%' not followed by two hex
// digits is kept as it is.
std::string normalize_request_path(std::string_view requestPath) {
    // Everything from the first '?' or '#' is dropped before decoding, so an encoded "%3F" stays
    // part of the path.
    requestPath = requestPath.substr(0, requestPath.find_first_of("?#"));
    std::string path;
    path.reserve(requestPath.size() + 1);
    // An empty path becomes "/", and "img.png" becomes "/img.png".
    if (requestPath.empty() || requestPath.front() != '/') {
        path += '/';
    }
    for (std::size_t i = 0; i < requestPath.size(); ++i) {
        // Both digits must lie inside the string: "%41" becomes "A", while "%4" at the end or
        // "%zz" is copied unchanged; "/a%20b.js?v=1" becomes "/a b.js".
        if (requestPath[i] == '%' && i + 2 < requestPath.size() &&
            hex_value(requestPath[i + 1]) >= 0 && hex_value(requestPath[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(requestPath[i + 1]) * 16 +
                                      hex_value(requestPath[i + 2]));
            i += 2;
        } else {
            path += requestPath[i];
        }
    }
    return path;
}

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

// "/docs/" tries "/docs/" and then "/docs/index.html"; "/about" tries "/about", "/about.html" and
// then "/about/index.html". A path that matches none of these gets /index.html, so nullptr comes
// back only when the table has no /index.html.
const Asset* resolve_asset(const AssetTable& table, std::string_view requestPath) {
    const std::string path = normalize_request_path(requestPath);
    if (const Asset* exact = table.find(path)) {
        return exact;
    }
    if (path.ends_with('/')) {
        if (const Asset* folderIndex = table.find(path + "index.html")) {
            return folderIndex;
        }
    } else {
        if (const Asset* page = table.find(path + ".html")) {
            return page;
        }
        if (const Asset* folderIndex = table.find(path + "/index.html")) {
            return folderIndex;
        }
    }
    return table.find(kIndexPath);
}

// The not-found error names the raw request path, and a decode failure keeps the decoder's message
// as its cause.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view requestPath) {
    const Asset* asset = resolve_asset(table, requestPath);
    if (asset == nullptr) {
        return Error{"no asset answers " + std::string(requestPath)};
    }
    Result<QByteArray> body = brotli_decode(asset->compressed, asset->size);
    if (!body) {
        return error_with_cause("failed to decode asset " + std::string(asset->path),
                                body.error().message);
    }
    return ServedAsset{.path = asset->path,
                       .contentType = content_type_for_path(asset->path),
                       .body = std::move(body).value()};
}

std::string_view content_type_for_path(std::string_view path) {
    // With no '/' find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    // The last dot decides: "a.tar.GZ" gives "GZ", which is not listed, so the result is
    // application/octet-stream, while "/app.JS" gives text/javascript.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return kOctetStream;
    }
    const std::string_view extension = name.substr(dot + 1);
    for (const ContentType& entry : kContentTypes) {
        if (equals_ignoring_ascii_case(extension, entry.extension)) {
            return entry.type;
        }
    }
    return kOctetStream;
}

Result<QByteArray> brotli_decode(std::span<const unsigned char> compressed,
                                 std::size_t decodedSize) {
    // Checked before allocating, since a QByteArray's size is a qsizetype.
    if (decodedSize > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max())) {
        return Error{"decoded size does not fit in memory"};
    }
    const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return Error{"out of memory for the Brotli decoder"};
    }
    // The buffer holds exactly decodedSize bytes and the whole input goes to a single
    // BrotliDecoderDecompressStream call, so the stream has to end exactly when the buffer is
    // full.
    QByteArray out(static_cast<qsizetype>(decodedSize), Qt::Uninitialized);
    std::size_t availableIn = compressed.size();
    const std::uint8_t* nextIn = compressed.data();
    std::size_t availableOut = decodedSize;
    auto* nextOut = reinterpret_cast<std::uint8_t*>(out.data());
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Success with space left means the stream was shorter than recorded: 90 bytes decoded
            // into a 100-byte buffer reports "decoded 90 bytes, expected 100".
            if (availableOut != 0) {
                return Error{"decoded " + std::to_string(decodedSize - availableOut) +
                             " bytes, expected " + std::to_string(decodedSize)};
            }
            // Input left over after a complete stream is refused, not ignored.
            if (availableIn != 0) {
                return Error{"unexpected bytes after the compressed data"};
            }
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            return Error{"compressed data is truncated"};
        // The buffer filling up before the stream ends means the data is longer than the stored
        // size.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            return Error{"decoded data is longer than " + std::to_string(decodedSize) + " bytes"};
        case BROTLI_DECODER_RESULT_ERROR:
            return Error{BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
    }
    return Error{"unknown Brotli decoder result"};
}

}  // namespace zelta::assets
