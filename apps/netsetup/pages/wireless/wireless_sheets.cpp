#include "apps/netsetup/pages/wireless/wireless_sheets.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/ovefw_handle.h"
#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/wireless/wireless_notifications.h"
#include "apps/netsetup/window/base_view_controller.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/sheets.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"
#include "platform/events/api/notification_center.h"

namespace netsetup {
namespace {

using platform::PropertyList;

constexpr int kPasswordLength = 20;

std::string FrameworkText(OVEFWHandle& handle, const char* key) {
  const COVEFW* core = handle.GetOVEFW();
  return core ? StringFromCOVString(core->GetStringEx(key)) : std::string(key);
}

// Gives the newest alert over the window the program's icon, as both confirmations show it.
void UseApplicationIcon(QWidget* window) {
  const QList<QMessageBox*> boxes = window->window()->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly);
  const QIcon icon = QApplication::windowIcon();
  if (boxes.isEmpty() || icon.isNull()) return;
  boxes.back()->setIconPixmap(icon.pixmap(64, 64));
}

int ReturnCodeOf(int alertCode) { return alertCode == kAlertFirstButtonReturn ? 1 : 0; }

}  // namespace

// ---- this computer's network for the device

OVAutoSSIDSettingsPanelController& OVAutoSSIDSettingsPanelController::SharedAutoSSIDSettingsPanelController() {
  static OVAutoSSIDSettingsPanelController* shared = new OVAutoSSIDSettingsPanelController;
  return *shared;
}

void OVAutoSSIDSettingsPanelController::ShowPanel(QWidget* window, OVEFWHandle& handle, const PropertyList& ssidInfo) {
  const std::string* name = ssidInfo.Find<std::string>("SSIDName");
  const std::string line = FrameworkText(handle, "LABEL_LOCAL_SETTINGS_SSID") + " " + (name ? *name : std::string());
  // The alert grows with the name, so that a long one is shown whole.
  CallerStartAlertSheet(AlertStyle::kInformational, FrameworkText(handle, "LABEL_LOCAL_SETTINGS"), line,
                        LocalizedString("BUTTON_OK"), LocalizedString("BUTTON_CANCEL"), {}, window,
                        [this, ssidInfo](int code) { ConfirmEnded(ReturnCodeOf(code), ssidInfo); });
  if (window) UseApplicationIcon(window);
}

void OVAutoSSIDSettingsPanelController::ConfirmEnded(int returnCode, const PropertyList& ssidInfo) {
  PropertyList info = ssidInfo.As<PropertyList::Dictionary>() ? ssidInfo : PropertyList();
  info.Set("ConfirmReturnCode", PropertyList(std::int64_t{returnCode}));
  platform::NotificationCenter::Default().Post(OVConfirmAutoSSIDSettingsCompletedNotification, nullptr, info);
}

// ---- the connection chosen and the one in use

OVConfirmConnectedMethodPanelController&
OVConfirmConnectedMethodPanelController::SharedConfirmConnectedMethodPanelController() {
  static OVConfirmConnectedMethodPanelController* shared = new OVConfirmConnectedMethodPanelController;
  return *shared;
}

std::string OVConfirmConnectedMethodPanelController::ConnectionModeText(OVEFWHandle& handle, int mode) {
  if (mode == 1) return FrameworkText(handle, "TEXT_WIRED");
  if (mode == 5) return FrameworkText(handle, "TEXT_WIRELESS");
  return {};
}

void OVConfirmConnectedMethodPanelController::ShowPanel(QWidget* window, OVEFWHandle& handle) {
  const COVEFW* core = handle.GetOVEFW();
  const std::string chosen = ConnectionModeText(handle, core ? core->GetNetworkSettingMode() : 0);
  const std::string current = ConnectionModeText(handle, core ? core->GetCurrentNetworkConnectionMode() : 0);
  const std::string details = FrameworkText(handle, "LABEL_SETUPAGAIN") + " " + chosen + "\n" +
                              FrameworkText(handle, "LABEL_SETUPAGAIN2") + " " + current;
  CallerStartAlertSheet(
      AlertStyle::kWarning, FrameworkText(handle, "MSG_QUESTION_CONTINUE_SETTING"), details,
      LocalizedString("BUTTON_NO_SETUP_AGAIN"), LocalizedString("BUTTON_YES_CONTNUE"), {}, window, [](int code) {
        PropertyList info;
        info.Set("ConfirmReturnCode", PropertyList(std::int64_t{ReturnCodeOf(code)}));
        platform::NotificationCenter::Default().Post(OVConfirmConnectedMethodCompletedNotification, nullptr, info);
      });
  if (window) UseApplicationIcon(window);
}

// ---- the device's administrator password

OVPasswordPanelController& OVPasswordPanelController::SharedPasswordPanelController() {
  static OVPasswordPanelController* shared = new OVPasswordPanelController;
  return *shared;
}

void OVPasswordPanelController::ShowPasswordPanel(QWidget* window) {
  if (window == nullptr) return;
  auto* panel = new QDialog;
  panel->setLayoutDirection(IsRightToLeftLayout(LayoutName("PasswordPanel")) ? Qt::RightToLeft : Qt::LeftToRight);
  auto* box = new QGroupBox(QString::fromStdString(LocalizedString("GROUP_PASSWD")), panel);
  auto* message = new QLabel(QString::fromStdString(LocalizedString("LABEL_PASSWD")), box);
  message->setWordWrap(true);
  auto* label = new QLabel(QString::fromStdString(LocalizedString("LABEL_PASSWD2")), box);
  auto* field = new OVLimitSecureTextField(box);
  field->SetMaxLength(kPasswordLength);
  field->clear();
  field->setAccessibleName(label->text().remove('&'));
  label->setBuddy(field);
  m_ibPasswordTF = field;

  auto* form = new QFormLayout;
  form->addRow(label, field);
  auto* inner = new QVBoxLayout(box);
  inner->addWidget(message);
  inner->addLayout(form);

  auto* buttons = new QDialogButtonBox(panel);
  QPushButton* ok =
      buttons->addButton(QString::fromStdString(LocalizedString("BUTTON_OK")), QDialogButtonBox::AcceptRole);
  QPushButton* cancel =
      buttons->addButton(QString::fromStdString(LocalizedString("BUTTON_CANCEL")), QDialogButtonBox::RejectRole);
  for (QPushButton* button : {ok, cancel}) button->setAccessibleName(button->text().remove('&'));
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, panel, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);

  auto* column = new QVBoxLayout(panel);
  column->addWidget(box);
  column->addWidget(buttons);
  panel->setAccessibleName(box->title());

  CallerStartSheet(panel, window, [this, field = QPointer<OVLimitSecureTextField>(field)](int result) {
    InputPasswordEnded(result == QDialog::Accepted ? 1 : 0, field ? field->text().toStdString() : std::string());
  });
  field->setFocus(Qt::OtherFocusReason);
}

void OVPasswordPanelController::InputPasswordEnded(int returnCode, const std::string& password) {
  PropertyList info;
  info.Set("Result", PropertyList(std::int64_t{returnCode}));
  if (returnCode == 1) info.Set("NIFPassword", PropertyList(password));
  platform::NotificationCenter::Default().Post(OVInputPasswordCompletedNotification, this, info);
}

}  // namespace netsetup
