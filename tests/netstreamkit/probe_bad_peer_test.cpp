// Discovery through the bundle while the device on the other network is noisy, late or falls silent, and while the
// client stops the probe, deletes what it found or terminates the stream. Run under the address and thread checkers
// too; every wait is bounded.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/netdevice/api/net_device.h"
#include "tests/netstreamkit/kit.h"
#include "tests/support/api/network.h"

namespace {

using namespace kit_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What discovery reported, and what the client does when it hears of a device.
struct Heard {
  static void Callback(std::intptr_t, std::intptr_t vh, std::int32_t status, void* parameter) {
    auto* heard = static_cast<Heard*>(parameter);
    {
      const std::lock_guard lock(heard->mutex);
      heard->calls.emplace_back(vh, status);
    }
    if (heard->action) heard->action(vh);
  }
  std::vector<std::pair<std::intptr_t, std::int32_t>> Calls() {
    const std::lock_guard lock(mutex);
    return calls;
  }

  std::mutex mutex;
  std::vector<std::pair<std::intptr_t, std::int32_t>> calls;
  std::function<void(std::intptr_t)> action;
};

bool IsQuery(const platform::Bytes& request) { return request.size() > 5 && request[5] == 'Q'; }
bool IsProbe(const platform::Bytes& request) { return request.size() > 5 && request[5] == 'P'; }

class ProbeBadPeer : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }

  void SetUp() override {
    network_ = std::make_unique<test::SecondNetwork>();
    // The agent answers over IPv6 too: a device whose first answer is its SLP one over IPv6 is asked there through
    // the agent, and one that answered over IPv4 alone sat out the whole time-out of that question.
    agent_ = std::make_unique<test::SnmpAgent>(
        "agentaddress udp:161,udp6:161\nrwcommunity tarnq 192.0.2.0/24\nrwcommunity6 tarnq fe80::/10\n"
        "override .1.3.6.1.4.1." +
            std::to_string(OLVEX_ENTERPRISE_NUMBER) +
            ".1.1.3.1.1.44.1 integer 8\noverride .1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"Test Scanner\"\n",
        "1.3.6.1.2.1.25.3.2.1.3.1", "192.0.2.2", network_->Holder());
    network_->Inside([this] { device_ = std::make_unique<sim::NetDeviceHost>(); });
  }

  void TearDown() override {
    stream_.reset();
    device_.reset();
    agent_.reset();
    network_.reset();
  }

  std::size_t Requests(bool (*kind)(const platform::Bytes&)) const {
    std::size_t count = 0;
    for (const platform::Bytes& request : device_->Requests()) count += kind(request);
    return count;
  }

  // Puts in the device's place one that answers the OVPC broadcast only. Otherwise whichever of its three answers
  // arrives first is asked, and an SLP answer over IPv6 is asked through the agent, not with OVPC questions.
  void OnlyOvpc() {
    device_.reset();
    network_->Inside(
        [this] { device_ = std::make_unique<sim::NetDeviceHost>(std::vector{sim::NetDevice{.answersSlp = false}}); });
  }

  // Makes the device fall silent once the probe has reached it, so that the capability requests that follow wait.
  void SilentAfterTheProbe() {
    ASSERT_TRUE(test::WaitFor([&] { return Requests(IsProbe) > 0; }, 10s));
    device_->SetFaults({.silent = true});
    ASSERT_TRUE(test::WaitFor([&] { return Requests(IsQuery) > 0; }, 10s)) << "no capability request came";
  }

  std::intptr_t Probe(Heard& heard) const { return Kit::Get().OVProbe(stream_->Get(), &Heard::Callback, &heard); }

  std::unique_ptr<test::SecondNetwork> network_;
  std::unique_ptr<test::SnmpAgent> agent_;
  std::unique_ptr<sim::NetDeviceHost> device_;
  std::unique_ptr<Stream> stream_ = std::make_unique<Stream>();
};

TEST_F(ProbeBadPeer, ANoisyLateDeviceIsFoundOnce) {
  device_->SetFaults({.delay = 200ms, .garbage = true});
  Heard heard;
  const std::intptr_t collection = Probe(heard);
  ASSERT_NE(collection, 0);
  ASSERT_TRUE(test::WaitFor([&] { return !heard.Calls().empty(); }, 30s));
  std::this_thread::sleep_for(1500ms);
  Kit::Get().OVStopProbe(stream_->Get());
  const auto calls = heard.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, 0);
  EXPECT_EQ(Kit::Get().OVFindFirst(collection), calls[0].first);
  EXPECT_EQ(Kit::Get().OVFindNext(collection), -11);
}

