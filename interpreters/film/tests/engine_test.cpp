// The command engine against the simulated film scanner, through the plug-in's exports as a host sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "companions/picture/api/picture.h"
#include "interpreters/film/engine.h"
#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/film/api/film_scanner.h"
#include "tests/support/api/folders.h"

namespace film {
namespace {

using platform::Bytes;
using testing::Contains;
using testing::ElementsAreArray;
using testing::Not;
using Host = test::InterpreterHost;

constexpr std::int32_t kInterpreterCancelled = 2;
constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kCan = 0x18, kEsc = 0x1B, kFs = 0x1C;

Bytes U16s(std::initializer_list<std::uint16_t> values) {
  platform::ByteWriter out(std::endian::little);
  for (const std::uint16_t v : values) out.U16(v);
  return out.Take();
}

class FilmEngine : public testing::Test {
 protected:
  explicit FilmEngine(sim::FilmScannerConfig config = {},
                      std::filesystem::path bundle = test::Component("InterpreterFilm.bundle"))
      : scanner(config), host(bundle, test::PipesTo(scanner.Pipes())) {
    platform::SetClockSpeed(1000);
  }
  ~FilmEngine() override { platform::SetClockSpeed(1); }

  bool Start() {
    if (!host.Init()) return false;
    // The first exchange finishes the start-up: a harmless one.
    return host.Write({kEsc, 0xCD});
  }

  std::uint8_t Resolution(std::uint16_t main, std::uint16_t sub) { return host.Set(kEsc, 'R', U16s({main, sub})); }
  std::uint8_t Source(std::uint8_t source) { return host.Set(kEsc, 'e', {source}); }

  sim::FilmScanner scanner;
  Host host;
};

TEST_F(FilmEngine, StartsARunningDeviceAndStampsItsFirstUse) {
  ASSERT_TRUE(Start());
  const sim::FilmRecord record = scanner.Recorded();
  EXPECT_TRUE(record.firmware.empty());
  EXPECT_THAT(record.commands, Not(Contains("ESC 06")));
  ASSERT_EQ(record.counterSettings.size(), 1u);
  EXPECT_EQ(record.counterSettings[0][0], 0x0B);
  EXPECT_EQ(std::count(record.commands.begin(), record.commands.end(), "RS 53"), 1);
}

TEST_F(FilmEngine, AcceptsTheResolutionsOfEachSource) {
  ASSERT_TRUE(Start());
  struct Case {
    std::uint8_t source;
    std::uint16_t main, sub;
    std::uint8_t answer;
  };
  const Case cases[] = {
      {0, 300, 300, kNak},    {0, 100, 100, kNak},   {0, 100, 120, kAck},  {0, 3200, 3200, kAck},
      {0, 6400, 6400, kAck},  {0, 3200, 3240, kNak}, {0, 533, 600, kAck},  {0, 600, 0, kNak},
      {0, 6400, 10000, kNak}, {0, 800, 9600, kAck},  {1, 300, 320, kAck},  {1, 533, 600, kNak},
      {3, 1600, 800, kNak},   {3, 1600, 1600, kAck}, {3, 3200, 400, kAck}, {3, 800, 0, kNak},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Source(c.source), kAck);
    EXPECT_EQ(Resolution(c.main, c.sub), c.answer) << int(c.source) << " " << c.main << "x" << c.sub;
  }
}

TEST_F(FilmEngine, RefusesValuesThatDoNotSuitTheMode) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(host.Set(kEsc, 'C', {0x12}), kAck);
  EXPECT_EQ(host.Set(kEsc, 'd', {5}), kNak);
  EXPECT_EQ(host.Set(kEsc, 'd', {6}), kAck);
  EXPECT_EQ(host.Set(kEsc, 'C', {0x13}), kAck);
  EXPECT_EQ(host.Set(kEsc, 'D', {1}), kNak);
  EXPECT_EQ(host.Set(kEsc, 'C', {0x44}), kNak);
  EXPECT_EQ(host.Set(kEsc, 'Z', {5}), kNak);
  EXPECT_EQ(Source(2), kNak);
  // The area at 400 dpi must lie on the glass, 3400 pixels wide.
  ASSERT_EQ(Source(0), kAck);
  ASSERT_EQ(Resolution(400, 400), kAck);
  EXPECT_EQ(host.Set(kEsc, 'A', U16s({0, 0, 3400, 4685})), kAck);
  EXPECT_EQ(host.Set(kEsc, 'A', U16s({0, 0, 3400, 4686})), kNak);
  EXPECT_EQ(host.Set(kEsc, 'A', U16s({3396, 0, 8, 8})), kNak);
  EXPECT_EQ(host.SetPreBufferRead(nullptr), 4685);
}

