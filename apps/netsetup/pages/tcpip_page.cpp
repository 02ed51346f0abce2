#include "apps/netsetup/pages/tcpip_page.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <map>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/controls/ip_text_field_view.h"
#include "apps/netsetup/controls/limit_text_field.h"
#include "apps/netsetup/controls/ol_language.h"
#include "netsetup/framework/api/string_bridge.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace netsetup {
namespace {

constexpr std::uint32_t kAutoIPBit = 4;
constexpr char kModeAutomaticValue[] = "4";
constexpr char kModeManualValue[] = "32768";
constexpr std::array<const char*, 3> kFieldNames{kSetupIPAddress, kSetupSubnetMask, kSetupGateway};
constexpr std::array<const char*, 3> kLabelKeys{"LABEL_TCPIP_IP", "LABEL_TCPIP_SUBNET", "LABEL_TCPIP_GATEWAY"};

QString Plain(QString text) { return text.remove(QLatin1Char('&')); }
// A label's text as the name of what it labels: without its mnemonic and the colon at its end.
QString NameOfLabel(const QString& text) {
  QString name = Plain(text).trimmed();
  while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A))) name.chop(1);
  return name.trimmed();
}

}  // namespace

OVTCPIPViewController::OVTCPIPViewController(OVEasyNIFList* nifList, bool rightToLeft) : OVBaseViewController(nifList) {
  QWidget* root = ContentView();
  const PageFrame frame = BuildPageFrame(root, LayoutName("TCPIPView", rightToLeft));
  SetNIFInfoField(frame.nifInfo);
  SetMessageField(frame.message);

  m_ibIPModeRadioMtx = new QButtonGroup(root);
  m_autoCell = new QRadioButton(QText(FrameworkString("RADIO_TCPIP_AUTO")), root);
  m_manualCell = new QRadioButton(QText(FrameworkString("RADIO_TCPIP_MANUAL")), root);
  m_ibIPModeRadioMtx->addButton(m_autoCell, kAutomatic);
  m_ibIPModeRadioMtx->addButton(m_manualCell, kManual);
  m_autoCell->setAccessibleName(Plain(m_autoCell->text()));
  m_manualCell->setAccessibleName(Plain(m_manualCell->text()));
  frame.body->addWidget(m_autoCell);
  frame.body->addWidget(m_manualCell);
  QObject::connect(m_ibIPModeRadioMtx, &QButtonGroup::idClicked, root, [this](int) { ActIPModeChange(); });

  m_ibManualIPBox = new QGroupBox(root);
  auto* grid = new QGridLayout(m_ibManualIPBox);
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    m_labels[i] = new QLabel(QText(FrameworkString(kLabelKeys[i])), m_ibManualIPBox);
    m_fields[i] = new OVIPTextFieldView(m_ibManualIPBox);
    m_fields[i]->SetAccessibleName(NameOfLabel(m_labels[i]->text()));
    m_labels[i]->setBuddy(m_fields[i]->ContentMatrix()[0]);
    grid->addWidget(m_labels[i], static_cast<int>(i), 0);
    grid->addWidget(m_fields[i], static_cast<int>(i), 1, Qt::AlignLeading);
    for (OVLimitTextField* cell : m_fields[i]->ContentMatrix())
      QObject::connect(cell, &QLineEdit::textChanged, root, [this] { TextDidChange(); });
  }
  grid->setColumnStretch(2, 1);
  frame.body->addWidget(m_ibManualIPBox);

  m_ibChangeBtn = new QPushButton(root);
  m_ibChangeBtn->setAutoDefault(false);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(m_ibChangeBtn);
  frame.body->addLayout(buttonRow);
  frame.body->addStretch(1);
  QObject::connect(m_ibChangeBtn, &QPushButton::clicked, root, [this] { ActIPSetting(); });

  // Address, mask, gateway, and from the gateway back round through the change button.
  m_fields[0]->SetNextKeyView(m_fields[1]);
  m_fields[1]->SetNextKeyView(m_fields[2]);
  m_fields[2]->SetNextKeyView(m_ibChangeBtn);
  QWidget::setTabOrder(m_autoCell, m_manualCell);

  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_TCPIP")));
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString("LABEL_TCPIP")));
  m_observations.emplace_back(OVTCPIPSettingsResetNotification, nullptr,
                              [this](const platform::Notification&) { m_bIsButtonRestore = false; });
}

OVTCPIPViewController::~OVTCPIPViewController() = default;

QRadioButton* OVTCPIPViewController::RadioCell(IPMode mode) const {
  return mode == kAutomatic ? m_autoCell : m_manualCell;
}

