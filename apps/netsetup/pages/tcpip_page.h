// How the device gets its IP address: automatically, or a manual address, mask and gateway. The device's present
// values are shown first; they can be changed only after the person has agreed to a question, manual values are
// checked by the framework, and only what differs from the device is written.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "apps/netsetup/pages/page_support.h"
#include "apps/netsetup/window/base_view_controller.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace netsetup {

class OVIPTextFieldView;

inline constexpr char kSetupNICAutoIP[] = "OVPC.00_0010.NICAutoIP";
inline constexpr char kSetupIPAddress[] = "OVPC.00_0010.IPAddress";
inline constexpr char kSetupSubnetMask[] = "OVPC.00_0010.SubnetMask";
inline constexpr char kSetupGateway[] = "OVPC.00_0010.Gateway";

class OVTCPIPViewController final : public OVBaseViewController {
 public:
  enum IPMode : std::uint32_t { kAutomatic = 1, kManual = 2 };

  OVTCPIPViewController(OVEasyNIFList* nifList, bool rightToLeft);
  ~OVTCPIPViewController() override;

  void PrepareVisible() override;
  void SetEnabled(bool enabled) override;
  QWidget* FirstKeyOwner() const override;
  bool AcceptSettingValues() override;
  void CheckBeforeChangingWithViewState(ViewState state) override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_TCPIP"; }
  std::string MessageTFID() const override { return "LABEL_TCPIP"; }

  void ActIPModeChange();
  void ActIPSetting();

  void UpdateControls();
  bool isEnableChangeBtn() const;
  bool isSameSettings_Default_UI() const;
  bool isSameSettings_Default_Property() const;
  void setupDefaultSettings();
  bool IsEditMode() const { return m_bIsButtonRestore; }

  // What the tests look at.
  QRadioButton* RadioCell(IPMode mode) const;
  OVIPTextFieldView* Field(int index) const { return m_fields.at(static_cast<std::size_t>(index)); }
  QPushButton* ChangeButton() const { return m_ibChangeBtn; }
  QGroupBox* ManualBox() const { return m_ibManualIPBox; }

 private:
  static IPMode ModeOf(const std::string& value);
  IPMode SelectedMode() const;
  void SelectMode(IPMode mode);
  void SetFieldTexts(const std::string& address, const std::string& mask, const std::string& gateway);
  void SelectField(const std::string& name);
  void TextDidChange();
  std::string SetupValue(const char* name) const;

  QButtonGroup* m_ibIPModeRadioMtx;
  QRadioButton* m_autoCell;
  QRadioButton* m_manualCell;
  QGroupBox* m_ibManualIPBox;
  std::array<QLabel*, 3> m_labels;
  std::array<OVIPTextFieldView*, 3> m_fields;  // address, mask, gateway
  QPushButton* m_ibChangeBtn;
  // The field that the framework refused last: it takes the keyboard back when the sheet is dismissed.
  int m_refusedField = -1;
  bool m_bEnabled_Main = true;
  bool m_bIsButtonRestore = false;
  std::uint32_t m_NICAutoIP_Default = kAutomatic;
  std::string m_IPAddress_Default, m_Subnet_Default, m_Gateway_Default;
  std::vector<platform::Observation> m_observations;
};

}  // namespace netsetup
