// The scan user interface, UI.bundle, as ScanSource and ScanStation see it.
#pragma once

#include <cstdint>

#include "platform/twain/api/twain.h"

struct RegInfo;
namespace platform {
struct EventRecord;
}

inline constexpr char kScanUIIdentifier[] = "com.olvex.scan.ui";
inline constexpr char kScanUIBundleName[] = "UI.bundle";

// What the interface is told about its host. ScanSource fills the first half, ScanStation the second.
struct NameBlock {
  unsigned char hostName[64];  // length-prefixed

  // The host set this capability before it enabled the source.
  bool xResolutionSet, yResolutionSet;
  bool xScalingSet, yScalingSet;
  bool lightPathSet;
  bool uiModeSet;

  bool launchedWithParameters;
  unsigned char fileFormatName[64];  // length-prefixed
};
static_assert(sizeof(NameBlock) == 135);

// Owned by ScanSource, which counts `doneCount`; the interface writes the rest.
struct TransferControl {
  bool uiTakesTransfer;  // the interface transfers the image itself, in SelfXfer, and the host is not told
  bool stopAtRequested;  // the host hears of no image beyond `requestedCount`
  std::uint32_t doneCount;
  std::int32_t requestedCount;
};
static_assert(sizeof(TransferControl) == 12);

// Answers of IScanUI::ProcessEvent.
enum UIEventResult : std::int16_t {
  kUIEventIgnored = 0,
  kUIEventHandled = 1,  // and the scanner connection is to be kept alive
  kUIEventClose = 2,
};

// The order of the operations is the interface. The bundle owns the object.
class IScanUI {
 public:
  // `entry` is TwainBroker's, with the source already open. ScanStation passes null for `ui`, `reg`, `entry` and
  // `control`: the interface then opens the source named in `source` through the source manager.
  virtual bool Open(TW_USERINTERFACE* ui, RegInfo* reg, TW_IDENTITY* source, TW_IDENTITY* application,
                    DSENTRYPROC entry, NameBlock* names, TransferControl* control) = 0;
  virtual bool Close() = 0;
  virtual void XferReady(TransferControl* control) = 0;
  // `broken`: an image triplet failed or was cancelled since the last call. Answers whether the job goes on.
  virtual bool EndXfer(std::int32_t remaining, bool broken) = 0;
  virtual void SelfXfer() = 0;
  // ScanStation passes null when it has no event.
  virtual UIEventResult ProcessEvent(platform::EventRecord* event) = 0;
  // Hands over, once, the MSG_XFERREADY or MSG_CLOSEDSREQ that waits for the host. `message` is MSG_NULL on entry.
  virtual void GetPendingMessage(TW_UINT16* message) = 0;
  virtual void PostMessage(TW_UINT16 message) = 0;
  virtual void Reserved() {}
  virtual void JobDone() = 0;
  virtual void SetHidden(bool hidden) = 0;
  virtual void Idle() = 0;
  // The scanner's start button was pressed.
  virtual void DeviceEvent() = 0;
  // Non-zero when the interface stays on screen between transfers.
  virtual std::int16_t KeepsOpen() = 0;

 protected:
  ~IScanUI() = default;
};

// The bundle's exports.
using UIConnectUIProc = bool (*)(IScanUI** ui);
using UIEntryFromExeProc = bool (*)(std::int32_t reserved, IScanUI** ui);
using UISplashDialogEntryProc = bool (*)();
