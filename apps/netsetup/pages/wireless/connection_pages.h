// The two steps that decide how the device is connected: wired, wireless set up automatically, or wireless with
// this computer's own network (which starts the automatic SSID settings); and, for wireless, how its settings reach
// the device: cable-less, over a USB cable, or typed on the device's own panel.
//
// A choice that does not apply to the device is hidden and the others close up; it comes back for another device.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "apps/netsetup/pages/wireless/current_network.h"
#include "apps/netsetup/window/base_view_controller.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {

// One choice of a step: its radio cell and the explanation beside it, with their texts' keys.
struct ChoiceRow {
  int tag;
  const char* cellKey;
  const char* explanationKey;
  QRadioButton* cell = nullptr;
  QLabel* explanation = nullptr;
  QLabel* icon = nullptr;
};

class OVConnectionTypeViewController : public OVBaseViewController {
 public:
  enum Tag : int { kWired = 1, kWirelessAuto = 2, kWirelessThisComputer = 3 };

  explicit OVConnectionTypeViewController(OVEasyNIFList* nifList, const std::string& layout = {});
  ~OVConnectionTypeViewController() override;

  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override;
  void CheckBeforeChangingWithViewState(ViewState state) override;
  bool AcceptSettingValues() override;
  std::string PaneTitleID() const override { return "TITLE_SELECT_CONNECTION_TYPE"; }
  std::string MessageTFID() const override { return "LABEL_CONNECTSTYPE"; }
  bool LocalizeCheck() override;

  void ActConnectionTypeRadioMtx() { SetModify(true); }
  QButtonGroup* ConnectionTypeRadio() const { return m_ibConnectionTypeRadioMtx; }
  const std::array<ChoiceRow, 3>& Rows() const { return m_rows; }

 private:
  void ResetControlls();
  void HideWiredControlls();
  void CheckAutoSSIDSettingsCompleted(const platform::Notification& notification);
  void ConfirmAutoSSIDSettingsCompleted(const platform::Notification& notification);
  void SetAutoSSIDSettingsCompleted(const platform::Notification& notification);

  QButtonGroup* m_ibConnectionTypeRadioMtx;
  std::array<ChoiceRow, 3> m_rows;
  std::vector<platform::Observation> m_observations;
};

class OVWirelessSetupMethodViewController : public OVBaseViewController {
 public:
  enum Tag : int { kCableless = 1, kUSB = 2, kPanel = 3 };

  explicit OVWirelessSetupMethodViewController(OVEasyNIFList* nifList,
                                               CurrentNetwork network = CurrentNetwork::FromAirPortHelper(),
                                               const std::string& layout = {});

  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override;
  void CheckBeforeChangingWithViewState(ViewState state) override;
  std::string PaneTitleID() const override { return "TITLE_WIRELESS_SETUP_METHOD"; }
  std::string MessageTFID() const override { return "LABEL_WIRELESS_SETUP_METHOD"; }
  bool IsUseablePrepareVisibleCall() const override { return true; }
  bool LocalizeCheck() override;

  void ActWirelessSetupMethodRadioMtx();
  QButtonGroup* WirelessSetupMethodRadio() const { return m_ibWirelessSetupMethodRadioMtx; }
  const std::array<ChoiceRow, 3>& Rows() const { return m_rows; }
  int SelectedTag() const;

 private:
  void ResetControlls();
  void HideWirlessSetupAuto();
  void SelectTag(int tag);
  void PasswordCheckForTimer();

  CurrentNetwork m_network;
  QButtonGroup* m_ibWirelessSetupMethodRadioMtx;
  std::array<ChoiceRow, 3> m_rows;
  std::unique_ptr<platform::Timer> m_passwordTimer;
};

}  // namespace netsetup
