// Devices that are silent, late or noisy, while handles are deleted, receives cancelled and streams terminated
// meanwhile. Run under the address and thread checkers too; every wait is bounded.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/netdevice/api/net_device.h"
#include "tests/netstreamkit/kit.h"
#include "tests/support/api/network.h"

namespace {

using namespace kit_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each try waits 2 s; two tries make the whole wait 4 s. On a loaded machine the agents were seen to miss tries of
// 300 ms, and a late answer to miss the 150 ms left to it.
const std::string kSettings =
    "<DeviceHandleSetting><TimeOut>4000</TimeOut><Retry>1</Retry><RetryInterval>300</RetryInterval>"
    "</DeviceHandleSetting>";
// For a request that must end before its wait: 9 s, which no loaded machine takes for an exchange on loopback.
const std::string kPatientSettings =
    "<DeviceHandleSetting><TimeOut>9000</TimeOut><Retry>1</Retry><RetryInterval>300</RetryInterval>"
    "</DeviceHandleSetting>";
const std::string kCardName = TableRequest({"NICName"});

// What callback receives were handed; the reply pointer is read during the call only.
struct Received {
  static void Callback(std::intptr_t vh, char* data, std::int32_t result) {
    const std::lock_guard lock(mutex);
    calls.push_back({vh, result, data ? std::string(data) : std::string()});
  }
  struct Call {
    std::intptr_t vh;
    std::int32_t result;
    std::string text;
  };
  static std::size_t Count() {
    const std::lock_guard lock(mutex);
    return calls.size();
  }
  static inline std::mutex mutex;
  static inline std::vector<Call> calls;
};

class BadPeer : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }

  void SetUp() override {
    host_ = std::make_unique<sim::NetDeviceHost>();
    stream_ = std::make_unique<Stream>();
    vh_ = stream_->Open("127.0.0.1", kSettings);
    ASSERT_GT(vh_, 0);
  }

  void Faults(bool silent, std::chrono::milliseconds delay, bool garbage) {
    sim::NetFaults faults;
    faults.silent = silent;
    faults.delay = delay;
    faults.garbage = garbage;
    host_->SetFaults(faults);
  }

  // Starts a request whose reply goes to the callback; the call itself returns at once. The handle points the
  // caller's variable at its reply, so that variable must outlive the receive.
  int SendWithCallback(std::intptr_t vh) const {
    static char* targets[64] = {};
    std::string request = kCardName;
    return Kit::Get().OVSendRecvStream(stream_->Get(), vh, request.data(), &targets[vh % 64], &Received::Callback);
  }

  std::unique_ptr<sim::NetDeviceHost> host_;
  std::unique_ptr<Stream> stream_;
  std::intptr_t vh_ = 0;
};

// A table request's reply mirrors its groups; the fields come from the one OVPC reply that the last value directly
// in the request's group names.
TEST_F(BadPeer, ATableReplyMirrorsTheRequestsGroups) {
  const std::string request =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GetData><DataInfo><Data><Group id=\"GetData\">"
      "<d id=\"NICName\"/><Group id=\"Card\"><d id=\"MACAddress\"/><d id=\"NICVersionH\"/></Group>"
      "</Group></Data></DataInfo></GetData>";
  const Stream::Reply reply = stream_->Exchange(vh_, request);
  ASSERT_EQ(reply.result, 0) << reply.text;
  const std::vector<Element> groups = Elements(reply.text, "Group");
  ASSERT_EQ(groups.size(), 2u) << reply.text;
  EXPECT_EQ(groups[0].attributes.at("id"), "GetData");
  EXPECT_EQ(groups[1].attributes.at("id"), "Card");
  const std::vector<Element> values = Elements(reply.text, "d");
  ASSERT_EQ(values.size(), 3u) << reply.text;
  EXPECT_EQ(values[0].text, "Sim Net Card");  // Zero-padded on the wire, whole here.
  EXPECT_EQ(values[1].attributes.at("id"), "MACAddress");
  EXPECT_EQ(values[1].text, "02004F4C5601");
  EXPECT_EQ(values[2].text, "256");  // 0x0100, in decimal.
  // The name lies before the card's group, the card's values inside it.
  EXPECT_LT(reply.text.find("Sim Net Card"), reply.text.find("<Group id=\"Card\""));
  EXPECT_LT(reply.text.find("02004F4C5601"), reply.text.find("</Group>"));
}

