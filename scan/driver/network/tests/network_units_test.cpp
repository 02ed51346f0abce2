// What a scan server tells of the scanner's units and paper: less than a cable does, and always fresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "scan/driver/network/tests/net_bench.h"
#include "scan/driver/protocol/protocol.h"

namespace test {
namespace {

using enum OptionType;

// The extended set over both protocols.
class ExtendedUnits : public testing::TestWithParam<sim::NetProtocol> {
 protected:
  Variant Extended() const { return {.commandType = 1, .protocol = GetParam()}; }
};
INSTANTIATE_TEST_SUITE_P(Over, ExtendedUnits, testing::Values(sim::NetProtocol::kNt, sim::NetProtocol::kIs),
                         [](const auto& info) { return info.param == sim::NetProtocol::kNt ? "Nt" : "Is"; });

std::size_t CountOf(const sim::Scanner& scanner, std::string_view command) {
  const auto commands = scanner.Recorded().commands;
  return static_cast<std::size_t>(std::ranges::count(commands, command));
}

// A film holder in error does not excuse a fatal status at open, as it does on a cable.
TEST_P(ExtendedUnits, AFatalStatusAtOpenFailsWhateverTheHolderSays) {
  NetBench bench(Extended());
  bench.scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command != "FS F" || reply.size() < 5) return;
    reply[0] |= 0x80;  // fatal
    reply[4] |= PMDD::kHolderError;
  });
  EXPECT_FALSE(bench.driver.Open());
  EXPECT_EQ(bench.driver.Error(), kPMStatusFatal) << std::hex << bench.driver.Error();
  bench.scanner.FilterReplies(nullptr);
  bench.ExpectAFreshOpenScans();
}

// The second kind of feeder, with size sensors, is a plain document feeder without them.
TEST_P(ExtendedUnits, TheFeederIsOfOneKindWithoutSizeSensors) {
  sim::ScannerConfig config = sim::NetworkScannerConfig();
  config.feeder->secondKind = true;
  config.feeder->sizeSensors = true;
  NetBench bench(Extended(), {}, config);
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  EXPECT_EQ(bench.driver.info.wFeederType, kFeederTypeDocument);
  EXPECT_FALSE(bench.driver.info.bFeederSizeSensors);
  EXPECT_EQ(bench.driver.info.wOptionFlags & kOptionFeeder, kOptionFeeder);
}

// Areas reach the hardware information at the highest resolution, saturated; a preset feeder area replaces the
// scanner's there, but a size query still answers with the scanner's own.
TEST_P(ExtendedUnits, AreasAreScaledToTheHighestResolution) {
  Variant variant = Extended();
  variant.overrides = "wADFAreaFlag = 1\ndwADFWidth = 4000\ndwADFHeight = 6000\n";
  NetBench bench(variant);
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  const HardwareInfo& info = bench.driver.info;
  EXPECT_EQ(info.dwFlatbedWidth, 5100u * 2);  // 1200 dpi from a base of 600
  EXPECT_EQ(info.dwFlatbedHeight, 7020u * 2);
  EXPECT_EQ(info.dwADFWidth, 4000u * 2);
  EXPECT_EQ(info.dwADFHeight, 6000u * 2);
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));
  std::uint32_t width = 0, height = 0;
  EXPECT_TRUE(bench.driver->IPMGetCurrentMaxSize(kFeeder, &width, &height)) << std::hex << bench.driver.Error();
  EXPECT_EQ(width, 5100u);
  EXPECT_EQ(height, 8400u);
  EXPECT_FALSE(bench.driver->IPMGetCurrentMaxSize(kFilm, &width, &height));
  EXPECT_EQ(bench.driver.Error(), kPMErrWrongUnit) << std::hex << bench.driver.Error();

  bench.driver->IPMCloseScanner();
  bench.scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command == "FS I" && reply.size() >= 24) std::fill_n(reply.begin() + 20, 4, 0xFF);  // the flatbed's width
  });
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  EXPECT_EQ(bench.driver.info.dwFlatbedWidth, 0xFFFFFFFFu);
}

