// The controller of a data source: it sees every triplet first, and passes most of them on to TwainBroker.
#pragma once

#include <memory>
#include <optional>

#include "platform/core/api/bundle.h"
#include "platform/core/api/files.h"
#include "platform/events/api/run_loop.h"
#include "scan/shared/api/reg_info.h"
#include "scan/source/api/scan_ui.h"
#include "scan/twain/api/twain_broker.h"

// A host may end the controller from inside the callback that the controller is sending. So it is shared: whoever
// calls it holds it until the call returns, and Shutdown() does what would otherwise be left to the destructor.
class CDSCtl : public std::enable_shared_from_this<CDSCtl> {
 public:
  explicit CDSCtl(const RegInfo& reg) : reg_(reg) {}
  virtual ~CDSCtl() = default;

  virtual TW_UINT16 DSEntry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

  void Shutdown();
  bool IsInTimer() const { return inTimer_; }

 private:
  enum State { kClosed = 3, kOpen = 4, kEnabled = 5, kTransferReady = 6 };

  struct Triplet {
    template <typename Record>
    Record* As() const {
      return static_cast<Record*>(data);
    }

    TW_IDENTITY* origin;
    TW_UINT32 dg;
    TW_UINT16 dat, msg;
    TW_MEMREF data;
  };

  // ds_ctl.cpp
  TW_UINT16 Forward(const Triplet& triplet) const;
  TW_UINT16 Fail(TW_UINT16 condition);
  TW_UINT16 DoDGControl(const Triplet& triplet);
  TW_UINT16 DoDATCapability(const Triplet& triplet);
  TW_UINT16 DoDATStatus(const Triplet& triplet);
  TW_UINT16 DoMSGOpenDS(const Triplet& triplet);
  TW_UINT16 DoMSGCloseDS(const Triplet& triplet);
  // TWCC_SUCCESS once the lock is held; otherwise the condition that tells why not.
  TW_UINT16 LockMutexFile();
  bool OpenTWPMan();
  void CloseTWPMan();

  // user_interface.cpp
  TW_UINT16 DoDATUserInterface(const Triplet& triplet);
  bool OpenUI(TW_USERINTERFACE* request);
  void CloseUI();
  TW_UINT16 DoDATEvent(const Triplet& triplet);
  TW_UINT16 HandleBrokerEvent(TW_EVENT& event, TW_UINT16 uiResult);
  TW_UINT16 DoDATPendingXfer(const Triplet& triplet);
  TW_UINT16 EndTransferInUI(const Triplet& triplet);
  bool IsMPFEnabled(TW_IDENTITY* origin) const;
  std::int32_t GetRemainCount() const;
  TW_UINT16 DoDGImage(const Triplet& triplet);
  TW_UINT16 DoImageTransfer(const Triplet& triplet);
  void IdleEventLoopTimerProc();
  void PollForMessage();

  OwnedRegInfo reg_;
  TW_IDENTITY application_{}, source_{};
  State state_ = kClosed;
  TW_UINT16 pendingCondition_ = TWCC_SUCCESS;  // the shell's own, for the next DAT_STATUS
  platform::FileLock lock_;

  std::optional<platform::Timer> timer_;
  bool inTimer_ = false;
  bool inTriplet_ = false;

  platform::BundlePtr broker_;
  DSENTRYPROC brokerEntry_ = nullptr;
  DSCloseProc brokerClose_ = nullptr;

  platform::BundlePtr uiBundle_;
  IScanUI* ui_ = nullptr;
  NameBlock names_{};
  TransferControl control_{};
  bool uiHidden_ = false;
  bool transferBroken_ = false;
};

// Gives a variable a value for the length of a scope.
template <typename T>
class StValueChanger {
 public:
  StValueChanger(T& variable, T value) : variable_(variable), saved_(std::exchange(variable, value)) {}
  StValueChanger(const StValueChanger&) = delete;
  ~StValueChanger() { variable_ = saved_; }

 private:
  T& variable_;
  T saved_;
};
