#pragma once

// Build-time half of the embedded asset table: arranges a set of paths into
// the perfect hash of asset_hash.h. Used by the generator and by tests that
// build tables at run time. Plain C++, no Qt.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "assets/asset_hash.h"
#include "common/result.h"

namespace zelta::assets {

struct PerfectHashLayout {
    HashKey key;
    // One pair per bucket: bucket_count(paths.size()) entries.
    std::vector<Displacement> displacements;
    // slotOfPath[i] is the slot of paths[i]; together a permutation of 0..n-1.
    std::vector<std::size_t> slotOfPath;
};

// Finds a key and displacements that give every path its own slot. Keys are
// derived from `seed` in a fixed order, so the same paths and seed always give
// the same layout. Fails on duplicate paths, or if no key out of a few dozen
// works (practically impossible for distinct paths).
Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> paths,
                                             std::uint64_t seed);

}  // namespace zelta::assets
