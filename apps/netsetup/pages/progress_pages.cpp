/*
 * Runs each waiting page through one cycle: PrepareVisible marks it busy and starts a short timer,
 * the timer posts the job's request, and the completion's handler decides what is posted next. The
 * search and the wait for the restart can chain further steps, such as taking the device's
 * details, before the wizard moves on. Handlers registered through Observe are skipped while their
 * page is hidden. The busy flag links the cycle to the question whether the page may be left.
 */
#include "apps/netsetup/pages/progress_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/nif_list_page.h"
#include "apps/netsetup/window/page_notifications.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace netsetup {
namespace {

// Used when a completion has no readable "Result". The value is only compared with 0, so any other
// nonzero number would lead the same way.
constexpr std::int64_t kNoResult = 18;
constexpr int kDriverSettingFailed = -6;

const ProgressPageTexts kProbeTexts{"ProbeView", "TITLE_PROBE", "LABEL_PROBE", "PROBE_MOVIE",
                                    OVFirstProbeRequestNotification};
const ProgressPageTexts kSendingTexts{"SendingView", "TITLE_SENDING", "LABEL_SENDING", "SENDING_MOVIE",
                                      OVSetDetailRequestNotification};
const ProgressPageTexts kPollingTexts{"PollingView", "TITLE_POLLING", "LABEL_POLLING", "POLLING_MOVIE",
                                      OVRebootPollingRequestNotification};
const ProgressPageTexts kPrintScanTexts{"PrintScanView", "TITLE_PRINTSCAN", "LABEL_PRINTSCAN", "PRINTSCAN_MOVIE",
                                        OVDriverSettingRequestNotification};

void PostNext() { PostNotification(OVNextViewAutoChangeNotification); }

}  // namespace

// ---- what the four share

OVProgressViewController::OVProgressViewController(OVEasyNIFList* nifList, bool rightToLeft,
                                                   const ProgressPageTexts& texts, bool refusesWhileBusy)
    : OVStepMoviePage(nifList, LayoutName(texts.layout, rightToLeft)),
      m_texts(texts),
      m_bRefusesWhileBusy(refusesWhileBusy) {
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString(texts.title)));
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString(texts.message)));
}

// An empty user info counts as success, and so does a "Result" of 0; a filled one whose "Result"
// is missing or nonzero is a failure. On failure the step to the next page is already posted, so a
// caller must simply return and post nothing more.
bool OVProgressViewController::TakeDetail(const platform::Notification& notification) {
  const platform::PropertyList& info = notification.userInfo;
  if (HasUserInfo(info) && !IsResultZero(info)) {
    ShowErrorMessage(FrameworkString(ReadFailureKey(info)));
    PostNext();
    return false;
  }
  PostNotification(OVTCPIPSettingsResetNotification);
  return true;
}

bool OVProgressViewController::IsEasyMode() const { return GetOVEFW() && GetOVEFW()->GetApplicationMode() == 0; }

void OVProgressViewController::PrepareVisible() {
  OVStepMoviePage::PrepareVisible();
  // Set before the timer starts, so that a page that refuses while busy also refuses during the
  // delay, when its request has not gone out yet.
  m_bIsBusy = true;
  // RequestName is asked when the timer fires, not now, so the search page picks its request by
  // the mode in force at that moment. The timer is a member, so destroying the page cancels it and
  // the captured pointer is not used afterwards.
  m_requestTimer.Start(kRequestDelay, [this] { PostNotification(RequestName()); });
}

void OVProgressViewController::PrepareInvisible() {
  OVStepMoviePage::PrepareInvisible();
  // A job asked for by a page that is gone would answer nobody.
  m_requestTimer.Invalidate();
}

void OVProgressViewController::CheckBeforeChangingWithViewState(ViewState) {
  // The requested state plays no part. A busy search page answers false; the driver setting page
  // is built with refusesWhileBusy false and so answers true even while its job runs.
  PostCheckedResultForCheckableDelegate(!(m_bRefusesWhileBusy && m_bIsBusy));
}

bool OVProgressViewController::LocalizeCheck() {
  // Calls the movie page's step and not this class's own PrepareVisible, so the texts can be
  // checked without marking the page busy or starting a job.
  OVStepMoviePage::PrepareVisible();
  return OVBaseViewController::LocalizeCheck();
}

// ---- the search

