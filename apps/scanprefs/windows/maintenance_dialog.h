// The maintenance dialog: the scanner's counters, the pick roller's reset, and the cleaning and calibration runs.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QLineEdit;
class QLabel;
class QPushButton;

class MaintenanceDlg : public QDialog {
 public:
  struct Actions {
    // The reset was confirmed; false when the counters could not be read again afterwards, and the old counter text
    // stands again.
    std::function<bool()> reset;
    std::function<void(std::uint32_t)> run;  // run 0 or 1 was chosen
    std::function<void()> help;
  };
  MaintenanceDlg(QWidget* parent, Actions actions);

  void ResizeForWindow(bool pickRoller, bool runs);
  // Only the counters that the scanner keeps are shown, the later row taking the place of a missing one.
  void ShowCounters(bool flatbed, bool total);
  void SetFBTotalCounter(std::uint32_t value);
  void SetTotalCounter(std::uint32_t value);
  void SetPickRollerCounter(std::uint32_t value);
  void SetPickRollerLifeCycle(std::uint32_t value);
  void EnableAllButton(bool enable);

 private:
  void Arrange();

  Actions actions_;
  bool pickRollerShown_ = true;
  bool runsShown_ = true;
  int countersShown_ = 2;
  QLabel* flatbedLabel_;
  QLineEdit* flatbed_;
  QLabel* totalLabel_;
  QLineEdit* total_;
  QWidget* counters_;
  QLineEdit* pickRoller_;
  QLabel* life_;
  QWidget* pickRollerGroup_;
  QWidget* runGroup_;
  QPushButton* reset_;
  QPushButton* runs_[2];
  QPushButton* close_;
  QPushButton* help_;
};
