// The per-device hub of the stream interface: the device's default exchange settings, which each new virtual handle
// copies, and the records of its virtual handles.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "net/streamkit/stream/virtual_handle.h"

class COVDeviceInfo;
class COVFunction;
class COVStreamAPI;

// Protocol bits.
inline constexpr std::int16_t kProtocolSNMP = 0x001;
inline constexpr std::int16_t kProtocolOVPC = 0x002;
inline constexpr std::int16_t kProtocolSLP = 0x004;
inline constexpr std::int16_t kProtocolOJL = 0x100;
inline constexpr std::int16_t kProtocolREMOTE = 0x200;
inline constexpr std::int16_t kProtocolD4 = 0x400;
inline constexpr std::int16_t kProtocolTKRL = 0x800;

// Router crossing.
inline constexpr std::int16_t kOverRouterTrue = 127;
inline constexpr std::int16_t kOverRouterFalse = 1;

class COVDeviceHandle : public COVLockableObject {
 public:
  COVDeviceHandle(COVFunction* functions, COVDeviceInfo* owner, COVStreamAPI* api, const COVString& route);
  ~COVDeviceHandle() override;
  COVDeviceHandle(const COVDeviceHandle&) = delete;
  COVDeviceHandle& operator=(const COVDeviceHandle&) = delete;

  COVStreamAPI* GetApi() const { return api_; }
  COVFunction* GetFunctionTBL() const { return functions_; }
  COVDeviceInfo* GetDeviceInfo() const { return owner_; }
  // Busy while a request is written or the capability asked. Each of those marks the handle for its own span and
  // clears only its own mark, however it ends: one that finishes never clears the mark of another still running.
  bool GetLockStatus() const { return busy_ > 0; }
  void SetLockStatus(bool value) { value ? ++busy_ : --busy_; }
  bool IsShare() const;
  bool IsLocal() const;

  // The defaults change while discovery asks the device and merges further sightings in, and are read meanwhile by
  // a client's settings document: both under the handle's lock.
  COVString GetDefaultRouteSetting() const { return Default(&COVVirtualHandleSettingData::GetRoute); }
  std::int16_t GetDefaultIPVerSetting() const { return Default(&COVVirtualHandleSettingData::GetIPVer); }
  std::int32_t GetDefaultTimeOutSetting() const { return Default(&COVVirtualHandleSettingData::GetTimeOut); }
  std::int16_t GetDefaultOverRouteSetting() const { return Default(&COVVirtualHandleSettingData::GetOverRoute); }
  std::int16_t GetDefaultUseProtocol() const { return Default(&COVVirtualHandleSettingData::GetUseProtocol); }
  std::int32_t GetDefaultRetry() const { return Default(&COVVirtualHandleSettingData::GetRetry); }
  std::int32_t GetDefaultRetryInterval() const { return Default(&COVVirtualHandleSettingData::GetRetryInterval); }
  void SetDefaultIPVerSetting(std::int16_t value) { SetDefault(&COVVirtualHandleSettingData::SetIPVer, value); }
  void SetDefaultTimeOutSetting(std::int32_t value) { SetDefault(&COVVirtualHandleSettingData::SetTimeOut, value); }
  void SetDefaultOverRouteSetting(std::int16_t value) { SetDefault(&COVVirtualHandleSettingData::SetOverRoute, value); }
  void SetDefaultRetry(std::int32_t value) { SetDefault(&COVVirtualHandleSettingData::SetRetry, value); }
  void SetDefaultRetryInterval(std::int32_t value) {
    SetDefault(&COVVirtualHandleSettingData::SetRetryInterval, value);
  }
  // A copy of all the defaults at once.
  COVVirtualHandleSettingData GetDefaults() const;
  void AppendDefaultUseProtocol(std::int16_t bits);

