/*
 * Builds an AssetTable at test time from (path, contents) pairs: each file is Brotli-compressed,
 * the paths are laid out by build_perfect_hash(), and each Asset is placed in the slot the layout
 * gives its path. The compressed bytes, displacements and slots stay as members beside the table,
 * and corrupt() rewrites one file's compressed bytes for decode-failure tests.
 */
#pragma once

// Test support: asset tables built at run time, the way the generator builds
// the embedded one.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"
#include "assets/asset_table_builder.h"

namespace zelta::assets {

inline std::vector<unsigned char> brotli_encode(std::string_view data) {
    // BrotliEncoderMaxCompressedSize() returns 0 when it cannot bound the output, and then a
    // buffer 1024 bytes larger than the input is used instead.
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::vector<unsigned char> out(size == 0 ? data.size() + 1024 : size);
    // On entry size is the buffer capacity; the encoder overwrites it with the number of bytes
    // written, and the vector is trimmed to that.
    size = out.size();
    const bool ok = BrotliEncoderCompress(
        BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
        reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data());
    EXPECT_TRUE(ok);
    out.resize(size);
    return out;
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A table built at run time the way the generator builds the embedded one.
class FixtureTable {
public:
    explicit FixtureTable(Files files) : files_(std::move(files)) {
        std::vector<std::string_view> paths;
        for (const auto& file : files_) {
            paths.push_back(file.first);
            compressed_.push_back(brotli_encode(file.second));
        }
        Result<PerfectHashLayout> layout = build_perfect_hash(paths, 42);
        EXPECT_TRUE(layout.ok());
        displacements_ = layout.value().displacements;
        // One slot per file: path i goes to slotOfPath[i], and since the layout gives every path
        // its own slot, each slot is filled exactly once.
        slots_.resize(files_.size());
        for (std::size_t i = 0; i < files_.size(); ++i) {
            slots_[layout.value().slotOfPath[i]] = Asset{.path = files_[i].first,
                                                         .compressed = compressed_[i],
                                                         .size = files_[i].second.size()};
        }
        table_ = AssetTable(layout.value().key, displacements_, slots_);
    }

    // Copying is disabled; the table is built from displacements_ and slots_ held by this object.
    FixtureTable(const FixtureTable&) = delete;
    FixtureTable& operator=(const FixtureTable&) = delete;

    const AssetTable& table() const { return table_; }

    // Overwrites the stored Brotli stream of files[file] in place.
    void corrupt(std::size_t file) {
        // Every byte becomes 0xff while the stream keeps its length.
        std::fill(compressed_[file].begin(), compressed_[file].end(), 0xff);
    }

private:
    Files files_;
    std::vector<std::vector<unsigned char>> compressed_;
    std::vector<Displacement> displacements_;
    std::vector<Asset> slots_;
    AssetTable table_;
};

}  // namespace zelta::assets
