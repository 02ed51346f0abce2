// A translator's aid: once the window is up, every page is shown in turn and the key of each text that does not fit
// its control goes to standard error, one line each. Nothing is sent to a device; the sequence is not used.
#include <cstdio>

#include "apps/netsetup/window/main_window_controller.h"
#include "apps/netsetup/window/property_keys.h"
#include "apps/netsetup/window/window_support.h"

namespace netsetup {
namespace {

constexpr platform::Duration kStepDelay = std::chrono::milliseconds(50);
// The walk ends after this many page ids in a row without a page.
constexpr int kMissingPagesToEnd = 100;

void LogBoundary(const char* which) {
  std::fprintf(stderr, "### %s Localize Check (%s_%s) ###\n", which, LocalizedString("LanguageCode").c_str(),
               LocalizedString("CountryCode").c_str());
}

}  // namespace

bool OVMainWindowController::CheckWindowControl(QWidget* control, const char* key) {
  // A hidden control has no room of its own to be measured against.
  if (control->isHidden() || OVBaseViewController::ControlSizeCheck(control)) return true;
  OVBaseViewController::LogLocalizeMisfit(key);
  return false;
}

void OVMainWindowController::LocalizeCheck() {
  if (!m_window) return;
  LogBoundary("Start");
  static constexpr const char* kStepKeys[OVMainWindow::kSteps] = {
      "STEP_BEFORE_SETUP", "STEP_SELECT_PRINTER", "STEP_PRINTER_SETTING", "STEP_COMPUTER_SETTING", "STEP_FINISH"};
  for (int k = 0; k < OVMainWindow::kSteps; ++k) CheckWindowControl(m_window->StepTitle(k), kStepKeys[k]);
  CheckWindowControl(m_window->NextButton(), "BUTTON_NEXT");
  CheckWindowControl(m_window->BackButton(), "BUTTON_BACK");
  CheckWindowControl(m_window->EditButton(), "BUTTON_EDIT");
  CheckWindowControl(m_window->SkipButton(), "BUTTON_SKIP");
  CheckWindowControl(m_window->CancelButton(), "BUTTON_CANCEL");
  SetControlTitle(m_window->NextButton(), FrameworkString("BUTTON_FINISH"));
  m_window->Relayout();
  CheckWindowControl(m_window->NextButton(), "BUTTON_FINISH");
  if (OVBaseViewController* current = CurrentViewController()) m_window->RemovePageView(current->ContentView());
  After(kStepDelay, [this] { LocalizeCheckForTimer(0); });
}

void OVMainWindowController::LocalizeCheckForTimer(int pageID) {
  if (!m_window) return;
  if (pageID >= 1)
    if (OVBaseViewController* previous = ViewController(pageID - 1)) m_window->RemovePageView(previous->ContentView());
  OVBaseViewController* page = nullptr;
  int id = pageID;
  for (int missing = 0; (page = ViewController(id)) == nullptr; ++id) {
    if (++missing > kMissingPagesToEnd) {
      LogBoundary("End");
      return;
    }
  }
  m_window->ShowPageView(page->ContentView());
  platform::PropertyList property = page->Property();
  MergeEntries(property, OptionProperty());
  page->SetProperty(property);
  page->LocalizeCheck();
  SetControlTitle(m_window->TitlePane(), page->PropertyText(PROPKEY_PaneTitle));
  m_window->Relayout();
  if (!OVBaseViewController::ControlSizeCheck(m_window->TitlePane()))
    OVBaseViewController::LogLocalizeMisfit(page->PaneTitleID());
  After(kStepDelay, [this, next = id + 1] { LocalizeCheckForTimer(next); });
}

}  // namespace netsetup