TEST_F(ProbeBadPeer, StoppingEndsTheRequestsOfADeviceThatFellSilent) {
  OnlyOvpc();
  Heard heard;
  ASSERT_NE(Probe(heard), 0);
  SilentAfterTheProbe();
  const auto start = Clock::now();
  Kit::Get().OVStopProbe(stream_->Get());
  // The capability request would wait 20 s per question; stopping cancels it.
  EXPECT_LT(Clock::now() - start, 5s);
  const std::size_t heardBefore = heard.Calls().size();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(heard.Calls().size(), heardBefore);
}

TEST_F(ProbeBadPeer, TerminatingDuringAProbeEndsItAndItsRequests) {
  OnlyOvpc();
  Heard heard;
  ASSERT_NE(Probe(heard), 0);
  SilentAfterTheProbe();
  const auto start = Clock::now();
  EXPECT_EQ(Kit::Get().OVTerminate(stream_->Get()), 0);
  EXPECT_LT(Clock::now() - start, 5s);
  const std::size_t heardBefore = heard.Calls().size();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(heard.Calls().size(), heardBefore);
}

TEST_F(ProbeBadPeer, TheClientDeletesWhatItFindsFromTheCallback) {
  Heard heard;
  std::atomic<int> deleted{-99};
  heard.action = [&](std::intptr_t vh) { deleted = Kit::Get().OVDeleteDeviceHandle(stream_->Get(), vh); };
  const std::intptr_t collection = Probe(heard);
  ASSERT_NE(collection, 0);
  ASSERT_TRUE(test::WaitFor([&] { return deleted != -99; }, 30s));
  EXPECT_EQ(deleted, 0);
  // A second sighting of the device, while the probe repeats, may list it anew; stopping leaves it as it is.
  Kit::Get().OVStopProbe(stream_->Get());
  const std::intptr_t left = Kit::Get().OVFindFirst(collection);
  for (const auto& call : heard.Calls()) EXPECT_NE(call.first, 0);
  if (left > 0) {
    EXPECT_EQ(Kit::Get().OVFindNext(collection), -11);
  }
}

// A receive's callback that stops the probe, while the discovery callback that began the receive waits for it to
// call back: by emptying the collection, deleting the handle or sending anew. Neither may wait for the other.
struct StopFromReceive {
  static void Received(std::intptr_t, char*, std::int32_t result) {
    StopFromReceive& self = *current;
    self.result = result;
    Kit::Get().OVStopProbe(self.stream);
    self.stopped = true;
  }
  static inline StopFromReceive* current = nullptr;
  void* stream = nullptr;
  char* buffer = nullptr;
  std::atomic<bool> started{false}, stopped{false}, waited{false};
  std::atomic<int> result{1};
};

TEST_F(ProbeBadPeer, AReceiveCallbackStopsTheProbeThatWaitsForIt) {
  const std::string request = DirectRequest({{"1.3.6.1.2.1.1.3.0", "TIMETICKS", "GetRequest", ""}});
  const std::vector<std::pair<const char*, std::function<void(void*, std::intptr_t)>>> waits = {
      {"OVClean",
       [](void* stream, std::intptr_t) {
         Kit::Get().OVClean(Kit::Get().OVGetDeviceInfoCollection(reinterpret_cast<std::intptr_t>(stream)));
       }},
      {"OVDeleteDeviceHandle",
       [](void* stream, std::intptr_t vh) { EXPECT_EQ(Kit::Get().OVDeleteDeviceHandle(stream, vh), 0); }},
      {"OVSendStream",
       [&](void* stream, std::intptr_t vh) {
         std::vector<char> document(request.begin(), request.end());
         document.push_back('\0');
         Kit::Get().OVSendStream(stream, vh, document.data());
       }},
  };
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    StopFromReceive state;
    state.stream = stream_->Get();
    StopFromReceive::current = &state;
    Heard heard;
    heard.action = [&](std::intptr_t vh) {
      if (state.started.exchange(true)) return;
      // Nothing was sent: the receive waits until the client's next step cuts it off.
      ASSERT_EQ(Kit::Get().OVRecvStream(state.stream, vh, &state.buffer, 0, &StopFromReceive::Received), 0);
      wait(state.stream, vh);
      state.waited = true;
    };
    ASSERT_NE(Probe(heard), 0);
    if (!test::WaitFor([&] { return state.stopped && state.waited; }, 30s)) {
      // The two threads wait for each other for ever: nothing could end them, nor the stream.
      std::fprintf(stderr, "%s: deadlock (started %d, stopped %d, waited %d)\n", name, int(state.started),
                   int(state.stopped), int(state.waited));
      std::_Exit(1);
    }
    EXPECT_EQ(state.result, -54);
    Kit::Get().OVStopProbe(stream_->Get());
  }
}

}  // namespace
