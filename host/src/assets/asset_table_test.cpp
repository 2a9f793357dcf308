/*
 * Tests request resolution, serving, content types and Brotli decoding against small tables built
 * at run time by FixtureTable, then checks the table compiled into the executable. Serving cases
 * are parameterized: each names a request, the entry that must answer it and its content type, and
 * the served body is compared with that entry's fixture file.
 */
#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_fixture_table.h"

namespace zelta::assets {
namespace {

// A small site with one file per fallback rule: an exact asset, a page reached by adding ".html",
// a folder reached through its index.html, the root index, and a file name containing a space for
// percent decoding. It is a function-local static, so every test shares one instance.
const Files& site_files() {
    static const Files files = {
        {"/index.html", "<!doctype html><title>app</title>"},
        {"/about.html", "<p>about</p>"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/assets/index-BK4FfzRF.js", "console.log('main');"},
        {"/assets/a b.js", "spaced();"},
        {"/assets/style.css", "body{}"},
    };
    return files;
}

std::string content_of(std::string_view path) {
    for (const auto& [name, content] : site_files()) {
        if (name == path) {
            return content;
        }
    }
    // ADD_FAILURE marks the test failed but lets it continue; the empty result then also fails the
    // body comparison.
    ADD_FAILURE() << "no fixture file " << path;
    return {};
}

struct ServeCase {
    const char* name;
    const char* request;
    const char* expectedPath;
    const char* expectedType;
};

// gtest calls this to print a parameter in failure output, so a failing case shows its request
// string.
void PrintTo(const ServeCase& c, std::ostream* out) { *out << '"' << c.request << '"'; }

class ServeAssetTest : public testing::TestWithParam<ServeCase> {};

TEST_P(ServeAssetTest, AnswersWithTheResolvedEntry) {
    const ServeCase& c = GetParam();
    const FixtureTable fixture(site_files());
    Result<ServedAsset> served = serve_asset(fixture.table(), c.request);
    ASSERT_TRUE(served.ok()) << served.error().message;
    EXPECT_EQ(served.value().path, c.expectedPath);
    EXPECT_EQ(served.value().contentType, c.expectedType);
    EXPECT_EQ(served.value().body.toStdString(), content_of(c.expectedPath));
}

constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr char kJs[] = "text/javascript; charset=utf-8";

// Worked fallbacks: "/about" misses and "/about.html" hits; "/docs" misses, "/docs.html" misses,
// "/docs/index.html" hits; "/docs/" ends in a slash, so "/docs/index.html" is tried directly;
// "/%61bout" decodes to "/about" and then takes the .html rule; "/assets/a%2" has an incomplete
// escape, kept as written, so nothing matches and "/index.html" answers; "/ABOUT.html" misses
// because paths compare exactly.
INSTANTIATE_TEST_SUITE_P(
    Lookup, ServeAssetTest,
    testing::Values(
        ServeCase{"ExactHit", "/assets/index-BK4FfzRF.js", "/assets/index-BK4FfzRF.js", kJs},
        ServeCase{"ExactHitCss", "/assets/style.css", "/assets/style.css",
                  "text/css; charset=utf-8"},
        ServeCase{"HtmlSuffix", "/about", "/about.html", kHtml},
        ServeCase{"FolderIndex", "/docs", "/docs/index.html", kHtml},
        ServeCase{"FolderIndexTrailingSlash", "/docs/", "/docs/index.html", kHtml},
        ServeCase{"ClientRoute", "/desktop/detached", "/index.html", kHtml},
        ServeCase{"ClientRouteWithQuery", "/desktop/detached?route=x", "/index.html", kHtml},
        ServeCase{"QueryOnAsset", "/assets/index-BK4FfzRF.js?v=3", "/assets/index-BK4FfzRF.js",
                  kJs},
        ServeCase{"FragmentOnPage", "/about#team", "/about.html", kHtml},
        ServeCase{"Root", "/", "/index.html", kHtml}, ServeCase{"Empty", "", "/index.html", kHtml},
        ServeCase{"RootWithQuery", "/?route=%2Fchats", "/index.html", kHtml},
        ServeCase{"PercentEncoded", "/assets/a%20b.js", "/assets/a b.js", kJs},
        ServeCase{"PercentEncodedLetters", "/%61bout", "/about.html", kHtml},
        ServeCase{"BrokenEscapeKept", "/assets/a%2", "/index.html", kHtml},
        ServeCase{"UnknownAsset", "/assets/missing-chunk.js", "/index.html", kHtml},
        ServeCase{"CaseMatters", "/ABOUT.html", "/index.html", kHtml}),
    [](const testing::TestParamInfo<ServeCase>& info) { return std::string(info.param.name); });

TEST(AssetTableFind, SingleEntryRejectsEveryOtherPath) {
    // With one slot every path hashes to it, so only the key check can say no.
    const FixtureTable fixture(Files{{"/index.html", "x"}});
    EXPECT_NE(fixture.table().find("/index.html"), nullptr);
    // Near misses (one character short, a trailing space), an unrelated path, the empty string and
    // the root must all be turned away.
    for (const char* miss : {"/index.htm", "/index.html ", "/other.js", "", "/"}) {
        EXPECT_EQ(fixture.table().find(miss), nullptr) << miss;
    }
}

// find() is an exact lookup: forms that serve_asset() answers through fallback or percent decoding
// ("/about", "/docs", "/assets/a%20b.js"), a path without its leading slash, and a change of case
// all miss.
TEST(AssetTableFind, MissesInALargerTable) {
    const FixtureTable fixture(site_files());
    for (const char* miss : {"/about", "/docs", "/assets/a%20b.js", "index.html", "/INDEX.HTML"}) {
        EXPECT_EQ(fixture.table().find(miss), nullptr) << miss;
    }
}

TEST(ServeAsset, FailsWithoutIndexDocument) {
    const FixtureTable fixture(Files{{"/assets/app.js", "x"}});
    // Without "/index.html" the last fallback has nothing to land on, so resolution gives nullptr
    // and serving fails.
    EXPECT_EQ(resolve_asset(fixture.table(), "/desktop/detached"), nullptr);
    EXPECT_FALSE(serve_asset(fixture.table(), "/desktop/detached").ok());
    // A default-constructed table has no slots; find() returns nullptr before any hashing, so even
    // the root fails.
    EXPECT_FALSE(serve_asset(AssetTable(), "/").ok());
}

TEST(ServeAsset, CorruptEntryIsAnErrorNamingThePath) {
    FixtureTable fixture(Files{{"/index.html", "<!doctype html>" + std::string(3000, 'a')},
                               {"/assets/app.js", "ok();"}});
    // After this, serving the client route that falls back to "/index.html" must fail, and the
    // error must include that path.
    fixture.corrupt(0);
    Result<ServedAsset> served = serve_asset(fixture.table(), "/desktop/detached");
    ASSERT_FALSE(served.ok());
    EXPECT_NE(served.error().message.find("/index.html"), std::string::npos)
        << served.error().message;
    // The entry is still there (the scheme handler reports a failed request,
    // not a missing one), and the others are unaffected.
    EXPECT_NE(resolve_asset(fixture.table(), "/desktop/detached"), nullptr);
    EXPECT_TRUE(serve_asset(fixture.table(), "/assets/app.js").ok());
}

struct ContentTypeCase {
    const char* path;
    const char* expected;
};

void PrintTo(const ContentTypeCase& c, std::ostream* out) { *out << c.path; }

class ContentTypeTest : public testing::TestWithParam<ContentTypeCase> {};

TEST_P(ContentTypeTest, FromExtension) {
    EXPECT_EQ(content_type_for_path(GetParam().path), GetParam().expected);
}

// Beyond the plain mapping: case is ignored ("/INDEX.HTML", "/Photo.JPeG"); only the text after
// the last dot counts, so "/a.js.map" is JSON and "/archive.tar.gz" is unknown; a dot in a
// directory name ("/v1.2/LICENSE"), an empty extension and a name with no dot all give
// application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Extensions, ContentTypeTest,
    testing::Values(
        ContentTypeCase{"/index.html", "text/html; charset=utf-8"},
        ContentTypeCase{"/assets/index-BK4FfzRF.js", "text/javascript; charset=utf-8"},
        ContentTypeCase{"/worker.mjs", "text/javascript; charset=utf-8"},
        ContentTypeCase{"/a.css", "text/css; charset=utf-8"},
        ContentTypeCase{"/a.json", "application/json; charset=utf-8"},
        ContentTypeCase{"/a.js.map", "application/json; charset=utf-8"},
        ContentTypeCase{"/a.svg", "image/svg+xml; charset=utf-8"},
        ContentTypeCase{"/robots.txt", "text/plain; charset=utf-8"},
        ContentTypeCase{"/a.png", "image/png"}, ContentTypeCase{"/a.jpg", "image/jpeg"},
        ContentTypeCase{"/a.jpeg", "image/jpeg"}, ContentTypeCase{"/a.gif", "image/gif"},
        ContentTypeCase{"/a.webp", "image/webp"}, ContentTypeCase{"/favicon.ico", "image/x-icon"},
        ContentTypeCase{"/f.woff", "font/woff"}, ContentTypeCase{"/f.woff2", "font/woff2"},
        ContentTypeCase{"/f.ttf", "font/ttf"}, ContentTypeCase{"/m.wasm", "application/wasm"},
        ContentTypeCase{"/s.mp3", "audio/mpeg"}, ContentTypeCase{"/s.wav", "audio/wav"},
        ContentTypeCase{"/s.ogg", "audio/ogg"}, ContentTypeCase{"/v.mp4", "video/mp4"},
        ContentTypeCase{"/v.webm", "video/webm"},
        ContentTypeCase{"/INDEX.HTML", "text/html; charset=utf-8"},
        ContentTypeCase{"/Photo.JPeG", "image/jpeg"},
        ContentTypeCase{"/LICENSE", "application/octet-stream"},
        ContentTypeCase{"/v1.2/LICENSE", "application/octet-stream"},
        ContentTypeCase{"/archive.tar.gz", "application/octet-stream"},
        ContentTypeCase{"/trailing.", "application/octet-stream"},
        ContentTypeCase{"/html", "application/octet-stream"}),
    [](const testing::TestParamInfo<ContentTypeCase>& info) {
        // Test names may contain only letters, digits and underscores, so every other character
        // becomes '_': "/a.css" gives "_a_css". The cast keeps std::isalnum defined for negative
        // char values.
        std::string name;
        for (const char* c = info.param.path; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

struct RoundTripCase {
    const char* name;
    std::string data;
};

// The seed is fixed, so every call yields the same bytes; each 32-bit draw is truncated to its low
// byte.
std::string random_bytes(std::size_t size) {
    std::mt19937 random(5);
    std::string data(size, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    return data;
}

TEST(BrotliDecode, RoundTrips) {
    // Edge cases for the decoder: an empty body, zero bytes that must not end the data early, 3
    // MiB of one repeated byte that compresses far below its size, and 1 MiB of random bytes that
    // barely compress.
    const RoundTripCase cases[] = {
        {"empty", ""},
        {"short text", "<!doctype html>"},
        {"embedded zero bytes", std::string("a\0b\0c", 5)},
        {"repetitive, 3 MB", std::string(3 << 20, 'z')},
        {"incompressible, 1 MB", random_bytes(1 << 20)},
    };
    for (const RoundTripCase& c : cases) {
        const std::vector<unsigned char> compressed = brotli_encode(c.data);
        Result<QByteArray> decoded = brotli_decode(compressed, c.data.size());
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().message;
        EXPECT_EQ(decoded.value(), QByteArray::fromStdString(c.data)) << c.name;
    }
}

TEST(BrotliDecode, RejectsDamagedOrMismatchedInput) {
    // Compressible text, so that the stream is entropy-coded throughout:
    // Brotli has no checksum, and a flip inside a stored (uncompressed) block
    // would decode to different bytes of the same length.
    std::string text;
    std::mt19937 random(11);
    const char* const words[] = {"quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog. "};
    // Stops at the first word that takes the length to 6000 or more; the longest word has six
    // characters, so the text is 6000 to 6005 bytes.
    while (text.size() < 6000) {
        text += words[random() % 7];
    }
    const std::vector<unsigned char> good = brotli_encode(text);
    std::vector<unsigned char> flipped = good;
    // Two adjacent bytes in the middle of the stream are flipped, away from its start and end.
    flipped[flipped.size() / 2] ^= 0x5a;
    flipped[flipped.size() / 2 + 1] ^= 0xa5;
    // Drops the last third, rounded down: a 100-byte stream keeps its first 67 bytes.
    const std::vector<unsigned char> truncated(good.begin(), good.end() - good.size() / 3);
    std::vector<unsigned char> trailing = good;
    trailing.push_back(0);
    const std::vector<unsigned char> garbage = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};

    struct Case {
        const char* name;
        const std::vector<unsigned char>& data;
        std::size_t size;
    };
    const std::vector<unsigned char> nothing;
    const Case cases[] = {
        {"flipped bytes", flipped, text.size()},
        {"truncated", truncated, text.size()},
        {"trailing byte", trailing, text.size()},
        {"not brotli", garbage, text.size()},
        {"no input", nothing, text.size()},
        {"size recorded too small", good, text.size() - 1},
        {"size recorded too large", good, text.size() + 1},
    };
    for (const Case& c : cases) {
        Result<QByteArray> decoded = brotli_decode(c.data, c.size);
        EXPECT_FALSE(decoded.ok()) << c.name;
    }
}

// The table compiled from the client build: every entry is reachable under
// its own path and decompresses to its recorded size.
TEST(EmbeddedAssetTable, EveryEntryIsFoundAndDecodes) {
    const AssetTable& table = embedded_asset_table();
    ASSERT_NE(table.find("/index.html"), nullptr);
    std::size_t count = 0;
    // Iterates in slot order through begin() and end(); find() must return this very element, not
    // an equal one, and every entry must decode to its recorded size.
    for (const Asset& asset : table) {
        ++count;
        EXPECT_EQ(table.find(asset.path), &asset) << asset.path;
        Result<QByteArray> body = brotli_decode(asset.compressed, asset.size);
        EXPECT_TRUE(body.ok()) << asset.path << ": " << (body.ok() ? "" : body.error().message);
    }
    EXPECT_EQ(count, table.size());
}

}  // namespace
}  // namespace zelta::assets
