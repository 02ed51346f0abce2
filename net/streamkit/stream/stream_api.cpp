#include "net/streamkit/stream/stream_api.h"

#include <mutex>

#include "net/base/api/exception.h"
#include "net/base/api/thread.h"
#include "net/packets/api/kvg.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/function/function_table.h"
#include "net/streamkit/probe/kv_probe.h"
#include "net/streamkit/probe/probe_listener.h"
#include "net/streamkit/send/output_stream.h"

namespace {

// Held while the library starts or stops, so that a stream starting meanwhile never meets it half stopped.
std::mutex libraryMutex;
int libraryUsers = 0;

constexpr std::int32_t kTerminateWait = 100;  // ms after the probe stopped, before the records go
constexpr std::int32_t kStopPoll = 10;        // ms between looks at the devices still being asked

}  // namespace

namespace net {

void RegisterPacketProtocols() {
  static const bool registered = [] {
    kvg::SupportOVPC();
    kvg::SupportOlvexSLP();
    kvg::SupportSNMPv1();
    kvg::SupportUDP();
    return true;
  }();
  (void)registered;
}

bool AcquirePacketLibrary() {
  const std::scoped_lock lock(libraryMutex);
  if (libraryUsers == 0) {
    RegisterPacketProtocols();
    const kvg::KVERR result = kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000);
    // A library that a caller of its own started serves as well.
    if (result != kvg::KVERR_SUCCESS && result != kvg::KVERR_INITIALIZED) return false;
  }
  ++libraryUsers;
  return true;
}

void ReleasePacketLibrary() {
  const std::scoped_lock lock(libraryMutex);
  if (libraryUsers == 0) return;
  if (--libraryUsers > 0) return;
  kvg::Terminate();
  // No notification comes any more for what was still in flight.
  PendingExchanges::Clear();
}

int PacketLibraryUsers() {
  const std::scoped_lock lock(libraryMutex);
  return libraryUsers;
}

}  // namespace net

COVStreamAPI::COVStreamAPI() = default;

COVStreamAPI::~COVStreamAPI() {
  if (initialized_) Terminate();
}

int COVStreamAPI::Initialize(const char*) {
  if (initialized_) return net::kAlreadyInitialized;
  try {
    if (!net::AcquirePacketLibrary()) return net::kInvalidArgument;
  } catch (...) {
    return net::kInitFailure;
  }
  try {
    probe_ = std::make_unique<kvg::util::CKVProbe>();
    listener_ = std::make_unique<CProbeListener>();
    listener_->Initlize(this);
    collection_ = std::make_unique<COVDeviceInfoCollection>();
    listener_->SetDeviceInfoCollection(collection_.get());
    functions_ = std::make_unique<COVFunction>();
  } catch (...) {
    Release();
    return net::kInitFailure;
  }
  try {
    functions_->SetDocument();
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    initialized_ = true;
    Terminate();
    return net::kUnexpected;
  } catch (...) {
    initialized_ = true;
    Terminate();
    return net::kUnexpected;
  }
  {
    const std::scoped_lock lock(probeModeLock_);
    probeMode_ = net::kProbeByIp;
    probeMac_ = COVString();
    mergeNotification_ = false;
  }
  initialized_ = true;
  return net::kStreamSuccess;
}

bool COVStreamAPI::InDiscoveryCallback() const { return listener_ && listener_->RunsOnCapabilityThread(); }

int COVStreamAPI::Terminate() {
  if (!initialized_) return net::kNotInitialized;
  // Refused rather than freeing the listener and records that the calling thread still runs on.
  if (InCallback()) return net::kInvalidArgument;
  StopProbe();
  COVThread::Sleep(kTerminateWait);
  initialized_ = false;
  Release();
  return net::kStreamSuccess;
}

void COVStreamAPI::Release() {
  // Pending receives are cancelled before their records go.
  if (collection_) collection_->Clean();
  collection_.reset();
  functions_.reset();
  listener_.reset();
  probe_.reset();
  // A receive that was waiting calls its client back at once, and must be done before the bundle may go.
  WaitReceiveThreads();
  // Other streams may still be exchanging: only the last one stops the library under them.
  net::ReleasePacketLibrary();
}

COVDeviceInfoCollection* COVStreamAPI::Probe(OVProbeFunc callback, void* parameter) {
  if (!initialized_ || !callback) return nullptr;
  StopProbe();
  listener_->SetProbeFunc(callback);
  listener_->SetProbeParam(parameter);
  collection_->Clean();
  probe_->SetUserCallback(CProbeListener::OnProbe, this);
  probe_->Start();
  return collection_.get();
}

void COVStreamAPI::StopProbe() {
  if (!initialized_) return;
  probe_->Stop();
  // From a receive's callback, a capability thread that waits for receives to end may be waiting for this one.
  const bool fromReceive = InReceiveCallback();
  while (listener_->GetActiveCallbck(fromReceive) > 0) COVThread::Sleep(kStopPoll);
}
