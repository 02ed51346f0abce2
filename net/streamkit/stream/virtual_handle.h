// The record of one virtual handle inside its device handle: the exchange settings, the state of the current
// request and its reply, and what the client asked for when it receives.
//
// The receive state lives in an ExchangeState that the record shares with the exchanges it starts. An exchange's
// callback is given an ExchangeContext (the shared state and the generation of its send), never the record, so a
// callback that comes after the record is gone, or after a newer send, changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "net/base/api/thread.h"
#include "net/base/api/variant.h"
#include "net/packets/api/kvg.h"
#include "net/streamkit/function/request_data.h"
#include "net/streamkit/stream/exchange_state.h"

class COVDeviceHandle;

// IP-version bits.
inline constexpr std::int16_t kIPv4 = 0x01;
inline constexpr std::int16_t kIPv6 = 0x10;

class COVVirtualHandleSettingData {
 public:
  COVVirtualHandleSettingData() = default;
  COVVirtualHandleSettingData(const COVVirtualHandleSettingData&) = default;
  COVVirtualHandleSettingData& operator=(const COVVirtualHandleSettingData&) = default;

  COVString GetRoute() const { return route_; }
  void SetRoute(const COVString& route) { route_ = route; }
  std::int16_t GetIPVer() const { return ipVer_; }
  void SetIPVer(std::int16_t value) { ipVer_ = value; }
  std::int32_t GetTimeOut() const { return timeOut_; }
  void SetTimeOut(std::int32_t value) { timeOut_ = value; }
  std::int16_t GetOverRoute() const { return overRoute_; }
  void SetOverRoute(std::int16_t value) { overRoute_ = value; }
  std::int16_t GetUseProtocol() const { return useProtocol_; }
  void SetUseProtocol(std::int16_t value) { useProtocol_ = value; }
  std::int32_t GetRetry() const { return retry_; }
  void SetRetry(std::int32_t value) { retry_ = value; }
  std::int32_t GetRetryInterval() const { return retryInterval_; }
  void SetRetryInterval(std::int32_t value) { retryInterval_ = value; }

 private:
  COVString route_{OV_CHARSET_UTF8};
  std::int16_t ipVer_ = 0;
  std::int32_t timeOut_ = 0;
  std::int16_t overRoute_ = 0;
  std::int16_t useProtocol_ = 0;
  std::int32_t retry_ = 0;
  std::int32_t retryInterval_ = 0;
};

// What an exchange's callback holds: the handle's shared receive state and the generation of the send that started
// the exchange.
struct ExchangeContext {
  std::shared_ptr<net::ExchangeState> state;
  net::ExchangeState::Generation generation = 0;
};

class COVVirtualHandleInternalData : public COVLockableObject {
 public:
  COVVirtualHandleInternalData();
  ~COVVirtualHandleInternalData() override;
  COVVirtualHandleInternalData(const COVVirtualHandleInternalData&) = delete;
  COVVirtualHandleInternalData& operator=(const COVVirtualHandleInternalData&) = delete;

  void SetAccessList(AccessList* list);  // Takes ownership; null drops the one held.
  AccessList* GetAccessList() const { return accessList_.get(); }
  void SetRequestDataList(COVRequestDataList* list);  // Takes ownership.
  COVRequestDataList* GetRequestDataList() const { return requestList_.get(); }

  // Starts a new exchange: the previous outcome is forgotten and every earlier exchange's context goes stale.
  ExchangeContext BeginExchange();
  const std::shared_ptr<net::ExchangeState>& GetExchangeState() const { return exchange_; }

  bool GetRecvDone() const { return exchange_->GetRecvState().done; }
  std::int32_t GetRecvStatus() const { return exchange_->GetRecvState().status; }
  std::int32_t GetRecvBufferSize() const { return exchange_->GetRecvState().size; }
  std::int32_t GetReturnCode() const { return exchange_->GetRecvState().returnCode; }
  const char* GetRecvBuffer() const { return exchange_->GetRecvBuffer(); }
  void ResetRecvInfo() { exchange_->ResetRecvInfo(); }

  // Deletes a different operator held before; the operator's cancellation may still call back, into the shared
  // state only.
  void SetPacketOperator(kvg::IKVPacketOperator* op);
  kvg::IKVPacketOperator* GetPacketOperator() const { return operator_; }
  // Cancels the running exchange of the operator held; false without one.
  bool CancelOperator();

  // Field 0 OID, 1 access, 2 type, 3 request type, 4 command; others give an empty text. Positions count from 1; 1
  // or less reads the first record, one past the end gives an empty text.
  COVString GetAccessDataListValue(int field, int position);
  COVVariant GetValue(int position);
  std::size_t GetAccessCount();
  void AddAccessData(std::unique_ptr<CAccessData> data);
  void clearAccessList();

 private:
  const CAccessData* At(int position) const;

  std::unique_ptr<AccessList> accessList_;
  std::unique_ptr<COVRequestDataList> requestList_;
  std::shared_ptr<net::ExchangeState> exchange_;
  kvg::IKVPacketOperator* operator_ = nullptr;
};

using RecvCallback = void (*)(std::intptr_t virtualHandle, char* data, std::int32_t result);

// A thread whose body owns all it works on, so that it may be left to finish alone once asked to end.
class COVDetachableThread : public COVThread {};

