/*
 * Fills the explaining pages with framework texts and pictures, and lets the firewall page hold
 * the wizard back until its wireless warnings have been read. Texts are stored as the properties
 * "Pane Title" and "DisplayMessage", and the base class's PrepareVisible then runs on them, so a
 * page whose text depends on the current state sets the property first. The firewall page refuses
 * the immediate change and, at the end of a chain of timers and message sheets, posts the
 * notification that moves on. The guide pages share one class that looks up its texts by page id.
 */
#include "apps/netsetup/pages/guide_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/controls/ol_language.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "platform/events/api/programs.h"

namespace netsetup {
namespace {

constexpr int kProductTypeNetwork = 0;

void PostNext() { PostNotification(OVNextViewAutoChangeNotification); }

// False also when there is no core or no sequence manager, so the guide falls back to the ordinary
// picture.
bool IsSingleScanModel(const COVEFW* core) {
  const CEFWAppSequenceManager* sequence = core ? core->GetAppSequenceManager() : nullptr;
  return sequence != nullptr && sequence->IsSingleScanModel();
}

}  // namespace

// ---- firewall

OVFirewallViewController::OVFirewallViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVStepImagePage(nifList, LayoutName("FirewallView", rightToLeft)) {
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_FIREWALL")));
  // The trailing line break separates the notice from the link that PrepareVisible appends: it
  // becomes a <br> there.
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString("LABEL_FIREWALL_FORMAC") + "\n"));
  if (GetOVEFW() && GetOVEFW()->GetProductType() == kProductTypeNetwork) {
    // The link in the message can be followed with the mouse or from the keyboard.
    m_frame.message->setTextFormat(Qt::RichText);
    m_frame.message->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With this off, QLabel emits linkActivated instead of opening the address itself, and the
    // handler below passes it to the platform.
    m_frame.message->setOpenExternalLinks(false);
    QObject::connect(m_frame.message, &QLabel::linkActivated, m_frame.message,
                     [](const QString& link) { platform::OpenUrl(link.toStdString()); });
  }
}

// Without a redirect callback the link text still appears, with an empty target. Both values go in
// through one arg call, which replaces the markers in a single pass: an address holding "%20"
// would otherwise have its "%2" part open to the second substitution. Both are escaped because the
// result is rich text.
QString OVFirewallViewController::MakeLinkURLStrings() const {
  const QString url = m_redirectURL ? QText(m_redirectURL()) : QString();
  return QStringLiteral("<a href=\"%1\" style=\"color: blue; text-decoration: underline\">%2</a>")
      .arg(url.toHtmlEscaped(), QText(FrameworkString("LABEL_FIREWALL_URL")).toHtmlEscaped());
}

void OVFirewallViewController::PrepareVisible() {
  OVStepImagePage::PrepareVisible();
  if (!GetOVEFW() || GetOVEFW()->GetProductType() != kProductTypeNetwork) return;
  // Escape first, then insert the tags, or the <br> would be escaped as well. "A & B" followed by
  // a line break becomes "A &amp; B<br>", and the link follows on the next line.
  QString html = QText(PropertyText("DisplayMessage")).toHtmlEscaped();
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  m_frame.message->setText(html + MakeLinkURLStrings());
  TakeKeyboardWithMessage(m_frame.message);
}

// Hardware without wireless LAN gets its answer at once. Otherwise the change is refused for now
// and two checks run one after the other, the last of which posts the move to the next page.
void OVFirewallViewController::CheckBeforeChangingWithViewState(ViewState) {
  if (!GetOVEFW()->IsWirelessLANSupportedbyHardwareType()) {
    PostCheckedResultForCheckableDelegate(true);
    return;
  }
  // Both warnings only inform: the page moves on by itself once they have been read.
  PostCheckedResultForCheckableDelegate(false);
  m_checkTimer.Start(kRequestDelay, [this] { CheckAdhocWithWPASettingsForTimer(); });
}

