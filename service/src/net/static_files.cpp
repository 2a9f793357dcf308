/*
 * Resolves request paths to files under a web root in two passes. First, each decoded segment is
 * checked for anything that could climb out or carry a separator. Then the joined path is
 * canonicalised, following links, and must still lie under the root. StaticSite canonicalises its
 * root once and serves the root's index.html when a lookup finds nothing.
 */
#include "net/static_files.h"

#include <array>
#include <utility>

#include "net/text.h"

namespace zelta::net {

namespace fs = std::filesystem;

namespace {

bool is_inside(const fs::path& root, const fs::path& candidate) {
    // Whole path components are compared, so a root "/srv/site" does not contain "/srv/site2" as a
    // plain string-prefix check would claim.
    auto rootIt = root.begin();
    auto it = candidate.begin();
    for (; rootIt != root.end(); ++rootIt, ++it) {
        if (it == candidate.end() || *it != *rootIt) {
            return false;
        }
    }
    return true;
}

}  // namespace

Resolution resolve_under_root(const fs::path& root, std::string_view requestPath) {
    fs::path relative;
    for (const auto raw : split(requestPath, '/')) {
        if (raw.empty()) {
            continue;
        }
        const auto segment = percent_decode(raw, false);
        // Checks run after decoding, so "%2e%2e", "..%2f" and "%5c" are caught, and a broken
        // escape is refused too.
        if (!segment || *segment == ".." ||
            segment->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
            return RefusedPath{};
        }
        if (*segment == ".") {
            continue;
        }
        relative /= *segment;
    }

    std::error_code error;
    // weakly_canonical resolves "." and links in the part that exists, so a link leading out of
    // the root shows up here as a path outside it.
    auto candidate = fs::weakly_canonical(root / relative, error);
    if (error) {
        return MissingFile{};
    }
    // Links may point anywhere; what counts is where the path really ends up.
    if (!is_inside(root, candidate)) {
        return RefusedPath{};
    }
    // A folder such as "/docs" maps to its index.html; a folder without one then fails the
    // regular-file check and counts as missing.
    if (fs::is_directory(candidate, error)) {
        candidate /= "index.html";
    }
    if (!fs::is_regular_file(candidate, error)) {
        return MissingFile{};
    }
    return FoundFile{std::move(candidate)};
}

std::string_view content_type_for(const fs::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
        {".mp3", "audio/mpeg"},
        {".mp4", "video/mp4"},
    }};
    // The extension is lower-cased so ".PNG" finds image/png; extension() keeps only the last
    // suffix, so "a.tar.gz" looks up ".gz".
    const auto extension = to_lower(file.extension().string());
    for (const auto& [ext, type] : kTypes) {
        if (ext == extension) {
            return type;
        }
    }
    return "application/octet-stream";
}

StaticSite::StaticSite(const fs::path& root) {
    std::error_code error;
    auto canonical = fs::canonical(root, error);
    if (!error && fs::is_directory(canonical, error)) {
        root_ = std::move(canonical);
    }
}

Resolution StaticSite::lookup(std::string_view path) const {
    auto resolution = resolve_under_root(root_, path);
    if (std::holds_alternative<MissingFile>(resolution)) {
        // Only MissingFile falls back; a refused path stays refused.
        return resolve_under_root(root_, "/index.html");
    }
    return resolution;
}

}  // namespace zelta::net
