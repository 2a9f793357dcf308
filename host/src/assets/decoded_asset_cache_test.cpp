/*
 * Tests for DecodedAssetCache over a FixtureTable of four files with round sizes, driving it only
 * through serve, keeps and kept_bytes. They check that a repeated request answers the same kept
 * buffer, and that a query string does not change the lookup. They check that unknown client
 * routes fall back to /index.html and share its entry, and that the kept bytes stay within the
 * budget with the least recently served entry evicted first. They also check that an entry that
 * fails to decode is an error on every request and is never kept.
 */
#include "assets/decoded_asset_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/asset_fixture_table.h"

namespace zelta::assets {
namespace {

// Four files of 100, 200, 300 and 400 bytes, so that budgets count whole files.
Files sized_files() {
    return {{"/index.html", std::string(100, 'i')},
            {"/assets/a.js", std::string(200, 'a')},
            {"/assets/b.js", std::string(300, 'b')},
            {"/assets/c.css", std::string(400, 'c')}};
}

// Compares raw data pointers rather than contents, so the test proves the second answer reuses the
// stored buffer.
TEST(DecodedAssetCache, ARepeatedRequestIsTheKeptBodyWithTheSameAnswer) {
    const FixtureTable fixture(sized_files());
    DecodedAssetCache cache(fixture.table(), 10'000);
    const Result<ServedAsset> first = cache.serve("/assets/a.js?v=1");
    ASSERT_TRUE(first.ok()) << first.error().message;
    // The first request had "?v=1" and this one has no query, yet both answer the same buffer, so
    // the query is not part of the cache key.
    const Result<ServedAsset> again = cache.serve("/assets/a.js");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().body, QByteArray(200, 'a'));
    EXPECT_EQ(again.value().path, "/assets/a.js");
    EXPECT_EQ(again.value().contentType, "text/javascript; charset=utf-8");
    // The same decoded bytes, not a second decode or a copy.
    EXPECT_EQ(again.value().body.constData(), first.value().body.constData());

    // Client routes fall back to the index document, and share its entry.
    const auto route = cache.serve("/chats/42");
    // "/" resolves to the index document just as the unknown route "/chats/42" does, and both
    // answer one buffer.
    const auto index = cache.serve("/");
    ASSERT_TRUE(route.ok() && index.ok());
    EXPECT_EQ(route.value().path, "/index.html");
    EXPECT_EQ(route.value().body.constData(), index.value().body.constData());
    // 300 is 200 bytes for a.js plus 100 for index.html; the route and "/" add nothing because
    // they reuse the single index entry.
    EXPECT_EQ(cache.kept_bytes(), 300u);
}

// Budget arithmetic for the cases: a, b and c total 900 bytes, so a 700 budget evicts the oldest,
// a, leaving 700. Serving a again before c makes b the oldest, so b (300) goes and a plus c (600)
// stay. With a budget of 350, c (400) is served but never stored, and a is not evicted to make
// room for it.
TEST(DecodedAssetCache, KeepsTheMostRecentlyServedWithinItsBudget) {
    const FixtureTable fixture(sized_files());
    const auto* index = fixture.table().find("/index.html");
    const auto* a = fixture.table().find("/assets/a.js");
    const auto* b = fixture.table().find("/assets/b.js");
    const auto* c = fixture.table().find("/assets/c.css");
    const struct {
        const char* name;
        std::size_t budget;
        std::vector<const char*> requests;
        std::vector<const Asset*> kept;
    } cases[] = {
        {"all fit", 1000, {"/", "/assets/a.js", "/assets/b.js", "/assets/c.css"}, {index, a, b, c}},
        {"the oldest goes first", 700, {"/assets/a.js", "/assets/b.js", "/assets/c.css"}, {b, c}},
        {"serving again makes an entry recent",
         700,
         {"/assets/a.js", "/assets/b.js", "/assets/a.js", "/assets/c.css"},
         {a, c}},
        {"an entry over the whole budget is served but not kept",
         350,
         {"/assets/a.js", "/assets/c.css"},
         {a}},
        {"no budget keeps nothing", 0, {"/", "/assets/a.js"}, {}},
    };
    for (const auto& test : cases) {
        // Each case gets a fresh cache, so no case sees entries from the one before.
        DecodedAssetCache cache(fixture.table(), test.budget);
        for (const char* request : test.requests) {
            ASSERT_TRUE(cache.serve(request).ok()) << test.name << ": " << request;
        }
        std::size_t keptBytes = 0;
        for (const Asset& asset : fixture.table()) {
            // Checks every asset in the table, so an entry that should be gone but is still kept
            // fails too.
            const bool expected =
                std::find(test.kept.begin(), test.kept.end(), &asset) != test.kept.end();
            EXPECT_EQ(cache.keeps(&asset), expected) << test.name << ": " << asset.path;
            // The expected total is summed from asset.size of the assets that should be kept, e.g.
            // 300 + 400 = 700 for "the oldest goes first".
            keptBytes += expected ? asset.size : 0;
        }
        EXPECT_EQ(cache.kept_bytes(), keptBytes) << test.name;
        EXPECT_LE(cache.kept_bytes(), test.budget) << test.name;
    }
}

// A failed decode must not be cached as an error or as a partial body: both attempts fail the same
// way, and the failure does not stop other files being served.
TEST(DecodedAssetCache, AnEntryThatFailsToDecodeIsAnErrorEachTimeAndNeverKept) {
    FixtureTable fixture(sized_files());
    // Index 1 is the second entry of sized_files.
    fixture.corrupt(1);  // /assets/a.js
    DecodedAssetCache cache(fixture.table(), 10'000);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto served = cache.serve("/assets/a.js");
        ASSERT_FALSE(served.ok()) << attempt;
        // The error text names the requested path.
        EXPECT_NE(served.error().message.find("/assets/a.js"), std::string::npos);
    }
    EXPECT_FALSE(cache.keeps(fixture.table().find("/assets/a.js")));
    EXPECT_EQ(cache.kept_bytes(), 0u);
    EXPECT_TRUE(cache.serve("/assets/b.js").ok());

    // Nothing answers without an index document.
    const FixtureTable bare(Files{{"/assets/app.js", "x"}});
    DecodedAssetCache bareCache(bare.table(), 10'000);
    // An unknown route with no /index.html to fall back on is an error, not an empty answer.
    EXPECT_FALSE(bareCache.serve("/desktop/detached").ok());
}

}  // namespace
}  // namespace zelta::assets
