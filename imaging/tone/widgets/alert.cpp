/*
 * Runs a modal two-button alert and builds message texts, both from the plug-in's resources.
 * MyAlert loads the dialog, sets its font, fills in the message and button titles, then loops
 * until a button answers. Each resource read sits under its own guard, so the file is looked up
 * afresh every time.
 */
#include "imaging/tone/widgets/alert.h"

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_globals.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"

namespace tone {
namespace {

constexpr std::int16_t kAlertStrings = 5009;
constexpr std::int16_t kMessageItem = 4;

platform::ResFileRef PlugInFile() {
  return g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle() : g_hResFile;
}

// The button titles, read once for the plug-in's life.
const std::string& ButtonTitle(int index) {
  static std::string titles[2];
  static bool loaded[2] = {false, false};
  // The index is 1 or 2, one above its array slot; any other value would run outside both arrays.
  if (!loaded[index - 1]) {
    const platform::ResFileGuard plugInResources(PlugInFile());
    const platform::Result<std::string> title = platform::GetIndString(kAlertStrings, index);
    // A fallback title is cached too, so a failed read is not tried again.
    titles[index - 1] = title ? *title : std::string(index == 1 ? "OK" : "Cancel");
    loaded[index - 1] = true;
  }
  return titles[index - 1];
}

// Return and Enter answer the first button, Escape the second, each flashed as if it were clicked; any other key
// only beeps. Clicks go on to the buttons.
bool OkCancelFilterProc(platform::DialogRef dialog, platform::EventRecord* event, std::int16_t* itemHit) {
  if (!event->IsKeyPress()) return false;
  switch (event->Character()) {
    case platform::kReturnChar:
    case platform::kEnterChar: *itemHit = 1; break;
    case platform::kEscapeChar: *itemHit = 2; break;
    default: platform::Beep(); return true;
  }
  dialog->FlashItem(*itemHit);
  return true;
}

}  // namespace

std::string FormatMessage(int index, const std::string& argument) {
  const platform::ResFileGuard plugInResources(PlugInFile());
  const platform::Result<std::string> format = platform::GetIndString(kAlertStrings, index);
  std::string text = format ? *format : std::string("%s");
  // Only the first "%s" is replaced, and the argument goes in verbatim: "Open %s?" with "a%s"
  // gives "Open a%s?". A text without "%s" drops the argument.
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

std::int16_t MyAlert(std::int16_t id, const std::string&, const std::string& message) {
  std::unique_ptr<platform::Dialog> alert;
  {
    const platform::ResFileGuard plugInResources(PlugInFile());
    alert = platform::Dialog::Load(id);
  }
  // Leaves before the beep, so a 0 result means nothing was shown.
  if (!alert) return 0;
  {
    const platform::ResFileGuard plugInResources(PlugInFile());
    const platform::PortScope alertPort(alert->GetPort());
    FindAndSetFont(kDialogFont, false);
  }
  platform::Beep();
  if (platform::ControlRef text = alert->Item(kMessageItem)) text->SetTitle(message);
  if (platform::ControlRef cancel = alert->Item(2)) cancel->SetTitle(ButtonTitle(2));
  if (platform::ControlRef ok = alert->Item(1)) ok->SetTitle(ButtonTitle(1));
  std::int16_t item = 0;
  while (item != 1 && item != 2) item = alert->RunModal(OkCancelFilterProc);
  return item;
}

}  // namespace tone
