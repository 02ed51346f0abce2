// The dialog that adds an address: a scanner that its search finds, or one typed in.
#pragma once

#include <QDialog>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "apps/scanprefs/net_settings.h"
#include "apps/scanprefs/network_utl.h"
#include "platform/core/api/clock.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CAddressDialog : public QDialog, private CNetworkListener {
 public:
  // What the dialog ends with when its search cannot start; the window takes it as a cancel.
  static constexpr int kSearchFailed = 4;

  CAddressDialog(QWidget* parent, CNetworkUtl* network, SettingUtlParam* record, const CUtlParam* store,
                 std::function<void()> help);
  ~CAddressDialog() override;

  // False when the dialog cannot be shown: no time-out, a search that cannot be set up, or a default name that is
  // too long.
  bool Initialize(int timeout);
  // The entry to add, after the dialog was accepted.
  SettingUtlNetInfo Result() const { return result_; }

 private:
  // Which panes a state enables, in the order of kSetPanes.
  using EnablingSet = std::array<bool, 12>;
  static constexpr int kSetPanes[12] = {8000, 8001, 8023, 8010, 8011, 8012, 8013, 8014, 8015, 8020, 8021, 8022};
  // While the search runs, RETRY: only Stop of the two search buttons.
  static const EnablingSet bCONST_DISP_SET_SEARCH, bCONST_DISP_SET_STOP, bCONST_DISP_SET_RETRY, bCONST_DISP_SET_INPUT;

  void ListenToMessage(OSType message, const tagWXOVPCRESULT& result) override;
  void Apply(const EnablingSet& set);
  void StartSearch();
  void StopSearch(int messageItem, const EnablingSet& set);
  void EndSearch();
  void DrainQueue();
  void Step();
  bool UpdateResult();
  void OnSearchMode();
  void OnTypedMode();
  void OnOk();

  CNetworkUtl* network_;
  SettingUtlParam* record_;
  const CUtlParam* store_;
  std::function<void()> help_;
  int timeout_ = 0;
  std::map<int, QWidget*> panes_;
  QRadioButton* searchMode_;
  QRadioButton* typedMode_;
  QListWidget* found_;
  QLabel* message_;
  QLineEdit* name_;
  QLineEdit* address_;
  QPushButton* ok_;
  QTimer timer_;
  int mode_ = 8010;
  int rememberedRow_ = -1;
  bool started_ = false;
  bool searching_ = false;
  platform::Deadline deadline_{platform::Duration::zero()};
  std::mutex mutex_;
  std::vector<tagWXOVPCRESULT> queue_;
  std::vector<tagWXOVPCRESULT> results_;
  SettingUtlNetInfo result_{};
};