QWidget* OVTCPIPViewController::FirstKeyOwner() const {
  if (m_refusedField >= 0) return m_fields[static_cast<std::size_t>(m_refusedField)]->ContentMatrix()[0];
  // Outside edit mode the choice is locked, and the change button is what there is to press.
  QRadioButton* selected = SelectedMode() == kManual ? m_manualCell : m_autoCell;
  if (selected->isEnabled()) return selected;
  return m_ibChangeBtn->isEnabled() ? m_ibChangeBtn : nullptr;
}

OVTCPIPViewController::IPMode OVTCPIPViewController::ModeOf(const std::string& value) {
  return (static_cast<std::uint64_t>(NumberFromText(value)) & kAutoIPBit) != 0 ? kAutomatic : kManual;
}

OVTCPIPViewController::IPMode OVTCPIPViewController::SelectedMode() const {
  return m_ibIPModeRadioMtx->checkedId() == kManual ? kManual : kAutomatic;
}

void OVTCPIPViewController::SelectMode(IPMode mode) { RadioCell(mode)->setChecked(true); }

std::string OVTCPIPViewController::SetupValue(const char* name) const { return Text(GetOVEFW()->GetSetupValue(name)); }

void OVTCPIPViewController::SetFieldTexts(const std::string& address, const std::string& mask,
                                          const std::string& gateway) {
  m_fields[0]->SetStringValue(QText(address));
  m_fields[1]->SetStringValue(QText(mask));
  m_fields[2]->SetStringValue(QText(gateway));
}

void OVTCPIPViewController::setupDefaultSettings() {
  const COVEFW& core = *GetOVEFW();
  m_NICAutoIP_Default = ModeOf(Text(core.GetCurrentValue(kSetupNICAutoIP)));
  m_IPAddress_Default = Text(core.GetCurrentValue(kSetupIPAddress));
  m_Subnet_Default = Text(core.GetCurrentValue(kSetupSubnetMask));
  m_Gateway_Default = Text(core.GetCurrentValue(kSetupGateway));
}

void OVTCPIPViewController::PrepareVisible() {
  m_refusedField = -1;
  OVBaseViewController::PrepareVisible();
  setupDefaultSettings();
  if (m_bIsButtonRestore) {
    SelectMode(ModeOf(SetupValue(kSetupNICAutoIP)));
    SetFieldTexts(SetupValue(kSetupIPAddress), SetupValue(kSetupSubnetMask), SetupValue(kSetupGateway));
  } else {
    SelectMode(static_cast<IPMode>(m_NICAutoIP_Default));
    SetFieldTexts(m_IPAddress_Default, m_Subnet_Default, m_Gateway_Default);
  }
  UpdateControls();
  if (QWidget* owner = FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

void OVTCPIPViewController::SetEnabled(bool enabled) {
  OVBaseViewController::SetEnabled(enabled);
  m_bEnabled_Main = enabled;
  UpdateControls();
}

void OVTCPIPViewController::UpdateControls() {
  const bool active = m_bEnabled_Main && m_bIsButtonRestore;
  m_autoCell->setEnabled(active);
  m_manualCell->setEnabled(active);
  if (QLabel* message = MessageField())
    message->setText(QText(FrameworkString(m_bIsButtonRestore ? "LABEL_TCPIP_SETTING" : "LABEL_TCPIP")));
  m_ibChangeBtn->setText(QText(FrameworkString(m_bIsButtonRestore ? "BUTTON_UNDO" : "BUTTON_TCPIP_EDIT")));
  m_ibChangeBtn->setAccessibleName(Plain(m_ibChangeBtn->text()));
  m_ibChangeBtn->setEnabled(isEnableChangeBtn());
  if (SelectedMode() == kAutomatic) {
    m_ibManualIPBox->hide();
    return;
  }
  m_ibManualIPBox->show();
  const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Disabled;
  for (QLabel* label : m_labels) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, m_ibManualIPBox->palette().color(group, QPalette::WindowText));
    label->setPalette(palette);
  }
  for (OVIPTextFieldView* field : m_fields) field->SetEnabled(active);
}

bool OVTCPIPViewController::isEnableChangeBtn() const {
  if (!m_bEnabled_Main) return false;
  return !m_bIsButtonRestore || !isSameSettings_Default_UI();
}

bool OVTCPIPViewController::isSameSettings_Default_UI() const {
  if (SelectedMode() != m_NICAutoIP_Default) return false;
  if (m_NICAutoIP_Default == kAutomatic) return true;
  return m_fields[0]->StringValue().toStdString() == m_IPAddress_Default &&
         m_fields[1]->StringValue().toStdString() == m_Subnet_Default &&
         m_fields[2]->StringValue().toStdString() == m_Gateway_Default;
}

bool OVTCPIPViewController::isSameSettings_Default_Property() const {
  if (ModeOf(SetupValue(kSetupNICAutoIP)) != m_NICAutoIP_Default) return false;
  if (m_NICAutoIP_Default == kAutomatic) return true;
  const std::array<const std::string*, 3> defaults{&m_IPAddress_Default, &m_Subnet_Default, &m_Gateway_Default};
  for (std::size_t i = 0; i < defaults.size(); ++i)
    if (defaults[i]->empty() || *defaults[i] != SetupValue(kFieldNames[i])) return false;
  return true;
}