  void AddVirtualHandle(std::intptr_t vh, bool needExtendInfo);
  COVVirtualHandleSetting* GetVirtualHandleSetting(std::intptr_t vh);
  // The same, kept alive for the caller: a deletion of the virtual handle meanwhile frees nothing under it.
  std::shared_ptr<COVVirtualHandleSetting> ShareVirtualHandleSetting(std::intptr_t vh);
  // A copy of the settings of a record the caller holds, taken under the lock that guards their changes. It is read
  // from that record, not looked up again by number: the handle may be deleted meanwhile, and a request that found
  // its record before then finishes on it whole.
  COVVirtualHandleSettingData CopySettingData(COVVirtualHandleSetting& record) const;
  // Ends the work of one virtual handle's record and drops it.
  void RemoveVirtualHandle(std::intptr_t vh);
  void SetUseProtocol(std::intptr_t vh, std::int16_t bits);   // ORs the bits in.
  void SetIPVerSetting(std::intptr_t vh, std::int16_t bits);  // Replaces.
  std::int16_t GetUseProtocol(std::intptr_t vh);
  std::int16_t GetIPVerSetting(std::intptr_t vh);
  COVString GetRouteSetting(std::intptr_t vh);
  // Reads a settings document into the handle's settings: 0, -12 for a document it refuses (the settings stay),
  // -17, -101. Elements left out take the device's defaults; the number rules bound TimeOut, Retry, RetryInterval.
  int SetSetting(std::intptr_t vh, const char* text);
  // Writes the handle's settings as a document that the handle owns until replaced or deleted: 0, -17, -101.
  int GetSetting(std::intptr_t vh, char** out);
  // Writes what is known of the device as a capability document that the handle owns until replaced or deleted;
  // false, out null, without such a handle.
  bool GetCapabilityXML(std::intptr_t vh, char** out);
  // Hands the reply over: the internal buffer itself when the client gave no buffer size, else a copy into the
  // client's buffer. 0, or -13 without a reply or when the client's buffer is too small.
  int RecvDataCopy(std::intptr_t vh);
  // Frees a buffer handed out for the handle (reply, capability or settings) and nulls the pointer; always 0.
  int DeleteBuffer(std::intptr_t vh, char** buffer);
  // Asks the device for its identity (OVPC over IPv4, SNMP over IPv6) and its names over SNMP, waiting up to the
  // default time-out for each reply. A device that does not answer still gives true; false only when stopped.
  bool SetCapability(std::intptr_t vh);
  // From another thread: cancels a running capability request, which then ends with false.
  void StopExecCapability();
  // Cancels the handle's running exchange; true when it had a packet operator.
  bool RecvCancel(std::intptr_t vh);
  // Sends a request document on the handle, busy meanwhile: the request sender's result (0 when it was sent).
  int Write(std::intptr_t vh, const char* document);
  // What a receive on the handle hands its reply to. A callback receive's thread held before is ended and waited
  // for first; the handle owns the new one and, in the same step, starts it with `start`. False, the thread
  // deleted, without such a handle.
  bool SetUserRecvThread(std::intptr_t vh, COVThread* thread, RecvCallback callback, char** target, std::int32_t size,
                         const std::function<void(COVThread&)>& start = {});
  // Ends the callback receives of every virtual handle and waits until each has called its client back (not the one
  // calling): the handle's records are about to go. The caller holds no lock that a callback might need.
  void EndReceives();
  // An exchange's end (done, status, return code, reply) is published whole through its ExchangeContext, not
  // field by field here.

 private:
  template <class Value>
  Value Default(Value (COVVirtualHandleSettingData::*get)() const) const {
    const net::ScopedLock lock(Sync());
    return (defaults_.*get)();
  }
  template <class Value>
  void SetDefault(void (COVVirtualHandleSettingData::*set)(Value), Value value) {
    const net::ScopedLock lock(Sync());
    (defaults_.*set)(value);
  }
  void initSettingXML(const COVString& route);
  bool AskCapability();

  // The operator of one capability step, handed safely to a stop from another thread.
  class CapabilityOperator {
   public:
    CapabilityOperator(COVDeviceHandle& handle, const std::string& address);
    ~CapabilityOperator();
    bool IsOpen() const;
    // Sends the named request and waits for its reply; null when none came.
    std::unique_ptr<const kvg::IKVPacket> Ask(const std::string& name);

   private:
    COVDeviceHandle& handle_;
  };

  COVStreamAPI* api_;
  COVFunction* functions_;
  COVDeviceInfo* owner_;
  // Marks the handle busy for its own life.
  class BusySpan {
   public:
    explicit BusySpan(COVDeviceHandle& handle) : handle_(handle) { handle_.SetLockStatus(true); }
    ~BusySpan() { handle_.SetLockStatus(false); }
    BusySpan(const BusySpan&) = delete;
    BusySpan& operator=(const BusySpan&) = delete;

   private:
    COVDeviceHandle& handle_;
  };

  std::atomic<int> busy_ = 0;
  std::atomic<bool> capabilityRunning_ = false;
  std::atomic<bool> capabilityStop_ = false;
  mutable std::mutex capabilityMutex_;
  kvg::IKVPacketOperator* capabilityOperator_ = nullptr;
  std::list<std::shared_ptr<COVVirtualHandleSetting>> handles_;
  COVVirtualHandleSettingData defaults_;
};
