#pragma once

// SipHash with a configurable number of compression (C) and finalisation (D)
// rounds, over bytes as stored, with a 128-bit key; 64-bit output.
// Header-only and constexpr: the asset-table generator and the host share it,
// and tables can be checked at compile time. No Qt here.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelta {

namespace siphash_detail {

constexpr std::uint64_t rotate_left(std::uint64_t x, int bits) {
    return (x << bits) | (x >> (64 - bits));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    constexpr void round() {
        v0 += v1;
        v1 = rotate_left(v1, 13);
        v1 ^= v0;
        v0 = rotate_left(v0, 32);
        v2 += v3;
        v3 = rotate_left(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate_left(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate_left(v1, 17);
        v1 ^= v2;
        v2 = rotate_left(v2, 32);
    }
};

constexpr std::uint64_t byte_at(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

}  // namespace siphash_detail

template <int CompressionRounds, int FinalizationRounds>
constexpr std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    siphash_detail::SipState s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1,
                               0x6c7967656e657261ULL ^ k0, 0x7465646279746573ULL ^ k1};
    const auto absorb = [&s](std::uint64_t word) {
        s.v3 ^= word;
        for (int i = 0; i < CompressionRounds; ++i) {
            s.round();
        }
        s.v0 ^= word;
    };
    const std::size_t size = bytes.size();
    const std::size_t wholeWords = size - size % 8;
    for (std::size_t i = 0; i < wholeWords; i += 8) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            word |= siphash_detail::byte_at(bytes, i + b) << (8 * b);
        }
        absorb(word);
    }
    std::uint64_t last = static_cast<std::uint64_t>(size) << 56;
    for (std::size_t b = 0; b < size % 8; ++b) {
        last |= siphash_detail::byte_at(bytes, wholeWords + b) << (8 * b);
    }
    absorb(last);
    s.v2 ^= 0xff;
    for (int i = 0; i < FinalizationRounds; ++i) {
        s.round();
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

constexpr std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    return siphash<1, 3>(k0, k1, bytes);
}

constexpr std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    return siphash<2, 4>(k0, k1, bytes);
}

}  // namespace zelta