// A film unit with a second area offers only its first one.
TEST_P(ExtendedUnits, TheSecondFilmAreaIsNotServed) {
  sim::ScannerConfig config = sim::NetworkScannerConfig();
  config.feeder.reset();
  config.filmUnit = sim::FilmUnitConfig{.secondArea = sim::Extent{1500, 1500}, .loader = true};
  NetBench bench(Extended(), {}, config);
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  EXPECT_EQ(bench.driver.info.wTPUKind, kTPUKindPlain);
  EXPECT_EQ(bench.driver.info.dwTPU2Width, 0u);

  std::uint32_t width = 0, height = 0;
  for (const OptionType option : {kFilmLoader, kFilmLidArea}) {
    SCOPED_TRACE(static_cast<int>(option));
    EXPECT_FALSE(bench.driver->IPMGetCurrentMaxSize(option, &width, &height));
    EXPECT_EQ(bench.driver.Error(), kPMErrRefused) << std::hex << bench.driver.Error();
    DETECTED_PAPER_SIZE size{}, scanned{};
    bool byEnd = true;
    EXPECT_FALSE(bench.driver->IPMGetPaperSize(option, &size, &byEnd, &scanned));
    EXPECT_EQ(bench.driver.Error(), kPMErrRefused) << std::hex << bench.driver.Error();
  }
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFilm));
  EXPECT_TRUE(bench.driver->IPMGetCurrentMaxSize(kFilm, &width, &height)) << std::hex << bench.driver.Error();
  EXPECT_EQ(width, 1620u);
  EXPECT_EQ(height, 5580u);
}

// The flatbed's size sensors: the highest bit of the first byte, else of the second, names a standard size at the
// base resolution; none, or one of the two that are not sizes, is the whole area.
TEST_P(ExtendedUnits, TheSizeSensorsNameAStandardSize) {
  struct Case {
    std::uint8_t first, second;
    std::uint32_t id, width, length;
    bool odd;
  };
  const Case cases[] = {
      {0x00, 0x00, 16, 5100, 7020, false},  // nothing sensed: the glass
      {0x08, 0x00, 4, 4960, 7015, false},   // A4
      {0x0C, 0x00, 4, 4960, 7015, true},    // A4, and the odd bit of A4 landscape beside it
      {0x00, 0x80, 8, 4299, 6070, false},   // B5
      {0x01, 0x00, 7, 6600, 5100, true},    // letter landscape
      {0x00, 0x40, 9, 6070, 4299, true},    // B5 landscape
      {0x00, 0x02, 16, 5100, 7020, false},  // not a size
  };
  NetBench bench(Extended());
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.first) << " " << int(c.second));
    bench.scanner.FilterReplies([&](std::string_view command, sim::Bytes& reply) {
      if (command != "FS F" || reply.size() < 9) return;
      reply[7] = c.first;
      reply[8] = c.second;
    });
    DETECTED_PAPER_SIZE size{}, scanned{};
    bool byEnd = true;
    ASSERT_TRUE(bench.driver->IPMGetPaperSize(kFlatbed, &size, &byEnd, &scanned)) << std::hex << bench.driver.Error();
    EXPECT_FALSE(byEnd);
    EXPECT_EQ(size.dwPaperCode, c.id);
    EXPECT_EQ(size.dwWidth, c.width);
    EXPECT_EQ(size.dwHeight, c.length);
    EXPECT_EQ(bench.driver.info.bOCRPaper, c.odd);
  }
}

// A feeder that measures its pages: every size query asks for the areas again, a failed measurement leaves the size
// to the sensors, and a possible size once read is not asked for again.
TEST_P(ExtendedUnits, PaperSizesAreReadAfresh) {
  sim::ScannerConfig config = sim::NetworkScannerConfig();
  config.feeder->sizeSensors = true;
  config.feeder->detectsPageEnd = true;
  NetBench bench(Extended(), {}, config);
  bench.scanner.LoadFeeder({sim::NoisePage(827, 1169, 100)});  // A4
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  ASSERT_TRUE(bench.driver.info.bDetectsDocumentEnd);
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));

  PMScanParameter request = ScanOf(0, 0, 827, 1169, 100);
  request.eOptionType = kFeeder;
  request.dwADFType = 1;
  ASSERT_TRUE(bench.driver->IPMInitAcquire2(&request, true, nullptr)) << std::hex << bench.driver.Error();
  // An identity that has turned unusable shows that it was read; no work area was set up to measure in.
  bench.scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command == "FS I" && reply.size() >= 8) std::fill_n(reply.begin() + 4, 4, 0);
  });
  DETECTED_PAPER_SIZE size{}, scanned{};
  bool byEnd = true;
  EXPECT_FALSE(bench.driver->IPMGetPaperSize(kFeeder, &size, &byEnd, &scanned));
  EXPECT_EQ(bench.driver.Error(), kPMErrGeneral) << std::hex << bench.driver.Error();
  bench.scanner.FilterReplies(nullptr);

  const std::size_t identities = CountOf(bench.scanner, "FS I");
  EXPECT_TRUE(bench.driver->IPMGetPaperSize(kFeeder, &size, &byEnd, &scanned)) << std::hex << bench.driver.Error();
  EXPECT_FALSE(byEnd);
  EXPECT_EQ(size.dwPaperCode, 4u);  // A4, from the sensors alone
  EXPECT_EQ(size.dwWidth, 600u * 8268 / 1000);
  EXPECT_EQ(CountOf(bench.scanner, "FS I"), identities + 1);

  EXPECT_TRUE(bench.driver->IPMGetPossibleMaxPaperSize(kFeeder, &size)) << std::hex << bench.driver.Error();
  EXPECT_EQ(CountOf(bench.scanner, "FS I"), identities + 2);
  const std::size_t commands = bench.scanner.Recorded().commands.size();
  EXPECT_TRUE(bench.driver->IPMGetPossibleMaxPaperSize(kFeeder, &size));
  EXPECT_EQ(bench.scanner.Recorded().commands.size(), commands);
}

