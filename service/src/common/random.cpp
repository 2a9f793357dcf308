/*
 * Wraps libsodium's generator and starts the library once per process through a function-local
 * static whose initialiser aborts on failure.
 */
#include "common/random.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace zelta {

void ensure_sodium_initialised() {
    // A static local's initialiser runs once, even when first calls overlap.
    static const bool initialised = [] {
        if (sodium_init() < 0) {
            std::fputs("fatal: libsodium failed to initialise\n", stderr);
            std::abort();
        }
        return true;
    }();
    (void)initialised;
}

SodiumRandom::SodiumRandom() { ensure_sodium_initialised(); }

void SodiumRandom::fill(std::span<unsigned char> out) { randombytes_buf(out.data(), out.size()); }

}  // namespace zelta
