// The arrangement dialog's items, in the order of its layout, and the answers of its question, for the scripts that
// click them: the tests and the benchmark.
#pragma once

#include <cstdint>

namespace pages::test {

enum Item : std::int16_t {
  kTable = 2,
  kOdd = 4,
  kEven,
  kAll,
  kTurnLeft,
  kTurnRight,
  kDelete,
  kDuplex,
  kHelp,
  kCancel,
  kOk,
};
constexpr std::int16_t kFirstAnswer = 1, kSecondAnswer = 2;

}  // namespace pages::test
