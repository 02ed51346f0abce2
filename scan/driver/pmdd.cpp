/*
 * Sets up and tears down the connection to a scanner, and holds the driver calls that need more
 * than forwarding. IPMInit finds the model's description file, settles whether the scanner is
 * local or on the network, and creates the matching command set in `scan_`. IPMExit undoes this in
 * a fixed order. The network transport is shared under a mutex, because aborting and cancelling
 * come from another thread.
 */
#include "scan/driver/pmdd.h"

#include <cstring>

#include "scan/driver/commands/d1_std_scan_cmd.h"
#include "scan/driver/commands/ext_scan_cmd_thread.h"
#include "scan/driver/connection.h"
#include "scan/driver/device/local_link.h"
#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/api/model_files.h"

namespace PMDD {
namespace {

std::uint32_t InterfaceOf(ConnectionType connection) {
  return connection == ConnectionType::kNetwork ? kHwInterfaceNetwork : 0;
}

// With a null buffer the call only asks for the size: `size` receives it and the result is true.
// With a buffer, too small a `size` fails before anything is written.
template <class Field>
bool CopyField(const Field& field, std::int32_t& size, void* buffer) {
  constexpr std::int32_t kNeeded = sizeof field;
  if (!buffer) size = kNeeded;
  if (size < kNeeded) return false;
  if (buffer) std::memcpy(buffer, &field, kNeeded);
  return true;
}

}  // namespace

// The command set takes over the link. For an unknown type the link is destroyed on return.
std::unique_ptr<GeneralCmd> CreateCommandSet(const Model& model, std::unique_ptr<CommandLink> link) {
  switch (model.description.wCommandType) {
    case 0: return std::make_unique<StdScanCmd>(model, std::move(link));
    case 1:
    case 3: return std::make_unique<ExtScanCmdThread>(model, std::move(link));
    case 2:
      if (model.description.wInterpreter) return std::make_unique<NSStdScanCmd>(model, std::move(link));
      return std::make_unique<D1StdScanCmd>(model, std::move(link));
    default: return nullptr;
  }
}

CPmdd::CPmdd(NetworkScannerFactory connect) : connect_(connect) {}

CPmdd::~CPmdd() { IPMExit(); }

bool CPmdd::IPMInit(RegInfo* reg, std::uint32_t* interfaceType, char* address) {
  if (!reg || !interfaceType || !address) return false;
  // A repeated init starts from nothing. The null checks come first, so a bad call leaves the
  // present connection alone.
  IPMExit();
  return Guarded([&] {
    suspendObserver_.emplace(
        [this](platform::PowerEvent event) { systemSuspended_ = event == platform::PowerEvent::kWillSleep; });
    return PMInitialize(*reg, *interfaceType, address);
  });
}

bool CPmdd::PMInitialize(RegInfo& reg, std::uint32_t& interfaceType, char* address) {
  error_.ResetError();
  ConnectionType connection = GetConnectionType(reg);
  // Set already here, so that the caller learns the interface even if a later step fails; it is
  // set again once the override is known.
  interfaceType = InterfaceOf(connection);
  if (connection == ConnectionType::kRefused) return error_.Fail(kPMErrFile);
  // Must come before the next lines: it rejects a null `pDataSourceSpec` and loads `description_`,
  // and both are dereferenced below.
  if (!GetHardwareInfo(reg)) return false;

  const TemporaryConnection temporary(*reg.pDataSourceSpec);
  connection = temporary.Override(connection);
  interfaceType = InterfaceOf(connection);
  const Model model{description_->info, *description_, reg.wVariant, error_};
  if (connection == ConnectionType::kLocal ? ConnectLocally(reg, model) : ConnectOverNetwork(reg, model, address)) {
    return true;
  }
  temporary.Forget(connection);
  return false;
}

bool CPmdd::GetHardwareInfo(const RegInfo& reg) {
  if (!reg.pDataSourceSpec || !FindOwnHrdFile(&reg, &descriptionFile_)) return error_.Fail(kPMErrGeneral);
  auto reader = std::make_unique<CFileIoHRD>(&descriptionFile_);
  if (!reader->ReadFile(true)) {
    return error_.Fail(reader->GetLastError() == CFileIoHRD::kNoMemory ? kPMErrMemory : kPMErrGeneral);
  }
  // Replaced only after a successful read, so the enumeration calls do not meet a half-read
  // description.
  description_ = std::move(reader);
  return true;
}

bool CPmdd::ConnectLocally(RegInfo& reg, const Model& model) {
  const HwFileInfo& description = model.description;
  std::unique_ptr<CDevice> device =
      description.wInterpreter ? std::make_unique<CNSDevice>(reg, description.szInterpreterName[2].View(), error_)
                               : std::make_unique<CDevice>(reg, error_);
  if (!device->IsInitialized()) return error_.Fail(kPMErrDeviceMissing);
  scan_ = CreateCommandSet(model, std::make_unique<LocalLink>(std::move(device), error_));
  return scan_ || error_.Fail(kPMErrGeneral);
}

bool CPmdd::ConnectOverNetwork(RegInfo& reg, const Model& model, char* address) {
  if (!connect_) return error_.Fail(kPMErrDeviceMissing);
  const std::shared_ptr<INetworkScanner> network = connect_(reg, model);
  if (!network) return false;
  // Published before connecting, so that IPMCancelNetworkInit can reach the transport while the
  // next call is still busy.
  SetNetwork(network);
  if (!network->GetScanServerSupportFunction(address)) {
    SetNetwork(nullptr);
    return false;
  }
  scan_ = network->CreateCommandSet(model);
  // A server with a newer protocol got this far but left an error word, and that makes the init
  // fail. The word was reset at the start of PMInitialize, so it stems from this attempt.
  return error_.GetError() == kPMNoError;
}

// Works at any stage, even when nothing was set up. The scanner is closed while its command set
// still exists, and the command set goes before the transport that made it. The observer goes
// before the flag is cleared, or a late event could set it again.
void CPmdd::IPMExit() {
  IPMCloseScanner();
  const platform::ResFileGuard guard(platform::BundleResFile());
  scan_.reset();
  SetNetwork(nullptr);
  description_.reset();
  suspendObserver_.reset();
  systemSuspended_ = false;
}

// The caller's copy keeps the transport alive even if IPMExit drops it in the meantime, and the
// lock is not held during Abort or CancelInit.
std::shared_ptr<INetworkScanner> CPmdd::Network() {
  const std::lock_guard lock(networkMutex_);
  return network_;
}

void CPmdd::SetNetwork(std::shared_ptr<INetworkScanner> network) {
  const std::lock_guard lock(networkMutex_);
  // The old transport moves into the parameter and is released after the lock, so its destructor
  // does not run under the mutex.
  network_.swap(network);
}

void CPmdd::IPMAbort() {
  if (const auto network = Network()) network->Abort();
}

bool CPmdd::IPMCancelNetworkInit() {
  const auto network = Network();
  return network && network->CancelInit();
}

// Succeeds whenever there is a command set and nothing is thrown. The command set stays, so the
// scanner can be opened again.
bool CPmdd::IPMCloseScanner() {
  return scan_ && Guarded([&] {
           scan_->CloseScanner();
           return true;
         });
}

bool CPmdd::IPMAcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!info) return error_.Fail(kPMErrRefused);
  *info = {};
  return Forward(&GeneralCmd::AcquireImage, buffer, size, info);
}

