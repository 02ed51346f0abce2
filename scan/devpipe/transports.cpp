/*
 * Carries open, read, write, cancel and close requests to a separately loaded transport bundle
 * through its one entry, GetDDFunc. The base class keeps the port's state, while the subclasses
 * supply OpenPort with arguments that DFindDevice reads from the scanner's description beforehand.
 * DAbort touches only atomic members, so it can arrive during a transfer.
 */
#include "scan/devpipe/transports.h"

#include <algorithm>

#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/api/model_files.h"

BundleTransport::~BundleTransport() {
  // The close request calls into the bundle, so it must precede the release.
  DClose();
  ReleaseCFBundleLoaded(&bundle_);
}

bool BundleTransport::DOpen() {
  if (open_) return true;
  error_ = devpipe::kNoError;
  open_ = OpenPort();
  // A fresh port has nothing of the conversation that a cancel broke off.
  if (open_) aborted_ = false;
  return open_ || Fail(devpipe::kOpenFailed);
}

void BundleTransport::DClose() {
  Request(transport::kClose);
  open_ = false;
}

bool BundleTransport::DRead(std::uint8_t* buffer, std::int32_t length) {
  return Transfer(transport::kRead, buffer, length) || Fail(devpipe::kReadFailed);
}

bool BundleTransport::DWrite(const std::uint8_t* buffer, std::int32_t length) {
  // The entry has one signature for both directions; a write only reads the buffer.
  return Transfer(transport::kWrite, const_cast<std::uint8_t*>(buffer), length) || Fail(devpipe::kWriteFailed);
}

bool BundleTransport::Transfer(transport::Selector selector, std::uint8_t* buffer, std::int32_t length) {
  if (aborted_ || !DOpen()) return false;
  if (Request(selector, buffer, length)) return true;
  // Reopening after a cancel would clear aborted_ and send the request again.
  if (aborted_) return false;
  DClose();
  return DOpen() && Request(selector, buffer, length);
}

void BundleTransport::DAbort() {
  // Set before the request, so that a transfer the cancel breaks off finds the flag and does not
  // retry.
  aborted_ = true;
  Request(transport::kCancel);
}

bool BundleTransport::DGetPortDescription(PortDescription* description) {
  description->interfaceType = type_;
  return true;
}

std::optional<HwFileInfo> BundleTransport::ReadDescription() {
  FSSpec file{};
  if (!FindOwnHrdFile(model_.Get(), &file)) {
    if (ScannerHardwareRes hardware; !OlGetResHardwareInfo(&model_.DataSource(), &hardware)) Fail(devpipe::kNotReady);
    return std::nullopt;
  }
  CFileIoHRD description(&file);
  return description.ReadFile(false) ? std::optional(description.info) : std::nullopt;
}

bool BundleTransport::OpensAndCloses() {
  if (!DOpen()) return false;
  DClose();
  return true;
}

// UnbindEntry drops only the entry; bundle_ is kept, so binding again needs no second load.
bool BundleTransport::BindEntry() {
  if (!bundle_) bundle_ = SiblingBundle(bundleName_).Detach();
  if (entry_) return true;
  decltype(&GetDDFunc) entry = nullptr;
  if (!bundle_ || !bundle_->Bind("GetDDFunc", entry)) return false;
  entry_ = entry;
  return true;
}

bool BundleTransport::Request(transport::Selector selector, void* first, std::intptr_t second) {
  // Loaded once, so the pointer tested is the pointer called. Without an entry the request simply
  // fails.
  const auto entry = entry_.load();
  return entry && entry(selector, first, second) == 0;
}

bool UsbDevice::GetUsbDriverIO() {
  const auto info = ReadDescription();
  if (!info) return false;
  openValue_ = info->wUsbDriverIO;
  openFlag_ = info->wUsbDriverFlag != 0;
  return true;
}

bool UsbDevice::OpenPort() {
  if (DBundleOpen()) return true;
  // Later opens ask with 0 until DFindDevice reads the description again.
  openValue_ = 0;
  return false;
}

bool UsbDevice::DBundleOpen() {
  if (!BindEntry()) return false;
  std::uint8_t flag = openFlag_;
  if (Request(transport::kOpen, &flag, openValue_)) return true;

  Request(transport::kClose);
  // With openFlag_ false the bundle is asked with 0, then 1; with it true, twice with 1.
  flag = 1;
  if (Request(transport::kOpen, &flag, openValue_)) return true;
  UnbindEntry();
  return false;
}

bool FireWireDevice::GetFWDriverName() {
  const auto info = ReadDescription();
  // Takes the last three names: of five, those at indexes 2 to 4. A failed read keeps the earlier
  // ones.
  if (info) std::copy(info->szDriverName.end() - driverNames_.size(), info->szDriverName.end(), driverNames_.begin());
  return info.has_value();
}

bool FireWireDevice::DFindDevice() {
  GetFWDriverName();  // Without names it is left to the transport bundle whether a blank one finds anything.
  return OpensAndCloses();
}

bool FireWireDevice::OpenPort() {
  // Stops at the first name that opens, which leaves that name in deviceName_.
  if (std::ranges::any_of(driverNames_, [this](const HwName& name) { return DBundleOpen(name); })) return true;
  deviceName_ = {};
  return false;
}

bool FireWireDevice::DBundleOpen(const HwName& driverName) {
  if (!BindEntry()) return false;
  // A driver's name has one character in front of the device's.
  std::fill_n(deviceName_.begin(), transport::kFireWireNameLength, ' ');
  // "XAbc" becomes "Abc" padded with blanks. An empty name must be skipped, as copying from
  // position 1 would throw, and is sent as all blanks.
  if (!driverName.empty()) driverName.View().copy(deviceName_.data(), transport::kFireWireNameLength, 1);
  if (Request(transport::kOpen, nullptr, reinterpret_cast<std::intptr_t>(deviceName_.data()))) return true;

  Request(transport::kClose);
  UnbindEntry();
  return false;
}
