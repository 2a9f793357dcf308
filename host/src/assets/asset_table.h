#pragma once

// The client's files, compiled into the executable as a read-only
// perfect-hash table of Brotli-compressed entries, and the rules by which a
// request path is answered from it.

#include <QByteArray>
#include <cstddef>
#include <span>
#include <string_view>

#include "assets/asset_hash.h"
#include "common/result.h"

namespace zelta::assets {

// One embedded file. All views point at static data (or, for tables built in
// tests, at storage that outlives the table).
struct Asset {
    std::string_view path;                      // request path, e.g. "/assets/index-BK4FfzRF.js"
    std::span<const unsigned char> compressed;  // Brotli stream
    std::size_t size = 0;                       // bytes after decompression
};

// Read-only map from request path to asset. Entries sit in their hash slots;
// nothing is built or allocated when the table is used. Safe to read from any
// thread.
class AssetTable {
public:
    constexpr AssetTable() = default;

    // `displacements` holds bucket_count(entries.size()) pairs, and `entries`
    // the assets in the slot order produced by build_perfect_hash().
    // (No parameter is called "slots": Qt may define that as a macro.)
    constexpr AssetTable(HashKey key, std::span<const Displacement> displacements,
                         std::span<const Asset> entries)
        : key_(key), displacements_(displacements), slots_(entries) {}

    // The entry stored under exactly `path`, or nullptr.
    constexpr const Asset* find(std::string_view path) const {
        if (slots_.empty()) {
            return nullptr;
        }
        const HashProbe p = probe(key_, path, slots_.size());
        const Asset& candidate = slots_[slot_index(p, displacements_[p.bucket], slots_.size())];
        // Every path hashes to some slot; only the stored key tells a hit.
        return candidate.path == path ? &candidate : nullptr;
    }

    // True if every entry is found under its own path. The generated table
    // checks this in a static_assert.
    constexpr bool finds_every_entry() const {
        if (displacements_.size() != bucket_count(slots_.size())) {
            return false;
        }
        for (const Asset& asset : slots_) {
            if (find(asset.path) != &asset) {
                return false;
            }
        }
        return true;
    }

    constexpr std::size_t size() const { return slots_.size(); }
    // Entries in slot order.
    constexpr const Asset* begin() const { return slots_.data(); }
    constexpr const Asset* end() const { return slots_.data() + slots_.size(); }

private:
    HashKey key_;
    std::span<const Displacement> displacements_;
    std::span<const Asset> slots_;
};

// The client build compiled into this executable (defined in the source that
// host/tools/embed_assets generates).
const AssetTable& embedded_asset_table();

// A response to one request.
struct ServedAsset {
    std::string_view path;         // the entry answered, after fallback
    std::string_view contentType;  // from path's extension
    QByteArray body;               // decompressed contents
};

// The entry that answers `requestPath`: query string and fragment are dropped,
// %XX escapes decoded, "" and "/" mean "/index.html". A path not in the table
// is answered by path + ".html", else path + "/index.html" (path + "index.html"
// when it ends in "/"), else "/index.html", so that client routes such as
// "/desktop/detached" load the application. nullptr only if the table has no
// "/index.html".
const Asset* resolve_asset(const AssetTable& table, std::string_view requestPath);

// resolve_asset() plus decompression. Fails if nothing answers the path or
// the entry does not decompress to its recorded size.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view requestPath);

// MIME type for the extension of `path` (case-insensitive); text types carry
// "; charset=utf-8"; unknown extensions give "application/octet-stream".
std::string_view content_type_for_path(std::string_view path);

// Decompresses a complete Brotli stream that must expand to exactly
// `decodedSize` bytes; anything else (malformed, truncated, trailing bytes, a
// different size) is an error. Brotli carries no checksum, so damage that
// still decodes to the right length (inside a stored, uncompressed block)
// goes unnoticed. Thread-safe.
Result<QByteArray> brotli_decode(std::span<const unsigned char> compressed,
                                 std::size_t decodedSize);

}  // namespace zelta::assets
