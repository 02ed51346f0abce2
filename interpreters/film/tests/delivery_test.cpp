// Block transfer on a scan whose set-up is done by hand, with a device that sends flat lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "interpreters/film/engine.h"

namespace film {
namespace {

using Bytes = std::vector<std::uint8_t>;
using interpreter::gInterpreterErrorCode;

// Counts the calls of FlatLines. It lives at namespace scope, as do the switches below, because
// the read hook is a plain function that can't reach the fixture.
std::size_t deviceReads = 0;
bool failReads = false;

// When set, a read fills its lines with its own ordinal, cut to a byte, so that a line tells which
// device read brought it.
bool numberedReads = false;

// The buffer is filled even when the read reports failure, so only the return value tells the two
// apart.
bool FlatLines(std::uint8_t* buffer, std::uint32_t length, void*, std::int16_t*) {
  ++deviceReads;
  std::fill_n(buffer, length, numberedReads ? static_cast<std::uint8_t>(deviceReads) : 0x80);
  return !failReads;
}
bool Accept(std::uint8_t*, std::uint32_t, void*, std::int16_t*) { return true; }

// The hooks and the error code are globals that outlive a test, so the constructor sets them anew
// for each one; a pre-read callback left by one test would otherwise stop the scan of another.
class Delivery : public testing::Test {
 protected:
  Delivery() {
    interpreter::g_lpPmddRead = FlatLines;
    interpreter::g_lpPmddWrite = Accept;
    interpreter::g_lpPreBufferRead = nullptr;
    gInterpreterErrorCode = kInterpreterNoError;
    deviceReads = 0;
    failReads = false;
    numberedReads = false;
  }

  // A scan of `lines` lines of 16 pixels at 200 dpi, as the set-up would leave it.
  void SetUp(std::uint8_t colour, std::uint8_t blockLines, std::uint32_t lines = 5) {
    device::stScanning_Param& p = scanner.ESC_G_Scan_Param;
    p.Main_Res = p.Sub_Res = 200;
    p.Pixel_Num = 16, p.Line_Num = lines;
    p.Color_Mode = colour, p.Bit_Depth = p.Output_Depth = 8, p.Block_Lines = blockLines;
    p.FB_Flag = 1, p.CCD_Mode = 2, p.CCD_Res = 1600, p.Main_Ratio = 100000;
    ASSERT_TRUE(scanner.Calculate_Pixel(p));
    ASSERT_TRUE(L2L_Calculate(scanner));
    ASSERT_TRUE(scanner.Calculate_Line(p));
    ASSERT_TRUE(scanner.CalculateTransferParam());
    scanner.channel.scanRunning = true;
    scanner.End_Of_Scan = 0;
    scanner.First_Call = 0;
    // Phase 1 makes the next exchange hand out the information block or header, so the tests start
    // with a read and send no command first.
    scanner.Cmd_Prefix = kPrefixFs, scanner.Cmd_Code = 'G', scanner.Phase = 1;
  }

  bool Exchange(Bytes& buffer) { return scanner.ProcessCommand(buffer); }
  bool ReadImageData(Bytes& line) { return scanner.ReadImageData(line); }
  bool Ack() {
    Bytes ack = {interpreter::kAck};
    return Exchange(ack);
  }

