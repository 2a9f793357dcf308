// The two ways a request path reaches the disk: the built client served from its
// folder, and uploaded images served by name. Whatever the path, a file served must
// lie inside its folder once every link is followed; an escape is a crash.
//
// The site folder holds links that point inside it, outside it, and to a sibling
// folder whose name starts with the site's own, so that a comparison of text prefixes
// instead of path components would be caught.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "common/random.h"
#include "fuzz_support.h"
#include "handlers/uploads/image_store.h"
#include "net/static_files.h"
#include "net/text.h"

namespace {

namespace fs = std::filesystem;
using zelta::fuzz::require;

// A name store() could have given, with a file behind it.
constexpr std::string_view kStoredImage = "0123456789abcdef0123456789abcdef.png";

void write_file(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

struct Folders {
    fs::path base;
    fs::path site;
    fs::path images;
};

const Folders& folders() {
    static const Folders made = [] {
        std::string pattern = (fs::temp_directory_path() / "zelta-fuzz-paths-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
        const fs::path base = fs::canonical(pattern);
        static const fs::path removed = base;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed, ignored);
        });
        const Folders folders{base, base / "site", base / "images"};
        write_file(folders.site / "index.html", "<!doctype html>");
        write_file(folders.site / "assets" / "app.js", "export {}");
        write_file(folders.site / "docs" / "index.html", "docs");
        write_file(folders.site / "a b%.txt", "odd name");
        write_file(base / "secret.txt", "outside the site");
        write_file(base / "site2" / "index.html", "a sibling site");
        fs::create_directory_symlink(base, folders.site / "up");
        fs::create_directory_symlink(base / "site2", folders.site / "sibling");
        fs::create_symlink(base / "secret.txt", folders.site / "secret.txt");
        fs::create_directory_symlink(folders.site / "docs", folders.site / "manual");
        write_file(folders.images / std::string(kStoredImage), "\x89PNG\r\n\x1a\n");
        return folders;
    }();
    return made;
}

void check_inside(const fs::path& root, const zelta::net::Resolution& resolution) {
    const auto* found = std::get_if<zelta::net::FoundFile>(&resolution);
    if (found == nullptr) {
        return;
    }
    const auto real = fs::canonical(found->path);
    const auto relative = real.lexically_relative(root);
    require(!relative.empty() && *relative.begin() != ".." && relative.is_relative(),
            "a served file lies inside the site folder");
    require(fs::is_regular_file(real), "a served file is a regular file");
}

class NoRandom final : public zelta::RandomSource {
public:
    void fill(std::span<unsigned char>) override {
        zelta::fuzz::fail("loading needs no randomness");
    }
};

void check_image_name(std::string_view name) {
    static NoRandom random;
    static const zelta::uploads::ImageStore store(folders().images, random);
    const bool valid = zelta::uploads::ImageStore::valid_name(name);
    if (valid) {
        const fs::path file = folders().images / std::string(name);
        require(name != "." && name != ".." && file.parent_path() == folders().images &&
                    file.filename() == fs::path(std::string(name)),
                "an accepted image name stays a file name inside the folder");
    }
    const auto image = store.load(name);
    require(!image || valid, "only a name store() gives is ever opened");
    require(image || image.error().code == zelta::ErrorCode::NotFound,
            "an image that cannot be served is not found");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto& site = folders().site;
    check_inside(site, zelta::net::resolve_under_root(site, path));

    static const zelta::net::StaticSite staticSite(site);
    require(staticSite.ok(), "the site folder is served");
    check_inside(site, staticSite.lookup(path));

    // An image name arrives as one decoded path segment.
    if (const auto name = zelta::net::percent_decode(path, false)) {
        check_image_name(*name);
    }
    return 0;
}
