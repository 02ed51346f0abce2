/*
 * Ends the set-up with a success page or a failure page, which take their facts from the framework
 * and pass requests on by notification. Each showing of the success page announces the result and
 * may start delayed follow-ups: a driver-setting request and a question about the USB cable. The
 * failure page shows the framework's reason and can hold up a step back: it refuses the change,
 * requests the details in retry mode, and posts the step back once the answer has come.
 */
#include "apps/netsetup/pages/end_pages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/property_keys.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace netsetup {
namespace {

constexpr int kConnectionCableless = 10;

bool IsSingleScanModel(const COVEFW& core) {
  const CEFWAppSequenceManager* sequence = core.GetAppSequenceManager();
  // Without a sequence manager the answer is false, so the completion page keeps its default
  // message and sends no driver-setting request.
  return sequence != nullptr && sequence->IsSingleScanModel();
}

}  // namespace

// ---- completion

OVCompleteViewController::OVCompleteViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVBaseViewController(nifList) {
  QWidget* root = ContentView();
  const PageFrame frame = BuildPageFrame(root, LayoutName("CompleteView", rightToLeft));
  SetNIFInfoField(frame.nifInfo);
  SetMessageField(frame.message);

  // The memory-card box is kept for its layout but never offered: it is hidden on every display.
  m_ibMemoryCardBox = new QGroupBox(root);
  auto* box = new QVBoxLayout(m_ibMemoryCardBox);
  m_ibMemoryCardMessageTF = new QLabel(m_ibMemoryCardBox);
  m_ibOpenFolderBtn = new QPushButton(m_ibMemoryCardBox);
  m_ibSaveMCMountBtn = new QPushButton(m_ibMemoryCardBox);
  m_ibSaveMCMountMessageTF = new QLabel(m_ibMemoryCardBox);
  m_ibOpenFolderBtn->setAccessibleName(QStringLiteral("Open the memory card"));
  m_ibSaveMCMountBtn->setAccessibleName(QStringLiteral("Save the memory card opener"));
  box->addWidget(m_ibMemoryCardMessageTF);
  box->addWidget(m_ibOpenFolderBtn, 0, Qt::AlignLeading);
  box->addWidget(m_ibSaveMCMountMessageTF);
  box->addWidget(m_ibSaveMCMountBtn, 0, Qt::AlignLeading);
  frame.body->addWidget(m_ibMemoryCardBox);
  frame.body->addStretch(1);
  m_ibMemoryCardBox->hide();
  QObject::connect(m_ibOpenFolderBtn, &QPushButton::clicked, root, [this] { ActRunOpenFolder(); });
  QObject::connect(m_ibSaveMCMountBtn, &QPushButton::clicked, root, [this] { ActSaveMCMount(); });

  // Has to come before the DisplayMessage property below, which takes its text from
  // m_Complete_Message.
  if (const COVEFW* core = GetOVEFW(); core != nullptr && IsSingleScanModel(*core))
    m_Complete_Message = "LABEL_COMPLETE";
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_COMPLETE")));
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString(m_Complete_Message.c_str())));
}

void OVCompleteViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  TakeKeyboardWithMessage(MessageField());
  m_ibMemoryCardBox->hide();

  COVEFW& core = *GetOVEFW();
  const std::string mac = Text(core.GetTargetNIFInfoMACAddress());
  const COVEFWNIFInfo* target = core.GetTargetNIFInfo();
  const std::string model = target ? Text(target->GetModelname()) : std::string();
  platform::PropertyList info;
  // An empty MAC address or model name is left out rather than sent as empty text, so a receiver
  // has to cope with a missing key. IsEasyMode is sent each time, true for application mode 0.
  if (!mac.empty()) info.Set(PROPKEY_MACAddress, platform::PropertyList(mac));
  info.Set("IsEasyMode", platform::PropertyList(core.GetApplicationMode() == 0));
  if (!model.empty()) info.Set(PROPKEY_ModelName, platform::PropertyList(model));
  PostNotification(OVSetupSucceedNotification, nullptr, info);

  if (static_cast<int>(core.GetConnectionType()) == kConnectionCableless && IsSingleScanModel(core))
    m_driverSettingTimer.Start(kRequestDelay, [] { PostNotification(OVDriverSettingRequestNotification); });
  if (!core.IsSkipComplateDialog()) m_usbCableTimer.Start(kRequestDelay, [this] { USBCableCheckForTimer(); });
}

void OVCompleteViewController::PrepareInvisible() {
  OVBaseViewController::PrepareInvisible();
  // This timer's handler shows a message on the page, so it is stopped on leaving; otherwise the
  // USB question could come up after the person has moved on.
  m_usbCableTimer.Invalidate();
}

