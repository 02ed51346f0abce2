#include "apps/netsetup/pages/wireless/wireless_key_pages.h"

#include <QVBoxLayout>

#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/wireless/page_direction.h"
#include "apps/netsetup/pages/wireless/wireless_notifications.h"
#include "apps/netsetup/window/property_keys.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"

namespace netsetup {

using platform::PropertyList;

OVWirelessKeyViewController::OVWirelessKeyViewController(OVEasyNIFList* nifList, const WirelessKeyStep& step,
                                                         const std::string& layout)
    : OVBaseViewController(nifList), m_step(step) {
  QWidget* view = ContentView();
  LayInPageDirection(view, layout, step.layout);
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString(step.paneTitleID)));
  SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString(step.messageID)));

  auto* message = new QLabel(view);
  message->setWordWrap(true);
  SetMessageField(message);
  m_ibTitleTF = new QLabel(QString::fromStdString(FrameworkString(step.titleTextID)), view);
  // A longer translation wraps rather than widening the window.
  m_ibTitleTF->setWordWrap(true);
  m_ibKeyTF = new OVLimitTextField(view);
  m_ibKeyTF->SetMaxLength(step.maxLength);
  m_ibKeyTF->setAccessibleName(m_ibTitleTF->text());
  m_ibTitleTF->setBuddy(m_ibKeyTF);
  // No help is given on these steps: the button stays hidden.
  m_ibHelpBtn = new QPushButton(QString::fromStdString(LocalizedString("BUTTON_HELP")), view);
  m_ibHelpBtn->setAccessibleName(m_ibHelpBtn->text());
  m_ibHelpBtn->hide();

  auto* column = new QVBoxLayout(view);
  column->addWidget(message);
  column->addSpacing(12);
  column->addWidget(m_ibTitleTF);
  column->addWidget(m_ibKeyTF);
  column->addWidget(m_ibHelpBtn, 0, Qt::AlignLeading);
  column->addStretch(1);

  QObject::connect(m_ibHelpBtn, &QPushButton::clicked, view, [this] { ActHelpBtn(); });
  QObject::connect(m_ibKeyTF, &QLineEdit::textEdited, view, [this] { SetModify(true); });
  m_selectionChanged = platform::Observation(OVSSIDSelectionChangedNotification, nullptr,
                                             [this](const platform::Notification&) { SSIDSelectionChanged(); });
}

OVWirelessKeyViewController::~OVWirelessKeyViewController() { m_selectionChanged = {}; }

std::string OVWirelessKeyViewController::SetupValue() const {
  const COVEFW* core = GetOVEFW();
  return core ? StringFromCOVString(core->GetSetupValue(m_step.setupKey)) : std::string();
}

void OVWirelessKeyViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  m_ibKeyTF->setText(QString::fromStdString(SetupValue()));
}

void OVWirelessKeyViewController::CheckBeforeChangingWithViewState(ViewState state) {
  bool result = true;
  const COVEFW* core = GetOVEFW();
  // An empty key is checked even when nothing was typed, so that Next never passes without one.
  if (state != ViewState::kBack && core != nullptr && (IsModify() || m_ibKeyTF->text().isEmpty())) {
    COVString message;
    if (core->CheckSetupValue(m_step.setupKey, m_ibKeyTF->text().toStdString().c_str(), message) !=
        OVEFW_RESULT_SUCCESS) {
      ShowErrorMessageForCheckedValue(StringFromCOVString(message));
      m_ibKeyTF->selectAll();
      result = false;
    }
  }
  PostCheckedResultForCheckableDelegate(result);
}

bool OVWirelessKeyViewController::AcceptSettingValues() {
  if (!OVBaseViewController::AcceptSettingValues()) return false;
  COVEFW* core = GetOVEFW();
  if (core == nullptr) return false;
  if (IsModify()) {
    COVString message;
    if (core->SetSetupValue(m_step.setupKey, m_ibKeyTF->text().toStdString().c_str(), message) !=
        OVEFW_RESULT_SUCCESS) {
      ShowErrorMessageForCheckedValue(StringFromCOVString(message));
      return false;
    }
  }
  SetPropertyValue("SSIDPassword", PropertyList(SetupValue()));
  if (m_step.storesSecurityMode) {
    SetPropertyValue("SecurityMode",
                     PropertyList(StringFromCOVString(core->GetSetupValue("OVPC.00_0064.SecurityMode"))));
  }
  return true;
}

bool OVWirelessKeyViewController::LocalizeCheck() {
  // The message is measured with its text in it, laid out: a longer text wraps onto more lines.
  OVBaseViewController::PrepareVisible();
  if (QLayout* layout = ContentView()->layout()) layout->activate();
  bool fits = OVBaseViewController::LocalizeCheck();
  if (!ControlFits(m_ibTitleTF, m_step.titleTextID)) fits = false;
  return fits;
}

}  // namespace netsetup
