// The setup navigator's controller: the model and the applications it offers in, plain notifications out.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/fetchkit/api/fetchkit.h"
#include "update/fetchkit/framework_controller.h"

namespace fetchkit {

// It is its inner controller's delegate; the delegate messages are public so that tests can play the engine's part.
class SetuviaFrameworkController : public FkfSetuviaFrameworkController, public FkfFrameworkDelegate {
 public:
  // Null when the information is not usable.
  static std::unique_ptr<SetuviaFrameworkController> Create(const PropertyList& information);
  SetuviaFrameworkController();
  ~SetuviaFrameworkController() override;

  long setupInformation() override;
  long startAction(const PropertyList& action) override;
  void cleanup() override { frameworkController_Controller->cleanup(); }

 private:
  // What the simulation threads share with the controller; they outlive it only to end.
  struct Shared {
    bool alive = true;  // read and written on the main thread only
  };
  bool SFC_SetupFrameworkBehavior(const PropertyList& information);
  std::vector<std::string> SFC_RequestApplicationNameList() const;
  std::optional<std::string> SFC_InstalledSoftwarePath(const std::string& uniqueSoftwareName) const;
  static void SFC_SetupInformationThread(SetuviaFrameworkController* self, std::shared_ptr<Shared> shared,
                                         std::vector<std::string> names);
  static void SFC_StartActionThread(SetuviaFrameworkController* self, std::shared_ptr<Shared> shared,
                                    std::string applicationName, bool launch);
  // From a simulation thread: the main thread posts it, and the thread waits until it has.
  static void SFC_SendNotification(const std::shared_ptr<Shared>& shared, std::string_view name,
                                   const PropertyList& userInfo, const std::function<void()>& before = {});
  void Progress(int kind, int percent);
  void ActionEnd(std::optional<long> errorCode);

  void fetchwiseSetupWillStart(FkfFrameworkController*) override;
  void fetchwiseSetupDidEnd(FkfFrameworkController*) override;
  void fetchwiseSetupStopWithError(FkfFrameworkController*, const FkfError& error) override;
  void fetchwiseDownloadWillStart(FkfFrameworkController*, const PropertyList&) override {
    Progress(kOperationDownload, 0);
  }
  void fetchwiseDownlaodProgress(FkfFrameworkController*, int percent) override {
    Progress(kOperationDownload, percent);
  }
  void fetchwiseInstallWillStart(FkfFrameworkController*) override { Progress(kOperationInstall, 100); }
  void fetchwiseDownloadInstallWithError(FkfFrameworkController*, const FkfError& error) override {
    ActionEnd(error.code);
  }
  void fetchwiseInstallDidFinished(FkfFrameworkController*) override;
  void fetchwiseLaunchApplicationWillStart(FkfFrameworkController*) override { Progress(kOperationLaunch, 100); }
  void fetchwiseApplicationDidTerminate(FkfFrameworkController*, const PropertyList& result) override;
  void fetchwiseFkUpdateExist(FkfFrameworkController*) override;

  std::unique_ptr<FrameworkController> frameworkController_Controller;
  PropertyList array_RequestApplicationInfoList;
  std::map<std::string, std::string> mutableDictionary_uniqueSoftwareInfo;
  PropertyList dictionary_ActionInfo;
  bool bool_isDebugMode = false;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace fetchkit
