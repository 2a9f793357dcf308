#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zelta::detached {

// SipHash with 1 compression and 3 finalisation rounds, 64-bit output.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);

}  // namespace zelta::detached