OVProbeViewController::OVProbeViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVProgressViewController(nifList, rightToLeft, kProbeTexts) {
  m_ibSubMessageTF = new QLabel(ContentView());
  m_ibSubMessageTF->setWordWrap(true);
  m_ibSubMessageTF->setTextFormat(Qt::PlainText);
  // One place after the message puts the second text between the message and the movie.
  m_frame.body->insertWidget(m_frame.body->indexOf(m_frame.message) + 1, m_ibSubMessageTF);
  m_ibSubMessageTF->setText(IsEasyMode() ? QText(FrameworkString("LABEL_PROBE2")) : QString());
  // The text is settled at construction by the mode. Outside easy mode it is empty, and hiding the
  // label keeps it from taking room in the column.
  m_ibSubMessageTF->setVisible(!m_ibSubMessageTF->text().isEmpty());
  // Registered without Observe, because this handler must also run on a hidden page to clear the
  // busy flag. It listens to this page's own list only.
  m_observations.emplace_back(OVNIFListUpdatedNotification, nifList,
                              [this](const platform::Notification& n) { NIFListUpdated(n); });
  Observe(OVGetDetailCompletedNotification, &OVProbeViewController::GetDetailCompleted);
  ObserveAutoSSIDCompletions(*this, m_observations);
}

void OVProbeViewController::PrepareVisible() { OVProgressViewController::PrepareVisible(); }

const char* OVProbeViewController::RequestName() const {
  return IsEasyMode() ? OVFirstProbeRequestNotification : OVReprobeRequestNotification;
}

void OVProbeViewController::NIFListUpdated(const platform::Notification&) {
  // The list can also change when this page is not waiting for it. Such an update must not move
  // the wizard, so it only clears the flag.
  if (!IsVisible() || !IsBusy()) {
    SetBusy(false);
    return;
  }
  COVEFW& core = *GetOVEFW();
  OVEasyNIFList& list = *NIFList();
  if (IsEasyMode() && core.IsPrinterFoundForGetDetail()) {
    // Easy mode takes the first device without asking the person. The wizard does not move on yet:
    // the details are requested, and GetDetailCompleted carries on from their answer.
    list.SetSelectionAtIndex(0);
    COVEFWNIFInfo* target = core.GetTargetNIFInfo();
    // A missing target is treated like a supported one, so the details are still requested.
    if (target == nullptr || target->IsVersionSupported()) {
      PostNotification(OVGetDetailRequestNotification);
      SetBusy(false);
    } else {
      ShowErrorMessage(FrameworkString("MSG_ERROR_UNSUPPORTED_VERSION"), [](int) { PostNext(); });
    }
    return;
  }
  if (!list.IsEmpty()) {
    PostNext();
    SetBusy(false);
    return;
  }
  core.SetProbeTimeout(true);
  // Reached only with an empty list. Outside easy mode the message is shown and the next page
  // requested straight after. In easy mode, 4 and 10 go on without a message; with 2 the answer to
  // the message posts OVProbeCompleteNotFoundNotification, and with any other value the ordinary
  // step on.
  const int connection = static_cast<int>(core.GetConnectionType());
  if (!IsEasyMode()) {
    ShowErrorMessage(FrameworkString("MSG_ERROR_NO_PRINTER"));
    PostNext();
  } else if (connection == 4 || connection == 10) {
    PostNext();
  } else {
    const char* after = connection == 2 ? OVProbeCompleteNotFoundNotification : OVNextViewAutoChangeNotification;
    ShowErrorMessage(FrameworkString("MSG_ERROR_NO_PRINTER_EASYMODE"), [after](int) { PostNotification(after); });
  }
  SetBusy(false);
}

void OVProbeViewController::GetDetailCompleted(const platform::Notification& notification) {
  // After a good read this handler does not post the next page itself; it starts the auto-SSID
  // chain, whose completions the constructor subscribed to.
  if (!TakeDetail(notification)) return;
  PostNotification(OVCheckAutoSSIDSettingsRequestNotification);
}

bool OVProbeViewController::LocalizeCheck() {
  bool fits = OVProgressViewController::LocalizeCheck();
  // Checked even when the first check failed, so that one run covers both texts.
  if (!ControlFits(m_ibSubMessageTF, "LABEL_PROBE2")) fits = false;
  return fits;
}

// ---- the sending

