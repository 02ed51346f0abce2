#include <gtest/gtest.h>

#include <memory>

#include "net/packets/api/kvg.h"
#include "net/streamkit/stream/stream_api.h"

namespace {

// True while the packet library is running: only then does it make packets.
bool LibraryRuns() {
  kvg::IKVPacket* packet = nullptr;
  const kvg::KVERR result = kvg::CreatePacket("OVPC.00-0000Q", packet);
  delete packet;
  return result == kvg::KVERR_SUCCESS;
}

TEST(StreamApi, InitializeAndTerminateOnce) {
  COVStreamAPI stream;
  EXPECT_EQ(stream.Terminate(), net::kNotInitialized);
  ASSERT_EQ(stream.Initialize(nullptr), net::kStreamSuccess);
  EXPECT_EQ(stream.Initialize("ignored"), net::kAlreadyInitialized);
  EXPECT_TRUE(LibraryRuns());
  EXPECT_EQ(stream.Terminate(), net::kStreamSuccess);
  EXPECT_EQ(stream.Terminate(), net::kNotInitialized);
  EXPECT_FALSE(LibraryRuns());
}

TEST(StreamApi, TheLastStreamStopsTheLibrary) {
  auto first = std::make_unique<COVStreamAPI>();
  COVStreamAPI second;
  ASSERT_EQ(first->Initialize(nullptr), net::kStreamSuccess);
  ASSERT_EQ(second.Initialize(nullptr), net::kStreamSuccess);
  EXPECT_EQ(net::PacketLibraryUsers(), 2);
  first.reset();  // Deleting an initialised stream terminates it.
  EXPECT_EQ(net::PacketLibraryUsers(), 1);
  EXPECT_TRUE(LibraryRuns());
  EXPECT_EQ(second.Terminate(), net::kStreamSuccess);
  EXPECT_EQ(net::PacketLibraryUsers(), 0);
  EXPECT_FALSE(LibraryRuns());
  // And a later stream starts it again.
  ASSERT_EQ(second.Initialize(nullptr), net::kStreamSuccess);
  EXPECT_TRUE(LibraryRuns());
}

}  // namespace