  // Must stay declared before the scanner, which is constructed from it.
  interpreter::CUSBDriver usb{nullptr};
  cScanner scanner{usb};
};

TEST_F(Delivery, FsGBlocksEndInOneStatusByteRightAfterTheirData) {
  SetUp(0x13, 2);
  Bytes info(14);
  ASSERT_TRUE(Exchange(info));
  platform::ByteReader in(info, std::endian::little);
  EXPECT_EQ(in.U8(), 0x02);
  EXPECT_EQ(in.U8() & 0x80, 0);
  EXPECT_EQ(in.U32(), 96u);  // two lines of 16 pixels in colour
  // Counts the blocks before the last one: 5 lines in blocks of 2 give 2 x 96 bytes and a last
  // block of 48.
  EXPECT_EQ(in.U32(), 2u);
  EXPECT_EQ(in.U32(), 48u);
  Bytes shortBlock(96);
  EXPECT_FALSE(Exchange(shortBlock));  // no room for the status byte
  // Returns to the data phase by hand after the refused exchange. All three blocks must still
  // arrive, so the refusal may not use up any lines.
  scanner.Phase = 2;
  for (const std::size_t size : {96, 96, 48}) {
    // The 0xFF fill proves that the zero status byte was written and not just left over.
    Bytes block(size + 1, 0xFF);
    ASSERT_TRUE(Exchange(block)) << size;
    EXPECT_EQ(block[size], 0);
    EXPECT_EQ(block[0], 0x80);
    // The last block gets no acknowledgement here, because its delivery alone must end the scan.
    if (size != 48) {
      ASSERT_TRUE(Ack());
    }
  }
  EXPECT_FALSE(scanner.channel.scanRunning);
  // An acknowledgement after the last block finds nothing to resume.
  ASSERT_TRUE(Ack());
  Bytes more(97);
  EXPECT_FALSE(Exchange(more));
}

TEST_F(Delivery, PlanesOfLineSequentialColourEachEndInTheirStatusByte) {
  SetUp(0x12, 0, 2);
  Bytes info(14);
  ASSERT_TRUE(Exchange(info));
  EXPECT_EQ(info[2], 16);  // one plane of one line
  // Two lines of three planes make six blocks, and the count leaves out the last.
  EXPECT_EQ(info[6], 5);   // six planes in all
  for (int plane = 0; plane < 6; ++plane) {
    Bytes block(17, 0xFF);
    ASSERT_TRUE(Exchange(block)) << plane;
    EXPECT_EQ(block[16], 0) << plane;
    EXPECT_EQ(block[15], 0x80) << plane;
    if (plane != 5) {
      ASSERT_TRUE(Ack());
    }
  }
  EXPECT_FALSE(scanner.channel.scanRunning);
}

TEST_F(Delivery, EscGHeadersCountLinesAndMarkTheLastBlock) {
  SetUp(0x13, 3, 5);
  scanner.Cmd_Prefix = kPrefixEsc;
  // Five lines in blocks of three give 3 and then 2; bit 0x20 appears only on the last header.
  const std::uint8_t expected[][2] = {{3, 0x08}, {2, 0x28}};
  for (const auto& [lines, bits] : expected) {
    Bytes header(6);
    ASSERT_TRUE(Exchange(header));
    EXPECT_EQ(header[1] & 0x28, bits);
    EXPECT_EQ(header[2] | header[3] << 8, 48);
    EXPECT_EQ(header[4], lines);
    // Unlike FS G, the block is exactly lines x 48 bytes, with no status byte behind it.
    Bytes data(lines * 48);
    ASSERT_TRUE(Exchange(data));
    ASSERT_TRUE(Ack());
  }
  Bytes header(6);
  ASSERT_TRUE(Exchange(header));
  EXPECT_EQ(header[1] & 0x80, 0x80);  // the scan is over
}

TEST_F(Delivery, TheHostsCallbackStopsTheScanWithError2) {
  SetUp(0x13, 0, 40);
  scanner.transferSize = 8 + scanner.Scan.rawLineBytes * 4;  // four lines a device read
  // The plan made in SetUp used the earlier transfer size, so it is worked out again.
  ASSERT_TRUE(scanner.CalculateTransferParam());
  // Static, because a lambda that converts to a plain function pointer can't capture a local.
  static std::vector<std::int32_t> asked;
  asked.clear();
  // Records the request, then agrees to the first (size 1) and refuses the second (size 2).
  interpreter::g_lpPreBufferRead = [](std::int32_t lines) { return asked.push_back(lines), asked.size() < 2; };
  Bytes info(14);
  ASSERT_TRUE(Exchange(info));
  bool stopped = false;
  // The bound, one block for each of the 40 lines, makes a missing stop fail the test.
  for (int block = 0; block < 40 && !stopped; ++block) {
    Bytes data(49);
    stopped = !Exchange(data);
    if (!stopped) {
      ASSERT_TRUE(Ack());
    }
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(gInterpreterErrorCode, kInterpreterCancelled);
  EXPECT_EQ(asked, (std::vector<std::int32_t>{4, 4}));  // never before the first read
  EXPECT_FALSE(scanner.channel.scanRunning);
}

TEST_F(Delivery, AFailedDeviceReadEndsTheScan) {
  SetUp(0x13, 0);
  Bytes info(14);
  ASSERT_TRUE(Exchange(info));
  failReads = true;
  Bytes data(49);
  EXPECT_FALSE(Exchange(data));
  EXPECT_FALSE(scanner.channel.scanRunning);
}

TEST_F(Delivery, TheLineStoreRepeatsItsLastLineWhenItRunsDry) {
  SetUp(0x13, 0, 1);
  const std::uint32_t lines = scanner.Scan.linesToRead;
  Bytes line(scanner.Scan.deviceLineBytes);
  for (std::uint32_t i = 0; i < lines; ++i) ASSERT_TRUE(scanner.ReadImageFrBuffer(line));
  const std::size_t reads = deviceReads;
  // Clears the last line, so that 0x80 can only come from the extra call.
  std::fill(line.begin(), line.end(), 0);
  ASSERT_TRUE(scanner.ReadImageFrBuffer(line));
  EXPECT_EQ(line[0], 0x80);
  // The repeat comes from memory: the unsigned line count must stay at 0 and not wrap, and the
  // device isn't read again.
  EXPECT_EQ(scanner.Scan.linesInBuffer, 0u);
  EXPECT_EQ(deviceReads, reads);
}

TEST_F(Delivery, PastTheEndEachStreamRepeatsItsOwnLastLine) {
  // Each device read gives lines of its own number; a store of one line is refilled for every line.
  numberedReads = true;
  for (const std::uint8_t dualLight : {0, 1}) {
    for (const bool oneLineStore : {false, true}) {
      scanner.ESC_G_Scan_Param.PICE_Flag = dualLight;
      SetUp(0x13, 0, 4);
      // With room for one line, each refill overwrites the line before it, so a repeat of the
      // other stream's line needs a copy kept elsewhere.
      if (oneLineStore) scanner.Scan.bufferLines = 1;
      const std::uint32_t lines = scanner.Scan.linesToRead;
      const std::uint32_t dev = scanner.Scan.deviceLineBytes;
      Bytes line(dev);
      std::vector<std::uint32_t> served;
      for (std::uint32_t i = 0; i < lines; ++i) {
        ASSERT_TRUE(scanner.ReadImageFrBuffer(line));
        served.push_back(line[0]);
      }
      ASSERT_GE(served.size(), 2u);
      const std::uint32_t a = served[served.size() - 2], b = served.back();
      // Only here does each line come from its own read; in a larger store both may carry the same
      // number.
      if (oneLineStore) {
        ASSERT_NE(a, b);
      }
      std::vector<std::uint32_t> repeated;
      for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(scanner.ReadImageFrBuffer(line));
        repeated.push_back(line[0]);
        // First and last byte must agree, or the line was pieced together from different reads.
        EXPECT_EQ(line[dev - 1], line[0]);
      }
      // After b the turn is with the other stream, so a dual-light scan goes on with a, b, a, b; a
      // single stream repeats b.
      EXPECT_EQ(repeated,
                dualLight ? (std::vector<std::uint32_t>{a, b, a, b}) : (std::vector<std::uint32_t>{b, b, b, b}))
          << oneLineStore;
      EXPECT_EQ(scanner.Scan.linesInBuffer, 0u);
      scanner.scan_cancel(true);
    }
  }
  scanner.ESC_G_Scan_Param.PICE_Flag = 0;
}

TEST_F(Delivery, KeepsAtMostTenChunksOfASecondStream) {
  // Eleven lines would need eleven chunks, one over the limit, and the refusal must leave none
  // behind.
  scanner.Scan.outputLineBytes = 157286400;  // one line a chunk
  scanner.Scan.imageLines = 11;
  EXPECT_FALSE(scanner.AllocateRetained());
  EXPECT_TRUE(scanner.buffers.chunks.empty());
  scanner.Scan.outputLineBytes = 48;
  scanner.Scan.imageLines = 100;
  ASSERT_TRUE(scanner.AllocateRetained());
  EXPECT_EQ(scanner.buffers.chunks.size(), 1u);
  EXPECT_EQ(scanner.RetainedLine(99).size(), 48u);
  EXPECT_TRUE(scanner.RetainedLine(100).empty());
}

}  // namespace
}  // namespace film