OVSendingViewController::OVSendingViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVProgressViewController(nifList, rightToLeft, kSendingTexts) {
  Observe(OVSetDetailCompletedNotification, &OVSendingViewController::SetDetailCompleted);
  Observe(OVGetNetworkDiagnosisCompletedNotification, &OVSendingViewController::GetNetworkDiagnosisCompleted);
}

void OVSendingViewController::SetDetailCompleted(const platform::Notification& notification) {
  // From here the page may be left, even if a network diagnosis is requested below and still
  // running.
  SetBusy(false);
  // The setting's result is not judged here. An empty user info moves on at once; a filled one
  // leads to the diagnosis when the framework asks for it, and the page then stays until that
  // completes.
  if (HasUserInfo(notification.userInfo) && GetOVEFW()->IsNeedUSBDiagnosis())
    PostNotification(OVGetNetworkDiagnosisRequestNotification);
  else
    PostNext();
}

void OVSendingViewController::GetNetworkDiagnosisCompleted(const platform::Notification&) { PostNext(); }

// ---- the wait for the restart

OVPollingViewController::OVPollingViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVProgressViewController(nifList, rightToLeft, kPollingTexts) {
  Observe(OVRebootPollingCompletedNotification, &OVPollingViewController::RebootPollingCompleted);
  Observe(OVGetDetailCompletedNotification, &OVPollingViewController::GetDetailCompleted);
  Observe(OVConfirmConnectedMethodCompletedNotification, &OVPollingViewController::ConfirmConnectedMethodCompleted);
  Observe(OVGetNetworkDiagnosisCompletedNotification, &OVPollingViewController::GetNetworkDiagnosisCompleted);
}

void OVPollingViewController::RebootPollingCompleted(const platform::Notification& notification) {
  SetBusy(false);
  const platform::PropertyList& info = notification.userInfo;
  const std::int64_t result = IntegerEntry(info, "Result").value_or(kNoResult);
  COVEFW& core = *GetOVEFW();
  // The diagnosis comes first, even when the result is 0. Otherwise a good restart after a network
  // setting is passed on as a completed read of the details, with the same user info, and so
  // arrives in GetDetailCompleted below.
  if (HasUserInfo(info) && core.IsNeedUSBDiagnosis())
    PostNotification(OVGetNetworkDiagnosisRequestNotification);
  else if (core.IsAfterNetworkSetting() && result == 0)
    PostNotification(OVGetDetailCompletedNotification, nullptr, info);
  else
    PostNext();
}

void OVPollingViewController::GetDetailCompleted(const platform::Notification& notification) {
  if (!TakeDetail(notification)) return;
  if (GetOVEFW()->CheckNavigationDisplay())
    ConfirmConnection();
  else
    PostNext();
}

// Asks the person only when the mode that was set differs from the one the computer is connected
// by now; when they are equal there is nothing to confirm.
void OVPollingViewController::ConfirmConnection() {
  const COVEFW& core = *GetOVEFW();
  if (core.GetNetworkSettingMode() != core.GetCurrentNetworkConnectionMode())
    PostNotification(OVConfirmConnectedMethodRequestNotification);
  else
    PostNext();
}

void OVPollingViewController::ConfirmConnectedMethodCompleted(const platform::Notification& notification) {
  // Only a code of 1 starts the set-up again; any other code, or none at all, moves on.
  if (IntegerEntry(notification.userInfo, "ConfirmReturnCode") == 1)
    PostNotification(OVSetupAgainRequestNotification);
  else
    PostNext();
}

// The diagnosis's outcome is not read here; the page has only waited for it to end.
void OVPollingViewController::GetNetworkDiagnosisCompleted(const platform::Notification&) { PostNext(); }

// ---- the driver setting

OVPrintScanViewController::OVPrintScanViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVProgressViewController(nifList, rightToLeft, kPrintScanTexts, /*refusesWhileBusy=*/false) {
  Observe(kDriverSettingCompletedNotification, &OVPrintScanViewController::DriverSettingCompleted);
}

void OVPrintScanViewController::DriverSettingCompleted(const platform::Notification& notification) {
  SetBusy(false);
  // An empty user info leaves the stored driver result untouched. Otherwise the result is reduced
  // to two values: 0 stays 0, while 3 or a missing "Result" is stored as -6. The wizard moves on
  // in each case.
  if (HasUserInfo(notification.userInfo))
    GetOVEFW()->SetDriverSettingsResult(IsResultZero(notification.userInfo) ? 0 : kDriverSettingFailed);
  PostNext();
}

}  // namespace netsetup
