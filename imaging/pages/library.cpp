/*
 * Builds the one shared Library on its first use, and reads the memory budget from the environment
 * at each call.
 */
#include "imaging/pages/library.h"

#include <cstdlib>

namespace pages {

Library& TheLibrary() {
  static Library library;
  return library;
}

std::uint64_t MemoryBudget() {
  constexpr std::uint64_t kBudget = 32 << 20;
  const char* figure = std::getenv("OLVEX_PAGES_MEMORY");
  return figure && *figure ? std::strtoull(figure, nullptr, 10) : kBudget;
}

}  // namespace pages