namespace film {
namespace {

TEST_F(Delivery, DustRemovalHoldsOneLineBackAndReadsNoMore) {
  for (const bool dust : {true, false}) {
    SetUp(0x13, 0, 6);
    scanner.Scan.dustRemoval = dust;
    const std::uint32_t fill = scanner.lines.reorder.FillLines();
    ASSERT_EQ(fill, 10u);  // two colour gaps of 200 / 40 lines
    Bytes line(scanner.Scan.deviceLineBytes);
    std::vector<std::uint32_t> consumed;
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(ReadImageData(line));
      // Lines taken beyond the initial fill. With dust removal the first call takes two and holds
      // one back, and the sixth hands out the held line without taking another, so both cases end
      // at 6.
      consumed.push_back(scanner.Scan.bufferReadIndex - fill);
    }
    EXPECT_EQ(consumed,
              dust ? (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 6}) : (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(line[0], 0x80);
    scanner.scan_cancel(true);
  }
}

}  // namespace
}  // namespace film

namespace film {
namespace {

TEST_F(Delivery, ADualLightFirstPassKeepsItsSecondStream) {
  for (const bool dust : {true, false}) {
    scanner.ESC_G_Scan_Param.PICE_Flag = 1, scanner.ESC_G_Scan_Param.PICE_Pass = 1;
    // Retained lines survive the end of a scan, so the first round's must go before the second
    // counts its own.
    scanner.buffers.FreeRetained();
    SetUp(0x13, 2, 4);
    scanner.Scan.dustRemoval = dust;
    Bytes info(14);
    ASSERT_TRUE(Exchange(info));
    for (int block = 0; block < 2; ++block) {
      Bytes data(97, 0xFF);
      ASSERT_TRUE(Exchange(data)) << dust << block;
      EXPECT_EQ(data[0], 0x80);
      EXPECT_EQ(data[95], 0x80);
      EXPECT_EQ(data[96], 0);
      if (block == 0) {
        ASSERT_TRUE(Ack());
      }
    }
    // The host received only the two blocks of the main stream, yet all four lines of the second
    // stream must have been stored on the way.
    EXPECT_EQ(scanner.buffers.retainedLines, 4u) << dust;
    ASSERT_EQ(scanner.buffers.chunks.size(), 1u);
    EXPECT_EQ(scanner.RetainedLine(3)[47], 0x80);
    EXPECT_FALSE(scanner.channel.scanRunning);
  }
}

}  // namespace
}  // namespace film