TEST_F(BadPeer, LateDevicesAreStillHeardAndSilentOnesTimeOut) {
  struct Behaviour {
    const char* name;
    bool silent;
    std::chrono::milliseconds delay;
    int result;
  };
  // Late: a second after the first try's wait, so that the answer pairs with the resent request, and a second before
  // that one's wait ends.
  for (const Behaviour& behaviour :
       {Behaviour{"well", false, 0ms, 0}, Behaviour{"late", false, 3000ms, 0}, Behaviour{"silent", true, 0ms, -52}}) {
    Faults(behaviour.silent, behaviour.delay, false);
    const auto start = Clock::now();
    const Stream::Reply reply = stream_->Exchange(vh_, kCardName);
    const auto took = Clock::now() - start;
    EXPECT_EQ(reply.result, behaviour.result) << behaviour.name << ": " << reply.text;
    if (behaviour.result == 0) {
      const std::vector<Element> values = Elements(reply.text, "d");
      ASSERT_EQ(values.size(), 1u) << behaviour.name << ": " << reply.text;
      EXPECT_EQ(values[0].text, "Sim Net Card") << behaviour.name;
    } else {
      // Not before the wait that the settings give, and not much after it.
      EXPECT_GE(took, 3950ms) << behaviour.name;
      EXPECT_LT(took, 8s) << behaviour.name;
    }
  }
}

// What the device sends before its answer (noise, a cut answer, an answer to something else) ends the request with
// a failure at once: a direct exchange takes the device at its word.
TEST_F(BadPeer, GarbageFromTheDeviceEndsTheRequestWithAFailure) {
  const std::intptr_t vh = stream_->Open("127.0.0.1", kPatientSettings);
  ASSERT_GT(vh, 0);
  Faults(false, 0ms, true);
  const auto start = Clock::now();
  const Stream::Reply reply = stream_->Exchange(vh, kCardName);
  EXPECT_LT(reply.result, 0);
  EXPECT_NE(reply.result, -52);
  EXPECT_LT(Clock::now() - start, 3s);
  Faults(false, 0ms, false);
  EXPECT_EQ(stream_->Exchange(vh, kCardName).result, 0);  // The handle is not spoilt.
}

// An agent that stops answering once the handle knows it, and one that answers only after the first try.
TEST_F(BadPeer, AnAgentThatStallsTimesOutOrIsHeardLate) {
  const test::SnmpAgent agent(test::ScannerAgentConfig(OLVEX_ENTERPRISE_NUMBER));
  const std::intptr_t vh = stream_->Open("::1", kSettings);
  ASSERT_GT(vh, 0);
  const std::string uptime = DirectRequest({{"1.3.6.1.2.1.1.3.0", "TIMETICKS", "GetRequest", ""}});
  ASSERT_EQ(stream_->Exchange(vh, uptime).result, 0);

  // Sent only once the agent is seen stopped, and only to it: it must still be stopped when the wait ends, or
  // anything it answered proves nothing of the time-out.
  agent.Process().Pause();
  const auto start = Clock::now();
  EXPECT_EQ(stream_->Exchange(vh, uptime).result, -52);
  EXPECT_GE(Clock::now() - start, 3950ms);
  ASSERT_TRUE(agent.Process().IsPaused()) << "the agent went on while it was held stopped";

  // Resumed a second after the first try's wait, and a second before the second's ends.
  std::thread waker([&] {
    std::this_thread::sleep_for(3000ms);
    agent.Process().Resume();
  });
  const Stream::Reply late = stream_->Exchange(vh, uptime);
  waker.join();
  EXPECT_EQ(late.result, 0) << late.text;
}

// A negative retry count, when the device handle is made and when its settings change, is the default (one):
// spreading the time-out over the tries divides by the number of tries.
TEST_F(BadPeer, ANegativeRetryCountIsTheDefault) {
  const test::SnmpAgent agent(test::ScannerAgentConfig(OLVEX_ENTERPRISE_NUMBER));
  const std::intptr_t vh =
      stream_->Open("::1",
                    "<DeviceHandleSetting><TimeOut>400</TimeOut><Retry>-1</Retry><RetryInterval>100</RetryInterval>"
                    "</DeviceHandleSetting>");
  ASSERT_GT(vh, 0);
  const auto retry = [&] {
    char* read = nullptr;
    EXPECT_EQ(Kit::Get().OVGetDeviceHandleSetting(stream_->Get(), vh, &read), 0);
    const std::string text = read ? ElementText(read, "Retry") : "";
    Kit::Get().OVDeleteBuffer(stream_->Get(), vh, &read);
    return text;
  };
  EXPECT_EQ(retry(), "1");

  agent.Process().Pause();
  const auto start = Clock::now();
  EXPECT_EQ(stream_->Exchange(vh, DirectRequest({{"1.3.6.1.2.1.1.3.0", "TIMETICKS", "GetRequest", ""}})).result, -52);
  const auto took = Clock::now() - start;
  EXPECT_TRUE(agent.Process().IsPaused()) << "the agent went on while it was held stopped";
  agent.Process().Resume();
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 3s);

  std::string setting =
      "<DeviceHandleSetting><Route>IP</Route><UseProtocol>SNMP</UseProtocol><IPVer>IPv6</IPVer><Retry>-1</Retry>"
      "</DeviceHandleSetting>";
  ASSERT_EQ(Kit::Get().OVSetDeviceHandleSetting(stream_->Get(), vh, setting.data()), 0);
  EXPECT_EQ(retry(), "1");
}

