// The front end between a host and the simulated protocol scanner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "interpreters/front/front.h"
#include "platform/core/api/clock.h"
#include "sim/scanner/api/scanner.h"
#include "tests/support/api/folders.h"

namespace front {
namespace {

using platform::Bytes;
using testing::Contains;
using Host = test::InterpreterHost;

// Drives the front end as a component between a test host and a device, and checks what arrives on
// each side. The FrontEnd fixture uses the simulated scanner, whose recorded scans, commands and
// complaints can be inspected, while BlockDevice is a small scripted device whose block size and
// point of failure the test picks. A scan runs as FS W, its 64-byte block, FS G and an information
// block, then image blocks that each end in a status byte, with ACK or CAN written between them.
// Some tests skip the host and call GetScanFSWParam, IC2 and SourceType directly.
constexpr std::uint8_t kAck = 0x06, kCan = 0x18, kFs = 0x1C;

// Every line differs from the one before, and is smooth along itself: the cleaning leaves it alone.
sim::Page NumberedLines(std::uint32_t width, std::uint32_t height) {
  picture::Picture image(width, height, 3, 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      image.Set(x, y, 0, static_cast<std::uint16_t>(y * 3 % 256));
      image.Set(x, y, 1, static_cast<std::uint16_t>((y * 5 + 40) % 256));
      image.Set(x, y, 2, static_cast<std::uint16_t>((255 - y * 2) % 256));
    }
  }
  return sim::Page(image, 300);
}

class FrontEnd : public testing::Test {
 protected:
  FrontEnd() : host(test::Component("InterpreterFront.bundle"), test::PipesToWire(scanner)) {
    platform::SetClockSpeed(1000);
  }
  // The clock speed is set through a free function and not held by the fixture, so it has to be
  // put back to 1 here or later tests would run with 1000.
  ~FrontEnd() override { platform::SetClockSpeed(1); }

  // `lines` is the number of lines in a host block; 0 asks for a scan without blocks, which the
  // front end does not rework.
  static test::ScanRequest Request(std::uint8_t colour, std::uint32_t width, std::uint32_t height, std::uint8_t lines) {
    test::ScanRequest request;
    request.mainDpi = request.subDpi = 300;
    request.width = width, request.height = height;
    request.colour = colour;
    request.blockLines = lines;
    return request;
  }

