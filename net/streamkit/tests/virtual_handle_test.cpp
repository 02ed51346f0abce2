#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "net/streamkit/stream/stream_api.h"
#include "net/streamkit/stream/virtual_handle.h"

namespace {

COVVirtualHandleSettingData Defaults() {
  COVVirtualHandleSettingData data;
  data.SetRoute(COVString("IP"));
  data.SetIPVer(kIPv4 | kIPv6);
  data.SetTimeOut(3000);
  data.SetUseProtocol(3);
  data.SetRetry(2);
  data.SetRetryInterval(500);
  return data;
}

std::unique_ptr<CAccessData> Access(const char* oid, std::int32_t value) {
  auto data = std::make_unique<CAccessData>();
  data->oid = COVString(oid);
  data->access = COVString("get");
  data->type = COVString("Integer");
  data->value.SetLong(value);
  return data;
}

TEST(VirtualHandle, StartsFromACopyOfTheDefaults) {
  COVVirtualHandleSettingData defaults = Defaults();
  COVVirtualHandleSetting record(nullptr, 7, defaults);
  defaults.SetRetry(9);
  defaults.SetRoute(COVString("USB"));
  EXPECT_EQ(record.GetVirtualHandle(), 7);
  EXPECT_EQ(record.GetSettingData()->GetRetry(), 2);
  EXPECT_EQ(std::string(record.GetSettingData()->GetRoute()), "IP");
  EXPECT_EQ(record.GetSettingData()->GetIPVer(), kIPv4 | kIPv6);
  EXPECT_FALSE(record.IsNeedExtendIno());
  EXPECT_EQ(record.GetInternalData()->GetAccessList(), nullptr);
  EXPECT_EQ(record.GetUserData()->GetRecvBuffer(), nullptr);
}

TEST(VirtualHandle, ReadsAccessRecordsByPositionFromOne) {
  COVVirtualHandleSetting record(nullptr, 1, Defaults());
  // Without a list, records are dropped and reads are empty.
  record.AddAccessData(Access(".1.3.6.1.2.1.1.5.0", 1));
  EXPECT_EQ(record.GetAccessListNum(), 0);
  EXPECT_EQ(std::string(record.GetOIDString(1)), "");
  EXPECT_TRUE(record.GetValue(1).IsEmpty());

  record.GetInternalData()->SetAccessList(new AccessList);
  record.AddAccessData(Access(".1.3.6.1.2.1.1.5.0", 11));
  record.AddAccessData(nullptr);
  EXPECT_EQ(record.GetAccessListNum(), 1);
  EXPECT_EQ(std::string(record.GetOIDString(0)), ".1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(std::string(record.GetOIDString(1)), ".1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(std::string(record.GetOIDString(2)), "");
  EXPECT_TRUE(record.GetValue(2).IsEmpty());
  EXPECT_EQ(std::string(record.GetAccess(1)), "get");
  EXPECT_EQ(std::string(record.GetType(1)), "Integer");
  EXPECT_EQ(record.GetValue(1).GetInt32(), 11);
  EXPECT_EQ(std::string(record.GetInternalData()->GetAccessDataListValue(5, 1)), "");

  record.AddAccessData(Access(".1.3.6.1.2.1.1.6.0", 12));
  EXPECT_EQ(record.GetValue(2).GetInt32(), 12);
  record.GetInternalData()->clearAccessList();
  EXPECT_EQ(record.GetAccessListNum(), 0);
  EXPECT_NE(record.GetInternalData()->GetAccessList(), nullptr);
}

TEST(VirtualHandle, ResetKeepsTheReplyAndANullTargetReadsNull) {
  COVVirtualHandleSetting record(nullptr, 1, Defaults());
  COVVirtualHandleInternalData& internal = *record.GetInternalData();
  const ExchangeContext first = internal.BeginExchange();
  const std::string reply = "<GetDataResponse/>";
  ASSERT_TRUE(first.state->FinishExchange(first.generation, net::kStreamSuccess, net::kReturnSuccess, &reply));
  EXPECT_TRUE(internal.GetRecvDone());
  EXPECT_EQ(internal.GetReturnCode(), net::kReturnSuccess);
  EXPECT_EQ(internal.GetRecvBufferSize(), static_cast<std::int32_t>(reply.size()));
  record.ResetRecvInfo();
  EXPECT_FALSE(internal.GetRecvDone());
  EXPECT_EQ(internal.GetRecvBufferSize(), 0);
  EXPECT_EQ(internal.GetReturnCode(), net::kReturnNone);
  EXPECT_STREQ(internal.GetRecvBuffer(), reply.c_str());

  COVVirtalHandleUserRecvData& user = *record.GetUserData();
  user.SetRecvBuffer(nullptr);
  ASSERT_NE(user.GetRecvBuffer(), nullptr);
  EXPECT_EQ(*user.GetRecvBuffer(), nullptr);
  char* mine = nullptr;
  user.SetRecvBuffer(&mine);
  EXPECT_EQ(user.GetRecvBuffer(), &mine);
}

TEST(VirtualHandle, AnExchangeThatEndsAfterItsRecordIsGoneTouchesOnlyTheSharedState) {
  ExchangeContext context;
  {
    COVVirtualHandleSetting record(nullptr, 1, Defaults());
    context = record.GetInternalData()->BeginExchange();
  }
  // The callback of a cancelled exchange, arriving late on another thread.
  std::thread late([&context] { context.state->FinishExchange(context.generation, net::kCancelled, 0, nullptr); });
  late.join();
  EXPECT_TRUE(context.state->GetRecvState().done);
  EXPECT_EQ(context.state->GetRecvState().status, net::kCancelled);
}

TEST(VirtualHandle, ASecondSendMakesTheFirstExchangeStale) {
  COVVirtualHandleSetting record(nullptr, 1, Defaults());
  const ExchangeContext first = record.GetInternalData()->BeginExchange();
  const ExchangeContext second = record.GetInternalData()->BeginExchange();
  EXPECT_FALSE(first.state->FinishExchange(first.generation, net::kRecvTimeout, net::kReturnTimeout, nullptr));
  EXPECT_FALSE(record.GetInternalData()->GetRecvDone());
  EXPECT_TRUE(second.state->FinishExchange(second.generation, net::kStreamSuccess, net::kReturnSuccess, nullptr));
  EXPECT_EQ(record.GetInternalData()->GetRecvStatus(), 0);
}

class Waiter : public COVThread {
 public:
  std::atomic<bool>* ended = nullptr;

 protected:
  void OnThread(void*) override {
    while (!IsRequestEnd()) COVThread::Sleep(1);
    *ended = true;
  }
};

TEST(VirtualHandle, ARecordEndsItsCallbackReceiveWhenItGoes) {
  std::atomic<bool> ended = false;
  {
    COVVirtualHandleSetting record(nullptr, 1, Defaults());
    auto* thread = new Waiter;
    thread->ended = &ended;
    thread->Start(nullptr);
    record.GetUserData()->SetRecvThread(thread);
  }
  EXPECT_TRUE(ended);
}

TEST(VirtualHandle, HandedOutBuffersAreOwnedUntilReplacedOrCleared) {
  COVVirtalHandleUserRecvData user;
  char* first = new char[4]{"abc"};
  user.SetSettingDataBuffer(&first);
  EXPECT_EQ(user.GetSettingDataBuffer(), first);
  char* second = new char[4]{"def"};
  user.SetSettingDataBuffer(&second);  // Frees the first; the address checker sees a leak otherwise.
  user.ClearSettingDataBuffer();
  EXPECT_EQ(user.GetSettingDataBuffer(), nullptr);
  char* capability = new char[2]{"x"};
  user.SetCapabilityDataBuffer(&capability);  // Freed with the record.
}

}  // namespace
