// The feeder interpreter against the simulated feeder scanner, through the plug-in's exports as a host sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/feeder/api/feeder_scanner.h"
#include "tests/support/api/folders.h"

namespace feeder {
namespace {

using platform::Bytes;
using testing::Contains;
using testing::Not;
using Host = test::InterpreterHost;

constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kCan = 0x18, kEsc = 0x1B, kFs = 0x1C;

Bytes Pixels(const sim::Page& page) { return {page.Image().Bytes().begin(), page.Image().Bytes().end()}; }

class FeederEngine : public testing::Test {
 protected:
  FeederEngine() : host(test::Component("InterpreterFeeder.bundle"), test::PipesTo(scanner.Pipes())) {
    platform::SetClockSpeed(1000);
  }
  ~FeederEngine() override { platform::SetClockSpeed(1); }

  // A colour area of the whole page at 300 dpi, in blocks of 16 lines.
  static test::ScanRequest Request(std::uint32_t width, std::uint32_t height, std::uint8_t option) {
    test::ScanRequest request;
    request.mainDpi = request.subDpi = 300;
    request.width = width;
    request.height = height;
    request.source = option;
    return request;
  }

  sim::FeederScanner scanner;
  Host host;
};

TEST_F(FeederEngine, ScansBothSidesOfEachSheetInOrder) {
  const std::vector pages{sim::NoisePage(40, 60, 300, 1), sim::NoisePage(40, 60, 300, 2),
                          sim::NoisePage(40, 60, 300, 3), sim::NoisePage(40, 60, 300, 4)};
  scanner.LoadFeeder(pages);
  ASSERT_TRUE(host.Init());
  for (const sim::Page& page : pages) {
    const auto image = host.Scan(Request(40, 60, 2));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, Pixels(page));
  }
  EXPECT_EQ(scanner.Recorded().sheetsFed, 2);
  EXPECT_FALSE(scanner.Scanning());
}

TEST_F(FeederEngine, AnswersIdentityAndRefusesWhatItCannotDo) {
  ASSERT_TRUE(host.Init());
  const auto identity = host.AskEsc('?');
  ASSERT_TRUE(identity);
  EXPECT_EQ(std::string(identity->begin(), identity->end()), "OLVEX   SIMFDR          1.23");
  EXPECT_EQ(host.Set(kEsc, 'e', {0}), kNak);
  EXPECT_EQ(host.Set(kEsc, 'C', {19}), kAck);
  EXPECT_EQ(host.Set(kEsc, 'D', {1}), kNak);
  EXPECT_EQ(host.Set(kEsc, 'R', {150, 0, 150, 0}), kNak);
  EXPECT_FALSE(host.Write({kEsc, 'm'}));
}

}  // namespace
}  // namespace feeder
