#include "apps/netsetup/pages/table_pages.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/window/page_notifications.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "platform/events/api/programs.h"

namespace netsetup {
namespace {

constexpr std::int64_t kAutoIPBit = 4;
constexpr std::uint64_t kTopologyWired = 1;
constexpr std::uint64_t kTopologyWireless = 4;

const std::string* TextEntry(const platform::PropertyList& info, const char* key) {
  return info.Find<std::string>(key);
}

// An entry shown as it stands: text, or a number written out.
std::optional<std::string> ShownEntry(const platform::PropertyList& info, const char* key) {
  if (const std::string* text = TextEntry(info, key)) return *text;
  if (const auto number = IntegerEntry(info, key)) return std::to_string(*number);
  return std::nullopt;
}

}  // namespace

std::string MaskedText(const std::string& secret) {
  std::string masked;
  for (const char byte : secret)
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) masked += "\u2022";
  return masked;
}

// ---- confirmation

OVConfirmViewController::OVConfirmViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVStepTablePage(nifList, LayoutName("ConfirmView", rightToLeft)) {
  TitleField()->hide();
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_CONFIRM")));
  TableView()->setAccessibleName(QText(FrameworkString("TITLE_CONFIRM")));
  m_observation =
      platform::Observation(OVGetAcceptedViewPropertyCompletedNotification, nullptr,
                            [this](const platform::Notification& n) { GetAcceptedViewPropertyCompleted(n); });
}

void OVConfirmViewController::PrepareVisible() {
  const COVEFW* core = GetOVEFW();
  const COVEFWNIFInfo* target = core ? core->GetTargetNIFInfo() : nullptr;
  const bool storage = target != nullptr && target->IsStorageSupport();
  SetPropertyValue("DisplayMessage",
                   platform::PropertyList(FrameworkString(storage ? "LABEL_CONFIRM" : "LABEL_CONFIRM_NO_MEMORYCARD")));
  OVStepTablePage::PrepareVisible();
  ClearRows();
  TableView()->Reload();
  PostNotification(OVGetAcceptedViewPropertyRequestNotification, this);
}

void OVConfirmViewController::GetAcceptedViewPropertyCompleted(const platform::Notification& notification) {
  const platform::PropertyList& accepted = notification.userInfo;
  if (!IsVisible() || !IsResultZero(accepted)) return;
  ClearRows();
  if (accepted.Find("Auto IP") != nullptr || accepted.Find("IsMSNetworkEnabled") != nullptr) {
    AppendAddressRows(accepted);
    AppendShareRow(accepted);
  } else {
    AppendConnectionRows(accepted);
  }
  TableView()->Reload();
}

void OVConfirmViewController::AppendAddressRows(const platform::PropertyList& accepted) {
  const auto mode = IntegerEntry(accepted, "Auto IP");
  if (accepted.Find("Auto IP") == nullptr) return;
  if (mode && (*mode & kAutoIPBit) != 0) {
    AppendTextRow("TEXT_IPADDRESS_GETMETHOD", "TEXT_GETMETHOD_AUTO");
    return;
  }
  AppendTextRow("TEXT_IPADDRESS_GETMETHOD", "TEXT_GETMETHOD_MANUAL");
  const std::pair<const char*, const char*> rows[] = {
      {"TEXT_IP", "IP Address"}, {"TEXT_SUBNETMASK", "Subnet Mask"}, {"TEXT_GATEWAY", "Gateway"}};
  for (const auto& [name, key] : rows)
    if (const auto value = ShownEntry(accepted, key)) AppendRow(FrameworkString(name), *value);
}

void OVConfirmViewController::AppendShareRow(const platform::PropertyList& accepted) {
  if (accepted.Find("IsMSNetworkEnabled") == nullptr) return;
  std::string value;
  if (IntegerEntry(accepted, "IsMSNetworkEnabled").value_or(0) == 0) {
    value = FrameworkString("TEXT_DISABLE");
  } else if (const auto attribute = IntegerEntry(accepted, "AccessAttribute"); attribute == 0) {
    value = FrameworkString("TEXT_READONLY");
  } else if (attribute == 1) {
    value = FrameworkString("TEXT_READWRITE");
  }
  AppendRow(FrameworkString("TEXT_ACCESS_ATTRIBUTE"), value);
}

