// The dialog that adds an address: a scanner found by a search, or one typed in.
#pragma once

#include <QDialog>
#include <QTimer>

#include <mutex>
#include <vector>

#include "apps/scanprefs/net_settings.h"
#include "apps/scanprefs/network_utl.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CAddressDialog : public QDialog, private CNetworkListener {
 public:
  CAddressDialog(QWidget* parent, CNetworkUtl* network, SettingUtlParam* record, int timeout, const CUtlParam* store);
  ~CAddressDialog() override;

  // The entry to add, after the dialog was accepted.
  SettingUtlNetInfo Result() const { return result_; }

 private:
  void ListenToMessage(OSType message, const tagWXOVPCRESULT& result) override;
  void StartSearch();
  void EndSearch(int messageItem);
  void Step();
  void UpdateResult();
  void OnOk();

  CNetworkUtl* network_;
  SettingUtlParam* record_;
  const CUtlParam* store_;
  int timeout_;
  QRadioButton* searchMode_;
  QRadioButton* typedMode_;
  QListWidget* found_;
  QPushButton* searchButton_;
  QLabel* message_;
  QLineEdit* name_;
  QLineEdit* address_;
  QPushButton* ok_;
  QTimer timer_;
  bool searching_ = false;
  std::chrono::steady_clock::time_point end_{};
  std::mutex mutex_;
  std::vector<tagWXOVPCRESULT> queue_;
  std::vector<tagWXOVPCRESULT> results_;
  SettingUtlNetInfo result_{};
};
