/*
 * Tests the frame shared by interpreters through a bundle that echoes each exchange to the device,
 * and tests the tracked heap and the area check directly. The fixture plays the device: reads
 * return the greeting byte, and writes are recorded for comparison.
 */
#include "interpreters/frame/api/frame.h"

#include <gtest/gtest.h>

#include "interpreters/frame/api/heap.h"
#include "interpreters/frame/testing/api/interpreter_host.h"
#include "tests/support/api/folders.h"

namespace interpreter {
namespace {

class Frame : public testing::Test {
 protected:
  std::uint8_t greeting = kAck;
  std::vector<Bytes> written;
  // Declared last so that it is destroyed first: its pipes use the two members above, and its
  // destructor still closes the bundle.
  test::InterpreterHost host{
      test::TestBundle("EchoInterpreter.bundle"),
      {.read = [this](MutableBytes bytes) { return bytes[0] = greeting, true; },
       .write = [this](ByteSpan bytes) { return written.emplace_back(bytes.begin(), bytes.end()), true; }}};
};

TEST_F(Frame, TakesExchangesOnlyBetweenAGoodStartAndTheClose) {
  EXPECT_FALSE(host.Write({1}));
  greeting = kNak;
  EXPECT_FALSE(host.Init());
  EXPECT_FALSE(host.Write({2}));

  greeting = kAck;
  ASSERT_TRUE(host.Init());
  // An empty write succeeds but does not reach the device, as the record at the end shows.
  EXPECT_TRUE(host.Write({}));
  EXPECT_TRUE(host.Write({3, 4}));
  EXPECT_EQ(host.SetPreBufferRead(nullptr), 2);
  host.Close();
  EXPECT_FALSE(host.Read(1));
  EXPECT_EQ(written, (std::vector<Bytes>{{3, 4}}));
}

TEST_F(Frame, TellsEachErrorOnce) {
  EXPECT_EQ(host.UsbError(), 0);
  ASSERT_TRUE(host.Init());
  host.FailTransferAfter(0);
  EXPECT_FALSE(host.Write({1}));
  EXPECT_EQ(host.UsbError(), host.kUsbFailure);
  EXPECT_EQ(host.UsbError(), 0);

  // The echo engine throws bad_alloc on this byte, which must arrive as an error code and not as
  // an exception.
  EXPECT_FALSE(host.Write({'M'}));
  EXPECT_EQ(host.InterpreterError(), kInterpreterNoMemory);
  EXPECT_EQ(host.InterpreterError(), kInterpreterNoError);
}

TEST(Heap, FreesWhatWasLeftAsFarAsItsTableReaches) {
  Init();
  HeapFree(HeapAlloc(1));
  // Fills the whole table, so the next block has no entry; CleanUp must neither count nor free it.
  for (std::size_t i = 0; i < kTrackedBlocks; ++i) HeapAlloc(1);
  const HeapBlock untracked(3);
  CleanUp();
  EXPECT_EQ(gdwMemoryLeakNum, kTrackedBlocks);
  EXPECT_EQ(untracked.Span()[2], 0);
}

TEST(CheckArea, KeepsTheAreaOnTheGlass) {
  EXPECT_TRUE(CommandEngine::CheckArea(3392, 8, 57552, 8, 3400));
  EXPECT_FALSE(CommandEngine::CheckArea(3396, 8, 57552, 8, 3400));
  EXPECT_FALSE(CommandEngine::CheckArea(0, 12, 57552, 8, 3400));
  EXPECT_FALSE(CommandEngine::CheckArea(0, 0, 57552, 8, 3400));
  // In 32 bits 0xFFFFFFF8 + 16 wraps to 8, and the area must still be refused.
  EXPECT_FALSE(CommandEngine::CheckArea(0xFFFFFFF8, 16, 57552, 8, 0));
}

}  // namespace
}  // namespace interpreter
