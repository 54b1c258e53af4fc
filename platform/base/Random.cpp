/*
 * Draws and reseeding share one 64-bit Mersenne Twister, created on first use, and both hold the
 * same mutex while they touch it, because the engine has no locking of its own.
 */
#include "platform/base/Random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace {

std::mutex& GeneratorMutex() {
    static std::mutex m;
    return m;
}

std::mt19937_64& Generator() {
    static std::mt19937_64 g(static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return g;
}

}  // namespace

std::int32_t Random(std::int32_t range) {
    if (range <= 0) return 0;
    std::lock_guard lock(GeneratorMutex());
    // Both bounds are inclusive: range 6 gives 0 to 5.
    std::uniform_int_distribution<std::int32_t> dist(0, range - 1);
    return dist(Generator());
}

void RandSeed(std::uint64_t seed) {
    std::lock_guard lock(GeneratorMutex());
    Generator().seed(seed);
}