TEST_F(FilmEngine, FailsExchangesWhoseBufferIsTooShort) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(Resolution(200, 200), kAck);
  // A parameter block one byte short is refused before it is read, and ends the command.
  ASSERT_TRUE(host.Write({kEsc, 'A'}));
  EXPECT_EQ(host.ReadByte(), kAck);
  EXPECT_FALSE(host.Write(U16s({0, 0, 8})));
  EXPECT_EQ(host.Set(kEsc, 'A', U16s({0, 0, 8, 8, 0xFFFF})), kAck);  // a longer one is fine
  // A reply does not overrun the host's buffer.
  ASSERT_TRUE(host.Write({kEsc, 'I'}));
  ASSERT_TRUE(host.Read(4));
  EXPECT_FALSE(host.Read(18));
  EXPECT_FALSE(host.Read(0));
  // FS S fills 38 bytes of a larger buffer.
  const auto settings = host.AskFs('S', 64);
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)[24], 0x13);
  EXPECT_FALSE(host.AskFs('I', 79));
}

TEST_F(FilmEngine, AnswersTheInformationCommandsByteForByte) {
  ASSERT_TRUE(Start());
  const Bytes identity = {'D',  '2', 'R',  0x90, 0x01, 'R',  0x20, 0x03, 'R', 0x40,
                          0x06, 'R', 0x80, 0x0C, 'A',  0x40, 0x6A, 0x40, 0x92};
  EXPECT_EQ(host.AskEsc('I'), identity);
  const auto extended = host.AskEsc('i');
  ASSERT_TRUE(extended);
  ASSERT_EQ(extended->size(), 76u);
  EXPECT_EQ((*extended)[2], 0xAA);
  EXPECT_EQ(Bytes(extended->begin() + 14, extended->begin() + 38),
            U16s({100, 200, 300, 400, 514, 600, 800, 1200, 1600, 3200, 6400, 0}));
  EXPECT_EQ(host.AskEsc(0xDD),
            Bytes(platform::AsBytes("World Wide          ").begin(), platform::AsBytes("World Wide          ").end()));
  ASSERT_TRUE(host.Write({kEsc, 'F'}));
  EXPECT_EQ(host.Read(4), (Bytes{0x02, 0x12, 0, 0}));  // a film unit is attached
  const auto status = host.AskEsc('f');
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)[0], 0x05);
  EXPECT_EQ((*status)[6], 0x80);
  const auto fs = host.AskFs('I', 80);
  ASSERT_TRUE(fs);
  EXPECT_EQ((*fs)[44], 0x87);
  EXPECT_EQ(Bytes(fs->begin() + 36, fs->begin() + 40), (Bytes{0x80, 0x43, 0, 0}));
  // Single bytes: the feeder question, and an acknowledgement that follows nothing.
  ASSERT_TRUE(host.Write({0x0C}));
  EXPECT_EQ(host.ReadByte(), kNak);
  EXPECT_FALSE(host.Write({kAck}));
  EXPECT_FALSE(host.Write({kEsc, 0xB3}));
}

