// The host's answer to any address a page asks its scheme for. Some entry always
// answers (the index document at worst), it decompresses to exactly the file that
// was embedded, a query or fragment changes nothing, and neither does spelling the
// path with every byte percent-encoded.
//
// The table is built at start the way the generator builds the embedded one, from a
// few files shaped like a client build.

#include <brotli/encode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"
#include "assets/asset_table_builder.h"
#include "fuzz_support.h"

namespace {

using namespace zelta::assets;
using zelta::fuzz::require;

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFiles = {{
    {"/index.html", "<!doctype html><div id=root></div>"},
    {"/assets/index-BK4FfzRF.js", "export const app = 1;"},
    {"/assets/index-C2d9.css", "body{margin:0}"},
    {"/about.html", "about"},
    {"/docs/index.html", "docs"},
    {"/icons/a b%.svg", "<svg/>"},
    {"/desktop/detached/", "a folder entry"},
}};

std::vector<unsigned char> compressed(std::string_view text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<unsigned char> out(size);
    const bool ok = BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    require(ok, "the fixture files compress");
    out.resize(size);
    return out;
}

struct Fixture {
    std::vector<std::vector<unsigned char>> streams;
    std::vector<Displacement> displacements;
    std::vector<Asset> entries;
    AssetTable table;

    Fixture() {
        std::vector<std::string_view> paths;
        for (const auto& [path, text] : kFiles) {
            paths.push_back(path);
            streams.push_back(compressed(text));
        }
        auto layout = build_perfect_hash(paths, 7);
        require(layout.ok(), "the fixture paths get a perfect hash");
        displacements = layout.value().displacements;
        entries.resize(kFiles.size());
        for (std::size_t i = 0; i < kFiles.size(); ++i) {
            entries[layout.value().slotOfPath[i]] = Asset{
                .path = kFiles[i].first, .compressed = streams[i], .size = kFiles[i].second.size()};
        }
        table = AssetTable(layout.value().key, displacements, entries);
        require(table.finds_every_entry(), "the fixture table finds its entries");
    }
};

const AssetTable& table() {
    static const Fixture fixture;
    return fixture.table;
}

std::string_view embedded_text(std::string_view path) {
    for (const auto& [filePath, text] : kFiles) {
        if (filePath == path) {
            return text;
        }
    }
    zelta::fuzz::fail("an answer is one of the embedded files");
}

// Every byte escaped except a leading '/', which the page's address always has.
std::string percent_encoded(std::string_view path) {
    if (!path.starts_with('/')) {
        return zelta::fuzz::percent_encoded(path);
    }
    return '/' + zelta::fuzz::percent_encoded(path.substr(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const Asset* answer = resolve_asset(table(), path);
    require(answer != nullptr, "every address gets an answer");

    auto served = serve_asset(table(), path);
    require(served.ok(), "an embedded file is served");
    require(served.value().path == answer->path, "serving answers with the entry resolved");
    const auto& body = served.value().body;
    require(std::string_view(body.constData(), static_cast<std::size_t>(body.size())) ==
                embedded_text(answer->path),
            "the body is the embedded file");

    if (path.find_first_of("?#") == std::string_view::npos) {
        require(resolve_asset(table(), std::string(path) + "?v=2#top") == answer,
                "a query and a fragment do not change the answer");
        if (path.find('%') == std::string_view::npos) {
            require(resolve_asset(table(), percent_encoded(path)) == answer,
                    "an escaped path finds what the plain one finds");
        }
    }
    return 0;
}