void OVConfirmViewController::AppendConnectionRows(const platform::PropertyList& accepted) {
  const std::string wired = FrameworkString("TEXT_WIRED");
  const std::string* connectType = TextEntry(accepted, "ConnectType");
  const auto ssid = ShownEntry(accepted, "SSIDName");
  if ((connectType != nullptr && *connectType == wired) || !ssid) {
    AppendRow(FrameworkString("TEXT_CONNECTSTYLE"), wired);
    return;
  }
  AppendTextRow("TEXT_CONNECTSTYLE", "TEXT_WIRELESS");
  AppendRow(FrameworkString("TEXT_SSID"), *ssid);
  if (const auto mode = IntegerEntry(accepted, "CommunicationMode"); accepted.Find("CommunicationMode") != nullptr)
    AppendTextRow("TEXT_STA", mode == 1 ? "TEXT_INFRASTRUCTURE" : "TEXT_ADHOC");
  const auto security = IntegerEntry(accepted, "SecurityMode");
  const auto secret = ShownEntry(accepted, "SSIDPassword");
  if (!security || !secret) return;
  switch (*security) {
    case 1:
    case 2: AppendRow(FrameworkString("TEXT_WEP_KEY"), MaskedText(*secret)); break;
    case 3:
    case 4:
    case 5:
    case 254: AppendRow(FrameworkString("TEXT_WIRELESS_PASSWD"), MaskedText(*secret)); break;
    default: break;
  }
}

bool OVConfirmViewController::LocalizeCheck() {
  OVStepTablePage::PrepareVisible();
  return OVBaseViewController::LocalizeCheck();
}

// ---- current connection

OVConnectionOpeningViewController::OVConnectionOpeningViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVStepTablePage(nifList, LayoutName("ConnectionOpeningView", rightToLeft)) {
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_CONNECTION_OPENING")));
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString("LABEL_CONNECTION_OPENING")));
  TitleField()->setText(QText(FrameworkString("LABEL_CONNECTION_OPENING2")));
  TableView()->setAccessibleName(TitleField()->text());
}

void OVConnectionOpeningViewController::PrepareVisible() {
  OVStepTablePage::PrepareVisible();
  ClearRows();
  const COVEFW& core = *GetOVEFW();
  const auto topology =
      static_cast<std::uint64_t>(NumberFromText(Text(core.GetSetupValue("OVPC.00_0008.CurrentTopology"))));
  if ((topology & kTopologyWired) != 0) {
    AppendTextRow("TEXT_CONNECTSTYLE", "TEXT_WIRED");
  } else if ((topology & kTopologyWireless) != 0) {
    AppendTextRow("TEXT_CONNECTSTYLE", "TEXT_WIRELESS");
    AppendRow(FrameworkString("TEXT_SSID"), Text(core.GetSetupValue("OVPC.00_0094.SSID")));
    const bool infrastructure = NumberFromText(Text(core.GetSetupValue("OVPC.00_0094.STAMode"))) == 1;
    AppendTextRow("TEXT_STA", infrastructure ? "TEXT_INFRASTRUCTURE" : "TEXT_ADHOC");
  }
  TableView()->Reload();
}

bool OVConnectionOpeningViewController::LocalizeCheck() {
  OVStepTablePage::PrepareVisible();
  bool fits = OVBaseViewController::LocalizeCheck();
  if (!ControlFits(TitleField(), "LABEL_CONNECTION_OPENING2")) fits = false;
  return fits;
}

// ---- printer diagnosis

OVDiagnosisViewController::OVDiagnosisViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVStepTablePage(nifList, LayoutName("DiagnosisView", rightToLeft)) {
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_DIAGNOSIS")));
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString("LABEL_DIAGNOSIS")));
  TitleField()->setText(QText(FrameworkString("LABEL_DIAGNOSIS2")));
  TableView()->SetRowsSelectable(true);
  TableView()->setAccessibleName(QText(FrameworkString("LABEL_DIAGNOSIS2")));
  QObject::connect(TableView()->selectionModel(), &QItemSelectionModel::selectionChanged, TableView(),
                   [this] { UpdateTroubleNaviMessage(); });

  m_ibAssistTitleTF = new QLabel(QText(FrameworkString("LABEL_DIAGNOSIS3")), ContentView());
  m_ibAssistTitleTF->setTextFormat(Qt::PlainText);
  m_ibAssistTextView = new QTextBrowser(ContentView());
  m_ibAssistTextView->setReadOnly(true);
  m_ibAssistTextView->setOpenLinks(false);
  m_ibAssistTextView->setTextInteractionFlags(Qt::TextBrowserInteraction);
  m_ibAssistTextView->setAccessibleName(m_ibAssistTitleTF->text());
  m_ibAssistTextView->setMaximumHeight(120);
  // The online help opens in the desktop's browser.
  QObject::connect(m_ibAssistTextView, &QTextBrowser::anchorClicked, m_ibAssistTextView,
                   [](const QUrl& link) { platform::OpenUrl(link.toString().toStdString()); });
  m_frame.body->addWidget(m_ibAssistTitleTF);
  m_frame.body->addWidget(m_ibAssistTextView);
  m_observation = platform::Observation(OVPrinterDiagnosisChangedNotification, nullptr,
                                        [this](const platform::Notification& n) { m_objDiagnosisInfo = n.userInfo; });
}