TEST_F(FilmEngine, HandsOutTheToneTablesPlaneByPlane) {
  ASSERT_TRUE(Start());
  Bytes curve(257);
  curve[0] = 'M';
  for (int i = 0; i < 256; ++i) curve[1 + i] = static_cast<std::uint8_t>(255 - i);
  ASSERT_EQ(host.Set(kEsc, 'z', curve), kAck);
  ASSERT_TRUE(host.Write({kEsc, 0xD2}));
  for (const std::uint8_t bits : {0x04, 0x08, 0x2C}) {
    const auto header = host.Read(4);
    ASSERT_TRUE(header);
    EXPECT_EQ((*header)[1] & 0x2C, bits);
    EXPECT_EQ((*header)[2] | (*header)[3] << 8, 256);
    const auto plane = host.Read(256);
    ASSERT_TRUE(plane);
    EXPECT_THAT(*plane, ElementsAreArray(curve.begin() + 1, curve.end()));
    if (bits != 0x2C) {
      ASSERT_TRUE(host.Write({kAck}));
    }
  }
  // A plane that the device fails to give is no plane.
  ASSERT_TRUE(host.Write({kEsc, 0xD2}));
  ASSERT_TRUE(host.Read(4));
  host.FailTransferAfter(3);
  EXPECT_FALSE(host.Read(256));
}

TEST_F(FilmEngine, PassesTheDetectionImagesAndPreviewShadingAtTheDevicesSizes) {
  ASSERT_TRUE(Start());
  const auto ramp = [](std::size_t count, std::uint8_t first) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
  };
  // The ten information bytes give 8 x 4 pixels of three 8-bit channels: 96 bytes, image 1 or 2 by the command.
  for (const auto& [code, first] : {std::pair<std::uint8_t, std::uint8_t>{0xD4, 16}, {0xD5, 32}}) {
    ASSERT_TRUE(host.Write({kEsc, code}));
    const auto info = host.Read(10);
    ASSERT_TRUE(info);
    EXPECT_EQ(Bytes(info->begin(), info->begin() + 6), (Bytes{8, 0, 4, 0, 3, 8}));
    EXPECT_EQ(host.Read(96), ramp(96, first)) << int(code);
  }
  // A buffer shorter than the size the device gave fails, and ends the command.
  ASSERT_TRUE(host.Write({kEsc, 0xD4}));
  ASSERT_TRUE(host.Read(10));
  EXPECT_FALSE(host.Read(95));
  EXPECT_FALSE(host.Read(96));
  // Preview shading: 16 entries of 3 bytes, then N x K bytes and N x K x 2 bytes.
  ASSERT_TRUE(host.Write({kEsc, 0xD6}));
  const auto shading = host.Read(6);
  ASSERT_TRUE(shading);
  EXPECT_EQ(Bytes(shading->begin(), shading->begin() + 3), (Bytes{16, 0, 3}));
  EXPECT_EQ(host.Read(48), ramp(48, 16));
  EXPECT_EQ(host.Read(96), ramp(96, 32));
  ASSERT_TRUE(host.Write({kEsc, 0xD6}));
  ASSERT_TRUE(host.Read(6));
  EXPECT_FALSE(host.Read(47));
  EXPECT_TRUE(host.AskEsc('I'));
}

