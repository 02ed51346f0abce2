// Building the window and its pages, moving between pages, and the button rules.
#include "apps/netsetup/window/main_window_controller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTransform>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/property_keys.h"
#include "apps/netsetup/window/window_support.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"

namespace netsetup {
namespace {

// The page ids whose buttons the window overrides.
enum : int {
  kPageFirewall = 0,
  kPageProbe = 1,
  kPageNIFList = 2,
  kPageWirelessSSID = 6,
  kPageSending = 13,
  kPagePolling = 15,
  kPageComplete = 19,
  kPageFailed = 20,
  kPageDiagnosisGuide = 46,
  kPageCablelessOperation = 50,
  kPageWirelessSetupMethod = 53,
  kPageCablelessManual = 60,
};
constexpr int kConnectionTypeMoveDevice = 10;

// Indexed by step number: entry k titles step k of the band, and UpdateAfterOperationPaneChanged
// compares the same k with the framework's category, so the order here must follow the categories
// 0 to 4.
constexpr const char* kStepTitleKeys[OVMainWindow::kSteps] = {
    "STEP_BEFORE_SETUP", "STEP_SELECT_PRINTER", "STEP_PRINTER_SETTING", "STEP_COMPUTER_SETTING", "STEP_FINISH"};

constexpr platform::Duration kAutoChangeDelay = std::chrono::milliseconds(50);

}  // namespace

// The base is initialised before the members, so parts.makeCore is read before parts is moved into
// m_parts. The end notification is observed here and not in RegisterObservers, so the program can
// also end when no window was ever built.
OVMainWindowController::OVMainWindowController(OVApplicationLink& application, Parts parts)
    : MainWindowControllerCore(parts.makeCore), m_application(application), m_parts(std::move(parts)) {
  Observe(OVTerminateFrameworkCompletedNotification, &OVMainWindowController::TerminateFrameworkCompleted);
}

// The order matters. The flag goes down first, so tasks already queued by OnMainLoop do nothing;
// then the framework, the observations and the timers are cut off, since their callbacks hold a
// bare pointer to this controller.
OVMainWindowController::~OVMainWindowController() {
  *m_alive = false;
  StopHearingFramework();
  m_observations.clear();
  m_timers.clear();
  // The pages' root views are the pages' own; the window must not take them along.
  if (OVBaseViewController* current = CurrentViewController(); current && m_window)
    m_window->RemovePageView(current->ContentView());
  // The panes were built with references to the page map and to this controller, so they go before
  // the pages do.
  m_objOperations.clear();
  m_window.reset();
  m_objViewControllers.clear();
  // The handle goes with the part of the controller beneath; the helpers outlive it.
  if (m_parts.helpers.setup && GetOVEFWHandle()) m_parts.helpers.setup(nullptr);
}

// The stored callback holds a bare pointer to the controller, so an observation must not outlive
// it; the destructor clears the list for that reason.
void OVMainWindowController::Observe(const char* name, Handler handler, const void* sender) {
  m_observations.emplace_back(name, sender, [this, handler](const platform::Notification& n) { (this->*handler)(n); });
}

// May be called from the framework's own thread; the task runs later on the main loop. The queued
// closure keeps only a weak reference to m_alive, so a task that comes up after destruction has
// begun finds the flag false or gone and is dropped.
void OVMainWindowController::OnMainLoop(std::function<void()> task) {
  platform::RunLoop::Main()->Post([alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
    if (const auto live = alive.lock(); live && *live) task();
  });
}

// Each call gets a new id and its own timer, so several delays can be pending at once and a later
// one does not replace an earlier one. Clearing m_timers cancels those still waiting.
void OVMainWindowController::After(platform::Duration delay, std::function<void()> task) {
  const std::uint64_t id = ++m_lastTimer;
  m_timers[id] = std::make_unique<platform::Timer>(delay, platform::Duration::zero(), [this, id, task] {
    // The timer goes first; the task may schedule the next one, or end the controller.
    OVMainWindowController* self = this;
    // Erasing the entry destroys the timer, and the closure it owns, with its captured task and
    // this, may go with it. Both are therefore copied to the stack first, and no capture may be
    // read after the erase.
    const std::function<void()> action = task;
    self->m_timers.erase(id);
    action();
  });
}

// Null without a framework, and callers also allow for a page id that has no page, so the result
// must be checked before use.
OVBaseViewController* OVMainWindowController::CurrentViewController() const {
  const COVEFW* core = GetOVEFW();
  return core ? ViewController(core->GetCurrentPageID()) : nullptr;
}

// The enum value is the position in m_objOperations, which MakeOperations fills in index order.
// Before SetupUI and after WindowWillClose the list is empty, so the result is null and
// ChangeOperation does nothing; a delayed page change that fires after closing ends here.
OVOperationPane* OVMainWindowController::Pane(OperationPaneIndex index) const {
  const auto at = static_cast<std::size_t>(index);
  return at < m_objOperations.size() ? m_objOperations[at].get() : nullptr;
}

// Without a framework the key itself comes back, so a control shows its key and not an empty text.
// ResourcePath gives an empty path in the same case.
std::string OVMainWindowController::FrameworkString(const char* key) const {
  const COVEFW* core = GetOVEFW();
  return core ? StringFromCOVString(core->GetStringEx(key)) : std::string(key);
}

std::string OVMainWindowController::ResourcePath(const char* key) const {
  const COVEFW* core = GetOVEFW();
  return core ? StringFromCOVString(core->GetResourceFilePath(key)) : std::string();
}

// ---- construction

bool OVMainWindowController::SetupUI() {
  // Pages come first because the panes are given the page map. On failure neither panes nor
  // helpers are set up, though the pages made so far stay in the map.
  if (!MakeViewControllers()) return false;
  MakeOperations();
  SetupHelpers();
  return true;
}

bool OVMainWindowController::MakeViewControllers() {
  for (const PageEntry& entry : m_parts.pages) {
    std::unique_ptr<OVBaseViewController> page = entry.make ? entry.make(NIFList()) : nullptr;
    // One entry without a factory, or whose factory gives nothing, fails the whole setup. Two
    // entries with the same page id do not fail: the later page replaces the earlier one.
    if (!page) return false;
    page->SetPageID(entry.pageID);
    m_objViewControllers[entry.pageID] = std::move(page);
  }
  // Runs once all pages exist. The start options are merged into each page's own properties, and
  // the modified flag is cleared last so that these starting values do not count as the user's
  // edits.
  for (auto& [id, page] : m_objViewControllers) {
    platform::PropertyList property = page->Property();
    MergeEntries(property, OptionProperty());
    page->SetProperty(property);
    page->SetModify(false);
  }
  return true;
}

// Needs a live framework handle, as the pointer is dereferenced for each pane. It must run only
// once, because it appends: a second run would leave panes beyond the positions that Pane looks
// up.
void OVMainWindowController::MakeOperations() {
  for (int index = 0; index < kOperationPaneCount; ++index)
    m_objOperations.push_back(std::make_unique<OVOperationPane>(static_cast<OperationPaneIndex>(index),
                                                                *GetOVEFWHandle(), m_objViewControllers, *this));
}

void OVMainWindowController::SetupHelpers() {
  if (m_parts.helpers.setup) m_parts.helpers.setup(GetOVEFWHandle());
}

// ---- the window

void OVMainWindowController::ShowWindow() {
  // The window is built on the first call only; later calls bring the same window to the front and
  // refresh its page.
  if (!m_window) BuildWindow();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  if (OVBaseViewController* current = CurrentViewController()) {
    m_window->ShowPageView(current->ContentView());
    current->PrepareVisible();
    if (!current->IsEnabled()) current->SetEnabled(true);
  }
  // No pane caused this refresh, hence the null argument. It sets the step band, title and buttons
  // for the page just shown, and may already move on or end the program when the framework says to
  // skip that page.
  UpdateAfterOperationPaneChanged(nullptr);
}

// Runs once per window. Everything after the first statement uses m_window, and the observers are
// registered last so that their handlers find a finished window; registering them twice would run
// each handler twice.
void OVMainWindowController::BuildWindow() {
  m_window = std::make_unique<OVMainWindow>(*this, m_parts.rightToLeft);
  LocalizeMenu(platform::MainBundle().Get(), m_window->menuBar(), "MainMenu");
  MakeStepPaneCategories();
  m_window->SetStepPaneImage(QString::fromStdString(ResourcePath("BACKGROUND_IMAGE")));
  m_window->HelpButton()->hide();  // for good: there is no help to show
  SetupButtonPane();
  m_window->setWindowTitle(QString::fromStdString(FrameworkString("APP_CAPTION")));
  // Centres in the area left free by panels and docks. For a free area of 1920x1040 at (0, 40) and
  // a frame of 800x600, the centre is (959, 559) and the window's top left becomes (560, 260).
  // Without a screen the position is left to the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
  }
  HideWorkerProgress();
  RegisterObservers();
}

