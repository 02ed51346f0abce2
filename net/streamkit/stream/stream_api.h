// One client's stream: the packet library's start-up and the state that every stream function works on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "net/base/api/xml_document.h"
#include "net/streamkit/api/netstreamkit.h"
#include "net/streamkit/stream/probe_settings.h"
#include "net/streamkit/stream/virtual_handle.h"

class COVDeviceInfo;
class COVDeviceInfoCollection;
class COVFunction;
class CProbeListener;
namespace kvg::util {
class CKVProbe;
}

// The client's discovery callback.
using OVProbeFunc = OVProbeCallback;

namespace net {

// Results of the stream functions.
inline constexpr int kStreamSuccess = 0;
inline constexpr int kNoSuchHandle = -11;
inline constexpr int kDocumentRefused = -12;
inline constexpr int kBufferTooSmall = -13;
inline constexpr int kAlreadyInitialized = -14;
inline constexpr int kNotInitialized = -15;
inline constexpr int kInvalidArgument = -16;
inline constexpr int kInitFailure = -17;
inline constexpr int kNoOperator = -51;
inline constexpr int kRecvTimeout = -52;
inline constexpr int kPacketFailure = -53;
inline constexpr int kCancelled = -54;
inline constexpr int kUnexpected = -101;

// How many initialised streams use the process-wide packet library. The first starts it; the last stops it, and
// stopping cancels what still runs and waits for the library's workers.
bool AcquirePacketLibrary();
void ReleasePacketLibrary();
int PacketLibraryUsers();

// Registers the codecs and the port type with the packet library, once per process.
void RegisterPacketProtocols();

}  // namespace net

class COVStreamAPI : public COVLockableObject {
 public:
  COVStreamAPI();
  COVStreamAPI(const COVStreamAPI&) = delete;
  COVStreamAPI& operator=(const COVStreamAPI&) = delete;
  ~COVStreamAPI() override;

  int Initialize(const char* text);  // The text is accepted and not read.
  int Terminate();
  bool IsInitialized() const { return initialized_; }

  // The devices of this stream, and the reader of its request documents; null while not initialised.
  COVDeviceInfoCollection* GetDeviceInfoCollection() const { return initialized_ ? collection_.get() : nullptr; }
  COVFunction* GetFunctionTable() const { return functions_.get(); }

  // Reads a probe-mode document: what the next discovery looks for.
  int SetProbeMode(const char* text);

  // A device named by its numeric address: its record is made and its device asked for what it is. The new virtual
  // handle, or -15, -16, -11 (no record), -12, -17, -101 (a settings document it refuses).
  std::intptr_t CreateDeviceHandle(const char* address, const char* setting);
  int DeleteDeviceHandle(std::intptr_t vh);
  int SetDeviceHandleSetting(std::intptr_t vh, const char* document);
  int GetDeviceHandleSetting(std::intptr_t vh, char** document);
  bool GetDeviceCapability(std::intptr_t vh, char** document);

  // Requests and their replies. A reply handed out stays the handle's until OVDeleteBuffer or the next reply.
  int SendStream(std::intptr_t vh, const char* document);
  int RecvStream(std::intptr_t vh, char** buffer, std::uint32_t size, RecvCallback callback);
  int SendRecvStream(std::intptr_t vh, const char* document, char** buffer, RecvCallback callback);
  int GetRecvStatus(std::intptr_t vh);
  int GetRecvDataSize(std::intptr_t vh);
  int RecvCancel(std::intptr_t vh);
  int DeleteBuffer(std::intptr_t vh, char** buffer);
  // Waits (a bounded while) until every callback receive of this stream has called its client back; from a
  // receive's own callback it does not wait.
  void WaitReceiveThreads() const;

  // Empties the collection and starts a discovery that reports each device it finds; the collection, or null when
  // not initialised or without a callback.
  COVDeviceInfoCollection* Probe(OVProbeFunc callback, void* parameter);
  // Closes the discovery and waits for the devices still being asked, except on the thread that asks: a discovery
  // callback may stop its own probe.
  void StopProbe();

