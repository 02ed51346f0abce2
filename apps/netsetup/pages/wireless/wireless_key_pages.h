// The three steps that ask for the key of the chosen network, one per kind of security the network step can
// produce: a WEP key, a WPA pass phrase, and the key of a network whose security is present but of no stated kind.
// They differ only by their texts, the setup value they fill and the key's longest length.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <string>

#include "apps/netsetup/controls/limit_text_field.h"
#include "apps/netsetup/window/base_view_controller.h"
#include "netsetup/framework/api/property_paths.h"
#include "platform/events/api/notification_center.h"

namespace netsetup {

struct WirelessKeyStep {
  const char* layout;  // the name of the layout; "_ar" added for the mirrored one
  const char* paneTitleID;
  const char* messageID;
  const char* titleTextID;  // the text above the key field
  const char* setupKey;
  int maxLength;
  bool storesSecurityMode;  // the property "SecurityMode" is also filled on accept
};

inline constexpr WirelessKeyStep kWEPSecurityStep{"WEPSecurityView",
                                                  "TITLE_WIRELESS_SECURITY_WEP",
                                                  "LABEL_WEP2",
                                                  "LABEL_WEP",
                                                  ovefw::path::kUI_OVPC_WEPKeyInfo_WEPKey_0,
                                                  26,
                                                  false};
inline constexpr WirelessKeyStep kWPASecurityStep{"WPASecurityView",
                                                  "TITLE_WIRELESS_SECURITY_AUTO",
                                                  "LABEL_WPA2",
                                                  "LABEL_AUTO",
                                                  ovefw::path::kOVPC_00_0065_Password,
                                                  64,
                                                  false};
inline constexpr WirelessKeyStep kWirelessPasswordStep{"WirelessPasswordView",
                                                       "TITLE_WIRELESS_SECURITY_AUTO",
                                                       "LABEL_AUTO2",
                                                       "LABEL_AUTO",
                                                       ovefw::path::kOVPC_00_006C_SecurityPassword,
                                                       64,
                                                       true};

class OVWirelessKeyViewController : public OVBaseViewController {
 public:
  // `layout` is the step's layout name or its mirrored form; by default the one for the language.
  OVWirelessKeyViewController(OVEasyNIFList* nifList, const WirelessKeyStep& step, const std::string& layout = {});
  ~OVWirelessKeyViewController() override;

  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override { return m_ibKeyTF; }
  void CheckBeforeChangingWithViewState(ViewState state) override;
  bool AcceptSettingValues() override;
  std::string PaneTitleID() const override { return m_step.paneTitleID; }
  std::string MessageTFID() const override { return m_step.messageID; }
  bool LocalizeCheck() override;

  void ActHelpBtn() { ShowHelpWithInfo({}); }
  void SSIDSelectionChanged() { m_ibKeyTF->clear(); }

  const WirelessKeyStep& Step() const { return m_step; }
  OVLimitTextField* KeyField() const { return m_ibKeyTF; }
  QLabel* TitleField() const { return m_ibTitleTF; }

 private:
  std::string SetupValue() const;

  const WirelessKeyStep& m_step;
  QLabel* m_ibTitleTF;
  OVLimitTextField* m_ibKeyTF;
  QPushButton* m_ibHelpBtn;
  platform::Observation m_selectionChanged;
};

// The family by its names.
class OVWEPSecurityViewController : public OVWirelessKeyViewController {
 public:
  explicit OVWEPSecurityViewController(OVEasyNIFList* nifList, const std::string& layout = {})
      : OVWirelessKeyViewController(nifList, kWEPSecurityStep, layout) {}
};
class OVWPASecurityViewController : public OVWirelessKeyViewController {
 public:
  explicit OVWPASecurityViewController(OVEasyNIFList* nifList, const std::string& layout = {})
      : OVWirelessKeyViewController(nifList, kWPASecurityStep, layout) {}
};
class OVWirelessPasswordViewController : public OVWirelessKeyViewController {
 public:
  explicit OVWirelessPasswordViewController(OVEasyNIFList* nifList, const std::string& layout = {})
      : OVWirelessKeyViewController(nifList, kWirelessPasswordStep, layout) {}
};

}  // namespace netsetup