void OVCompleteViewController::USBCableCheckForTimer() {
  // The target is looked up when the timer fires, since it may have changed after the showing;
  // with none there is no question.
  const COVEFWNIFInfo* target = GetOVEFW()->GetTargetNIFInfo();
  if (target != nullptr && target->IsUSBConnected())
    ShowInformationalMessage(LocalizedString("MSG_QUESTION_USB_RELEASE"));
}

void OVCompleteViewController::ActRunOpenFolder() {
  // Disabled before the request goes out, so a second click cannot post it again.
  m_ibOpenFolderBtn->setEnabled(false);
  PostNotification(OVOpenMemoryCardRequestNotification);
}

void OVCompleteViewController::ActSaveMCMount() {
  m_ibSaveMCMountBtn->setEnabled(false);
  PostNotification(OVSaveMCMountAppRequestNotification);
}

bool OVCompleteViewController::LocalizeCheck() {
  // Calls the base's version by name: the page's own would post the success notification and could
  // start the timers during a mere check of texts.
  OVBaseViewController::PrepareVisible();
  return OVBaseViewController::LocalizeCheck();
}

// ---- failure

OVFailedViewController::OVFailedViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVBaseViewController(nifList) {
  QWidget* root = ContentView();
  const PageFrame frame = BuildPageFrame(root, LayoutName("FailedView", rightToLeft));
  SetNIFInfoField(frame.nifInfo);
  SetMessageField(frame.message);
  m_ibResultTitleTF = new QLabel(QText(FrameworkString("LABEL_FAILED2")), root);
  m_ibResultTitleTF->setTextFormat(Qt::PlainText);
  m_ibResultTextView = new QTextBrowser(root);
  m_ibResultTextView->setReadOnly(true);
  m_ibResultTextView->setOpenLinks(false);
  m_ibResultTextView->setAccessibleName(m_ibResultTitleTF->text());
  frame.body->addWidget(m_ibResultTitleTF);
  frame.body->addWidget(m_ibResultTextView, 1);
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_FAILED")));
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString("LABEL_FAILED")));
  m_observation = platform::Observation(OVGetDetailCompletedNotification, nullptr,
                                        [this](const platform::Notification& n) { GetDetailCompleted(n); });
}

QWidget* OVFailedViewController::FirstKeyOwner() const { return m_ibResultTextView; }

void OVFailedViewController::PrepareVisible() {
  if (PropertyText(PROPKEY_ModelName).empty())
    SetPropertyValue(PROPKEY_ModelName, platform::PropertyList(PropertyText("ModelName")));
  OVBaseViewController::PrepareVisible();
  // Runs after the common preparation, so its text is the last one written to the field: without a
  // MAC address the field shows the model name alone.
  if (PropertyText(PROPKEY_MACAddress).empty() && NIFInfoField() != nullptr)
    NIFInfoField()->setText(QText(PropertyText(PROPKEY_ModelName)));
  UpdateErrorMessage();
}

void OVFailedViewController::UpdateErrorMessage() {
  // Set as plain text, so markup characters in the framework's reason appear as they are.
  m_ibResultTextView->setPlainText(QText(Text(GetOVEFW()->GetInstallFailedReasonMessage())));
}

// Only a step back while a detail retry is needed is refused. The refusal goes out first, then the
// request marked IsRetryMode; GetDetailCompleted() later posts the step back in its place. Other
// changes are allowed at once.
void OVFailedViewController::CheckBeforeChangingWithViewState(ViewState state) {
  if (state == ViewState::kBack && GetOVEFW()->IsNeedGetDetailRetry()) {
    PostCheckedResultForCheckableDelegate(false);
    platform::PropertyList info;
    info.Set("IsRetryMode", platform::PropertyList(true));
    PostNotification(OVGetDetailRequestNotification, this, info);
    return;
  }
  PostCheckedResultForCheckableDelegate(true);
}

void OVFailedViewController::GetDetailCompleted(const platform::Notification& notification) {
  // The notification may also arrive while this page is not showing, and then it must not cause a
  // step back.
  if (!IsVisible()) return;
  const platform::PropertyList& info = notification.userInfo;
  // A non-zero result shows its error before the step back, a zero result first asks for the
  // TCP/IP settings to be reset, and an answer without user info goes straight back.
  if (HasUserInfo(info)) {
    if (!IsResultZero(info))
      ShowErrorMessage(FrameworkString(ReadFailureKey(info)));
    else
      PostNotification(OVTCPIPSettingsResetNotification);
  }
  PostNotification(OVBackViewAutoChangeNotification);
}

bool OVFailedViewController::LocalizeCheck() {
  OVBaseViewController::PrepareVisible();
  bool fits = OVBaseViewController::LocalizeCheck();
  // Of this page's own controls only the title is measured; the reason is a scrolling text, so its
  // length does not matter here.
  if (!ControlFits(m_ibResultTitleTF, "LABEL_FAILED2")) fits = false;
  return fits;
}

}  // namespace netsetup
