#pragma once

#include <span>

namespace zelta {

// Source of unpredictable bytes for tokens and ids; injectable for tests.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<unsigned char> out) = 0;
};

// libsodium's randombytes_buf: the system CSPRNG. Thread-safe.
class SodiumRandom final : public RandomSource {
public:
    SodiumRandom();
    void fill(std::span<unsigned char> out) override;
};

// Initialises libsodium once per process; safe to call from any thread, any number of times.
// Aborts when libsodium cannot start, since no secret can be handled safely without it.
void ensure_sodium_initialised();

}  // namespace zelta