  // The scanner must be declared before the host: the constructor builds the host from pipes that
  // lead to the scanner, and destruction in reverse order keeps the scanner alive until the host
  // is gone.
  sim::Scanner scanner;
  Host host;
};

TEST_F(FrontEnd, NumberedLinesKeepTheirPlaces) {
  const sim::Page page = NumberedLines(40, 100);
  scanner.PlaceOnGlass(page);
  ASSERT_TRUE(host.Init());
  // 30 lines a block: three full blocks and one of ten lines.
  ASSERT_EQ(host.Set(Request(0x13, 40, 100, 30)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->blockBytes, 30u * 120);
  EXPECT_EQ(info->blocksBeforeLast, 3u);
  EXPECT_EQ(info->lastBytes, 10u * 120);
  const auto image = host.ReadImage(*info);
  ASSERT_TRUE(image);
  const auto bytes = page.Image().Bytes();
  // The whole image, 40 * 100 * 3 = 12000 bytes, must equal the page, so a line that is lost,
  // doubled or moved at a block boundary shows up here.
  EXPECT_TRUE(*image == Bytes(bytes.begin(), bytes.end()));
  EXPECT_THAT(scanner.Recorded().complaints, testing::IsEmpty());
}

TEST_F(FrontEnd, ScansGreyInColourAndWeighsItsColours) {
  const sim::Page page = NumberedLines(40, 50);
  scanner.PlaceOnGlass(page);
  ASSERT_TRUE(host.Init());
  ASSERT_EQ(host.Set(Request(0x00, 40, 50, 25)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info);
  // Fifty lines in blocks of 25 give one block before the last, not two: the last block is counted
  // apart even when it is full.
  EXPECT_EQ(info->blocksBeforeLast, 1u);
  // The host is told one byte a pixel, 1000 bytes for 25 lines, although the device scans three.
  EXPECT_EQ(info->lastBytes, 25u * 40);
  const auto image = host.ReadImage(*info);
  ASSERT_TRUE(image);
  ASSERT_EQ(scanner.Recorded().scans.size(), 1u);
  EXPECT_EQ(scanner.Recorded().scans[0].colorMode, 0x13);
  Bytes expected;
  const picture::Picture& picture = page.Image();
  for (std::uint32_t y = 0; y < 50; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) {
      expected.push_back(static_cast<std::uint8_t>(
          (6 * picture.At(x, y, 0) + 20 * picture.At(x, y, 1) + 6 * picture.At(x, y, 2)) / 32));
    }
  }
  EXPECT_EQ(*image, expected);
}

// Each grey mode, at both depths, is its weights applied to the colour scan of the same area.
TEST_F(FrontEnd, GreyModesWeighTheColoursOfAColourScan) {
  scanner.PlaceOnGlass(NumberedLines(40, 30));
  ASSERT_TRUE(host.Init());
  struct Mode {
    std::uint8_t colour;
    std::uint32_t weights[3];
  };
  for (const int depth : {8, 16}) {
    auto request = Request(0x13, 40, 30, 10);
    request.depth = static_cast<std::uint8_t>(depth);
    // The reference comes through the front end as well, so both sides of the comparison have been
    // through the same line handling.
    const auto colour = host.Scan(request);
    ASSERT_TRUE(colour);
    const std::size_t sample = static_cast<std::size_t>(depth / 8);
    ASSERT_EQ(colour->size(), 40u * 30 * 3 * sample);
    // The index counts samples, not bytes, so channel c of a pixel is at 3 * pixel + c. Samples of
    // 16 bits are put together with the low byte first.
    const auto at = [&](std::size_t index) {
      const std::uint8_t* p = colour->data() + index * sample;
      return sample == 2 ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 : std::uint32_t{p[0]};
    };
    for (const Mode mode :
         {Mode{0x00, {6, 20, 6}}, Mode{0x10, {1, 0, 0}}, Mode{0x20, {0, 1, 0}}, Mode{0x30, {0, 0, 1}}}) {
      SCOPED_TRACE(testing::Message() << "colour mode " << int{mode.colour} << ", " << depth << " bits");
      request.colour = mode.colour;
      const auto grey = host.Scan(request);
      ASSERT_TRUE(grey);
      Bytes expected;
      for (std::size_t pixel = 0; pixel < 40u * 30; ++pixel) {
        const auto& w = mode.weights;
        const std::uint32_t value =
            (w[0] * at(3 * pixel) + w[1] * at(3 * pixel + 1) + w[2] * at(3 * pixel + 2)) / (w[0] + w[1] + w[2]);
        // Writes the grey value back in the same byte order: 0x1234 at 16 bits becomes 0x34, 0x12,
        // and at 8 bits one byte is written.
        for (std::size_t i = 0; i < sample; ++i) expected.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      }
      EXPECT_EQ(*grey, expected);
    }
  }
  EXPECT_THAT(scanner.Recorded().complaints, testing::IsEmpty());
}

TEST_F(FrontEnd, CancelIsPassedToTheDeviceAndAnsweredWithAck) {
  scanner.PlaceOnGlass(NumberedLines(40, 100));
  ASSERT_TRUE(host.Init());
  ASSERT_EQ(host.Set(Request(0x13, 40, 100, 10)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info);
  // The extra byte is the status that follows the image data of each block.
  Bytes block(info->blockBytes + 1);
  ASSERT_TRUE(host.ReadInto(block));
  // CAN goes out where the ACK for the first block would, while most of the image is still unread.
  ASSERT_TRUE(host.Write({kCan}));
  EXPECT_EQ(host.ReadByte(), kAck);
  EXPECT_THAT(scanner.Recorded().commands, Contains("CAN"));
  // The front end is back to passing bytes through.
  const auto again = host.Scan(Request(0x13, 40, 20, 10));
  EXPECT_TRUE(again);
}

TEST_F(FrontEnd, PassesAScanWithoutBlocksThroughUnchanged) {
  const auto block = Request(0x00, 40, 20, 0).Block();
  std::array<std::uint8_t, 64> kept{}, rewritten{};
  std::copy(block.begin(), block.end(), kept.begin());
  EXPECT_EQ(GetScanFSWParam(kept, rewritten).enabled, 0u);
  // `rewritten` starts as zeros, so equality also shows that the block was copied and not just
  // left alone.
  EXPECT_EQ(rewritten, kept);
}

// A device that stops answering after the new parameters were written fails the host's read of the reply.
TEST(FrontEndFailures, AFailedReplyToTheParametersFailsTheRead) {
  sim::Scanner scanner;
  bool failReads = false;
  test::DevicePipes pipes = test::PipesToWire(scanner);
  // The capture copies the original read before the assignment replaces it, so the wrapper calls
  // the scanner and not itself. While failReads is set, the original is not called at all.
  pipes.read = [&failReads, read = pipes.read](std::span<std::uint8_t> buffer) { return !failReads && read(buffer); };
  Host host(test::Component("InterpreterFront.bundle"), pipes);
  ASSERT_TRUE(host.Init());
  ASSERT_TRUE(host.Write({kFs, 'W'}));
  ASSERT_EQ(host.ReadByte(), kAck);
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 300;
  request.width = 40, request.height = 20, request.colour = 0x13, request.blockLines = 10;
  ASSERT_TRUE(host.Write(request.Block()));
  // Set only after the block has been written, because the ACK for FS W before it still has to
  // arrive.
  failReads = true;
  EXPECT_FALSE(host.Read(1));
}

// A protocol device whose FS G blocks hold `deviceLines` lines each, whatever the host asked for. Every sample of line
// y is y, and block k ends in the status byte k % 15 + 1. Blocks from `failAt` on never come.
class BlockDevice {
 public:
  // The default for `failAt` is the largest block number, which no scan here reaches, so every
  // block comes.
  BlockDevice(std::uint32_t deviceLines, std::uint32_t failAt = ~0u) : deviceLines_(deviceLines), failAt_(failAt) {}

  // The values run from 1 to 15 and then repeat: block 14 gives 15 and block 15 gives 1.
  // Neighbouring blocks therefore always differ, and a status taken from the wrong one is noticed.
  static std::uint8_t StatusOf(std::uint32_t block) { return static_cast<std::uint8_t>(block % 15 + 1); }

  // The callbacks hold `this`, so the device must stay in place and outlive the host that uses the
  // pipes.
  test::DevicePipes Pipes() {
    return {.read =
                [this](std::span<std::uint8_t> buffer) {
                  // A read gets all its bytes or fails and takes none, so asking for more than has
                  // been queued shows up as a failed read, not as short data.
                  if (out_.size() < buffer.size()) return false;
                  std::copy_n(out_.begin(), buffer.size(), buffer.begin());
                  out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(buffer.size()));
                  return true;
                },
            .write = [this](platform::ByteSpan bytes) { return Take(Bytes(bytes.begin(), bytes.end())); },
            .control = [](PmddDeviceRequest&) { return false; }};
  }

  std::uint32_t acks = 0, cancels = 0;
  std::vector<Bytes> others;  // writes that are none of the scan's

 private:
  // Recognises the writes of a scan by their exact bytes and queues the replies in out_. Whatever
  // does not fit the current state lands in `others`, which is how tests see the bytes that were
  // passed through.
  bool Take(const Bytes& bytes) {
    if (bytes == Bytes{kFs, 'W'}) {
      wantBlock_ = true;
      out_.push_back(kAck);
    } else if (wantBlock_ && bytes.size() == 64) {
      wantBlock_ = false;
      // Width and height are two little-endian 32-bit values at byte 16 of the block.
      platform::ByteReader in(platform::ByteSpan(bytes).subspan(16), std::endian::little);
      width_ = in.U32(), height_ = in.U32();
      out_.push_back(kAck);
    } else if (bytes == Bytes{kFs, 'G'}) {
      // Taking one off the height leaves at least one line for the last block: 100 lines in blocks
      // of 7 give 14 full blocks and a last one of 2, and 45 lines in blocks of 45 give none and a
      // last one of 45.
      const std::uint32_t line = 3 * width_, full = (height_ - 1) / deviceLines_;
      platform::ByteWriter info(std::endian::little);
      info.U8(0x02).U8(0).U32(deviceLines_ * line).U32(full).U32((height_ - full * deviceLines_) * line);
      const Bytes header = info.Take();
      out_.insert(out_.end(), header.begin(), header.end());
      next_ = 0;
      // The first block follows the information block without an ACK; each later one waits for its
      // own.
      QueueBlock();
    } else if (bytes == Bytes{kAck} && next_ * deviceLines_ < height_) {
      ++acks;
      QueueBlock();
    } else if (bytes == Bytes{kCan}) {
      ++cancels;
      // Drops whatever is still unread, so that the ACK is the next byte the front end gets.
      out_.assign({kAck});
    } else {
      others.push_back(bytes);
    }
    return true;
  }

  void QueueBlock() {
    // next_ stays where it is, so each further ACK is counted but brings no data.
    if (next_ >= failAt_) return;
    const std::uint32_t first = next_ * deviceLines_, end = std::min(height_, first + deviceLines_);
    for (std::uint32_t y = first; y < end; ++y) out_.insert(out_.end(), 3 * width_, static_cast<std::uint8_t>(y));
    out_.push_back(StatusOf(next_++));
  }

  std::uint32_t deviceLines_, failAt_;
  std::uint32_t width_ = 0, height_ = 0, next_ = 0;
  bool wantBlock_ = false;
  std::deque<std::uint8_t> out_;
};

// Host blocks are filled across device blocks of any size: every line in its place, each host block with the status of
// the device block that its last line came from, and every device block but the last acknowledged.
TEST(FrontEndBlocks, HostAndDeviceBlocksOfDifferentSizes) {
  struct Case {
    std::uint32_t height, hostLines, deviceLines, width = 8;
  };
  // Below five pixels nothing is cleaned, and no line is held back.
  for (const Case c :
       {Case{100, 30, 7}, Case{100, 20, 10}, Case{100, 10, 33}, Case{45, 20, 45}, Case{10, 3, 1}, Case{20, 6, 4, 4}}) {
    SCOPED_TRACE(testing::Message() << c.height << " lines of " << c.width << " pixels, " << c.hostLines
                                    << " a host block, " << c.deviceLines << " a device block");
    BlockDevice device(c.deviceLines);
    Host host(test::Component("InterpreterFront.bundle"), device.Pipes());
    ASSERT_TRUE(host.Init());
    const std::uint32_t lineBytes = 3 * c.width;
    test::ScanRequest request;
    request.mainDpi = request.subDpi = 300;
    request.width = c.width, request.height = c.height, request.colour = 0x13;
    request.blockLines = static_cast<std::uint8_t>(c.hostLines);
    ASSERT_EQ(host.Set(request), kAck);
    const auto info = host.StartScan();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->blockBytes, c.hostLines * lineBytes);
    std::uint32_t y = 0;
    for (std::uint32_t block = 0; block <= info->blocksBeforeLast; ++block) {
      const bool last = block == info->blocksBeforeLast;
      Bytes bytes((last ? info->lastBytes : info->blockBytes) + 1);
      ASSERT_TRUE(host.ReadInto(bytes));
      // Without the status byte the size is a whole number of lines.
      const std::uint32_t lines = (static_cast<std::uint32_t>(bytes.size()) - 1) / lineBytes;
      for (std::uint32_t i = 0; i < lines; ++i, ++y) {
        ASSERT_EQ(Bytes(bytes.begin() + i * lineBytes, bytes.begin() + (i + 1) * lineBytes),
                  Bytes(lineBytes, static_cast<std::uint8_t>(y)))
            << "line " << y;
      }
      EXPECT_EQ(bytes.back(), BlockDevice::StatusOf((y - 1) / c.deviceLines)) << "host block " << block;
      if (!last) {
        ASSERT_TRUE(host.Write({kAck}));
      }
    }
    EXPECT_EQ(y, c.height);
    // For 100 lines in device blocks of 7 this is 14, one fewer than the 15 blocks sent.
    EXPECT_EQ(device.acks, (c.height - 1) / c.deviceLines);
  }
}

// A device block that never comes fails the host's read, and the front end goes back to passing bytes through.
TEST(FrontEndBlocks, AMissingDeviceBlockEndsTheFiltering) {
  BlockDevice device(10, 2);
  Host host(test::Component("InterpreterFront.bundle"), device.Pipes());
  ASSERT_TRUE(host.Init());
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 300;
  request.width = 8, request.height = 100, request.colour = 0x13, request.blockLines = 15;
  ASSERT_EQ(host.Set(request), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info);
  Bytes block(info->blockBytes + 1);
  ASSERT_TRUE(host.ReadInto(block));
  ASSERT_TRUE(host.Write({kAck}));
  EXPECT_FALSE(host.ReadInto(block));
  ASSERT_TRUE(host.Write({0x1B, '@'}));
  // The exact match also shows that no ACK or scan command of the failed scan went astray.
  EXPECT_THAT(device.others, testing::ElementsAre(Bytes{0x1B, '@'}));
}

// A host whose per-block callback asks to stop: its read fails with the interpreter error 2, and its CAN reaches the
// device with the next device block, is answered with ACK and clears the error.
TEST(FrontEndBlocks, AHostThatAsksToStopCancelsTheScan) {
  BlockDevice device(10);
  Host host(test::Component("InterpreterFront.bundle"), device.Pipes());
  ASSERT_TRUE(host.Init());
  std::vector<std::int32_t> asked;
  ASSERT_EQ(host.SetPreBufferRead([&](std::int32_t lines) {
    asked.push_back(lines);
    return false;
  }),
            1);
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 300;
  request.width = 8, request.height = 100, request.colour = 0x13, request.blockLines = 10;
  ASSERT_EQ(host.Set(request), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info);
  Bytes block(info->blockBytes + 1);
  EXPECT_FALSE(host.ReadInto(block));
  EXPECT_THAT(asked, testing::ElementsAre(10));
  EXPECT_EQ(host.InterpreterError(), 2);
  // Asked twice on purpose: reading the error must not clear it, only the answered CAN does.
  EXPECT_EQ(host.InterpreterError(), 2);
  ASSERT_TRUE(host.Write({kCan}));
  EXPECT_EQ(host.ReadByte(), kAck);
  EXPECT_EQ(host.InterpreterError(), 0);
  EXPECT_EQ(device.cancels, 1u);
  EXPECT_THAT(device.others, testing::IsEmpty());
}

// Depths that the device sends otherwise than the host counts them, and colour modes without a grey channel, are
// passed through as written.
TEST(FrontEndBlocks, PassesThroughWhatItCannotRework) {
  struct Case {
    std::uint8_t colour, depth;
    std::uint32_t width;
  };
  // In the last case a line of 0x2000'0000 pixels at six bytes is 0xC000'0000 bytes, which fits in
  // 32 bits, but a block of ten such lines does not.
  for (const Case c : {Case{0x13, 12, 40}, Case{0x00, 14, 40}, Case{0x40, 8, 40}, Case{0x13, 16, 0x2000'0000}}) {
    SCOPED_TRACE(testing::Message() << "colour " << int{c.colour} << ", " << int{c.depth} << " bits, " << c.width);
    test::ScanRequest request;
    request.mainDpi = request.subDpi = 300;
    request.width = c.width, request.height = 20, request.colour = c.colour, request.depth = c.depth;
    request.blockLines = 10;
    const auto block = request.Block();
    std::array<std::uint8_t, 64> kept{}, rewritten{};
    std::copy(block.begin(), block.end(), kept.begin());
    EXPECT_EQ(GetScanFSWParam(kept, rewritten).enabled, 0u);
    EXPECT_EQ(rewritten, kept);
  }
}

TEST(DustParameters, FollowSourceAndResolution) {
  _IMAGE_INFO d{.resolution = 300};
  // Both start at 9, a value none of the checks expects, so a function that writes nothing fails
  // the test.
  std::uint8_t noise = 9, dice = 9;
  IC2::GetNoiseRemoveValue(d, noise);
  EXPECT_EQ(noise, 0);
  d.resolution = 301;
  IC2::GetNoiseRemoveValue(d, noise);
  EXPECT_EQ(noise, 1);
  // Assigning a fresh description returns the fields not named here to their defaults.
  d = {.sourceType = SourceType(4, 0, 0), .resolution = 1600};
  std::uint32_t t1 = 0, t2 = 0, t3 = 0;
  IC2::GetThreshold(d, t1, t2, t3);
  IC2::GetDICEFlag(d, dice);
  EXPECT_EQ(d.sourceType, 3u);
  EXPECT_EQ(t1, 16'777'215u);
  EXPECT_EQ(dice, 1);
  EXPECT_EQ(SourceType(2, 0, 0), 0u);
}

}  // namespace
}  // namespace front
