/*
 * Tests the offline perfect-hash builder together with the run-time lookup it feeds. SipHash-2-4
 * is checked against reference outputs, layouts for many sizes are turned into AssetTable
 * instances and queried, and the builder is checked for repeatable output and for rejecting
 * duplicates. Tables here hold only paths, so no decompression is involved.
 */
#include "assets/asset_table_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_hash.h"
#include "assets/asset_table.h"

namespace zelta::assets {
namespace {

// One reference case; the message is generated from `length` rather than stored.
struct SipHashVector {
    const char* name;
    std::size_t length;  // message is the bytes 0, 1, ..., length - 1
    std::uint64_t expected;
};

// Reference outputs of SipHash-2-4 with key 00 01 .. 0f, from the algorithm's
// published test vectors.
TEST(SipHash24, MatchesReferenceVectors) {
    const HashKey key{.k0 = 0x0706050403020100ULL, .k1 = 0x0f0e0d0c0b0a0908ULL};
    // Lengths 0, 1, 7, 8 and 15 sit around the eight-byte word boundary: nothing, a tail only, a
    // full word with an empty tail, and a word plus a seven-byte tail.
    const SipHashVector vectors[] = {
        {"empty", 0, 0x726fdb47dd0e0e31ULL},
        {"one byte", 1, 0x74f839c593dc67fdULL},
        {"seven bytes (tail only)", 7, 0xab0200f58b01d137ULL},
        {"eight bytes (one word, empty tail)", 8, 0x93f5f5799a932462ULL},
        {"fifteen bytes", 15, 0xa129ca6149be45e5ULL},
    };
    for (const SipHashVector& v : vectors) {
        std::string message;
        for (std::size_t i = 0; i < v.length; ++i) {
            message += static_cast<char>(i);
        }
        EXPECT_EQ(siphash24(key, message), v.expected) << v.name;
    }
}

// Returns exactly `count` distinct paths of the form /assets/chunk-<1 to 12 characters>.js; a
// repeated draw is found by a linear search, discarded and drawn again.
std::vector<std::string> random_paths(std::mt19937_64& random, std::size_t count) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    std::vector<std::string> paths;
    while (paths.size() < count) {
        std::string path = "/assets/chunk-";
        const std::size_t length = 1 + random() % 12;
        for (std::size_t i = 0; i < length; ++i) {
            // sizeof counts the terminating NUL, so subtracting one draws the index from the 64
            // alphabet characters only.
            path += kAlphabet[random() % (sizeof kAlphabet - 1)];
        }
        path += ".js";
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// Builds tables of every size from 1 to 500 with the generator's builder and
// looks every path up through the run-time AssetTable.
TEST(PerfectHashBuilder, EveryPathGetsItsOwnSlotAndIsFoundAtRunTime) {
    std::mt19937_64 random(20240611);
    for (std::size_t n = 1; n <= 500; ++n) {
        const std::vector<std::string> paths = random_paths(random, n);
        const std::vector<std::string_view> views(paths.begin(), paths.end());
        // A different seed per size, so key derivation is exercised from many starting points.
        Result<PerfectHashLayout> layout = build_perfect_hash(views, /*seed=*/n);
        ASSERT_TRUE(layout.ok()) << "n=" << n << ": " << layout.error().message;
        const PerfectHashLayout& l = layout.value();
        ASSERT_EQ(l.displacements.size(), bucket_count(n)) << "n=" << n;
        ASSERT_EQ(l.slotOfPath.size(), n);

        // Slots are filled through slotOfPath; the Assets carry a path but no compressed data,
        // which find() never reads.
        std::vector<Asset> bySlot(n);
        std::vector<bool> used(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t slot = l.slotOfPath[i];
            ASSERT_LT(slot, n);
            // slotOfPath must be a permutation of 0..n-1; a repeated slot would let one path
            // overwrite another in bySlot.
            ASSERT_FALSE(used[slot]) << "n=" << n << ": two paths in slot " << slot;
            used[slot] = true;
            bySlot[slot].path = paths[i];
        }
        const AssetTable table(l.key, l.displacements, bySlot);
        ASSERT_TRUE(table.finds_every_entry()) << "n=" << n;
        for (std::size_t i = 0; i < n; ++i) {
            const Asset* found = table.find(paths[i]);
            ASSERT_NE(found, nullptr) << paths[i];
            EXPECT_EQ(found->path, paths[i]);
        }
        // Every miss hashes onto some occupied slot; the key check rejects it.
        EXPECT_EQ(table.find("/assets/not-in-the-table.js"), nullptr) << "n=" << n;
        // Appending a character gives a path that shares a stored path as its prefix but must
        // still miss.
        EXPECT_EQ(table.find(paths[0] + "x"), nullptr) << "n=" << n;
    }
}

// The same paths and seed, built twice, must give an identical key, slot assignment and every
// displacement pair.
TEST(PerfectHashBuilder, SameInputGivesSameLayout) {
    std::mt19937_64 random(7);
    const std::vector<std::string> paths = random_paths(random, 120);
    const std::vector<std::string_view> views(paths.begin(), paths.end());
    Result<PerfectHashLayout> first = build_perfect_hash(views, 99);
    Result<PerfectHashLayout> second = build_perfect_hash(views, 99);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first.value().key.k0, second.value().key.k0);
    EXPECT_EQ(first.value().key.k1, second.value().key.k1);
    EXPECT_EQ(first.value().slotOfPath, second.value().slotOfPath);
    ASSERT_EQ(first.value().displacements.size(), second.value().displacements.size());
    for (std::size_t i = 0; i < first.value().displacements.size(); ++i) {
        EXPECT_EQ(first.value().displacements[i].d1, second.value().displacements[i].d1);
        EXPECT_EQ(first.value().displacements[i].d2, second.value().displacements[i].d2);
    }
}

TEST(PerfectHashBuilder, RejectsDuplicatePaths) {
    const std::vector<std::string_view> paths = {"/index.html", "/assets/a.js", "/index.html"};
    Result<PerfectHashLayout> layout = build_perfect_hash(paths, 1);
    ASSERT_FALSE(layout.ok());
    // The error message names the duplicated path.
    EXPECT_NE(layout.error().message.find("/index.html"), std::string::npos);
}

}  // namespace
}  // namespace zelta::assets
