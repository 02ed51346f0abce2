#include "netsetup/devices/api/usb_probe.h"

#include <list>

#include "netsetup/devices/api/ecm.h"

namespace {

constexpr net::Module kModule = ovecm::Module("OVECMUSBProbe");

}  // namespace

COVECMUSBProbe::~COVECMUSBProbe() {
  net::Succeeds([this] { Terminate(); });
}

void COVECMUSBProbe::Initialize(COVECM* owner, IOVECMUSBProbeCallbackIF* callback) try {
  if (owner == nullptr || callback == nullptr) throw OVECM_RESULT_INVALID_ARGUMENT;
  owner_ = owner;
  callback_ = callback;
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMUSBProbe::Terminate() try {
  StopUSBProbe();
  owner_ = nullptr;
  callback_ = nullptr;
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMUSBProbe::StartUSBProbe() try {
  if (owner_ == nullptr || callback_ == nullptr) throw OVECM_RESULT_NOT_INITIALIZED;
  StopUSBProbe();
  if (owner_->GetPropertyBoolean("Initialize.OCSSManager.Disable") ||
      owner_->GetPropertyBoolean("Initialize.USBDriverWrapper.Disable")) {
    return;
  }
  Start(nullptr);
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMUSBProbe::StopUSBProbe() try { End(); } catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMUSBProbe::OnThread(void*) {
  COVECM* owner = owner_;
  IOVECMUSBProbeCallbackIF* callback = callback_;
  if (owner == nullptr || callback == nullptr) return;
  CUSBDriverWrapper* wrapper = owner->GetUSBDriverWrapper();
  std::list<COVString> names;
  // A failure of the wrapper ends the pass as a failed enumeration would: without a callback.
  bool listed = false;
  net::Succeeds([&] { listed = wrapper->CreateConnections(names, this) == OVECM_RESULT_SUCCESS; });
  if (!listed || IsRequestEnd()) return;
  for (const COVString& name : names) {
    if (IsRequestEnd()) return;
    IOVECMUSBConnectionIF* connection = nullptr;
    net::Succeeds([&] { connection = wrapper->GetConnection(name); });
    if (connection == nullptr) continue;
    net::Succeeds([&] { callback->OnUSBProbe(this, connection); });
  }
}
