/*
 * Lets four threads add items to one container and encode it at the same time, then checks that no
 * item is lost or mixed.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/streamkit/mime/mime_utility.h"

namespace {

// Calls on one handle take turns: items added from several threads are all there, each whole, and texts encoded
// meanwhile decode again.
TEST(MimeThreads, CallsOnOneHandleTakeTurns) {
  constexpr int kThreads = 4, kItems = 200;
  COVMIMEUtil util;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&util, t] {
      // Length and letter depend on the thread, so data mixed between two threads would show.
      const std::string data(100 + t, static_cast<char>('a' + t));
      for (int i = 0; i < kItems; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        EXPECT_EQ(util.Add(id.c_str(), data.data(), static_cast<int>(data.size())), 0);
        if (i % 20 != 0) continue;
        char* text = nullptr;
        int length = 0;
        ASSERT_EQ(util.Encode(&text, &length), 0);
        COVMIMEUtil other;
        EXPECT_EQ(other.Decode(text), 0);
        // This thread has added i + 1 items by now, so the text holds at least that many.
        EXPECT_GT(other.GetCount(), i);
        util.DeleteBuffer(&text);
        // Nothing is deleted here, so a count taken a moment ago is still a valid position.
        EXPECT_NE(util.GetIDName(util.GetCount()), nullptr);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(util.GetCount(), kThreads * kItems);
  for (int t = 0; t < kThreads; ++t) {
    char* data = nullptr;
    int length = 0;
    ASSERT_EQ(util.GetData((std::to_string(t) + "-" + std::to_string(kItems - 1)).c_str(), &data, &length), 0);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)), std::string(100 + t, static_cast<char>('a' + t)));
    util.DeleteBuffer(&data);
  }
}

}  // namespace
