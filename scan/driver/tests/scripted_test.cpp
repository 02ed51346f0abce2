// An extended scanner whose page is not the one that was asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "platform/core/api/clock.h"
#include "scan/driver/testing/api/loaded_driver.h"
#include "scan/driver/testing/api/scripted_scanner.h"

// The scan task's queue takes its nodes with new (std::nothrow), and nothing else in this test program does. A test
// lets that many succeed and then refuses the rest, as a machine without memory would; -1 lets all through.
std::atomic<int> g_nodesBeforeRefusal = -1;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  for (int left = g_nodesBeforeRefusal; left >= 0;) {
    if (left == 0) return nullptr;
    if (g_nodesBeforeRefusal.compare_exchange_weak(left, left - 1)) break;
  }
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace test {
namespace {

using platform::Bytes;
using PMDD::kAck;

constexpr std::uint32_t kLineBytes = 16;
constexpr std::uint32_t kLines = 10;

class WaywardScanner : public testing::Test {
 protected:
  WaywardScanner() {
    replies.U8(kAck).Fill(4).U32(600).Fill(8).U32(1000).U32(1000).U32(1000).Fill(52);  // reset, identity
    Status();
    replies.U8(kAck).U8(kAck);  // the parameters
    Status();
  }

  void Status() { replies.Fill(16); }
  void Header(std::uint32_t blockBytes, std::uint32_t blocks, std::uint32_t lastBytes, std::uint8_t status = 0) {
    replies.U8(PMDD::kStx).U8(status).U32(blockBytes).U32(blocks).U32(lastBytes);
  }
  // Every pixel of a line is the line's number.
  void Block(std::uint32_t lines, std::uint32_t strayBytes = 0) {
    while (lines-- > 0) replies.Fill(kLineBytes, nextLine++);
    replies.Fill(strayBytes, 0xEE).U8(0);
  }

  // The first pixel of each line that is delivered.
  // `watched`: the first of two frames of a job whose progress the user sees.
  Bytes Scan(std::uint32_t height = kLines, bool watched = false) {
    Script script = Replaying(replies.Written());
    script.write = [this](platform::ByteSpan bytes) {
      const auto is = [&](std::initializer_list<std::uint8_t> command) { return std::ranges::equal(bytes, command); };
      cancels += is({PMDD::kCan});
      started |= is({0x1C, 'G'});
      statusReadsAfterStart += started && is({0x1C, 'F'});
    };
    commands = model.Connect(script);
    PMScanParameter request = ScanOf(0, 0, kLineBytes, static_cast<std::int32_t>(height), 600);
    request.dwMonochrome = 1;
    if (watched) {
      request.bUserInterface = request.bIndicator = true;
      request.wFrameCount = 2;
      request.wCurrentFrame = 1;
    }
    EXPECT_TRUE(commands->OpenScanner(&info) && commands->InitAcquire(&request, nullptr));
    Bytes lines;
    std::array<std::uint8_t, kLineBytes> line{};
    for (PMImageInfo read; lines.size() < height && commands->AcquireImage(line.data(), line.size(), &read);) {
      lines.push_back(line[0]);
    }
    return lines;
  }

  const Bytes wholePage = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  platform::ByteWriter replies{std::endian::little};
  std::uint8_t nextLine = 0;
  int cancels = 0, statusReadsAfterStart = 0;
  bool started = false;
  ScriptedModel model;
  HardwareInfo info;
  std::unique_ptr<PMDD::GeneralCmd> commands;
};

TEST_F(WaywardScanner, ALastBlockMayBeTheLargest) {
  Header(kLineBytes, 1, 9 * kLineBytes);
  Block(1);
  Block(9);
  Status();
  EXPECT_EQ(Scan(), wholePage);
}

TEST_F(WaywardScanner, SurplusBlocksAreCancelledAndSurplusLinesDropped) {
  Header(6 * kLineBytes, 1000, kLineBytes);
  for (int block = 0; block < 3; ++block) Block(6);
  replies.U8(kAck);
  Status();
  EXPECT_EQ(Scan(), wholePage);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(commands->IsMoreData());
  EXPECT_EQ(commands->GetLastError(), kPMNoError);
}

TEST_F(WaywardScanner, MissingLinesAreAFailureAndAPartOfALineIsNone) {
  Header(0, 0, 3 * kLineBytes + 5);
  Block(3, 5);
  Status();
  EXPECT_THAT(Scan(), testing::ElementsAre(0, 1, 2));
  EXPECT_EQ(commands->GetLastError(), kPMErrGeneral);
}

// Without memory for the queue the page fails with the word for it. A full block is read and answered with CAN, so that
// the scanner stops in order; the last one is read and needs no answer. Either way the page counts as failed, so the
// scan task of a job that the user watches leaves the status to the caller.
struct MemoryCase {
  std::string_view name;
  std::uint32_t blockLines, lastLines;
  int nodesBeforeRefusal, cancels;
};

class NoMemoryForTheQueue : public WaywardScanner, public testing::WithParamInterface<MemoryCase> {};

// Blocks of 2500 lines fill more than half a node, so that the last one needs a node of its own.
INSTANTIATE_TEST_SUITE_P(At, NoMemoryForTheQueue,
                         testing::Values(MemoryCase{"FullBlock", 6, 4, 0, 1},
                                         MemoryCase{"LastBlock", 2500, 2500, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(NoMemoryForTheQueue, FailsThePage) {
  const MemoryCase& c = GetParam();
  Header(c.blockLines * kLineBytes, 1, c.lastLines * kLineBytes);
  Block(c.blockLines);
  if (c.cancels > 0) replies.U8(kAck);
  Block(c.lastLines);
  Status();
  g_nodesBeforeRefusal = c.nodesBeforeRefusal;
  const Bytes lines = Scan(c.blockLines + c.lastLines, true);
  commands->AbortScan();
  g_nodesBeforeRefusal = -1;
  EXPECT_LT(lines.size(), c.blockLines + c.lastLines);
  EXPECT_EQ(commands->GetLastError(), kPMErrMemory);
  EXPECT_EQ(cancels, c.cancels);
  EXPECT_EQ(statusReadsAfterStart, 0);
}

TEST_F(WaywardScanner, AStartThatIsPutOffAgainAndAgainIsGivenUp) {
  platform::SetClockSpeed(1000);
  for (int attempt = 0; attempt < 100; ++attempt) {
    Header(0, 0, 0, PMDD::kStartAttention);
    Status();
    Status();
  }
  EXPECT_THAT(Scan(), testing::IsEmpty());
  EXPECT_EQ(commands->GetLastError(), kPMErrNotReady);
}

}  // namespace
}  // namespace test
