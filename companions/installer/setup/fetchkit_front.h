// The setup navigator's FetchKit page beneath its widgets: the printer model and the applications that the command
// line names go to FetchKit.framework, whose answer is the list of those the server has; Install downloads, installs
// and, when asked, opens one of them, with its progress. No Qt here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/bundle.h"
#include "platform/events/api/notification_center.h"
#include "update/fetchkit/api/fetchkit.h"

namespace setup {

struct FetchKitOptions {
  std::string model;
  std::vector<std::string> applications;
  bool debug = false;
};

// "--fetchkit-model MODEL" with one "--fetchkit-application NAME" per application, and "--fetchkit-debug" for the
// framework's simulation; nothing without a model and an application.
std::optional<FetchKitOptions> ParseFetchKitArguments(const std::vector<std::string>& arguments);

class FetchKitView {
 public:
  virtual ~FetchKitView() = default;
  virtual void ShowChecking() {}
  virtual void ShowApplications(const std::vector<std::string>& /*names*/) {}
  // The check ended without a list; `code` is FetchKit's error, 0 when it gave none.
  virtual void ShowCheckFailed(long /*code*/) {}
  // kind: 0 download, 1 install, 2 opening the application.
  virtual void ShowProgress(int /*kind*/, int /*percent*/) {}
  virtual void ShowActionEnded(const std::string& /*application*/, std::optional<long> /*error*/) {}
};

class FetchKitFront {
 public:
  // The framework at `frameworkPath`, the installation's unless another is given.
  FetchKitFront(FetchKitOptions options, FetchKitView& view, std::string frameworkPath = {});
  ~FetchKitFront();
  FetchKitFront(const FetchKitFront&) = delete;
  FetchKitFront& operator=(const FetchKitFront&) = delete;

  // Asks for the list; false when FetchKit cannot be loaded or set up (the view has been told).
  bool Start();
  // Installs one application of the list and opens it afterwards when asked; false when FetchKit refused at once.
  bool Install(const std::string& application, bool open);
  bool IsBusy() const { return busy_; }

 private:
  FetchKitOptions options_;
  FetchKitView& view_;
  std::string frameworkPath_;
  platform::BundlePtr framework_;
  FkfSetuviaFrameworkControllerDestroy* destroy_ = nullptr;
  fetchkit::FkfSetuviaFrameworkController* controller_ = nullptr;
  std::vector<platform::Observation> observations_;
  bool busy_ = false;
};

}  // namespace setup
