#include "assets/asset_table_builder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

namespace zelta::assets {
namespace {

// Each attempt succeeds with high probability; a failure means an unlucky key
// (two paths of one bucket with equal f1 and f2), so the next key is tried.
constexpr int kMaxKeyAttempts = 64;

std::uint64_t splitmix64(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

HashKey derive_key(std::uint64_t seed, int attempt) {
    std::uint64_t state = seed ^ (0xa0761d6478bd642fULL * static_cast<std::uint64_t>(attempt + 1));
    const std::uint64_t k0 = splitmix64(state);
    const std::uint64_t k1 = splitmix64(state);
    return HashKey{.k0 = k0, .k1 = k1};
}

// Places every bucket, largest first, at the first (d1, d2) whose slots are
// free and distinct; nullopt if some bucket fits nowhere under this key.
std::optional<PerfectHashLayout> try_key(std::span<const std::string_view> paths, HashKey key) {
    const std::size_t n = paths.size();
    const std::size_t buckets = bucket_count(n);

    std::vector<HashProbe> probes;
    probes.reserve(n);
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < n; ++i) {
        probes.push_back(probe(key, paths[i], n));
        members[probes.back().bucket].push_back(i);
    }

    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so that equal-sized buckets keep their index order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return members[a].size() > members[b].size();
    });

    PerfectHashLayout layout{.key = key,
                             .displacements = std::vector<Displacement>(buckets),
                             .slotOfPath = std::vector<std::size_t>(n)};
    std::vector<bool> taken(n, false);
    std::vector<std::size_t> base;
    std::vector<std::size_t> placement;
    for (const std::size_t bucket : order) {
        const std::vector<std::size_t>& keys = members[bucket];
        if (keys.empty()) {
            continue;  // its pair stays (0, 0) and is never consulted by a stored path
        }
        bool placed = false;
        for (std::uint64_t d1 = 0; d1 < n && !placed; ++d1) {
            // With d2 = 0; d2 then rotates all of the bucket's slots together.
            base.clear();
            for (const std::size_t k : keys) {
                base.push_back(
                    slot_index(probes[k], Displacement{static_cast<std::uint32_t>(d1), 0}, n));
            }
            std::vector<std::size_t> sorted = base;
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
                continue;  // two paths of the bucket collide whatever d2 is
            }
            for (std::uint64_t d2 = 0; d2 < n && !placed; ++d2) {
                placement.clear();
                for (const std::size_t b : base) {
                    const std::size_t slot = static_cast<std::size_t>((b + d2) % n);
                    if (taken[slot]) {
                        break;
                    }
                    placement.push_back(slot);
                }
                if (placement.size() != keys.size()) {
                    continue;
                }
                for (std::size_t j = 0; j < keys.size(); ++j) {
                    taken[placement[j]] = true;
                    layout.slotOfPath[keys[j]] = placement[j];
                }
                layout.displacements[bucket] =
                    Displacement{static_cast<std::uint32_t>(d1), static_cast<std::uint32_t>(d2)};
                placed = true;
            }
        }
        if (!placed) {
            return std::nullopt;
        }
    }
    return layout;
}

}  // namespace

Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> paths,
                                             std::uint64_t seed) {
    if (paths.size() > std::size_t{0xffffffffU}) {
        return Error{"too many paths for a perfect-hash table"};
    }
    std::vector<std::string_view> sorted(paths.begin(), paths.end());
    std::sort(sorted.begin(), sorted.end());
    if (const auto dup = std::adjacent_find(sorted.begin(), sorted.end()); dup != sorted.end()) {
        return Error{"duplicate path in asset table: " + std::string(*dup)};
    }
    if (paths.empty()) {
        return PerfectHashLayout{.key = derive_key(seed, 0), .displacements = {}, .slotOfPath = {}};
    }
    for (int attempt = 0; attempt < kMaxKeyAttempts; ++attempt) {
        if (auto layout = try_key(paths, derive_key(seed, attempt))) {
            return std::move(*layout);
        }
    }
    return Error{"no perfect hash found for " + std::to_string(paths.size()) + " paths"};
}

}  // namespace zelta::assets
