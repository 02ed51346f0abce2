// What the application's flow needs of its window, its sheets and its alerts, so that it runs without a display in
// tests. The Qt window implements it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace carehost {

// The host's alerts; each is answered true by its first button.
inline constexpr int kAlertAskToContinueOffline = 1000;
inline constexpr int kAlertOffline = 1001;
inline constexpr int kAlertNoPrinterOrPlugin = 1002;

class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual void SetupWindow() = 0;
  virtual void SetHiddenTableView(bool hidden) = 0;
  virtual void OrderFrontMainWindow() = 0;
  virtual void ReloadTableView() = 0;

  virtual void BeginSheetAccessPanel(const std::string& text) = 0;
  virtual void EndSheetAccessPanel() = 0;
  virtual bool IsSheetRisen() const = 0;

  // An empty list leaves the choice as it was.
  virtual void SetSelectPrinterTitleList(const std::vector<std::string>& deviceIDs) = 0;
  // Shows the selection sheet; the choice comes as the selection notice.
  virtual void RunModalSelectPrinter() = 0;
  virtual bool IsSheetRisenSelectDevice() const = 0;
  // Ends the selection sheet as any sender but its Select button would: nothing is posted.
  virtual void EndSelectionSheetSilently() = 0;

  // True for the first button. Without anyone to answer it, the answer that ends the program.
  virtual bool ShowAlert(int code) = 0;
  // Ends the application's run.
  virtual void Terminate() = 0;
  // The host's text for a key; empty without one.
  virtual std::string LocalizedString(std::string_view key) const = 0;
};

}  // namespace carehost