void OVMainWindowController::MakeStepPaneCategories() {
  for (int k = 0; k < OVMainWindow::kSteps; ++k) {
    SetControlTitle(m_window->StepTitle(k), FrameworkString(kStepTitleKeys[k]));
    m_window->StepTitle(k)->setProperty("tag", k);
  }
}

void OVMainWindowController::SetupButtonPane() {
  SetControlTitle(m_window->NextButton(), FrameworkString("BUTTON_NEXT"));
  SetControlTitle(m_window->BackButton(), FrameworkString("BUTTON_BACK"));
  SetControlTitle(m_window->EditButton(), FrameworkString("BUTTON_EDIT"));
  SetControlTitle(m_window->SkipButton(), FrameworkString("BUTTON_SKIP"));
  SetControlTitle(m_window->CancelButton(), FrameworkString("BUTTON_CANCEL"));
}

// RefreshControls serves three notifications that only affect the button rules.
void OVMainWindowController::RegisterObservers() {
  using C = OVMainWindowController;
  Observe(OVFirstProbeRequestNotification, &C::DoFirstProbeRequest);
  Observe(OVReprobeRequestNotification, &C::DoReprobeRequest);
  Observe(OVGetDetailRequestNotification, &C::DoGetDetailRequest);
  Observe(OVGetWirelessLANInfoRequestNotification, &C::DoGetWirelessLANInfoRequest);
  Observe(OVSetDetailRequestNotification, &C::DoSetDetailRequest);
  Observe(OVInputPasswordRequestNotification, &C::DoInputPasswordRequest);
  Observe(OVRebootPollingRequestNotification, &C::DoRebootPollingRequest);
  Observe(OVGetNetworkDiagnosisRequestNotification, &C::DoGetNetworkDiagnosisRequest);
  Observe(OVNextViewAutoChangeNotification, &C::NextViewAutoChanged);
  Observe(OVBackViewAutoChangeNotification, &C::BackViewAutoChanged);
  Observe(OVCurrentViewAutoChangeFailedNotification, &C::CurrentViewAutoChangeFailed);
  // The one observation bound to a sender: only this list's own selection changes count.
  Observe(OVNIFListSelectionChangedNotification, &C::NIFListSelectionChanged, NIFList());
  Observe(OVSetDetailCompletedNotification, &C::SetDetailCompleted);
  Observe(OVSetupFailedNotification, &C::SetupFailed);
  Observe(OVGetWirelessLANInfoCompletedNotification, &C::RefreshControls);
  Observe(OVSetupAgainRequestNotification, &C::DoSetupAgainRequest);
  Observe(OVDriverSettingRequestNotification, &C::DoDriverSettingRequest);
  Observe(OVOpenMemoryCardRequestNotification, &C::DoOpenMemoryCardRequest);
  Observe(OVSaveMCMountAppRequestNotification, &C::DoSaveMCMountAppRequest);
  Observe(OVConfirmAutoSSIDSettingsRequestNotification, &C::DoConfirmAutoSSIDSettingsRequest);
  Observe(OVGetAcceptedViewPropertyRequestNotification, &C::DoGetAcceptedViewPropertyRequest);
  Observe(OVConfirmConnectedMethodRequestNotification, &C::DoConfirmConnectedMethodRequest);
  Observe(OVShowHelpRequestNotification, &C::DoShowHelpRequest);
  Observe(OVPrinterDiagnosisRequestNotification, &C::DoPrinterDiagnosisRequest);
  Observe(OVDiagnosisViewAutoChangeRequestNotification, &C::DoDiagnosisViewAutoChangeRequest);
  Observe(OVCablelessSetupRequestNotification, &C::DoCablelessSetupRequest);
  Observe(OVCablelessSetupCompletedNotification, &C::CablelessSetupCompleted);
  Observe(OVCablelessSetupViewAutoChangeRequestNotification, &C::DoCablelessSetupViewAutoChangeRequest);
  Observe(OVWirelessSetupMethodChangedNotification, &C::RefreshControls);
  Observe(OVLicenseAgreementChangeNotification, &C::ChangeLicenseAgreementState);
  Observe(OVButtonChangeRequestNotification, &C::RefreshControls);
  Observe(OVProbeCompleteNotFoundNotification, &C::ProbeCompleteNotFound);
}

