/*
 * Declares the driver object behind the IPmdd interface. IPMInit creates a command set, and nearly
 * all other calls pass through Forward or ForwardGated to a GeneralCmd method of it. Both return
 * false while there is no command set, so a call before IPMInit or after IPMExit fails without
 * harm. Forward runs the method under Guarded, which makes the bundle's resources current and
 * turns an exception into an error word. ForwardGated first asks the command set whether a command
 * may be sent now.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/api/export.h"
#include "platform/core/api/resources.h"
#include "platform/events/api/power.h"
#include "scan/driver/api/pmdd.h"
#include "scan/driver/commands/general_cmd.h"
#include "scan/driver/network_scanner.h"
#include "scan/driver/protocol/command_link.h"

namespace PMDD {

// The command set for a scanner on a cable; null for an unknown command type.
std::unique_ptr<GeneralCmd> CreateCommandSet(const Model& model, std::unique_ptr<CommandLink> link);

// The driver object. It chooses a command set for the model and its connection, and from then on only forwards.
class CPmdd final : public IPmdd {
 public:
  // The bundle's resource file is current during every operation. Without `connect`, network scanners cannot be
  // reached.
  explicit CPmdd(NetworkScannerFactory connect);
  // Runs IPMExit, so an owner may drop the object without closing the scanner first.
  ~CPmdd() override;

  bool IPMInit(RegInfo* reg, std::uint32_t* interfaceType, char* address) override;
  void IPMExit() override;
  void IPMAbort() override;
  bool IPMCancelNetworkInit() override;
  // Once a command set exists its own error word counts. Before that, and after an init that made
  // none, the word comes from the connection steps.
  std::uint32_t IPMGetLastError() override { return scan_ ? scan_->GetLastError() : error_.GetError(); }
  bool IPMQueryHwInfo(QueryHwInfo kind, std::int32_t* size, void* buffer) override;
  bool IPMGetEventStatus(std::uint16_t kind, void* event) override;
  Handle IPMGetHolderTypeEnum(std::uint16_t* count) override;
  Handle IPMGetFilmSizeEnum(std::uint16_t* count) override;
  std::uint32_t IPMGetDDEParaID() override;

  // With a null `info` the record goes to `info_`, which is also where IPMQueryHwInfo gets its
  // answers.
  bool IPMOpenScanner(HardwareInfo* info) override { return Forward(&GeneralCmd::OpenScanner, info ? info : &info_); }
  bool IPMCloseScanner() override;
  bool IPMReset() override { return Forward(&GeneralCmd::ResetScanner); }
  bool IPMCaptureScanner(bool capture) override {
    // Only capturing has to pass the gate. Releasing goes through even when the gate would refuse
    // a command.
    return capture ? ForwardGated(&GeneralCmd::CaptureScanner) : Forward(&GeneralCmd::ReleaseScanner);
  }

  bool IPMGetScannerStatus(OptionType option, std::uint32_t* status) override {
    // A null result pointer is refused first, so neither the gate nor the scanner is bothered with
    // it. The size queries below do the same.
    return status && ForwardGated(&GeneralCmd::GetScannerStatus, option, status);
  }
  bool IPMGetPaperStatus(OptionType option, std::uint32_t* status) override {
    return status && ForwardGated(&GeneralCmd::GetPaperStatus, option, status);
  }
  bool IPMGetCurrentMaxSize(OptionType option, std::uint32_t* width, std::uint32_t* height) override {
    return width && height && ForwardGated(&GeneralCmd::GetCurrentMaxSize, option, width, height);
  }
  bool IPMGetPaperSize(OptionType option, DETECTED_PAPER_SIZE* size, bool* byEnd,
                       DETECTED_PAPER_SIZE* scanSize) override {
    // Only `size` is required here; `byEnd` and `scanSize` are passed on as they come, null
    // included.
    return size && ForwardGated(&GeneralCmd::GetPaperSize, option, size, byEnd, scanSize);
  }
  bool IPMGetPossibleMaxPaperSize(OptionType option, DETECTED_PAPER_SIZE* size) override {
    return size && ForwardGated(&GeneralCmd::GetPossibleMaxPaperSize, option, size);
  }
  bool IPMOCRPaperCheck() override { return Forward(&GeneralCmd::OCRPaperCheck); }
  bool IPMGetHolderType(std::uint16_t* type) override { return type && Forward(&GeneralCmd::GetHolderType, type); }
  // Gated like the status queries, while ejecting and feeding below go straight to the command
  // set.
  bool IPMSelectOption(OptionType option) override { return ForwardGated(&GeneralCmd::SelectOption, option); }
  bool IPMEject() override { return Forward(&GeneralCmd::EjectPage); }
  bool IPMFeed() override { return Forward(&GeneralCmd::FeedPaper); }

  bool IPMSetPreviewStatus(bool preview) override { return Forward(&GeneralCmd::SetPreviewStatus, preview); }
  bool IPMSetWorkArea(const char* path, const char* folder) override {
    return Forward(&GeneralCmd::SetWorkArea, path, folder);
  }
  bool IPMInitAcquire(PMScanParameter* param, PMProgressProc progress) override {
    return Forward(&GeneralCmd::InitAcquire, param, progress);
  }
  bool IPMInitAcquire2(PMScanParameter* param, bool detect, PMProgressProc progress) override {
    return Forward(&GeneralCmd::InitAcquire2, param, detect, progress);
  }
  // Clears `info` before forwarding, so a failed call leaves no values from the previous block.
  bool IPMAcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) override;
  bool IPMAbortScan() override { return Forward(&GeneralCmd::AbortScan); }
  // False can also mean that there is no command set, so it does not prove that a scan ended well.
  bool IPMIsMoreData() override { return Forward(&GeneralCmd::IsMoreData); }
  bool IPMIsSingleThreadScan() override { return Forward(&GeneralCmd::IsSingleThreadScan); }

  // The four focus calls are gated. Their pointers are not tested here but reach the command set
  // unchanged.
  bool IPMSetFocus(std::int32_t position) override { return ForwardGated(&GeneralCmd::SetFocus, position); }
  bool IPMSetAutoFocus(PMAFParameter* area) override { return ForwardGated(&GeneralCmd::SetAutoFocus, area); }
  bool IPMStartAutoFocus(std::int32_t* position) override {
    return ForwardGated(&GeneralCmd::StartAutoFocus, position);
  }
  bool IPMGetFocus(std::int32_t* position, PMAFParameter* area) override {
    return ForwardGated(&GeneralCmd::GetFocus, position, area);
  }
  bool IPMSetEventStatus(std::uint16_t kind, void* value) override {
    // Not held back during system sleep, unlike IPMGetEventStatus, which then skips the command
    // set.
    return Forward(&GeneralCmd::SetEventStatus, kind, value);
  }
  bool IPMResetMaintenanceCount(EMaintenanceCount counter) override {
    return Forward(&GeneralCmd::ResetMaintenanceCount, counter);
  }
  bool IPMGetMaintenanceCount(EMaintenanceCount counter, std::uint32_t* count) override {
    return Forward(&GeneralCmd::GetMaintenanceCount, counter, count);
  }

  // This and the parameter queries after it skip the gate, so they do not depend on whether a
  // command may be sent. `out` is handed on untested.
  bool IPMGetResolution(PM_ResoInfo* in, PM_ResoInfo* out, ScanSpeedType speed) override {
    return Forward(&GeneralCmd::GetResolution, in, out, speed);
  }
  bool IPMGetDICEResolution(PM_DICEResolution* in, PM_DICEResolution* out, ScanSpeedType speed) override {
    return Forward(&GeneralCmd::GetDICEResolution, in, out, speed);
  }
  bool IPMGetMoireParam(std::uint32_t resolution, DescreeningLevel level, PM_MoireParam* out) override {
    return Forward(&GeneralCmd::GetMoireParam, resolution, level, out);
  }
  bool IPMGetUSMParam(std::uint32_t resolution, USMLevel level, FilmType film, PM_USMParam* out, OptionType option,
                      BLCLevel backlight) override {
    return Forward(&GeneralCmd::GetUSMParam, resolution, level, film, out, option, backlight);
  }
  bool IPMGetReviseParam(FilmType film, PM_ReviseBaseParam* out, OptionType option) override {
    return Forward(&GeneralCmd::GetReviseParam, film, out, option);
  }
  bool IPMGetColorSmoothingParam(PM_ClrSmoothParam* out) override {
    return Forward(&GeneralCmd::GetColorSmoothingParam, out);
  }
  bool IPMGetDustRemoveParam(DustRemoveLevel level, FilmType film, PM_DustRemoveParam* out) override {
    return Forward(&GeneralCmd::GetDustRemoveParam, level, film, out);
  }
  bool IPMGetGrainReductionParam(std::uint32_t resolution, GrainReductionLevel level,
                                 PM_GrainReductionParam* out) override {
    return Forward(&GeneralCmd::GetGrainReductionParam, resolution, level, out);
  }
  bool IPMGetClipCtlParam(PM_ClipCtlParm* out) override { return Forward(&GeneralCmd::GetClipCtlParam, out); }
  bool IPMGetRGBCompositeRatio(ScanSpeedType speed, PM_RGBCompositeRatio* out) override {
    return Forward(&GeneralCmd::GetRGBCompositeRatio, speed, out);
  }

  // This and the next three calls give fixed answers and do not touch the command set, whether or
  // not a scanner is connected.
  bool IPMDoScannerMaintenance(EScannerMaintenanceMode) override { return false; }
  bool IPMSubOpenScanner() override { return false; }
  void IPMSubCloseScanner() override {}
  bool IPMThreadLock(bool) override { return false; }

 private:
  // Runs `work` with the bundle's resources current. The driver throws only for want of memory.
  template <class Work>
  bool Guarded(Work work) {
    // The handler records the memory error in `error_`, not in the command set.
    return platform::ExportGuard([this](platform::Thrown) { return error_.Fail(kPMErrMemory); }, work);
  }
  // `operation` is a pointer to a GeneralCmd method, and a virtual one still ends in the override
  // of the actual command set. Its type is deduced, so the name of an overloaded method cannot be
  // passed without a cast. Arguments are taken by value, so results must travel through pointers;
  // a reference would fill a copy.
  template <class Operation, class... Arguments>
  bool Forward(Operation operation, Arguments... arguments) {
    return scan_ && Guarded([&] { return (*scan_.*operation)(arguments...); });
  }
  template <class Operation, class... Arguments>
  bool ForwardGated(Operation operation, Arguments... arguments) {
    // The order matters: the gate is a method of the command set, so `scan_` must be tested before
    // it. A refusal returns false without calling `operation`.
    return scan_ && scan_->CheckSendingCommand() && Forward(operation, arguments...);
  }

  // The steps of IPMInit, run inside its guard. PMInitialize calls GetHardwareInfo first and then
  // one of the two connecting methods, which leave their result in `scan_`.
  bool PMInitialize(RegInfo& reg, std::uint32_t& interfaceType, char* address);
  bool GetHardwareInfo(const RegInfo& reg);
  bool ConnectLocally(RegInfo& reg, const Model& model);
  bool ConnectOverNetwork(RegInfo& reg, const Model& model, char* address);
  std::shared_ptr<INetworkScanner> Network();
  void SetNetwork(std::shared_ptr<INetworkScanner> network);

  // May be null; a network scanner then fails with kPMErrDeviceMissing.
  const NetworkScannerFactory connect_;
  // Handed to the model, the device and the link. It is declared before `network_` and `scan_`, so
  // it is destroyed after them.
  CErrorHandler error_;
  HardwareInfo info_;  // for callers that bring no record of their own

  // The description reader is given this member's address, so it must stay in place as long as
  // `description_` exists.
  FSSpec descriptionFile_{};
  std::unique_ptr<CFileIoHRD> description_;
  // Guards the pointer `network_` only, not the calls made through it.
  std::mutex networkMutex_;
  std::shared_ptr<INetworkScanner> network_;
  // Null until a connection succeeds far enough to make a command set. Unlike `network_` it has no
  // lock, so the calls that come from another thread must not use it.
  std::unique_ptr<GeneralCmd> scan_;

  // Written by the power observer's callback and read by IPMGetEventStatus, hence atomic.
  std::atomic<bool> systemSuspended_ = false;
  // Its callback holds `this` and writes the flag above. Being declared last, it would also be
  // destroyed first.
  std::optional<platform::PowerObserver> suspendObserver_;
};

}  // namespace PMDD
