// The maintenance thread against the simulated sheet scanner, while the host keeps polling.
#include <gtest/gtest.h>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/sheet/api/sheet_scanner.h"
#include "tests/support/api/folders.h"

namespace sheet {
namespace {

using platform::Bytes;
using Host = test::InterpreterHost;

constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kBusy = 0x07, kEsc = 0x1B;

class Maintenance : public testing::Test {
 protected:
  Maintenance() { platform::SetClockSpeed(1000); }
  ~Maintenance() override { platform::SetClockSpeed(1); }

  static std::uint8_t Request(Host& host, std::uint16_t parameter) {
    return host.Set(kEsc, '1', {static_cast<std::uint8_t>(parameter), static_cast<std::uint8_t>(parameter >> 8)});
  }

  // Queries until the operation is no longer running.
  static std::uint8_t Outcome(Host& host) {
    for (int poll = 0; poll < 200; ++poll) {
      const std::uint8_t answer = Request(host, 0xFFFF);
      if (answer != kBusy) return answer;
    }
    return kBusy;
  }

  sim::SheetScanner scanner;
};

TEST_F(Maintenance, CleansTheSensorWhileTheHostPolls) {
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.ClearRecord();
  EXPECT_EQ(Request(host, 1), kAck);
  EXPECT_EQ(Outcome(host), kAck);
  const sim::SheetRecord record = scanner.Recorded();
  // Six passes back and forth, then the eject and its final feed.
  ASSERT_GE(record.moves.size(), 7U);
  for (int pass = 0; pass < 6; ++pass) EXPECT_EQ(record.moves[pass] > 0, pass % 2 == 0) << pass;
  EXPECT_EQ(record.sheetsEjected, 1);
}

TEST_F(Maintenance, FailsWithoutASheet) {
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  EXPECT_EQ(Request(host, 1), kNak);
  EXPECT_EQ(Outcome(host), kNak);
  EXPECT_EQ(Request(host, 3), kNak);
}

// Unloading the interpreter while its thread still cleans waits for the thread, which then finds its host in place.
TEST_F(Maintenance, UnloadingWaitsForTheThread) {
  scanner.InsertSheet(sim::CalibrationSheet());
  {
    Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
    ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
    scanner.ClearRecord();
    ASSERT_EQ(host.Command(kEsc, '1'), kAck);
    ASSERT_TRUE(host.Write({1, 0}));
    // Reading the answer starts the thread.
    ASSERT_EQ(host.ReadByte(), kAck);
  }
  EXPECT_EQ(scanner.Recorded().sheetsEjected, 1);
}

}  // namespace
}  // namespace sheet
