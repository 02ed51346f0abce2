// The application's flow: which plug-ins run, for which printer, in which order, and when the program quits.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/carehost/data_model.h"
#include "apps/carehost/host_printer_access.h"
#include "apps/carehost/host_window.h"
#include "apps/carehost/plugin_controller.h"
#include "apps/carehost/utility.h"
#include "platform/events/api/notification_center.h"

namespace carehost {

struct HostServices {
  std::function<std::unique_ptr<HostPrinterAccess>(PrinterSearchDelegate&)> makePrinterAccess;
  std::function<bool()> isInternetConnection = [] { return TmoUtility::IsInternetConnection(); };
  bool olderThan10411 = false;
  std::string pluginsFolder;  // the host bundle's PlugIns
};

// One row of the plug-in list.
struct PluginRow {
  std::string title;
  bool running = false;  // shows the running mark
  bool ended = false;    // the title in grey
};

class TmoApplicationController final : public PrinterSearchDelegate {
 public:
  TmoApplicationController(HostWindow& window, HostServices services);
  ~TmoApplicationController() override;

  void ApplicationDidFinishLaunching(const std::vector<std::string>& arguments);
  void PushNextButton();
  void PushCancelButton() { TerminateApplication(); }
  void DidLoadPrinterList() override;

  int NumberOfRows() const;
  std::optional<PluginRow> Row(int row) const;

  std::string PluginPathWithCode(int code) const;
  const TmoApplicationDataModel* DataModel() const { return dataModel_.get(); }

 private:
  void PluginDidEnd(const platform::Notification& notice);
  void DeviceDidSelected(const platform::Notification& notice);
  void SelectPrinter();
  void AccessDevice();
  bool Setup();
  void TerminateApplication();
  TmoPluginController& PluginController();
  std::map<int, std::string> PluginDictionaryList() const;
  void LaunchPluginsOf(const std::vector<int>& loaded);

  HostWindow& window_;
  HostServices services_;
  std::unique_ptr<TmoPluginController> pluginController_;
  std::unique_ptr<TmoApplicationDataModel> dataModel_;
  std::unique_ptr<HostPrinterAccess> printerAccess_;
  TmoLogController log_;
  std::vector<int> running_;  // the list that the plug-ins are taken from, in order
  std::size_t nextPlugin_ = 0;
  std::int32_t launchPluginCount_ = 0;
  std::optional<int> launchPluginNumber_;
  bool terminated_ = false;
  platform::Observation endObservation_;
  platform::Observation selectionObservation_;
};

}  // namespace carehost
