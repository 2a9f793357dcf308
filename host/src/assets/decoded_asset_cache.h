#pragma once

// The client's files kept decoded once served, so that a page loading the same
// script again (a reload, a second window, a detached pane) costs a lookup
// instead of a Brotli decode.

#include <cstddef>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "assets/asset_table.h"
#include "common/result.h"

namespace zelta::assets {

// Serves a table's entries as serve_asset() does, keeping the decoded bodies of
// the most recently served ones within a byte budget. A body is handed out as
// a shared QByteArray: serving a kept entry copies nothing. An entry larger
// than the whole budget is served and not kept; one that fails to decode is an
// error every time and never kept. Thread-safe.
class DecodedAssetCache {
public:
    // `table` must outlive the cache.
    DecodedAssetCache(const AssetTable& table, std::size_t byteBudget);

    DecodedAssetCache(const DecodedAssetCache&) = delete;
    DecodedAssetCache& operator=(const DecodedAssetCache&) = delete;

    Result<ServedAsset> serve(std::string_view requestPath);

    // Decoded bytes kept now; at most the budget.
    std::size_t kept_bytes() const;
    // Whether `asset`'s decoded body is kept.
    bool keeps(const Asset* asset) const;

private:
    struct Entry {
        QByteArray body;
        std::list<const Asset*>::iterator recency;
    };

    void keep(const Asset* asset, const QByteArray& body);

    const AssetTable& table_;
    const std::size_t budget_;
    mutable std::mutex mutex_;
    std::unordered_map<const Asset*, Entry> entries_;
    // Most recently served first.
    std::list<const Asset*> recency_;
    std::size_t keptBytes_ = 0;
};

}  // namespace zelta::assets
