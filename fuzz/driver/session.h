#pragma once

#include <cstdint>

#include "scan/driver/testing/api/scripted_scanner.h"

namespace fuzz {

// The first byte of an input. The rest is what the scanner says.
struct Plan {
  static constexpr int kCount = 32;

  explicit Plan(std::uint8_t code)
      : commandType(code & 3), lineArt(code & 4), feeder(code & 8), otherThread(code & 16) {}

  int commandType;
  bool lineArt;
  bool feeder;
  bool otherThread;
};

// Opens the scanner, scans a few small pages, and uses every command that has a reply, whatever fails on the way.
// Answers how many pages were complete. Aborts when the driver breaks a promise to its caller.
int RunSession(Plan plan, test::Script scanner);

}  // namespace fuzz
