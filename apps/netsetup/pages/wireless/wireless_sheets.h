// The small sheets of the wireless set-up: may this computer's network be given to the device; go on with the
// connection the device has now, or set up again; and the device's administrator password. Each is one shared
// controller for the process, shown over the wizard's window, and reports its answer with a notification.
#pragma once

#include <QPointer>
#include <QWidget>

#include "apps/netsetup/controls/limit_text_field.h"
#include "platform/core/api/property_list.h"

namespace netsetup {

class OVEFWHandle;

class OVAutoSSIDSettingsPanelController {
 public:
  static OVAutoSSIDSettingsPanelController& SharedAutoSSIDSettingsPanelController();

  // Names the network of `ssidInfo` and asks; the answer goes out with the network and "ConfirmReturnCode".
  void ShowPanel(QWidget* window, OVEFWHandle& handle, const platform::PropertyList& ssidInfo);

 private:
  OVAutoSSIDSettingsPanelController() = default;
  void ConfirmEnded(int returnCode, const platform::PropertyList& ssidInfo);
};

class OVConfirmConnectedMethodPanelController {
 public:
  static OVConfirmConnectedMethodPanelController& SharedConfirmConnectedMethodPanelController();

  // Shows the connection chosen beside the one the device uses now. The first button sets up again (1).
  void ShowPanel(QWidget* window, OVEFWHandle& handle);

  // The text of a connection mode: wired 1, wireless 5, nothing for any other.
  static std::string ConnectionModeText(OVEFWHandle& handle, int mode);

 private:
  OVConfirmConnectedMethodPanelController() = default;
};

class OVPasswordPanelController {
 public:
  static OVPasswordPanelController& SharedPasswordPanelController();

  // Asks for the device's administrator password, at most 20 characters, the field empty each time.
  void ShowPasswordPanel(QWidget* window);

  // The open panel's field, for the window's keyboard handling and for tests; null when none is open.
  OVLimitSecureTextField* PasswordField() const { return m_ibPasswordTF.data(); }

 private:
  OVPasswordPanelController() = default;
  void InputPasswordEnded(int returnCode, const std::string& password);

  QPointer<OVLimitSecureTextField> m_ibPasswordTF;
};

}  // namespace netsetup