void OVMainWindowController::ShowPageView(QWidget* root) {
  if (m_window) m_window->ShowPageView(root);
}

void OVMainWindowController::RemovePageView(QWidget* root) {
  if (m_window) m_window->RemovePageView(root);
}

void OVMainWindowController::FocusFirstKeyOwner() {
  if (OVBaseViewController* current = CurrentViewController())
    if (QWidget* owner = current->FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

// ---- page changes

void OVMainWindowController::ChangeOperation(OperationPaneIndex index) {
  if (OVOperationPane* pane = Pane(index)) pane->ChangeOperation();
}

// Keeps the record of accepted values in step with the path through the pages. Next from a page
// adds its properties, and Back from a page removes that page's keys. Going Next from A and then
// Back from B leaves A's values; a further Back from A removes those too. Other panes leave the
// record alone.
void OVMainWindowController::UpdateBeforeOperationPaneChanged(const OVOperationPane* pane) {
  const OVBaseViewController* current = CurrentViewController();
  if (pane == nullptr || current == nullptr) return;
  if (pane->Index() == OperationPaneIndex::kNext) {
    MergeEntries(m_objAcceptedViewProperty, current->Property());
  } else if (pane->Index() == OperationPaneIndex::kBack) {
    RemoveKeysOf(m_objAcceptedViewProperty, current->Property());
  }
}

// The page did not change, so this undoes the preparations: the page is enabled again, and
// UpdateControls restores the button that the click handler had disabled.
void OVMainWindowController::AbortOperationPaneChanged(const OVOperationPane*) {
  if (OVBaseViewController* current = CurrentViewController(); current && !current->IsEnabled())
    current->SetEnabled(true);
  HideWorkerProgress();
  UpdateControls();
}

// Brings the whole window in line with the framework's current page; the pane argument is not
// used, so callers may pass null. It does nothing before the window exists.
void OVMainWindowController::UpdateAfterOperationPaneChanged(const OVOperationPane*) {
  COVEFW* core = GetOVEFW();
  if (core == nullptr || !m_window) return;
  OVBaseViewController* current = CurrentViewController();
  if (current && !current->IsEnabled()) current->SetEnabled(true);
  HideWorkerProgress();

  // The step band: white titles, the fourth greyed when the device only moves to another network; the current step
  // white whatever.
  const int category = core->GetCategolyID();
  const QColor disabled = m_window->palette().color(QPalette::Disabled, QPalette::WindowText);
  QPixmap active(QString::fromStdString(ResourcePath("CASE_ACT_IMAGE")));
  // The current step's arrow points at its title, which a mirrored band puts on its left.
  if (m_window->layoutDirection() == Qt::RightToLeft && !active.isNull())
    active = active.transformed(QTransform().scale(-1, 1));
  const QPixmap finished(QString::fromStdString(ResourcePath("CASE_FIN_IMAGE")));
  // With category 2, steps 0 and 1 get the finished picture, step 2 gets the arrow, and steps 3
  // and 4 are cleared, which also removes pictures left over after a move back.
  for (int k = 0; k < OVMainWindow::kSteps; ++k) {
    // k == 3 is the fourth title. It is greyed only while another step is current; once category
    // is 3 it turns white like the rest.
    const bool greyed = k == 3 && k != category && core->GetConnectionType() == kConnectionTypeMoveDevice;
    SetTextColour(m_window->StepTitle(k), greyed ? disabled : QColor(Qt::white));
    QLabel* image = m_window->StepImage(k);
    // A picture that cannot be read leaves the step's image as it was.
    const QPixmap& state = k < category ? finished : active;
    if (k > category)
      image->clear();
    else if (!state.isNull())
      image->setPixmap(state);
  }
  SetControlTitle(m_window->TitlePane(), current ? current->PropertyText(PROPKEY_PaneTitle) : std::string());
  UpdateControls();

  // Comes after the controls are up to date, because these branches may leave the page at once:
  // ChangeOperation can start the next move from inside this call, and the others begin the
  // program's end.
  switch (static_cast<int>(core->GetCurrentPageID())) {
    case kPageFirewall:
      if (core->IsSkipFirewall()) ChangeOperation(OperationPaneIndex::kNext);
      break;
    case kPageComplete:
      if (core->IsSkipComplateDialog()) {
        // The exit status is set before the end begins, and no question is asked.
        SetExitStatus(0);
        TerminateWithoutPendingQuit();
      }
      break;
    case kPageFailed:
      if (core->IsSkipErrorDialog()) {
        // Only -3 is passed on as it is; any other framework code, say -5, becomes -1.
        SetExitStatus(core->GetAppReturnCodeBySetupFailed() == -3 ? -3 : -1);
        TerminateWithoutPendingQuit();
      }
      break;
    case kPageCablelessManual:
      if (current && current->isEndPage()) {
        SetExitStatus(0);
        TerminateWithoutPendingQuit();
      }
      break;
    default: break;
  }
}

// Works in two layers: first the framework's state is applied to each button, then the page's own
// rules override it. The overrides must stay last, or ApplyButtonState would undo them. This is
// also what enables a button again after its click handler has disabled it.
void OVMainWindowController::UpdateControls() {
  COVEFW* core = GetOVEFW();
  if (core == nullptr || !m_window) return;
  const int page = static_cast<int>(core->GetCurrentPageID());
  const OVBaseViewController* current = CurrentViewController();
  const bool complete = core->GetCompleteButtonStatus();
  QPushButton* next = m_window->NextButton();
  QPushButton* back = m_window->BackButton();

  // Finish replaces Next when the framework reports completion or on the last manual page. In the
  // first case ActNextBtn takes the closing path and does not change the page.
  if (complete || (page == kPageCablelessManual && current && current->isLastPage())) {
    SetControlTitle(next, FrameworkString("BUTTON_FINISH"));
    ApplyButtonState(next, kButtonEnabled);
  } else {
    SetControlTitle(next, FrameworkString(page == kPageDiagnosisGuide ? "BUTTON_OK" : "BUTTON_NEXT"));
    ApplyButtonState(next, page == kPageCablelessOperation ? kButtonHidden : ButtonState(*core, ButtonEvent::kNext));
  }
  if (page == kPageCablelessManual && current && current->isFirstPage())
    ApplyButtonState(back, kButtonDisabled);
  else
    ApplyButtonState(back, ButtonState(*core, ButtonEvent::kBack));
  ApplyButtonState(m_window->EditButton(), ButtonState(*core, ButtonEvent::kChange));

  const int skip = ButtonState(*core, ButtonEvent::kSkip);
  ApplyButtonState(m_window->SkipButton(), skip);
  // A hidden button keeps its old title. When shown, this button reads Cancel, or Back on the
  // cableless operation page if the framework asks for it.
  if (skip != kButtonHidden)
    SetControlTitle(
        m_window->SkipButton(),
        FrameworkString(page == kPageCablelessOperation && core->IsChangeWACCancelBtnToBack() ? "BUTTON_BACK"
                                                                                              : "BUTTON_CANCEL"));

  const int cancel = ButtonState(*core, ButtonEvent::kCancel);
  ApplyButtonState(m_window->CancelButton(), cancel);
  // The close button follows Cancel, except that completion also allows it while Cancel is merely
  // disabled. A hidden Cancel blocks it in every case, even when complete.
  m_window->SetCloseButtonEnabled(cancel != kButtonHidden && (complete || cancel == kButtonEnabled));

  switch (page) {
    case kPageNIFList:
      back->setEnabled(false);
      // Next needs a selected entry and no work in progress. The line only takes the permission
      // away; it never enables Next against the framework's state.
      if (IsShowWorkerProgress() || !NIFList() || !NIFList()->HasSelection()) next->setEnabled(false);
      break;
    case kPageWirelessSSID:
      if (NIFList() && NIFList()->IsGettingWirelessLANInfo()) {
        back->setEnabled(false);
        next->setEnabled(false);
      }
      break;
    // On these three pages both buttons are off whatever the framework's state says, so the user
    // cannot leave them by Next or Back.
    case kPageProbe:
    case kPageSending:
    case kPagePolling:
      back->setEnabled(false);
      next->setEnabled(false);
      break;
    case kPageFailed:
      if (IsShowWorkerProgress()) {
        back->setEnabled(false);
        next->setEnabled(false);
      }
      break;
    // Unlike the other cases this one can also enable Next: any method other than 0 turns it on,
    // even if the framework's state had it disabled.
    case kPageWirelessSetupMethod: next->setEnabled(static_cast<int>(core->GetWirelessSetupMethod()) != 0); break;
    default: break;
  }
}

// ---- buttons

void OVMainWindowController::ActNextBtn() {
  COVEFW* core = GetOVEFW();
  if (core && core->GetCompleteButtonStatus()) {
    ActCancelBtn();
    return;
  }
  // Disabled before the check so that a second click cannot start another move while the page is
  // still deciding. A refusal leads to UpdateControls, which puts the proper state back.
  m_window->NextButton()->setEnabled(false);
  OVBaseViewController* current = CurrentViewController();
  // A page id without a page has nothing to check: the move goes ahead.
  if (current == nullptr) {
    ChangeOperation(OperationPaneIndex::kNext);
    return;
  }
  // Tells the page which button set off the check; it must be stored before the check starts.
  // ActBackBtn does the same with its own name, while ActEditBtn stores nothing.
  current->SetPropertyValue(PROPKEY_TriggeredButtonAction, platform::PropertyList(std::string("ActNextBtn")));
  current->CheckBeforeNextChanging([this](OVBaseViewController&, bool result) {
    if (result)
      ChangeOperation(OperationPaneIndex::kNext);
    else
      UpdateControls();
  });
}

void OVMainWindowController::ActBackBtn() {
  m_window->BackButton()->setEnabled(false);
  OVBaseViewController* current = CurrentViewController();
  if (current == nullptr) {
    ChangeOperation(OperationPaneIndex::kBack);
    return;
  }
  current->SetPropertyValue(PROPKEY_TriggeredButtonAction, platform::PropertyList(std::string("ActBackBtn")));
  current->CheckBeforeBackChanging([this](OVBaseViewController&, bool result) {
    if (result)
      ChangeOperation(OperationPaneIndex::kBack);
    else
      UpdateControls();
  });
}

// Same pattern as Next and Back, but leads to the change pane.
void OVMainWindowController::ActEditBtn() {
  m_window->EditButton()->setEnabled(false);
  OVBaseViewController* current = CurrentViewController();
  if (current == nullptr) {
    ChangeOperation(OperationPaneIndex::kChange);
    return;
  }
  current->CheckBeforeEditChanging([this](OVBaseViewController&, bool result) {
    if (result)
      ChangeOperation(OperationPaneIndex::kChange);
    else
      UpdateControls();
  });
}

// Only asks the framework to stop the cableless setup, and only on that page; the call is
// asynchronous and no page change is started here. The button stays disabled until the next
// UpdateControls.
void OVMainWindowController::ActSkipBtn() {
  m_window->SkipButton()->setEnabled(false);
  COVEFW* core = GetOVEFW();
  if (core && static_cast<int>(core->GetCurrentPageID()) == kPageCablelessOperation) core->StopCablelessSetupAsync();
}

// ---- navigation requested by pages

void OVMainWindowController::NextViewAutoChanged(const platform::Notification&) {
  // The move runs from a timer, so the code that posted the notification has returned before its
  // page is replaced.
  After(kAutoChangeDelay, [this] { ChangeOperation(OperationPaneIndex::kNext); });
}

void OVMainWindowController::BackViewAutoChanged(const platform::Notification&) {
  After(kAutoChangeDelay, [this] { ChangeOperation(OperationPaneIndex::kBack); });
}

// No page change took place; the full refresh enables the page, hides the progress and resets the
// buttons.
void OVMainWindowController::CurrentViewAutoChangeFailed(const platform::Notification&) {
  UpdateAfterOperationPaneChanged(nullptr);
}

// A failure also goes forward through the next pane, and at once, without the delay of the
// automatic changes.
void OVMainWindowController::SetupFailed(const platform::Notification&) { ChangeOperation(OperationPaneIndex::kNext); }

void OVMainWindowController::DoSetupAgainRequest(const platform::Notification&) {
  ChangeOperation(OperationPaneIndex::kSetupAgain);
}

void OVMainWindowController::DoDiagnosisViewAutoChangeRequest(const platform::Notification&) {
  ChangeOperation(OperationPaneIndex::kDiagnosis);
}

void OVMainWindowController::DoCablelessSetupViewAutoChangeRequest(const platform::Notification&) {
  ChangeOperation(OperationPaneIndex::kCablelessSetup);
}

// Values accepted so far belong to the previously selected printer, so they are dropped. The
// buttons come last because Next on the list page depends on the selection.
void OVMainWindowController::NIFListSelectionChanged(const platform::Notification&) {
  UpdateSelectionPrinterInfo();
  m_objAcceptedViewProperty = platform::PropertyList();
  UpdateControls();
}

void OVMainWindowController::UpdateSelectionPrinterInfo() {
  const platform::PropertyList selected = NIFList() ? SelectedEntry(*NIFList()) : platform::PropertyList();
  // A missing entry gives an empty text, so with nothing selected the old model name and MAC
  // address are overwritten on all pages and do not linger.
  const auto text = [&](const char* key) {
    const std::string* value = selected.Find<std::string>(key);
    return platform::PropertyList(value ? *value : std::string());
  };
  for (auto& [id, page] : m_objViewControllers) {
    page->SetPropertyValue(PROPKEY_ModelName, text(PROPKEY_ModelName));
    page->SetPropertyValue(PROPKEY_MACAddress, text(PROPKEY_MACAddress));
    // Filling in the selection is not an edit by the user, so the modified flag is cleared again.
    page->SetModify(false);
  }
}

void OVMainWindowController::SetDetailCompleted(const platform::Notification& notification) {
  // On failure the modified flags and the accepted values are kept, so the user's entries are
  // still there for another try. On success they have been delivered, and both are reset.
  if (ResultOf(notification.userInfo) != 0) return;
  for (auto& [id, page] : m_objViewControllers) page->SetModify(false);
  m_objAcceptedViewProperty = platform::PropertyList();
}

void OVMainWindowController::RefreshControls(const platform::Notification&) { UpdateControls(); }

// The licence page only says what the user chose; the framework holds the acceptance that enables Next.
void OVMainWindowController::ChangeLicenseAgreementState(const platform::Notification& notification) {
  // A notification without this entry counts as not agreed. The key must match the sender's
  // spelling letter for letter.
  const bool* agreed = notification.userInfo.Find<bool>("ChangeLisenseAgreement");
  if (COVEFW* core = GetOVEFW()) core->SetAcceptEULA(agreed != nullptr && *agreed);
  UpdateControls();
}

void OVMainWindowController::DoGetAcceptedViewPropertyRequest(const platform::Notification&) {
  // The answer starts from the entries for error code 0, so the receiver finds a result in it even
  // when no values have been accepted yet.
  platform::PropertyList answer = OVBaseViewController::MakeFailedInfoWithErrorCode(0);
  MergeEntries(answer, m_objAcceptedViewProperty);
  platform::NotificationCenter::Default().Post(OVGetAcceptedViewPropertyCompletedNotification, this, answer);
}

// The buttons are worked out again once the sheet has gone. The window is activated before the
// focus is set, so that the page's first field receives the keys.
void OVMainWindowController::WindowDidEndSheet() {
  if (GetOVEFW() == nullptr) return;
  UpdateControls();
  m_window->activateWindow();
  FocusFirstKeyOwner();
}

}  // namespace netsetup
