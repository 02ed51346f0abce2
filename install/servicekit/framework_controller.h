// The controller that the setup navigator drives: it checks the parameters, makes the environment managers, answers
// status questions, decides which service views run and in which order, keeps the install condition that the views
// share, and passes the navigator's buttons to the view that shows.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/servicekit/api/setup_service_kit.h"
#include "install/servicekit/managers.h"
#include "platform/events/api/notification_center.h"

namespace servicekit {

class FrameworkController;

// Every service view's controller. A view ends itself by calling NextViewWithController with itself.
class GdsInstallBaseController {
 public:
  explicit GdsInstallBaseController(FrameworkController& controller) : framework_Controller(controller) {}
  virtual ~GdsInstallBaseController() = default;
  GdsInstallBaseController(const GdsInstallBaseController&) = delete;
  GdsInstallBaseController& operator=(const GdsInstallBaseController&) = delete;

  // Puts the view into the container, or goes on to the next view.
  virtual void ShowInvitationView() {}
  // Asked when the research and portal views are made: anything but 0 drops the view.
  virtual long InstallCheck() { return kStatusNoError; }
  virtual void ShowNextView() {}
  virtual void ShowBackView() {}

 protected:
  FrameworkController& framework_Controller;
  std::string string_InstallDownloadFolderPath;
};

// The "please wait" view that stands in the container until the first service view shows.
class GdsWaitController {
 public:
  virtual ~GdsWaitController() = default;
  virtual void ShowInvitationView() = 0;
  virtual void StopWaitView() = 0;
};

enum class ViewKind { kApplet, kMXP, kOReg, kRemainder, kFetchwise };

// What the controller makes. The framework gives its managers and views; tests give their own.
class ServiceFactory {
 public:
  virtual ~ServiceFactory() = default;
  virtual std::unique_ptr<GdsNetworkManager> MakeNetworkManager() = 0;
  // Null when the information service does not load.
  virtual std::unique_ptr<GdsGoOlvexManager> MakeGoOlvexManager(const PropertyList& parameters) = 0;
  // Null when PrinterLink does not load.
  virtual std::unique_ptr<GdsPrinterStatusManager> MakePrinterStatusManager(const PropertyList& parameters) = 0;
  // Null for a view that cannot be made.
  virtual std::unique_ptr<GdsInstallBaseController> MakeView(ViewKind kind, FrameworkController& controller) = 0;
  virtual std::unique_ptr<GdsWaitController> MakeWaitView(FrameworkController& controller) = 0;
};

class FrameworkController : public GdsFrameworkController {
 public:
  // `modifierFlags` are the flags of the event that the navigator is handling now.
  FrameworkController(const GdsParameters* parameters, std::uint32_t modifierFlags,
                      std::shared_ptr<ServiceFactory> factory);
  ~FrameworkController() override;

  std::optional<PropertyList> statusInfo(const PropertyList& request) override;
  bool runInstall(const GdsParameters& parameters) override;
  void flagsChanged(std::uint32_t modifierFlags) override;
  void keyDown() override;

  // What the views read.
  GdsGoOlvexManager* GoOlvexManager() const { return goOlvex_Manager.get(); }
  GdsPrinterStatusManager* PrinterStatusManger() const { return printerStatus_Manager.get(); }
  void* ParentWindow() const { return window_; }
  void* CustomView() const { return view_; }
  std::optional<std::string> ModelName() const { return Text("modelName"); }
  std::optional<std::string> DeviceID() const { return Text("deviceID"); }
  std::optional<std::string> Market() const { return Text("market"); }
  std::optional<std::string> FrameworkPath() const { return Text("frameworkPath"); }
  std::optional<std::string> VersionInfo() const { return Text("version"); }
  std::optional<std::string> FetchwiseInstallerPath() const { return Text("fetchwiseInstallerPath"); }
  bool IsWideLayout() const { return VersionInfo() != "FY11"; }
  std::optional<std::string> NetworkStatus();
  int ActionMode() const { return int_ActionMode; }
  int InstallCondition() const { return int_InstallCondition; }
  // Adds bits; none is ever taken away.
  void SetInstallCondition(int bits) { int_InstallCondition |= bits; }
  void NextViewWithController(GdsInstallBaseController* view);
  void SetStatusErrorCode(long code);
  long StatusCode() const;
  const PropertyList& Parameters() const { return mutableDictionary_ParamInfo; }
  GdsInstallBaseController* CurrentController() const { return id_CurrentController; }
  // The object that the navigator knows the controller by, the sender of the finish notice.
  void SetPublicObject(const void* object) { publicObject_ = object; }

 private:
  long SetUp(const GdsParameters* parameters);
  std::optional<std::string> Text(std::string_view key) const;
  std::optional<std::vector<std::string>> SupportKind();
  std::optional<std::vector<std::string>> OperationKind();
  GdsInstallBaseController* ViewFor(ViewKind kind);
  GdsInstallBaseController* MakeCheckedView(ViewKind kind, int conditionBit);
  void EnsurePrinterStatusManager();
  GdsWaitController* WaitView();
  void ButtonPressed(const platform::Notification& notice);

  std::shared_ptr<ServiceFactory> factory_;
  PropertyList mutableDictionary_ParamInfo;
  void* view_ = nullptr;
  void* window_ = nullptr;
  std::vector<GdsInstallBaseController*> mutableArray_InstallOrder;
  std::unique_ptr<GdsGoOlvexManager> goOlvex_Manager;
  std::unique_ptr<GdsNetworkManager> network_Manager;
  std::unique_ptr<GdsPrinterStatusManager> printerStatus_Manager;
  bool printerStatusTried_ = false;
  std::map<ViewKind, std::unique_ptr<GdsInstallBaseController>> views_;
  std::map<ViewKind, bool> viewTried_;
  std::unique_ptr<GdsWaitController> waitController;
  GdsInstallBaseController* id_CurrentController = nullptr;
  int int_ActionMode = 0;
  int int_InstallCondition = 0;
  std::uint32_t unsigned_Modifier = 0;
  std::optional<std::vector<std::string>> supportKind_;
  std::optional<std::vector<std::string>> operationKind_;
  std::vector<std::pair<std::string, GdsInstallBaseController*>> installController_;
  platform::Observation buttonObservation_;
  const void* publicObject_ = this;
};

// Install-condition bits.
inline constexpr int kConditionNoApplet = 1;
inline constexpr int kConditionNoMXP = 2;

}  // namespace servicekit
