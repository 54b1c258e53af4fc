#pragma once
// The process's pseudo-random generator: seeded once from the clock on first use. Safe to call from
// any thread.

#include <cstdint>

// Uniform integer in 0 .. range-1; 0 when range is 0 or negative.
std::int32_t Random(std::int32_t range);

// Reseeds the generator (tests that need a repeatable sequence).
void RandSeed(std::uint64_t seed);