TEST_F(BadPeer, ACancelledReceiveEndsAtOnceAsCancelled) {
  const std::intptr_t vh = stream_->Open("127.0.0.1", kPatientSettings);
  ASSERT_GT(vh, 0);
  Faults(true, 0ms, false);
  std::thread canceller([&] {
    std::this_thread::sleep_for(150ms);
    Kit::Get().OVRecvCancel(stream_->Get(), vh);
  });
  const auto start = Clock::now();
  const Stream::Reply reply = stream_->Exchange(vh, kCardName);
  canceller.join();
  EXPECT_EQ(reply.result, -54);
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST_F(BadPeer, AHandleDeletedWhileItsExchangeRunsIsGoneWithoutHarm) {
  Faults(false, 300ms, true);
  Received::calls.clear();
  ASSERT_EQ(SendWithCallback(vh_), 0);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Kit::Get().OVDeleteDeviceHandle(stream_->Get(), vh_), 0);
  // Whatever still arrives for it lands nowhere; the handle is no more.
  std::this_thread::sleep_for(800ms);
  EXPECT_LE(Received::Count(), 1u);
  EXPECT_EQ(Kit::Get().OVGetRecvStatus(stream_->Get(), vh_), -11);
  EXPECT_EQ(Kit::Get().OVDeleteDeviceHandle(stream_->Get(), vh_), -11);
}

TEST_F(BadPeer, ANewSendEndsTheCallbackReceiveBeforeIt) {
  Faults(true, 0ms, false);
  Received::calls.clear();
  ASSERT_EQ(SendWithCallback(vh_), 0);
  std::this_thread::sleep_for(100ms);
  Faults(false, 0ms, false);
  const Stream::Reply reply = stream_->Exchange(vh_, kCardName);
  EXPECT_EQ(reply.result, 0) << reply.text;
  ASSERT_EQ(Received::Count(), 1u);
  EXPECT_EQ(Received::calls[0].result, -54);  // Cut off: cancelled, not a success.
}

TEST_F(BadPeer, TerminatingWhileExchangesRunEndsThemAll) {
  Received::calls.clear();
  std::vector<std::intptr_t> handles = {vh_};
  for (int i = 0; i < 3; ++i) handles.push_back(stream_->Open("127.0.0.1", kSettings));
  Faults(false, 400ms, false);
  for (const std::intptr_t vh : handles) EXPECT_EQ(SendWithCallback(vh), 0) << vh;
  std::this_thread::sleep_for(100ms);
  const auto start = Clock::now();
  EXPECT_EQ(Kit::Get().OVTerminate(stream_->Get()), 0);
  EXPECT_LT(Clock::now() - start, 5s);
  // Every receive thread has ended by now: none calls back later.
  const std::size_t called = Received::Count();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(Received::Count(), called);
  EXPECT_LE(called, handles.size());
}

TEST_F(BadPeer, ThreadsSendingAndDeletingAtOnceAgreeOnEveryHandle) {
  std::vector<std::intptr_t> handles;
  for (int i = 0; i < 4; ++i) handles.push_back(stream_->Open("127.0.0.1", kSettings));
  Faults(false, 20ms, false);
  std::atomic<int> succeeded{0}, gone{0}, other{0};
  // A reply handed out by pointer belongs to its handle and goes with it, so the senders on the handles that are
  // deleted meanwhile have their replies copied into memory of their own, which no delete can take away.
  const auto copied = [&](std::intptr_t vh) {
    std::string document = kCardName;
    const int sent = Kit::Get().OVSendStream(stream_->Get(), vh, document.data());
    if (sent != 0) return sent;
    std::vector<char> reply(64 * 1024);
    char* target = reply.data();
    return Kit::Get().OVRecvStream(stream_->Get(), vh, &target, reply.size(), nullptr);
  };
  std::vector<std::thread> senders;
  for (std::size_t n = 0; n < handles.size(); ++n) {
    senders.emplace_back([&, n, vh = handles[n]] {
      for (int i = 0; i < 5; ++i) {
        const int result = n % 2 == 0 ? copied(vh) : stream_->Exchange(vh, kCardName).result;
        (result == 0 ? succeeded : result == -11 ? gone : other)++;
      }
    });
  }
  std::this_thread::sleep_for(150ms);
  for (std::size_t i = 0; i < handles.size(); i += 2) Kit::Get().OVDeleteDeviceHandle(stream_->Get(), handles[i]);
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(succeeded + gone + other, 20);
  EXPECT_GE(succeeded, 10);  // The handles left alone answer every time.
}

}  // namespace