  kvg::util::CKVProbe* GetProbe() const { return probe_.get(); }
  CProbeListener* GetListener() const { return listener_.get(); }

  // Read by capability threads while a client thread may read a new probe-mode document: copies, taken under the
  // lock that the document's reading holds.
  std::int16_t GetProbeMode() const { return ProbeModeField(probeMode_); }
  COVString GetProbeName() const { return ProbeModeField(probeName_); }
  COVString GetProbeID() const { return ProbeModeField(probeId_); }
  COVString GetProbeIP() const { return ProbeModeField(probeIp_); }
  COVString GetProbeMAC() const { return ProbeModeField(probeMac_); }
  bool GetMergeNotification() const { return ProbeModeField(mergeNotification_); }
  // The mode with the name and ID texts it is checked against, all of one document: a check that reads them one by
  // one while the client replaces the document may take the mode of one and the texts of another.
  struct ProbeTarget {
    std::int16_t mode = 0;
    COVString name;
    COVString id;
  };
  ProbeTarget GetProbeTarget() const {
    const std::scoped_lock lock(probeModeLock_);
    return {probeMode_, probeName_, probeId_};
  }
  bool GetExtendInfo() const { return ProbeModeField(extendInfo_); }
  // True on a capability thread of this stream's own discovery: there the stream may not be terminated or deleted,
  // since that thread runs on what they free.
  bool InDiscoveryCallback() const;
  // True on a callback receive's thread of this stream: there the stream may not be terminated or deleted either,
  // since its end would wait for threads that wait for this one.
  bool InReceiveCallback() const;
  bool InCallback() const { return InDiscoveryCallback() || InReceiveCallback(); }
  net::ProbeSettings GetProbeSettings() const;  // Of the discovery driver; defaults when not initialised.

  // Readers of a settings document's direct children: a missing element reads "UNKOWN_ELEMENT", an attribute of a
  // missing element "UNKOWN_ATTRIBUTE".
  static COVString getXMLElementValue(const COVXmlDocument& document, const char* name);
  static COVString getXMLAttribValue(const COVXmlDocument& document, const char* name, const char* attribute);
  static bool setProbeModeAttr(const COVXmlDocument& document, const char* name, const char* attribute,
                               COVString& value);

 private:
  // The device handle of a virtual handle listed in the collection, or null. Held as `auto`, it keeps the device's
  // record alive while the caller works on it, though discovery or another client thread may drop the record.
  class HeldHandle {
   public:
    explicit HeldHandle(std::shared_ptr<COVDeviceInfo> record) : record_(std::move(record)) {}
    operator COVDeviceHandle*() const;  // NOLINT: stands where a plain handle pointer stood.
    COVDeviceHandle* operator->() const { return *this; }

   private:
    std::shared_ptr<COVDeviceInfo> record_;
  };
  HeldHandle Handle(std::intptr_t vh) const;

  void SetFilter(net::ProbeFilter filter, const std::string& text);
  template <class Field>
  Field ProbeModeField(const Field& field) const {
    const std::scoped_lock lock(probeModeLock_);
    return field;
  }
  void Release();

  // Made by Initialize, in this order, and freed by Terminate.
  std::unique_ptr<kvg::util::CKVProbe> probe_;
  std::unique_ptr<CProbeListener> listener_;
  std::unique_ptr<COVDeviceInfoCollection> collection_;
  // Callback receives still running, shared with their threads, which may outlive a handle.
  std::shared_ptr<std::atomic<int>> receives_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<COVFunction> functions_;
  std::atomic<bool> initialized_ = false;  // Read by receive and capability threads too.
  mutable std::mutex probeModeLock_;       // Guards the probe mode and its texts, below.
  std::int16_t probeMode_ = net::kProbeByIp;
  COVString probeName_{OV_CHARSET_UTF8};
  COVString probeId_{OV_CHARSET_UTF8};
  COVString probeIp_{OV_CHARSET_UTF8};
  COVString probeMac_{OV_CHARSET_UTF8};
  bool mergeNotification_ = false;
  bool extendInfo_ = false;
};