// An extended model behind an NT server that does not offer the extended commands, or is too old for them, is
// driven by the standard ones.
TEST(NtServer, WithoutExtendedCommandsTheStandardSetScans) {
  for (const sim::ServerConfig& server :
       {sim::ServerConfig{.extendedCommands = false}, sim::ServerConfig{.version = 0x0101}}) {
    SCOPED_TRACE(server.version);
    NetBench bench({.commandType = 1, .protocol = sim::NetProtocol::kNt}, server);
    ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
    bench.ExpectWholePageScans();
    const auto commands = bench.scanner.Recorded().commands;
    EXPECT_THAT(commands, testing::Contains("ESC G"));
    EXPECT_THAT(commands, testing::Not(testing::Contains("FS G")));
  }
  NetBench bench({.commandType = 1, .protocol = sim::NetProtocol::kNt});
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
  EXPECT_THAT(bench.scanner.Recorded().commands, testing::Contains("FS G"));
}

// The standard set over both protocols.
class StandardStart : public testing::TestWithParam<sim::NetProtocol> {};
INSTANTIATE_TEST_SUITE_P(Over, StandardStart, testing::Values(sim::NetProtocol::kNt, sim::NetProtocol::kIs),
                         [](const auto& info) { return info.param == sim::NetProtocol::kNt ? "Nt" : "Is"; });

// A mode that the description offers only with a document feeder is left as the description has it by the standard
// set, and follows the feeder with the extended one.
TEST_P(StandardStart, OpeningLeavesTheFeederModesToTheDescription) {
  for (const int commandType : {0, 1}) {
    SCOPED_TRACE(commandType);
    NetBench bench({.commandType = commandType, .protocol = GetParam(), .overrides = "wUIMode3 = 4\n"});
    ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
    EXPECT_EQ(bench.driver.info.wOptionFlags & kOptionFeeder, kOptionFeeder);
    EXPECT_EQ(bench.driver.info.bUIMode3, commandType == 1);
  }
}

// Only bit 7 of a block header's status asks for anything; bit 6, which a cable's start takes for fatal, is not.
TEST_P(StandardStart, AFirstHeaderWithBit6StillScans) {
  NetBench bench({.commandType = 0, .protocol = GetParam()});
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.server.SetFirstHeaderBits(0x40);
  bench.ExpectWholePageScans();
  bench.ExpectWholePageScans();
}

// A first header that asks for the status is answered by reading it and starting once more, over either protocol.
TEST_P(StandardStart, AStartThatAsksForTheStatusIsStartedAgain) {
  NetBench bench({.commandType = 0, .protocol = GetParam()});
  ASSERT_TRUE(bench.driver.Open());
  bench.server.SetStatusFirst(true);
  const std::size_t before = bench.scanner.Recorded().scans.size();
  const std::size_t starts = CountOf(bench.scanner, "ESC G");
  for (int scan = 0; scan < 2; ++scan) {
    const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage()); });
    EXPECT_EQ(page.error, kPMNoError) << std::hex << page.error;
    EXPECT_TRUE(page.image == bench.page.Image());
  }
  EXPECT_EQ(bench.scanner.Recorded().scans.size(), before + 2);
  EXPECT_EQ(CountOf(bench.scanner, "ESC G"), starts + 2);  // the server kept the first of each to itself
}

}  // namespace
}  // namespace test