QWidget* OVDiagnosisViewController::FirstKeyOwner() const { return TableView(); }

void OVDiagnosisViewController::PrepareVisible() {
  OVStepTablePage::PrepareVisible();
  ClearRows();
  m_objDiagnosisList.clear();
  if (m_objDiagnosisInfo) {
    const platform::PropertyList& result = *m_objDiagnosisInfo;
    bool network = false;
    if (const auto unicast = IntegerEntry(result, "DiagnosisUnicast")) {
      network = *unicast != 0;
      AppendTextRow("TEXT_NETWORK_SETTING", network ? "TEXT_OK" : "TEXT_NG");
      m_objDiagnosisList.emplace_back("DiagnosisUnicast");
    }
    bool driverFine = network;
    if (const auto driver = IntegerEntry(result, "DiagnosisPrinterDriver")) {
      AppendTextRow("TEXT_PRINTER_DRIVER", !network ? "TEXT_UNDIAGNOSIS" : *driver != 0 ? "TEXT_OK" : "TEXT_NG");
      m_objDiagnosisList.emplace_back("DiagnosisPrinterDriver");
      driverFine = network && *driver != 0;
    }
    if (result.Find("DiagnosisOther") != nullptr && network && driverFine) {
      AppendRow(FrameworkString("TEXT_OTHER"), {});
      m_objDiagnosisList.emplace_back("DiagnosisOther");
    }
  }
  TableView()->Reload();
  if (TableView()->RowCount() > 0) TableView()->selectRow(0);
  UpdateTroubleNaviMessage();
}

void OVDiagnosisViewController::UpdateTroubleNaviMessage() {
  const QModelIndexList rows = TableView()->selectionModel()->selectedRows();
  if (rows.isEmpty() || !m_objDiagnosisInfo ||
      static_cast<std::size_t>(rows.front().row()) >= m_objDiagnosisList.size()) {
    m_ibAssistTextView->clear();
    return;
  }
  const platform::PropertyList& result = *m_objDiagnosisInfo;
  const bool network = IntegerEntry(result, "DiagnosisUnicast").value_or(0) != 0;
  const std::string& key = m_objDiagnosisList[static_cast<std::size_t>(rows.front().row())];
  QString html;
  if (key == "DiagnosisUnicast") {
    html = QText(FrameworkString(network ? "TS_NETWORK_SETTING_OK" : "TS_NETWORK_SETTING_NG")).toHtmlEscaped();
  } else if (key == "DiagnosisPrinterDriver") {
    const bool driver = IntegerEntry(result, "DiagnosisPrinterDriver").value_or(0) != 0;
    html = QText(FrameworkString(!network ? "TS_UNDIAGNOSIS"
                                 : driver ? "TS_PRINTER_DRIVER_OK"
                                          : "TS_PRINTER_DRIVER_NG"))
               .toHtmlEscaped();
  } else {
    // The placeholder becomes the link to the online help, which stays clickable.
    const QString text = QText(FrameworkString("TS_OTHER_MAC"));
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at < 0) {
      html = text.toHtmlEscaped();
    } else {
      const QString url = m_redirectURL ? QText(m_redirectURL()) : QString();
      const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(url.toHtmlEscaped(), QText(FrameworkString("TS_OTHER_LINK")).toHtmlEscaped());
      html = text.left(at).toHtmlEscaped() + link + text.mid(at + 2).toHtmlEscaped();
    }
  }
  m_ibAssistTextView->setHtml(html.replace(QLatin1Char('\n'), QStringLiteral("<br>")));
  QTextCursor cursor = m_ibAssistTextView->textCursor();
  cursor.setPosition(0);
  m_ibAssistTextView->setTextCursor(cursor);
}

bool OVDiagnosisViewController::LocalizeCheck() {
  OVStepTablePage::PrepareVisible();
  bool fits = OVBaseViewController::LocalizeCheck();
  if (!ControlsFit({{TitleField(), "LABEL_DIAGNOSIS2"}, {m_ibAssistTitleTF, "LABEL_DIAGNOSIS3"}})) fits = false;
  return fits;
}

}  // namespace netsetup