bool CPmdd::IPMGetEventStatus(std::uint16_t kind, void* event) {
  // A poll would find the scanner gone while the bus is powered down.
  return systemSuspended_ ? scan_ != nullptr : Forward(&GeneralCmd::GetEventStatus, kind, event);
}

bool CPmdd::IPMQueryHwInfo(QueryHwInfo kind, std::int32_t* size, void* buffer) {
  if (!size) return false;
  switch (kind) {
    case QueryHwInfo::kProductName: return CopyField(info_.szProductName, *size, buffer);
    case QueryHwInfo::kInterfaceType: return CopyField(info_.dwInterfaceType, *size, buffer);
    case QueryHwInfo::kOptionFlags: return CopyField(info_.wOptionFlags, *size, buffer);
  }
  return false;
}

// Needs only the description, so it can answer even when connecting failed.
Handle CPmdd::IPMGetHolderTypeEnum(std::uint16_t* count) {
  return description_ ? description_->GetHolderTypeEnum(count) : nullptr;
}

Handle CPmdd::IPMGetFilmSizeEnum(std::uint16_t* count) {
  return description_ ? description_->GetFilmSizeEnum(count) : nullptr;
}

std::uint32_t CPmdd::IPMGetDDEParaID() { return description_ ? description_->info.dwDDEParaID : 0; }

}  // namespace PMDD
