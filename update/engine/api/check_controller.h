// One whole update check: software list, self-update decision, model list, driver information, firmware, and the
// information of every candidate, each step a request whose end moves the check on.
#pragma once

#include <optional>

#include "update/engine/api/notifications.h"
#include "update/engine/api/server_access.h"

namespace update {

class CheckDelegate {
 public:
  virtual ~CheckDelegate() = default;
  virtual void CheckDidFail(const RequestError&) {}
  virtual void CheckShouldUpdateFetchwise() {}
  virtual void CheckDidFinish() {}
  // The information of a candidate could not be had: that candidate is dropped and the check goes on with the
  // others. Called once, with the first such failure, just before CheckDidFinish; when no candidate is left, the
  // check fails with it instead.
  virtual void CheckItemDidFail(const RequestError&) {}
};

// Whether the printer I/O access exists, as the device side tells; without it the check has no firmware step.
bool IsExistIo();

class UpdateInfoCheckController {
 public:
  explicit UpdateInfoCheckController(CheckDelegate* delegate);
  ~UpdateInfoCheckController();
  UpdateInfoCheckController(const UpdateInfoCheckController&) = delete;
  UpdateInfoCheckController& operator=(const UpdateInfoCheckController&) = delete;

  void Start();
  void Cancel();
  void SetDelegate(CheckDelegate* delegate) { delegate_ = delegate; }
  bool IsCancelled() const { return cancelled_; }

 private:
  void Fail(const RequestError& error);
  void SoftwareListDidFinish(const Notification& notification);
  void ModelListDidFinish(const Notification& notification);
  void RequestToCheckDriverUpdate();
  void RequestToCheckFirmwareUpdate();
  void RcxFileListDidEnd(const Notification& notification);
  void FirmwareInformationDidEnd(const Notification& notification);
  void QueueFirmwareVersionRequests();
  void FirmwareVersionDidEnd();
  void RequestToDownloadRcxFile();
  void DownloadRcxFileDidEnd(const Notification& notification);
  // Keeps the first firmware exchange that a server failed (untrusted, too slow, too large, cut short, sent
  // elsewhere), which is told once the firmware step is over.
  void NoteFirmwareFailure(const Notification& notification);
  void RequestToObtainSoftwareInformation();
  void SoftwareInformationDidFinish(const Notification& notification);
  void FinishInformation();

  CheckDelegate* delegate_;
  ObserverSet observers_;
  bool cancelled_ = false;
  bool errorFlag_ = false;
  std::optional<RequestError> itemFailure_;  // the first candidate whose information could not be had
  std::optional<RequestError> firmwareFailure_;
  int requestCount_ = 0;
  int completeCount_ = 0;
  int int_FirmwareVersionRequestCount = 0;
  int int_FirmwareVersionRequestCompleteCount = 0;
  int int_RCXFileDownloadRequestCount = 0;
  int int_RCXFileDownloadRequestCompleteCount = 0;
};

}  // namespace update