TEST_F(FilmEngine, TheLampTestHandsOutThreeMeasuredPlanes) {
  ASSERT_TRUE(Start());
  const auto planes = [&](std::uint8_t code) {
    std::vector<Bytes> out;
    if (!host.Write({kEsc, code})) return out;
    for (const std::uint8_t bits : {0x08, 0x04, 0x2C}) {
      const auto header = host.Read(4);
      if (!header) return out;
      EXPECT_EQ((*header)[1] & 0x2C, bits);
      EXPECT_EQ((*header)[2] | (*header)[3] << 8, 54400);
      const auto plane = host.Read(54400);
      if (!plane) return out;
      out.push_back(*plane);
      if (bits != 0x2C && !host.Write({kAck})) return out;
    }
    return out;
  };
  // The front lamp over the white strip: bright in the middle of the sensor, in every plane.
  const std::vector<Bytes> lit = planes(0xE6);
  ASSERT_EQ(lit.size(), 3u);
  for (const Bytes& plane : lit) {
    EXPECT_GT(plane[27200], 150);
    EXPECT_LT(plane[53400], plane[27200]);
  }
  // Each plane is its own channel, not one handed out three times.
  EXPECT_NE(lit[0], lit[1]);
  EXPECT_NE(lit[1], lit[2]);
  EXPECT_TRUE(scanner.Recorded().passes.back().frontLamp);
  // ESC 0xD1 switches the light off after calibrating, so its planes are dark.
  const std::vector<Bytes> dark = planes(0xD1);
  ASSERT_EQ(dark.size(), 3u);
  for (const Bytes& plane : dark) EXPECT_LT(*std::ranges::max_element(plane), 20);
  // A buffer shorter than the announced plane gets no part of one, and no measurement is made for it.
  const std::size_t passes = scanner.Recorded().passes.size();
  ASSERT_TRUE(host.Write({kEsc, 0xE6}));
  ASSERT_TRUE(host.Read(4));
  EXPECT_FALSE(host.Read(54399));
  EXPECT_EQ(scanner.Recorded().passes.size(), passes);
  // A failed measurement hands out no plane, and the next command is taken afresh.
  ASSERT_TRUE(host.Write({kEsc, 0xE5}));
  ASSERT_TRUE(host.Read(4));
  host.FailTransferAfter(5);
  EXPECT_FALSE(host.Read(54400));
  EXPECT_TRUE(host.AskEsc('I'));
}

TEST_F(FilmEngine, NeverResumesATransferThatIsNotThere) {
  ASSERT_TRUE(Start());
  // A carriage counter that cannot be read fails the set-up.
  scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command == "RS 86") reply.clear();
  });
  EXPECT_FALSE(host.Write({kEsc, 'G'}));
  // An acknowledgement after a failed start asks for a header, which says there is nothing.
  ASSERT_TRUE(host.Write({kAck}));
  const auto header = host.Read(4);
  ASSERT_TRUE(header);
  EXPECT_EQ((*header)[1] & 0x80, 0x80);
  EXPECT_EQ((*header)[2] | (*header)[3], 0);
  EXPECT_FALSE(host.Read(16));
  // FS G: the information block says the same, and a cancel is acknowledged once.
  EXPECT_FALSE(host.Write({kFs, 'G'}));
  ASSERT_TRUE(host.Write({kCan}));
  EXPECT_EQ(host.ReadByte(), kAck);
  ASSERT_TRUE(host.Write({kAck}));
  EXPECT_FALSE(host.Read(16));
  scanner.FilterReplies({});
  EXPECT_TRUE(host.AskFs('F', 16));
}

TEST_F(FilmEngine, GivesUpOnADeviceThatStaysBusy) {
  ASSERT_TRUE(Start());
  scanner.StayBusy(sim::FilmScanner::kForever);
  ASSERT_TRUE(host.Write({kEsc, 'f'}));
  EXPECT_FALSE(host.Read(4));
  scanner.StayBusy(0);
  EXPECT_TRUE(host.AskEsc('f'));
}

TEST_F(FilmEngine, SwitchesTheLampWhenTheHostAskedForACheck) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(host.Write({kEsc, 'w'}));
  EXPECT_EQ(host.ReadByte(), kAck);
  scanner.ClearRecord();
  EXPECT_EQ(Source(1), kAck);
  EXPECT_THAT(scanner.Recorded().commands, Contains("RS A1"));
}

