/*
 * Serves assets through a mutex-guarded LRU of decoded bodies keyed by the resolved Asset pointer,
 * so request paths that resolve to one entry share one body. A kept body is returned at once and
 * moved to the front of recency_; otherwise the entry is decoded outside the lock and handed to
 * keep(), which evicts from the back of recency_ until the new body fits.
 */
#include "assets/decoded_asset_cache.h"

#include <string>
#include <utility>

namespace zelta::assets {

DecodedAssetCache::DecodedAssetCache(const AssetTable& table, std::size_t byteBudget)
    : table_(table), budget_(byteBudget) {}

Result<ServedAsset> DecodedAssetCache::serve(std::string_view requestPath) {
    const Asset* asset = resolve_asset(table_, requestPath);
    // Resolving first means a path with no answer fails before any lock is taken or anything is
    // decoded.
    if (asset == nullptr) {
        return Error{"no asset answers " + std::string(requestPath)};
    }
    {
        const std::lock_guard lock(mutex_);
        if (const auto kept = entries_.find(asset); kept != entries_.end()) {
            // splice moves the node in constant time and leaves the iterator stored in the entry
            // valid.
            recency_.splice(recency_.begin(), recency_, kept->second.recency);
            return ServedAsset{.path = asset->path,
                               .contentType = content_type_for_path(asset->path),
                               .body = kept->second.body};
        }
    }
    // Decoded outside the lock: other requests are not held up by it. Two
    // first requests for one entry may both decode it; the second keeps its own.
    Result<ServedAsset> served = serve_asset(table_, requestPath);
    if (served) {
        keep(asset, served.value().body);
    }
    return served;
}

void DecodedAssetCache::keep(const Asset* asset, const QByteArray& body) {
    const auto size = static_cast<std::size_t>(body.size());
    if (size > budget_) {
        return;
    }
    const std::lock_guard lock(mutex_);
    // Checked again under the lock: another thread may have kept the same entry since serve()
    // looked.
    if (entries_.contains(asset)) {
        return;
    }
    // Ends because size <= budget_: once recency_ is empty keptBytes_ is 0. E.g. budget 100, kept
    // 50 (oldest) and 30, new 40: 120 > 100 evicts the 50, then 70 fits.
    while (keptBytes_ + size > budget_) {
        const Asset* oldest = recency_.back();
        keptBytes_ -= static_cast<std::size_t>(entries_.at(oldest).body.size());
        entries_.erase(oldest);
        recency_.pop_back();
    }
    recency_.push_front(asset);
    entries_.emplace(asset, Entry{.body = body, .recency = recency_.begin()});
    keptBytes_ += size;
}

std::size_t DecodedAssetCache::kept_bytes() const {
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

bool DecodedAssetCache::keeps(const Asset* asset) const {
    const std::lock_guard lock(mutex_);
    return entries_.contains(asset);
}

}  // namespace zelta::assets