// The second check starts only when the first sheet has been dismissed, so the two warnings never
// stand on top of each other. With nothing to warn of, or with the page hidden, the chain goes on
// without a sheet.
void OVFirewallViewController::CheckAdhocWithWPASettingsForTimer() {
  if (GetOVEFW()->IsWLanUseWPASecurityInAdhoc() && IsVisible()) {
    ShowErrorMessage(FrameworkString("MSG_ERROR_WPA_ADHOC"),
                     [this](int) { m_checkTimer.Start(kRequestDelay, [this] { Check5GHzBandForTimer(); }); });
    return;
  }
  m_checkTimer.Start(kRequestDelay, [this] { Check5GHzBandForTimer(); });
}

// End of the chain: PostNext runs once, either straight away or when the sheet is dismissed.
void OVFirewallViewController::Check5GHzBandForTimer() {
  if (GetOVEFW()->IsWLanUse5GHzFrequencyBand() && IsVisible()) {
    ShowErrorMessage(FrameworkString("MSG_ERROR_MSG_ERROR_5GHZ_FREQUENCY_BAND"), [](int) { PostNext(); });
    return;
  }
  PostNext();
}

// ---- plug or unplug the cable

OVSwitchConnectionViewController::OVSwitchConnectionViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVStepImagePage(nifList, LayoutName("SwitchConnectionView", rightToLeft)) {
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_SWITCH_CONNECTIONSTYLE")));
}

// Any cable mode other than 0 means unplug. Without a core the page asks for the cable to be
// plugged in.
bool OVSwitchConnectionViewController::Unplug() const {
  return GetOVEFW() != nullptr && GetOVEFW()->GetWiredLANCableMode() != 0;
}

std::string OVSwitchConnectionViewController::ImagePath() const {
  return ResourcePath(Unplug() ? "LAN_CABLE_OUT_IMAGE" : "LAN_CABLE_IN_IMAGE");
}

void OVSwitchConnectionViewController::PrepareVisible() {
  // Chosen at each showing and not in the constructor, because the cable mode can change during
  // the wizard. Picture and text both ask Unplug, so they agree.
  SetPropertyValue("DisplayMessage",
                   platform::PropertyList(FrameworkString(Unplug() ? "LABEL_SWITCH_CONNECTION_STYLE_WIRELESS"
                                                                   : "LABEL_SWITCH_CONNECTION_STYLE_WIRED")));
  OVStepImagePage::PrepareVisible();
}

// Measures both texts whatever the current cable mode is, since only one of them would be seen in
// a normal showing. It leaves the second text in the label.
bool OVSwitchConnectionViewController::LocalizeCheck() {
  OVStepImagePage::PrepareVisible();
  bool fits = OVBaseViewController::LocalizeCheck();
  for (const char* key : {"LABEL_SWITCH_CONNECTION_STYLE_WIRED", "LABEL_SWITCH_CONNECTION_STYLE_WIRELESS"}) {
    m_frame.message->setText(QText(FrameworkString(key)));
    if (!ControlFits(m_frame.message, key)) fits = false;
  }
  return fits;
}

// ---- driver opening

OVDriverOpeningViewController::OVDriverOpeningViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVBaseViewController(nifList) {
  const PageFrame frame = BuildPageFrame(ContentView(), LayoutName("DriverOpeningView", rightToLeft));
  frame.body->addStretch(1);
  SetNIFInfoField(frame.nifInfo);
  SetMessageField(frame.message);
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_DRIVER_OPENING")));
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString("LABEL_DRIVER_OPENING")));
}

void OVDriverOpeningViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  TakeKeyboardWithMessage(MessageField());
}

bool OVDriverOpeningViewController::LocalizeCheck() {
  // The base version is called on purpose: this page's own PrepareVisible would also take the
  // keyboard.
  OVBaseViewController::PrepareVisible();
  return OVBaseViewController::LocalizeCheck();
}