TEST_F(FilmEngine, ScansThePageOnTheGlassThroughFsWAndFsG) {
  // Black on the left half, white on the right, at the scan's resolution.
  picture::Picture page(200, 200, 1, 8);
  for (std::uint32_t y = 0; y < 200; ++y) std::fill_n(page.Row(y).begin() + 100, 100, 255);
  scanner.PlaceOnGlass({std::move(page), 200});
  ASSERT_TRUE(Start());
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 200;
  request.width = 200, request.height = 40, request.top = 80;
  request.blockLines = 8;
  const auto image = host.Scan(request);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), 200u * 40 * 3);
  const sim::FilmRecord record = scanner.Recorded();
  ASSERT_FALSE(record.passes.empty());
  EXPECT_TRUE(record.passes.back().picture);
  EXPECT_TRUE(record.passes.back().completed);
  // Inside each half, away from the edge that sharpening and registration touch.
  for (const std::size_t line : {5, 20, 35}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT((*image)[(line * 200 + 40) * 3 + c], 40) << line;
      EXPECT_GT((*image)[(line * 200 + 160) * 3 + c], 215) << line;
    }
  }
  // And the next scan starts as well.
  EXPECT_TRUE(host.Scan(request));
}

// A page half black and half white, and the ESC commands of a scan of 200 x 40 pixels across the edge at 200 dpi.
class FilmEscScan : public FilmEngine {
 protected:
  FilmEscScan() {
    picture::Picture page(200, 200, 1, 8);
    for (std::uint32_t y = 0; y < 200; ++y) std::fill_n(page.Row(y).begin() + 100, 100, 255);
    scanner.PlaceOnGlass({std::move(page), 200});
  }

  void Configure(std::uint8_t colour, std::uint8_t depth, std::uint8_t blockLines, std::uint16_t lines = 40) {
    ASSERT_EQ(Resolution(200, 200), kAck);
    ASSERT_EQ(host.Set(kEsc, 'C', {colour}), kAck);
    ASSERT_EQ(host.Set(kEsc, 'D', {depth}), kAck);
    ASSERT_EQ(host.Set(kEsc, 'A', U16s({0, 80, 200, lines})), kAck);
    ASSERT_EQ(host.Set(kEsc, 'd', {blockLines}), kAck);
  }

  // The blocks after ESC G, with 6-byte headers when block lines were set; nullopt when an exchange fails.
  std::optional<Bytes> EscG(bool sixByteHeaders) {
    if (!host.Write({kEsc, 'G'})) return std::nullopt;
    Bytes image;
    for (int blocks = 0; blocks < 1000; ++blocks) {
      const auto header = host.Read(sixByteHeaders ? 6 : 4);
      if (!header || ((*header)[1] & 0x80) != 0) return std::nullopt;
      std::size_t bytes = (*header)[2] | (*header)[3] << 8;
      if (sixByteHeaders) bytes *= (*header)[4];
      const auto data = host.Read(bytes);
      if (!data) return std::nullopt;
      image.insert(image.end(), data->begin(), data->end());
      if (((*header)[1] & 0x20) != 0) return image;
      if (!host.Write({kAck})) return std::nullopt;
    }
    return std::nullopt;
  }
};

TEST_F(FilmEscScan, DeliversGreyOneBitAndLineSequentialColour) {
  ASSERT_TRUE(Start());
  Configure(0x00, 8, 8);
  auto grey = EscG(true);
  ASSERT_TRUE(grey);
  ASSERT_EQ(grey->size(), 200u * 40);
  EXPECT_LT((*grey)[20 * 200 + 40], 40);
  EXPECT_GT((*grey)[20 * 200 + 160], 215);

  Configure(0x00, 1, 0);
  auto bits = EscG(false);
  ASSERT_TRUE(bits);
  ASSERT_EQ(bits->size(), 25u * 40);
  EXPECT_EQ((*bits)[20 * 25 + 5], 0x00);
  EXPECT_EQ((*bits)[20 * 25 + 20], 0xFF);

  Configure(0x12, 8, 0);
  auto planes = EscG(false);
  ASSERT_TRUE(planes);
  ASSERT_EQ(planes->size(), 200u * 40 * 3);
  for (std::size_t plane = 0; plane < 3; ++plane) {
    const std::size_t at = (20 * 3 + plane) * 200;
    EXPECT_LT((*planes)[at + 40], 40) << plane;
    EXPECT_GT((*planes)[at + 160], 215) << plane;
  }
}

