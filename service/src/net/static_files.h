#pragma once

// Serving the built client from a folder: request paths resolve against the
// root, and nothing outside it is ever read.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace zelta::net {

struct FoundFile {
    std::filesystem::path path;
};
struct MissingFile {};
// The path tries to leave the root ("..", a link pointing outside, a NUL or
// backslash); it is refused without looking further.
struct RefusedPath {};
using Resolution = std::variant<FoundFile, MissingFile, RefusedPath>;

// Maps a request path (percent-encoded, as sent) to a regular file below
// `root`, which must be absolute and canonical. "/" and folders map to their
// index.html.
Resolution resolve_under_root(const std::filesystem::path& root, std::string_view requestPath);

// Content-Type for a file name, by extension; "application/octet-stream"
// when unknown.
std::string_view content_type_for(const std::filesystem::path& file);

class StaticSite {
public:
    // Canonicalises `root`; `ok()` is false when it is not a folder.
    explicit StaticSite(const std::filesystem::path& root);
    bool ok() const { return !root_.empty(); }
    const std::filesystem::path& root() const { return root_; }

    // What a GET of `path` serves: the file itself, or index.html for an
    // unknown path (the client's router shows the page for it).
    Resolution lookup(std::string_view path) const;

private:
    std::filesystem::path root_;
};

}  // namespace zelta::net
