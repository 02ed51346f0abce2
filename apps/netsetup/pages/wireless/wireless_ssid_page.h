// The step in which the user picks the wireless network that the device shall join: the networks the device found,
// filtered by kind, or a name typed by hand with a yes/no choice of security. It also answers the two requests of
// the automatic SSID settings (may this computer's network be handed to the device, and hand it), from the moment
// it is made, whether it is on screen or not.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "apps/netsetup/controls/limit_text_field.h"
#include "apps/netsetup/pages/wireless/current_network.h"
#include "apps/netsetup/pages/wireless/device_networks.h"
#include "apps/netsetup/window/base_view_controller.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {

// One network as the list shows it. Security is the page's code: 0 none, 1 and 2 WEP, 3 WPA-TKIP, 4 WPA-AES,
// 5 WPA2-PSK, 254 present of no stated kind, 255 none usable.
struct WirelessLANEntry {
  std::string name;
  int communicationMode = 1;  // 1 infrastructure, 0 ad hoc
  int securityMode = 0;
  bool hasSecurityIcon = false;
};

class OVWirelessSSIDViewController : public OVBaseViewController {
 public:
  inline static constexpr std::size_t NSNotFound = static_cast<std::size_t>(-1);
  enum ViewMode : int { kViewAll = 1, kViewInfrastructure = 2, kViewAdhoc = 3 };
  enum SecurityTag : int { kSecurityPresent = 1, kSecurityNone = 2 };

  // `layout` is "WirelessSSIDView", or its mirrored form "WirelessSSIDView_ar"; by default the one for the language.
  explicit OVWirelessSSIDViewController(OVEasyNIFList* nifList,
                                        CurrentNetwork network = CurrentNetwork::FromAirPortHelper(),
                                        const std::string& layout = {});
  ~OVWirelessSSIDViewController() override;

  void PrepareVisible() override;
  void PrepareInvisible() override;
  void SetEnabled(bool enabled) override;
  QWidget* FirstKeyOwner() const override;
  void CheckBeforeChangingWithViewState(ViewState state) override;
  bool AcceptSettingValues() override;
  std::string PaneTitleID() const override { return "TITLE_WIRELESS_SSID"; }
  std::string MessageTFID() const override { return "LABEL_WIRELESS_SSID"; }
  bool LocalizeCheck() override;

  // ---- the list
  void UpdateWirelessLANInfoWithFilter(int mode);
  void UpdateWirelessLANInfo();
  std::size_t FindIndexWithSSIDName(const std::string& name, int communicationMode, int securityMode) const;
  void AutoSelectSSID();
  const std::vector<WirelessLANEntry>& Entries() const { return m_objWirelessLANInfoList; }
  int InfrastructureCount() const { return m_nInfrastructureCount; }
  int AdhocCount() const { return m_nAdhocCount; }

  // ---- actions
  void ActRefreshBtn();
  void ActViewModePopupBtn();
  void ActManualChkBtn();
  void ActSecurityPasswordRadioMtx() { SetModify(true); }
  void TableViewAction();

  // The controls, for the window's keyboard handling and for tests.
  QComboBox* ViewModePopup() const { return m_ibViewModePopupBtn; }
  QTableWidget* SSIDTable() const { return m_ibSSIDTableView; }
  QPushButton* RefreshButton() const { return m_ibRefreshBtn; }
  QCheckBox* ManualCheckBox() const { return m_ibManualChkBtn; }
  QGroupBox* ManualBox() const { return m_ibManualBox; }
  OVLimitTextField* SSIDField() const { return m_ibSSIDTF; }
  QButtonGroup* SecurityRadio() const { return m_ibSecurityPasswordRadioMtx; }
  QProgressBar* BusyIndicator() const { return m_ibWaitProgressIndicator; }
  QLabel* SearchLabel() const { return m_ibSearchLabelTF; }

 private:
  void LayOut(const std::string& layout);
  std::string Text(const char* key) const { return FrameworkString(key); }
  std::string SetupValue(const char* key) const;
  int SetupInteger(const char* key, int fallback) const;
  bool SetupBoolean(const char* key) const;
  bool IsSearching() const;
  void FillKind(bool infrastructure);
  void UpdateViewModePopUpBtn();
  void SelectViewModeTag(int tag);
  int SelectedViewModeTag() const;
  void SelectRow(std::size_t row);
  int SelectedRow() const;
  void SetManual(bool on);
  void UpdateControls();
  void ClearList();
  void RefreshList();
  void ShowWorkerProgress();
  void HideWorkerProgress();
  bool IsShowWorkerProgress() const;
  void SetManualModeValue(bool manual);

  void GetWirelessLANInfoCompleted(const platform::Notification& notification);
  void DoCheckAutoSSIDSettingsRequest(const platform::Notification& notification);
  void DoSetAutoSSIDSettingsRequest(const platform::Notification& notification);
  bool CheckSSIDDictionary(const platform::PropertyList& network) const;

  CurrentNetwork m_network;
  QLabel* m_ibViewModeLabelTF;
  QComboBox* m_ibViewModePopupBtn;
  QTableWidget* m_ibSSIDTableView;
  QPushButton* m_ibRefreshBtn;
  QProgressBar* m_ibWaitProgressIndicator;
  QCheckBox* m_ibManualChkBtn;
  QGroupBox* m_ibManualBox;
  QLabel* m_ibSearchLabelTF;
  QLabel* m_ibSSIDLabelTF;
  OVLimitTextField* m_ibSSIDTF;
  QLabel* m_ibSecurityPasswordLabelTF;
  QButtonGroup* m_ibSecurityPasswordRadioMtx;
  QIcon m_lockIcon;
  QIcon m_noLockIcon;  // the lock's room, empty

  std::vector<WirelessLANEntry> m_objWirelessLANInfoList;
  std::int32_t m_nInfrastructureCount = 0;
  std::int32_t m_nAdhocCount = 0;
  bool m_bFilling = false;  // the table is being refilled: its selection changes are not the user's

  std::unique_ptr<platform::Timer> m_refreshTimer;
  std::unique_ptr<platform::Timer> m_progressTimer;
  std::vector<platform::Observation> m_observations;
};

}  // namespace netsetup