TEST_F(FilmEscScan, ScansAgainAfterEveryWayOfEndingAScan) {
  ASSERT_TRUE(Start());
  Configure(0x13, 8, 8);
  const auto good = [&] {
    const auto image = EscG(true);
    return image && image->size() == 200u * 40 * 3;
  };
  // The host cancels after the first block.
  ASSERT_TRUE(host.Write({kEsc, 'G'}));
  ASSERT_TRUE(host.Read(6));
  ASSERT_TRUE(host.Read(8 * 600));
  ASSERT_TRUE(host.Write({kCan}));
  EXPECT_EQ(host.ReadByte(), kAck);
  Configure(0x13, 8, 8);  // a scan's end forgets its block lines
  EXPECT_TRUE(good());

  // The host's callback stops the scan at the second device read: more lines than one read takes.
  Configure(0x13, 8, 8, 160);
  int asked = 0;
  host.SetPreBufferRead([&](std::int32_t) { return ++asked < 1; });
  EXPECT_FALSE(EscG(true));
  host.SetPreBufferRead(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(host.InterpreterError(), kInterpreterCancelled);
  Configure(0x13, 8, 8);
  EXPECT_TRUE(good());

  // A buffer too short for the block.
  Configure(0x13, 8, 8);
  ASSERT_TRUE(host.Write({kEsc, 'G'}));
  ASSERT_TRUE(host.Read(6));
  EXPECT_FALSE(host.Read(100));
  ASSERT_TRUE(host.Write({kCan}));
  EXPECT_EQ(host.ReadByte(), kAck);
  Configure(0x13, 8, 8);
  EXPECT_TRUE(good());

  // A device transfer fails in the middle of the image.
  Configure(0x13, 8, 8);
  ASSERT_TRUE(host.Write({kEsc, 'G'}));
  host.FailTransferAfter(0);
  EXPECT_FALSE(host.Read(6) && host.Read(8 * 600));
  EXPECT_EQ(host.UsbError(), Host::kUsbFailure);
  Configure(0x13, 8, 8);
  EXPECT_TRUE(good());
}

TEST_F(FilmEscScan, FindsTheEdgeAtEveryResolution) {
  ASSERT_TRUE(Start());
  for (const std::uint32_t dpi : {600u, 1600u, 3200u, 6400u}) {
    test::ScanRequest request;
    request.mainDpi = request.subDpi = dpi;
    // 0.2 inch across the edge at half an inch, 16 lines from 0.4 inch down.
    request.left = dpi * 4 / 10, request.top = dpi * 4 / 10;
    request.width = dpi / 5 / 8 * 8, request.height = 16;
    request.blockLines = 16;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image) << dpi;
    ASSERT_EQ(image->size(), std::size_t{request.width} * 16 * 3) << dpi;
    // The edge lies in the middle, to a fiftieth of the area's width, on every line and in every colour.
    const std::size_t w = request.width, margin = w / 50 + 2;
    std::size_t wrong = 0;
    for (std::size_t y = 2; y < 14; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (std::size_t c = 0; c < 3; ++c) {
          const std::uint8_t v = (*image)[(y * w + x) * 3 + c];
          if (x + margin < w / 2 && v >= 40) ++wrong;
          if (x > w / 2 + margin && v <= 215) ++wrong;
        }
    EXPECT_EQ(wrong, 0u) << dpi;
  }
}

TEST_F(FilmEngine, DualLightPassesReturnEachLampsPicture) {
  // By the main lamp black on the left, by the front lamp black on the right.
  picture::Picture left(200, 200, 1, 8), right(200, 200, 1, 8);
  for (std::uint32_t y = 0; y < 200; ++y) {
    std::fill_n(left.Row(y).begin() + 100, 100, 255);
    std::fill_n(right.Row(y).begin(), 100, 255);
  }
  scanner.PlaceOnGlass({std::move(left), 200}, {std::move(right), 200});
  ASSERT_TRUE(Start());
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 600;
  request.left = 240, request.top = 240, request.width = 120, request.height = 24;
  request.blockLines = 8;
  const auto dark = [&](const Bytes& image, std::size_t x) { return image[(12 * 120 + x) * 3 + 1] < 60; };
  const auto bright = [&](const Bytes& image, std::size_t x) { return image[(12 * 120 + x) * 3 + 1] > 200; };

  request.dualLightPass = 1;
  const auto first = host.Scan(request);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 120u * 24 * 3);
  EXPECT_TRUE(dark(*first, 20) && bright(*first, 100));

  request.dualLightPass = 2;
  const auto second = host.Scan(request);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->size(), 120u * 24 * 3);
  EXPECT_TRUE(bright(*second, 20) && dark(*second, 100));

  // The second stream is handed out once, and only in the geometry it was taken in.
  EXPECT_FALSE(host.Scan(request));
  request.dualLightPass = 1;
  ASSERT_TRUE(host.Scan(request));
  request.dualLightPass = 2;
  request.height = 16;
  EXPECT_FALSE(host.Scan(request));
}

