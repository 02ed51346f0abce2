// The download-and-install controller over FetchKit's build of the update engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/engine/api/notifications.h"
#include "update/engine/api/server_access.h"
#include "update/fetchkit/api/fetchkit.h"

namespace fetchkit {

class FrameworkController : public FkfFrameworkController {
 public:
  explicit FrameworkController(FkfFrameworkDelegate* delegate = nullptr);
  ~FrameworkController() override;

  FkfFrameworkDelegate* delegate() const override { return id_delegate; }
  void setDelegate(FkfFrameworkDelegate* delegate) override { id_delegate = delegate; }
  long setupInformation() override;
  long downloadAndInstallSoftware(const std::vector<std::string>& uniqueSoftwareNames) override;
  long launchApplication(const std::string& path) override;
  void cleanup() override;
  void downloadCancel() override;
  void setInstallSoftwareRequestList(const std::vector<std::string>& names) override {
    array_installSoftwareRequestList = names;
  }
  std::vector<std::string> installSoftwareRequestList() const override { return array_installSoftwareRequestList; }
  void setCountryCode(const std::string& code) override;
  void setLauncguageCode(const std::string& code) override;
  void setIsAmericanTimeZone(bool american) override;
  void manageValidModelList(const std::vector<std::string>& models) override;

 private:
  void FRC_AddNotifications();
  void FRC_RemoveNotifications();
  void SoftwareListDidFinish(const update::Notification& notification);
  void ModelListDidFinish(const update::Notification& notification);
  void RcxFileListDidEnd(const update::Notification& notification);
  void FirmwareInformationDidEnd(const update::Notification& notification);
  void FirmwareVersionDidEnd();
  void DownloadRcxFileDidEnd();
  void FRC_RequestSoftwareInformation();
  void SoftwareInformationDidFinish(const update::Notification& notification);
  void FRC_RequestDownloadSoftwareDidFinished(const update::Notification& notification);
  void InstallSoftwareDidFinish(const update::Notification& notification);
  // The first error of a batch: everything else is cancelled and the error flag set.
  bool TakeFirstError();
  void StopSetup(const update::RequestError& error);

  FkfFrameworkDelegate* id_delegate = nullptr;
  int int_RequestCount = 0;
  int int_RequestCompleteCount = 0;
  int int_FirmwareVersionRequestCount = 0;
  int int_FirmwareVersionRequestCompleteCount = 0;
  int int_RCXFileDownloadRequestCount = 0;
  int int_RCXFileDownloadRequestCompleteCount = 0;
  bool bool_IsRequestError = false;
  bool bool_IsRequestCancel = false;
  // The first failure of one candidate's information in this batch, told only when no candidate is left.
  std::optional<update::RequestError> itemFailure_;
  std::vector<std::string> array_installSoftwareRequestList;
  update::ObserverSet observers_;
};

FkfError ToFkfError(const update::RequestError& error);

// Whether downloads needing `neededMegabytes` do not fit in `freeMegabytes`: the free room counts in whole megabytes,
// and room exactly equal to the need is too little.
bool IsShortOfRoom(std::int32_t neededMegabytes, double freeMegabytes);

}  // namespace fetchkit
