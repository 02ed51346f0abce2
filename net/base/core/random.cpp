#include "net/base/api/random.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "net/base/api/profile.h"

namespace {
std::atomic<bool> seeded = false;
}

void COVRandom::SetSeed(std::uint32_t seed) {
  seeded = true;
  std::srand(seed);
}

std::uint32_t COVRandom::GetRandom() {
  if (!net::kProfile.seededRandom) return arc4random();
  if (!seeded.exchange(true)) std::srand(static_cast<unsigned>(std::time(nullptr)));
  return static_cast<std::uint32_t>(std::rand());
}

std::uint32_t COVRandom::GetRandom(std::uint32_t seed) {
  SetSeed(seed);
  return GetRandom();
}
