// What the program hands the wizard's window, and what the window asks of the program: the pages by id, the helpers
// that carry out some of the pages' requests, and the answers to quitting.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/api/property_list.h"

class QWidget;

namespace netsetup {

class OVBaseViewController;
class OVEasyNIFList;
class OVEFWHandle;

// What the controller asks of the program around it.
class OVApplicationLink {
 public:
  // The Quit menu item: the program decides as it does for any request to quit, and may ask the controller to
  // QuitRequestWithApplicationDelegate(true), then waits for ReplyToApplicationShouldTerminate.
  virtual void RequestTermination() = 0;
  virtual void ReplyToApplicationShouldTerminate(bool terminate) = 0;
  // Quits; with no window left the program ends at once.
  virtual void Terminate() = 0;
  // Ends the process at once with the status, writing nothing.
  virtual void ExitImmediately(int status) = 0;

 protected:
  ~OVApplicationLink() = default;
};

// The helpers and panels that carry out some of the pages' requests. An empty function does nothing.
struct OVWindowHelpers {
  // Hands the helpers the framework handle once the pages are built, and null before the handle goes.
  std::function<void(OVEFWHandle* handle)> setup;
  std::function<void()> runScanPrefsTool;
  std::function<void()> skipScanPrefsTool;
  std::function<void()> openMemoryCard;
  std::function<void(const std::string& folder)> saveMCMountApp;
  std::function<void()> runPrinterDiagnosis;
  std::function<void(QWidget* window)> showPasswordPanel;
  std::function<void(QWidget* window, OVEFWHandle& handle, const platform::PropertyList& ssidInfo)> showAutoSSIDPanel;
  std::function<void(QWidget* window, OVEFWHandle& handle)> showConfirmConnectedMethodPanel;
};

// How one page is made; null when it cannot be.
using PageFactory = std::function<std::unique_ptr<OVBaseViewController>(OVEasyNIFList* nifList)>;
struct PageEntry {
  int pageID;
  PageFactory make;
};
// The pages in the order they are made.
using PageTable = std::vector<PageEntry>;

}  // namespace netsetup