class COVVirtalHandleUserRecvData {
 public:
  COVVirtalHandleUserRecvData() = default;
  ~COVVirtalHandleUserRecvData();
  COVVirtalHandleUserRecvData(const COVVirtalHandleUserRecvData&) = delete;
  COVVirtalHandleUserRecvData& operator=(const COVVirtalHandleUserRecvData&) = delete;

  // Ends and deletes the thread held before (asking it to end, then waiting) and keeps the new one.
  void SetRecvThread(COVThread* thread);
  // The same as one step against every other caller: the thread held before is ended and waited for (with no lock
  // held, so that its callback may call the stream, and not at all from that thread itself), and only then is the
  // new thread kept, with what the receive hands its reply to, and started by `start`. Of two receives begun at
  // the same moment, one ends the other. What `start` throws leaves no thread held.
  void ReplaceRecvThread(std::unique_ptr<COVThread> thread, const std::function<void(COVThread&)>& start,
                         RecvCallback callback, char** target, std::int32_t size);
  // Ends the thread held and waits until it has called its client back, unless called from that thread.
  void EndRecvThread() { ReplaceRecvThread(nullptr, {}, nullptr, nullptr, 0); }
  // Asks the thread held to end; a detachable one is not waited for, since it finishes on what it owns.
  void DetachRecvThread();
  COVThread* GetRecvThread() const;
  void SetRecvCallback(RecvCallback callback) { callback_ = callback; }
  RecvCallback GetRecvCallback() const { return callback_; }
  // Null points the reply target at an inner slot that holds null.
  void SetRecvBuffer(char** target);
  char** GetRecvBuffer() const { return target_; }
  void SetRecvBufferSize(std::int32_t size) { userSize_ = size; }
  std::int32_t GetRecvBufferSize() const { return userSize_; }
  void SetRecvDirectOID(bool value) { directOid_ = value; }
  bool GetRecvDirectOID() const { return directOid_; }
  void SetRecvWithMime(bool value) { withMime_ = value; }
  bool GetRecvWithMime() const { return withMime_; }
  void SetRecvMimeReturn(bool value) { mimeReturn_ = value; }
  bool GetRecvMimeReturn() const { return mimeReturn_; }
  // The buffers handed out by the capability and setting reads; owned (new[]) until deleted or replaced.
  void SetCapabilityDataBuffer(char** buffer);
  char* GetCapabilityDataBuffer() const { return capability_; }
  void SetSettingDataBuffer(char** buffer);
  char* GetSettingDataBuffer() const { return setting_; }
  void ClearSettingDataBuffer();
  void ClearCapabilityDataBuffer();

 private:
  mutable std::mutex threadMutex_;  // Guards the thread held; never held while a thread is waited for.
  std::shared_ptr<COVThread> thread_;
  RecvCallback callback_ = nullptr;
  char** target_ = nullptr;
  char* slot_ = nullptr;
  std::int32_t userSize_ = 0;
  bool directOid_ = false;
  bool withMime_ = false;
  bool mimeReturn_ = false;
  char* capability_ = nullptr;
  char* setting_ = nullptr;
};

class COVVirtualHandleSetting : public COVLockableObject {
 public:
  // The settings start as a copy of the device handle's defaults.
  COVVirtualHandleSetting(COVDeviceHandle* owner, std::intptr_t virtualHandle,
                          const COVVirtualHandleSettingData& defaults);
  ~COVVirtualHandleSetting() override;
  COVVirtualHandleSetting(const COVVirtualHandleSetting&) = delete;
  COVVirtualHandleSetting& operator=(const COVVirtualHandleSetting&) = delete;

  COVDeviceHandle* GetDeviceHandle() const { return owner_; }
  std::intptr_t GetVirtualHandle() const { return virtualHandle_; }
  COVVirtualHandleSettingData* GetSettingData() { return &settings_; }
  COVVirtualHandleInternalData* GetInternalData() { return internal_.get(); }
  COVVirtalHandleUserRecvData* GetUserData() { return user_.get(); }
  void SetSettingData(const COVVirtualHandleSettingData& data) { settings_ = data; }
  void SetNeedExtendIno(bool value) { extendInfo_ = value; }
  bool IsNeedExtendIno() const { return extendInfo_; }
  void ResetRecvInfo() { internal_->ResetRecvInfo(); }

  // Appended only when an access list exists; the list owns it then. Null is ignored.
  void AddAccessData(std::unique_ptr<CAccessData> data);
  int GetAccessListNum();
  COVString GetAccess(int position);
  COVString GetOIDString(int position);
  COVString GetType(int position);
  COVString GetReqType(int position);
  COVString GetCommand(int position);
  COVVariant GetValue(int position);

  // Ends the handle's work before it goes: deletes the packet operator (its cancellation reaches only the shared
  // state) and ends a callback receive.
  void Shutdown();

 private:
  COVString Field(int field, int position);

  COVDeviceHandle* owner_;
  std::intptr_t virtualHandle_;
  bool extendInfo_ = false;
  COVVirtualHandleSettingData settings_;
  std::unique_ptr<COVVirtualHandleInternalData> internal_;
  std::unique_ptr<COVVirtalHandleUserRecvData> user_;
};

namespace net {

// A thread may name a count that it raises while it waits for a callback receive to end, so that the receive's
// callback, which may wait for that thread in turn, can see that it must not (null: none).
void SetReceiveWaitMark(std::atomic<int>* mark);

}  // namespace net