void OVTCPIPViewController::TextDidChange() {
  m_refusedField = -1;
  const bool enable = isEnableChangeBtn();
  if (m_ibChangeBtn->isEnabled() != enable) m_ibChangeBtn->setEnabled(enable);
}

void OVTCPIPViewController::ActIPModeChange() { UpdateControls(); }

void OVTCPIPViewController::ActIPSetting() {
  if (m_bIsButtonRestore) {
    SelectMode(static_cast<IPMode>(m_NICAutoIP_Default));
    if (m_NICAutoIP_Default == kManual) SetFieldTexts(m_IPAddress_Default, m_Subnet_Default, m_Gateway_Default);
    UpdateControls();
    return;
  }
  if (!IsVisible()) return;
  CallerStartAlertSheet(AlertStyle::kInformational, FrameworkString("MSG_QUESTION_TCPIP_SETTING"), {},
                        LocalizedString("BUTTON_OK"), LocalizedString("BUTTON_CANCEL"), {}, ContentView()->window(),
                        [this](int returnCode) {
                          if (returnCode != kAlertFirstButtonReturn) return;
                          m_bIsButtonRestore = true;
                          UpdateControls();
                        });
}

void OVTCPIPViewController::SelectField(const std::string& name) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (name != kFieldNames[i]) continue;
    m_refusedField = static_cast<int>(i);
    OVLimitTextField* cell = m_fields[i]->ContentMatrix()[0];
    cell->setFocus(Qt::OtherFocusReason);
    cell->selectAll();
  }
}

void OVTCPIPViewController::CheckBeforeChangingWithViewState(ViewState state) {
  if (state == ViewState::kBack) {
    m_bIsButtonRestore = false;
    PostCheckedResultForCheckableDelegate(true);
    return;
  }
  const bool modified = !(isSameSettings_Default_UI() && isSameSettings_Default_Property());
  SetModify(modified);
  COVEFW& core = *GetOVEFW();
  const COVEFWNIFInfo* target = core.GetTargetNIFInfo();
  if (SelectedMode() != kManual || (!modified && target != nullptr && target->IsUDPUnicast())) {
    PostCheckedResultForCheckableDelegate(true);
    return;
  }
  std::map<COVString, COVString> values;
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    values.emplace(COVString(kFieldNames[i]), COVStringFromString(m_fields[i]->StringValue().toStdString()));
  COVString failing, message;
  if (core.CheckSetupValues(OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS, values, failing, message) != 0) {
    ShowErrorMessageForCheckedValue(Text(message));
    SelectField(Text(failing));
    PostCheckedResultForCheckableDelegate(false);
    return;
  }
  PostCheckedResultForCheckableDelegate(true);
}

bool OVTCPIPViewController::AcceptSettingValues() {
  if (!OVBaseViewController::AcceptSettingValues()) return false;
  COVEFW& core = *GetOVEFW();
  if (!(isSameSettings_Default_UI() && isSameSettings_Default_Property())) {
    const bool manual = SelectedMode() == kManual;
    COVString message;
    if (core.SetSetupValue(kSetupNICAutoIP, manual ? kModeManualValue : kModeAutomaticValue, message) != 0) {
      ShowErrorMessageForCheckedValue(Text(message));
      return false;
    }
    if (manual) {
      for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        const std::string text = m_fields[i]->StringValue().toStdString();
        if (core.SetSetupValue(kFieldNames[i], text.c_str(), message) != 0) {
          ShowErrorMessageForCheckedValue(Text(message));
          SelectField(kFieldNames[i]);
          return false;
        }
      }
    }
  }
  SetPropertyValue("Auto IP", platform::PropertyList(SetupValue(kSetupNICAutoIP)));
  SetPropertyValue("IP Address", platform::PropertyList(SetupValue(kSetupIPAddress)));
  SetPropertyValue("Subnet Mask", platform::PropertyList(SetupValue(kSetupSubnetMask)));
  SetPropertyValue("Gateway", platform::PropertyList(SetupValue(kSetupGateway)));
  return true;
}

bool OVTCPIPViewController::LocalizeCheck() {
  OVBaseViewController::PrepareVisible();
  bool fits = OVBaseViewController::LocalizeCheck();
  if (!ControlsFit({{m_autoCell, "RADIO_TCPIP_AUTO"},
                    {m_manualCell, "RADIO_TCPIP_MANUAL"},
                    {m_labels[0], kLabelKeys[0]},
                    {m_labels[1], kLabelKeys[1]},
                    {m_labels[2], kLabelKeys[2]}}))
    fits = false;
  return fits;
}

}  // namespace netsetup
