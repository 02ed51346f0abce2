// What a stream makes of discovery replies: a device record per reply, merged by MAC into the collection, and one
// thread per reply that asks the device for its capability and then tells the client.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "net/base/api/lock.h"
#include "net/base/api/thread.h"
#include "net/packets/api/kvg.h"
#include "net/streamkit/stream/stream_api.h"

class COVDeviceInfo;
class COVDeviceInfoCollection;
class CProbeListener;

// Discovery statuses reported to the client.
inline constexpr std::int32_t kProbeNewDevice = 0;
inline constexpr std::int32_t kProbeMergedDevice = -3;

// One capability thread. The record it asks for is shared with the collection, so that a client emptying the
// collection meanwhile (OVClean, OVDeleteDeviceHandle, another OVProbe) never frees it under the thread.
struct CProbeThreadInfo {
  CProbeThreadInfo(CProbeListener* listener, bool repeat, std::shared_ptr<COVDeviceInfo> device, std::intptr_t vh,
                   std::string mac);
  // Ends the thread: waits for it, unless called from that same thread.
  ~CProbeThreadInfo();

  std::unique_ptr<COVThread> thread;
  CProbeListener* listener;
  bool repeat;                            // Another record of the same MAC was listed when the reply came.
  std::shared_ptr<COVDeviceInfo> device;  // Under the listener's lock.
  std::intptr_t virtualHandle;            // The one the merge gave.
  const std::string mac;                  // As the reply gave it.
  std::atomic<int> awaitingReceive{0};    // Raised while the thread waits for a callback receive to end.
};

struct CInternalClass {
  std::unique_ptr<CProbeThreadInfo> record;
  bool isThreadRecord = true;
};

class CProbeListener : public COVLockableObject {
 public:
  CProbeListener() = default;
  ~CProbeListener() override;
  CProbeListener(const CProbeListener&) = delete;
  CProbeListener& operator=(const CProbeListener&) = delete;

  void Initlize(COVStreamAPI* stream) { stream_ = stream; }
  void SetDeviceInfoCollection(COVDeviceInfoCollection* collection) { collection_ = collection; }
  // Only the first function set is kept, for the listener's life.
  void SetProbeFunc(OVProbeFunc function);
  void SetProbeParam(void* parameter);
  OVProbeFunc GetProbeFunc();
  void* GetProbeParam();

  // The probe's user callback, on the packet library's callback thread; the user value is the stream.
  static void OnProbe(std::string source, const kvg::IKVPacket* reply, kvg::KVERR error, void* stream);

  // The MAC text of a discovery answer from `source` (host, ":", port): an OVPC answer's six bytes as 12 upper-case
  // hex digits, an SLP answer's attribute as written; nothing when the answer gives no 12 hex digits.
  static std::optional<std::string> ReplyMac(const std::string& source, const kvg::IKVPacket& reply);
  static constexpr std::size_t kMacBytes = 6;

  // The capability threads still running, but for the one that asks (a discovery callback stopping its probe);
  // each is asked to stop its capability request.
  // The capability threads still running, other than the caller's own; with `exceptAwaiting`, also other than those
  // waiting for a callback receive to end, which may be the caller.
  int GetActiveCallbck(bool exceptAwaiting = false);
  // Whether the calling thread is one of this listener's capability threads (a discovery callback runs on one).
  bool RunsOnCapabilityThread() const;

 private:
  void Accept(const std::string& source, const kvg::IKVPacket& reply);
  static void onCapability(void* info);
  void Capability(CProbeThreadInfo& info);
  // Tells the client of the record, unless the probe stopped or the record fails the mode check.
  void Report(CProbeThreadInfo& info, const COVDeviceInfo& report, std::int32_t status);
  bool Stopped() const;
  // The mode check, against a probe mode read once for the decision that it serves.
  static bool AgreeDeviceData(const COVDeviceInfo& device, const COVStreamAPI::ProbeTarget& target);
  bool isInternalClass(const std::string& mac, const CProbeThreadInfo* own);
  void waitAdd(const std::string& mac, const CProbeThreadInfo* own);
  // Forgets a device the client is not to hear of: a first sighting leaves the collection.
  void Drop(CProbeThreadInfo& info);
  // The thread's last act: lets go of its records and unlists itself.
  void removeInternalClass(CProbeThreadInfo* info);

  OVProbeFunc function_ = nullptr;
  void* parameter_ = nullptr;
  COVDeviceInfoCollection* collection_ = nullptr;
  COVStreamAPI* stream_ = nullptr;
  std::list<CInternalClass> records_;
};