class FilmFirmware : public FilmEngine {
 protected:
  static std::filesystem::path BundleWith(std::size_t payload) {
    const std::filesystem::path copy =
        test::Home() / ("firmware-" + std::to_string(payload)) / "InterpreterFilm.bundle";
    std::filesystem::remove_all(copy.parent_path());
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy(test::Component("InterpreterFilm.bundle"), copy, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(copy / "Contents/Resources");
    std::ofstream file(copy / "Contents/Resources/Wxfwfilm.bin", std::ios::binary);
    for (std::size_t i = 0; i < 256 + payload; ++i) file.put(static_cast<char>(i * 7));
    return copy;
  }

  FilmFirmware() : FilmEngine({.needsFirmware = true}, BundleWith(70000)) {}
};

TEST_F(FilmFirmware, DownloadsThePayloadWithItsChecksum) {
  ASSERT_TRUE(Start());
  const Bytes firmware = scanner.Recorded().firmware;
  ASSERT_EQ(firmware.size(), 65537u);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < firmware.size(); ++i) {
    ASSERT_EQ(firmware[i], static_cast<std::uint8_t>((256 + i) * 7)) << i;
    sum = static_cast<std::uint8_t>(sum + firmware[i]);
  }
  EXPECT_EQ(firmware.back(), sum);
}

class FilmWithoutFirmware : public FilmEngine {
 protected:
  FilmWithoutFirmware() : FilmEngine({.needsFirmware = true}) {}
};

TEST_F(FilmWithoutFirmware, DoesNotStartWithoutTheResource) {
  EXPECT_FALSE(host.Init());
  EXPECT_FALSE(host.Write({kEsc, 'I'}));
}

// The engine itself, for what the host cannot see.
TEST(FilmTable, KeepsTheDeviceBytesOfTheParameterTable) {
  stESC_CMD table;
  Bytes device(42);
  std::iota(device.begin(), device.end(), 1);
  table.Load(device, 41);
  EXPECT_EQ(table.Main_Res, 0x04030201u);
  EXPECT_EQ(table.Threshold, 34);
  EXPECT_EQ(table.deviceValues3[2], 0);  // byte 41 is not taken
  device[41] = 0;
  EXPECT_EQ(table.DeviceBytes(), device);
}

TEST(FilmGamma, ReadsTheGammaValueFromTheCurve) {
  Bytes rising(256, 255);
  for (int i = 0; i < 127; ++i) rising[i] = static_cast<std::uint8_t>(2 * i);
  EXPECT_EQ(cScanner::Determine_User_Gamma_OE(rising), 20);
  Bytes straight(256);
  std::iota(straight.begin(), straight.end(), 0);
  EXPECT_EQ(cScanner::Determine_User_Gamma_OE(straight), 10);
}

}  // namespace
}  // namespace film
