// What every exported function answers for a missing stream, an unknown virtual handle or a stream in the wrong
// state: a result code, never a crash. Inside a network namespace of its own, though nothing here reaches a device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/netstreamkit/kit.h"
#include "tests/support/api/network.h"

namespace {

using namespace kit_test;

void Ignore(std::intptr_t, std::intptr_t, std::int32_t, void*) {}

class Handles : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }
  const Kit& kit = Kit::Get();
  char document[64] = "<DeviceHandleSetting/>";
  char* buffer = nullptr;
};

TEST_F(Handles, WithoutAStreamEveryFunctionRefuses) {
  EXPECT_EQ(kit.OVInitialize(nullptr, ""), -16);
  EXPECT_EQ(kit.OVTerminate(nullptr), -16);
  EXPECT_EQ(kit.OVSetProbeMode(nullptr, "<Probe/>"), -16);
  EXPECT_EQ(kit.OVProbe(nullptr, Ignore, nullptr), 0);
  kit.OVStopProbe(nullptr);
  EXPECT_EQ(kit.OVGetDeviceInfoCollection(0), 0);
  EXPECT_EQ(kit.OVFindFirst(0), -16);
  EXPECT_EQ(kit.OVFindNext(0), -16);
  kit.OVClean(0);
  EXPECT_EQ(kit.OVCreateDeviceHandle(nullptr, "::1", nullptr), -16);
  EXPECT_EQ(kit.OVDeleteDeviceHandle(nullptr, 1), -16);
  EXPECT_EQ(kit.OVSetDeviceHandleSetting(nullptr, 1, document), -16);
  EXPECT_EQ(kit.OVGetDeviceHandleSetting(nullptr, 1, &buffer), -16);
  EXPECT_FALSE(kit.OVGetDeviceCapability(nullptr, 1, &buffer));
  EXPECT_EQ(kit.OVSendStream(nullptr, 1, document), -16);
  EXPECT_EQ(kit.OVRecvStream(nullptr, 1, &buffer, 0, nullptr), -16);
  EXPECT_EQ(kit.OVSendRecvStream(nullptr, 1, document, &buffer, nullptr), -16);
  EXPECT_EQ(kit.OVGetRecvStatus(nullptr, 1), 0);
  EXPECT_EQ(kit.OVGetRecvDataSize(nullptr, 1), -17);
  EXPECT_EQ(kit.OVRecvCancel(nullptr, 1), -16);
  EXPECT_EQ(kit.OVDeleteBuffer(nullptr, 1, &buffer), -16);
  kit.OVDeleteStream(nullptr);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(Handles, AnUnknownVirtualHandleIsNone) {
  const Stream stream;
  const std::intptr_t vh = 77;
  EXPECT_EQ(kit.OVDeleteDeviceHandle(stream.Get(), vh), -11);
  EXPECT_EQ(kit.OVSetDeviceHandleSetting(stream.Get(), vh, document), -11);
  EXPECT_EQ(kit.OVGetDeviceHandleSetting(stream.Get(), vh, &buffer), -11);
  EXPECT_FALSE(kit.OVGetDeviceCapability(stream.Get(), vh, &buffer));
  EXPECT_EQ(kit.OVSendStream(stream.Get(), vh, document), -11);
  EXPECT_EQ(kit.OVRecvStream(stream.Get(), vh, &buffer, 0, nullptr), -11);
  EXPECT_EQ(kit.OVSendRecvStream(stream.Get(), vh, document, &buffer, nullptr), -11);
  EXPECT_EQ(kit.OVGetRecvStatus(stream.Get(), vh), -11);
  EXPECT_EQ(kit.OVGetRecvDataSize(stream.Get(), vh), -11);
  EXPECT_EQ(kit.OVRecvCancel(stream.Get(), vh), -11);
  EXPECT_EQ(buffer, nullptr);
  // An empty collection, and a probe that has nothing to call.
  const std::intptr_t collection = kit.OVGetDeviceInfoCollection(reinterpret_cast<std::intptr_t>(stream.Get()));
  ASSERT_NE(collection, 0);
  EXPECT_EQ(kit.OVFindFirst(collection), -11);
  EXPECT_EQ(kit.OVProbe(stream.Get(), nullptr, nullptr), 0);
}

TEST_F(Handles, AStreamIsInitialisedOnceAndTerminatedOnce) {
  void* const stream = kit.OVCreateStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(kit.OVTerminate(stream), -15);
  EXPECT_EQ(kit.OVCreateDeviceHandle(stream, "::1", nullptr), -15);
  EXPECT_EQ(kit.OVGetDeviceInfoCollection(reinterpret_cast<std::intptr_t>(stream)), 0);
  EXPECT_EQ(kit.OVInitialize(stream, ""), 0);
  EXPECT_EQ(kit.OVInitialize(stream, ""), -14);
  EXPECT_EQ(kit.OVCreateDeviceHandle(stream, nullptr, nullptr), -16);
  EXPECT_EQ(kit.OVTerminate(stream), 0);
  EXPECT_EQ(kit.OVTerminate(stream), -15);
  EXPECT_EQ(kit.OVInitialize(stream, ""), 0);
  kit.OVDeleteStream(stream);  // Terminates it first.
}

// A receive's callback may not end its own stream, which its thread and the stream's end would wait for: there
// OVTerminate refuses and OVDeleteStream does nothing, and the stream serves on.
struct EndFromReceive {
  static void Received(std::intptr_t, char*, std::int32_t result) {
    EndFromReceive& self = *current;
    self.received = result;
    self.terminated = Kit::Get().OVTerminate(self.stream);
    Kit::Get().OVDeleteStream(self.stream);
    self.called = true;
  }
  static inline EndFromReceive* current = nullptr;
  void* stream = nullptr;
  std::atomic<int> received{1}, terminated{1};
  std::atomic<bool> called{false};
};

TEST_F(Handles, AReceiveCallbackCannotEndItsOwnStream) {
  const Stream stream;
  // Nothing answers in this network: the device gets its record all the same, and the receive times out.
  const std::intptr_t vh =
      stream.Open("::1",
                  "<DeviceHandleSetting><TimeOut>300</TimeOut><Retry>0</Retry><RetryInterval>300</RetryInterval>"
                  "</DeviceHandleSetting>");
  ASSERT_GT(vh, 0);
  EndFromReceive state;
  state.stream = stream.Get();
  EndFromReceive::current = &state;
  ASSERT_EQ(kit.OVRecvStream(stream.Get(), vh, &buffer, 0, &EndFromReceive::Received), 0);
  ASSERT_TRUE(test::WaitFor([&] { return state.called.load(); }, std::chrono::seconds(20)));
  EXPECT_EQ(state.received, -52);
  EXPECT_EQ(state.terminated, -16);
  // Still initialised, with its device.
  EXPECT_EQ(kit.OVGetRecvStatus(stream.Get(), vh), 0);
  EXPECT_NE(kit.OVGetDeviceInfoCollection(reinterpret_cast<std::intptr_t>(stream.Get())), 0);
  EXPECT_EQ(kit.OVDeleteDeviceHandle(stream.Get(), vh), 0);
}

}  // namespace
