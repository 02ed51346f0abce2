// An extended scanner whose page is not the one that was asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/api/clock.h"
#include "scan/driver/testing/api/loaded_driver.h"
#include "scan/driver/testing/api/scripted_scanner.h"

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
  Bytes Scan() {
    Script script = Replaying(replies.Written());
    script.write = [this](platform::ByteSpan bytes) { cancels += bytes.size() == 1 && bytes[0] == PMDD::kCan; };
    commands = model.Connect(script);
    PMScanParameter request = ScanOf(0, 0, kLineBytes, kLines, 600);
    request.dwMonochrome = 1;
    EXPECT_TRUE(commands->OpenScanner(&info) && commands->InitAcquire(&request, nullptr));
    Bytes lines;
    std::array<std::uint8_t, kLineBytes> line{};
    for (PMImageInfo read; lines.size() < kLines && commands->AcquireImage(line.data(), line.size(), &read);) {
      lines.push_back(line[0]);
    }
    return lines;
  }

  const Bytes wholePage = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  platform::ByteWriter replies{std::endian::little};
  std::uint8_t nextLine = 0;
  int cancels = 0;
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
