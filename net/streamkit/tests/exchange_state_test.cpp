#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/streamkit/send/output_stream.h"
#include "net/streamkit/stream/exchange_state.h"
#include "net/streamkit/stream/stream_api.h"

namespace {

using Generation = net::ExchangeState::Generation;

TEST(ExchangeState, ALateResultOfAnEarlierExchangeIsIgnored) {
  net::ExchangeState state;
  const auto first = state.BeginExchange();
  const auto second = state.BeginExchange();
  // The first exchange, replaced by the second, reports its cancellation afterwards.
  EXPECT_FALSE(state.FinishExchange(first, net::kCancelled, net::kReturnNone, nullptr));
  EXPECT_FALSE(state.GetRecvState().done);
  const std::string reply = "<GetDataResponse/>";
  EXPECT_TRUE(state.FinishExchange(second, net::kStreamSuccess, net::kReturnSuccess, &reply));
  const net::RecvState done = state.GetRecvState();
  EXPECT_TRUE(done.done);
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.returnCode, 1);
  EXPECT_EQ(done.size, static_cast<std::int32_t>(reply.size()));
  EXPECT_STREQ(state.GetRecvBuffer(), reply.c_str());
  // Only one end counts, and a reset makes the exchange stale too.
  EXPECT_FALSE(state.FinishExchange(second, net::kRecvTimeout, net::kReturnTimeout, nullptr));
  state.ResetRecvInfo();
  EXPECT_FALSE(state.FinishExchange(second, net::kCancelled, net::kReturnNone, nullptr));
  EXPECT_FALSE(state.GetRecvState().done);
  EXPECT_STREQ(state.GetRecvBuffer(), reply.c_str());  // The reply stays until the next one.
}

TEST(ExchangeState, AReplyIsCopiedOnlyForItsOwnExchangeAndWithinTheBuffer) {
  net::ExchangeState state;
  const auto first = state.BeginExchange();
  const std::string longer = "<GetDataResponse>a longer reply</GetDataResponse>";
  ASSERT_TRUE(state.FinishExchange(first, 0, net::kReturnSuccess, &longer));
  Generation seen = 0;
  state.GetRecvState(seen);
  // Before the receive copies what it saw, a newer request begins and its shorter reply arrives.
  const auto second = state.BeginExchange();
  const std::string shorter = "<x/>";
  ASSERT_TRUE(state.FinishExchange(second, 0, net::kReturnSuccess, &shorter));
  std::string buffer(longer.size() + 1, '#');
  EXPECT_EQ(state.CopyRecvBuffer(seen, buffer.data(), static_cast<std::int32_t>(buffer.size())), -1);
  EXPECT_EQ(buffer, std::string(longer.size() + 1, '#'));
  state.GetRecvState(seen);
  EXPECT_EQ(state.CopyRecvBuffer(seen, buffer.data(), 3), -1);  // Too small: nothing is written.
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(state.CopyRecvBuffer(seen, buffer.data(), 4), 4);  // Exactly the size: no room for the zero.
  EXPECT_EQ(buffer.substr(0, 5), "<x/>#");
  EXPECT_EQ(state.CopyRecvBuffer(seen, buffer.data(), 5), 4);
  EXPECT_STREQ(buffer.c_str(), "<x/>");
}

TEST(ExchangeState, AnExchangeOutlivesItsHandle) {
  auto state = std::make_shared<net::ExchangeState>();
  const auto generation = state->BeginExchange();
  std::weak_ptr<net::ExchangeState> watched = state;
  std::shared_ptr<net::ExchangeState> heldByCallback = state;
  state.reset();  // The virtual handle is deleted while the exchange runs.
  EXPECT_TRUE(heldByCallback->FinishExchange(generation, net::kCancelled, net::kReturnNone, nullptr));
  heldByCallback.reset();
  EXPECT_TRUE(watched.expired());
}

TEST(ExchangeState, DoneIsNeverSeenWithoutItsStatus) {
  net::ExchangeState state;
  for (int round = 0; round < 200; ++round) {
    const auto generation = state.BeginExchange();
    std::thread callback([&] { state.FinishExchange(generation, net::kRecvTimeout, net::kReturnTimeout, nullptr); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    net::RecvState seen;
    while (!(seen = state.GetRecvState()).done && std::chrono::steady_clock::now() < giveUp) {
    }
    callback.join();
    ASSERT_TRUE(seen.done);
    EXPECT_EQ(seen.status, net::kRecvTimeout);
    EXPECT_EQ(seen.returnCode, net::kReturnTimeout);
  }
}

TEST(ExchangeState, AnExchangeThatCallsBackTwiceCountsOnce) {
  auto state = std::make_shared<net::ExchangeState>();
  auto pending = std::make_shared<net::PendingExchange>();
  pending->context = {state, state->BeginExchange()};
  std::weak_ptr<net::PendingExchange> watched = pending;
  const std::uintptr_t number = net::PendingExchanges::Add(std::move(pending));
  // A cancelled exchange may report its error and then its final cancellation, the second after its handle went.
  replyCallback("", nullptr, kvg::KVERR_TIMEOUT, reinterpret_cast<void*>(number));
  EXPECT_TRUE(watched.expired());
  replyCallback("", nullptr, kvg::KVERR_OPERATION_CANCELLED, reinterpret_cast<void*>(number));
  const net::RecvState seen = state->GetRecvState();
  EXPECT_TRUE(seen.done);
  EXPECT_EQ(seen.status, net::kRecvTimeout);
  EXPECT_EQ(seen.returnCode, net::kReturnTimeout);
  // A number that was never handed out finds nothing either.
  replyCallback("", nullptr, kvg::KVERR_SUCCESS, reinterpret_cast<void*>(number + 1000));
}

}  // namespace
