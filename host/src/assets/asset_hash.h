#pragma once

// The perfect hash behind the embedded asset table, shared by the build-time
// generator (host/tools/embed_assets) and the lookup at run time, so that the
// two cannot disagree on where a path lives.
//
// Scheme ("hash, displace and compress"): a keyed 64-bit SipHash-2-4 of the
// path is split into a bucket number and two values f1, f2. Each of the
// ceil(n / kKeysPerBucket) buckets stores one displacement pair (d1, d2),
// chosen by the generator so that
//     slot = (f1 + d1 * f2 + d2) mod n
// is different for every path in the table. The table has exactly n slots.
//
// Header-only and constexpr, so that the generated table can be checked at
// compile time. No Qt here: the generator does not link it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/siphash.h"

namespace zelta::assets {

// 128-bit SipHash key, chosen by the generator and stored with the table.
struct HashKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// Displacement pair of one bucket.
struct Displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

// Average number of paths per bucket (λ). Larger means fewer displacement
// pairs to store but a longer search in the generator.
inline constexpr std::size_t kKeysPerBucket = 5;

constexpr std::size_t bucket_count(std::size_t slotCount) {
    return (slotCount + kKeysPerBucket - 1) / kKeysPerBucket;
}

namespace detail {

// Bijective 64-bit finaliser (SplitMix64), used to draw f2 from the hash.
constexpr std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

}  // namespace detail

// SipHash-2-4 of `text` (bytes as stored, no terminator) under `key`.
constexpr std::uint64_t siphash24(HashKey key, std::string_view text) {
    return zelta::siphash24(key.k0, key.k1, text);
}

// Where a path falls in a table of `slotCount` slots (slotCount > 0), before
// its bucket's displacement is applied.
struct HashProbe {
    std::size_t bucket;
    std::uint64_t f1;  // < slotCount
    std::uint64_t f2;  // < slotCount
};

constexpr HashProbe probe(HashKey key, std::string_view path, std::size_t slotCount) {
    const std::uint64_t hash = siphash24(key, path);
    // Bucket and f1 take the two halves of the hash; f2 comes from a
    // bijective remix of it so that it does not repeat either half.
    return HashProbe{
        .bucket = static_cast<std::size_t>((hash >> 32) % bucket_count(slotCount)),
        .f1 = (hash & 0xffffffffULL) % slotCount,
        .f2 = (detail::mix64(hash) >> 32) % slotCount,
    };
}

// Requires d1, d2 < slotCount, which keeps the sum below 2^64 for any table
// that fits in memory.
constexpr std::size_t slot_index(const HashProbe& p, Displacement d, std::size_t slotCount) {
    return static_cast<std::size_t>((p.f1 + std::uint64_t{d.d1} * p.f2 + d.d2) % slotCount);
}

}  // namespace zelta::assets
