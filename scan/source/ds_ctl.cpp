// Dispatch, and opening and closing the source.
#include "scan/source/ds_ctl.h"

#include "platform/core/api/folders.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/monitor.h"
#include "scan/source/api/scan_source.h"
#include "scan/twain/api/ol_twain.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kFirstTimerDelay = 2000ms, kTimerInterval = 100ms;

void SendClosingNotice() { SendAppleEventToMonitor(false, false, false, nullptr); }

}  // namespace

TW_UINT16 CDSCtl::DSEntry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  const StValueChanger busy(inTriplet_, true);
  const Triplet triplet{origin, dg, dat, msg, data};
  switch (dg) {
    case DG_CONTROL: return DoDGControl(triplet);
    case DG_IMAGE: return DoDGImage(triplet);
    default: return TWRC_SUCCESS;
  }
}

TW_UINT16 CDSCtl::Forward(const Triplet& triplet) const {
  return brokerEntry_ ? brokerEntry_(triplet.origin, triplet.dg, triplet.dat, triplet.msg, triplet.data) : TWRC_FAILURE;
}

TW_UINT16 CDSCtl::Fail(TW_UINT16 condition) {
  pendingCondition_ = condition;
  return TWRC_FAILURE;
}

TW_UINT16 CDSCtl::DoDGControl(const Triplet& triplet) {
  switch (triplet.dat) {
    case DAT_CAPABILITY: return DoDATCapability(triplet);
    case DAT_EVENT: return DoDATEvent(triplet);
    case DAT_PENDINGXFERS: return DoDATPendingXfer(triplet);
    case DAT_STATUS: return DoDATStatus(triplet);
    case DAT_USERINTERFACE: return DoDATUserInterface(triplet);
    case DAT_IDENTITY:
      if (triplet.msg == MSG_OPENDS) return DoMSGOpenDS(triplet);
      if (triplet.msg == MSG_CLOSEDS) return DoMSGCloseDS(triplet);
  }
  return Forward(triplet);
}

// The user interface keeps to what a host has chosen before enabling, instead of its own remembered settings.
TW_UINT16 CDSCtl::DoDATCapability(const Triplet& triplet) {
  if (triplet.msg == MSG_SET && state_ < kEnabled) {
    if (!triplet.data) return TWRC_FAILURE;
    switch (triplet.As<TW_CAPABILITY>()->Cap) {
      case ICAP_XRESOLUTION: names_.xResolutionSet = true; break;
      case ICAP_YRESOLUTION: names_.yResolutionSet = true; break;
      case ICAP_XSCALING: names_.xScalingSet = true; break;
      case ICAP_YSCALING: names_.yScalingSet = true; break;
      case ICAP_LIGHTPATH: names_.lightPathSet = true; break;
      case CAP_OLUIMODE: names_.uiModeSet = true; break;
    }
  }
  return Forward(triplet);
}

TW_UINT16 CDSCtl::DoDATStatus(const Triplet& triplet) {
  if (triplet.msg != MSG_GET || pendingCondition_ == TWCC_SUCCESS) return Forward(triplet);
  if (!triplet.data) return TWRC_FAILURE;
  *triplet.As<TW_STATUS>() = {std::exchange(pendingCondition_, TWCC_SUCCESS), 0};
  return TWRC_SUCCESS;
}

TW_UINT16 CDSCtl::DoMSGOpenDS(const Triplet& triplet) {
  if (!triplet.origin || !triplet.data) return TWRC_FAILURE;
  if (state_ != kClosed) return Forward(triplet);  // which TwainBroker refuses
  if (const TW_UINT16 refused = LockMutexFile(); refused != TWCC_SUCCESS) return Fail(refused);

  FSSpec description{};
  if (!FindOwnHrdFile(reg_.Get(), &description) ||
      SendAppleEventToMonitor(true, false, false, &description) != platform::kNoErr) {
    lock_.Release();
    return TWRC_FAILURE;
  }

  // After a refusal TwainBroker stays, to be asked for the reason.
  const TW_UINT16 result = brokerEntry_ || OpenTWPMan() ? Forward(triplet) : TWRC_FAILURE;
  if (result != TWRC_SUCCESS) {
    lock_.Release();
    SendClosingNotice();
    return result;
  }

  source_ = *triplet.As<TW_IDENTITY>();
  application_ = *triplet.origin;
  state_ = kOpen;
  timer_.emplace(kFirstTimerDelay, kTimerInterval, [this] {
    // The engine's dialogs run the loop too, and a host must not be called back in the middle of its own triplet.
    if (!inTriplet_) IdleEventLoopTimerProc();
  });
  IdleEventLoopTimerProc();
  return TWRC_SUCCESS;
}

TW_UINT16 CDSCtl::DoMSGCloseDS(const Triplet& triplet) {
  timer_.reset();
  CloseUI();  // for a host that has skipped MSG_DISABLEDS
  state_ = kClosed;
  const TW_UINT16 result = brokerEntry_ ? Forward(triplet) : TWRC_SUCCESS;
  CloseTWPMan();
  lock_.Release();
  SendClosingNotice();
  return result;
}

void CDSCtl::Shutdown() {
  timer_.reset();
  CloseTWPMan();
  lock_.Release();
}

// One connection for each data source on the whole machine. The file of "Model X.ds" is "Model X".
// Only a lock that another connection holds makes the source busy. One that cannot be made is told apart, so that a
// host does not send the user after a program that is not there: the folder or the file may not be used (a read-only
// disk, no right to write, a link or something else where one of them belongs), or the disk has no room for them.
TW_UINT16 CDSCtl::LockMutexFile() {
  const platform::BundlePtr dataSource = ParentBundle();
  if (!dataSource) return TWCC_BUMMER;
  const std::string name = dataSource->FileName();
  const platform::FileRef folder = platform::SystemPath(kLockFolder);
  OSErr error = platform::EnsureSharedFolder(folder);
  if (!error) {
    auto taken = platform::FileLock::TryLock(folder / name.substr(0, name.find('.')));
    lock_ = std::move(taken.value);
    error = taken.error;
  }
  switch (error) {
    case platform::kNoErr: return lock_.IsHeld() ? TWCC_SUCCESS : TWCC_BUMMER;
    case platform::kFileBusy: return TWCC_MAXCONNECTIONS;
    case platform::kPermissionDenied:
    case platform::kVolumeLocked:
    case platform::kNotAFile:
    case platform::kFolderNotFound: return TWCC_DENIED;
    case platform::kDiskFull: return TWCC_FILEWRITEERROR;
    default: return TWCC_BUMMER;
  }
}

bool CDSCtl::OpenTWPMan() {
  const platform::BundlePtr broker = SiblingBundle(kTwainBrokerBundleName);
  DSENTRYPROC entry;
  DSInitializeProc initialize;
  DSCloseProc close;
  if (!broker || !broker->Bind("DS_Entry", entry) || !broker->Bind("DS_Initialize", initialize) ||
      !broker->Bind("DS_Close", close) || !initialize(reg_.Get()))
    return false;
  broker_ = broker;
  brokerEntry_ = entry;
  brokerClose_ = close;
  return true;
}

void CDSCtl::CloseTWPMan() {
  brokerEntry_ = nullptr;
  if (brokerClose_) std::exchange(brokerClose_, nullptr)();
  broker_ = {};
}
