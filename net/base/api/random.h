#pragma once

#include <cstdint>

class COVRandom {
 public:
  // By the deliverable's profile: the next of the C library's numbers, which are seeded from the clock unless a seed
  // was set, or 32 bits from the system's generator.
  static std::uint32_t GetRandom();

  static void SetSeed(std::uint32_t seed);
  static std::uint32_t GetRandom(std::uint32_t seed);
};