// ---- guides

OVGuideBaseViewController::OVGuideBaseViewController(OVEasyNIFList* nifList, bool rightToLeft, const char* layout)
    : OVStepImagePage(nifList, LayoutName(layout, rightToLeft)) {
  m_ibDetailTF = new QLabel(ContentView());
  m_ibDetailTF->setWordWrap(true);
  m_ibDetailTF->setTextFormat(Qt::PlainText);
  m_frame.body->addWidget(m_ibDetailTF);
}

// Looked up afresh on each call, so nothing has to be kept in step with the page id. An unknown id
// yields empty title and message keys and null picture and detail, and callers must cope with both
// kinds of absence.
OVGuideBaseViewController::GuideTexts OVGuideBaseViewController::Texts() const {
  switch (PageID()) {
    case 22:
      return {"TITLE_CONNECTGUIDE_USB", "LABEL_CONNECT_GUIDE_USB", "GUIDE_USB_IMAGE",
              "LABEL_CONNECT_GUIDE_USB_DETAIL1"};
    case 26:
      return {"TITLE_CONNECTGUIDE_WIRED", "LABEL_CONNECT_GUIDE_WIRED", "GUIDE_WIRED_IMAGE",
              "LABEL_CONNECT_GUIDE_WIRED_DETAIL1"};
    case 55:
      // The detail is null here, so SetupDetail hides the label. Only the picture depends on the
      // model.
      return {"TITLE_PANEL_CABLELESSSETUP", "LABEL_PANEL_CABLELESSSETUP",
              IsSingleScanModel(GetOVEFW()) ? "GUIDE_WAC_SC_IMAGE" : "GUIDE_WAC_IMAGE", nullptr};
    case 47: return {"TITLE_CONNECTGUIDE_WIRELESS", "LABEL_CONNECT_GUIDE_WIRELESS", nullptr, nullptr};
    case 48: return {"TITLE_PROBE", "LABEL_CONNECT_GUIDE_PCONLY", nullptr, nullptr};
    default: return {};
  }
}

std::string OVGuideBaseViewController::PaneTitleID() const { return Texts().title; }
std::string OVGuideBaseViewController::MessageTFID() const { return Texts().message; }

std::string OVGuideBaseViewController::ImagePath() const {
  const char* picture = Texts().picture;
  return picture ? ResourcePath(picture) : std::string();
}

void OVGuideBaseViewController::PrepareVisible() {
  const GuideTexts texts = Texts();
  // An empty key stands for no text and is not looked up.
  const auto text = [this](const char* key) { return *key ? FrameworkString(key) : std::string(); };
  SetPropertyValue("DisplayMessage", platform::PropertyList(text(texts.message)));
  SetPropertyValue("Pane Title", platform::PropertyList(text(texts.title)));
  OVStepImagePage::PrepareVisible();
  // Virtual, so the text-only page can suppress the detail while sharing the rest of this method.
  SetupDetail();
}

void OVGuideBaseViewController::SetupDetail() {
  const char* detail = Texts().detail;
  m_ibDetailTF->setText(detail ? QText(FrameworkString(detail)) : QString());
  m_ibDetailTF->setVisible(detail != nullptr);
}

bool OVGuideBaseViewController::LocalizeCheck() {
  bool fits = OVBaseViewController::LocalizeCheck();
  const char* detail = Texts().detail;
  // A page without a detail is still measured, under an empty key.
  if (!ControlFits(m_ibDetailTF, detail ? detail : "")) fits = false;
  return fits;
}

OVGuideTextViewController::OVGuideTextViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVGuideBaseViewController(nifList, rightToLeft, "GuideTextView") {}

// Hides the detail whatever Texts returns, so a page id that has one shows none in this layout.
void OVGuideTextViewController::SetupDetail() {
  m_ibDetailTF->clear();
  m_ibDetailTF->hide();
}

}  // namespace netsetup
