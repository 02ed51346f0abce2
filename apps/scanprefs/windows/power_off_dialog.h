// The power-saving dialog: the scanner's power-off and sleep timers, as it reports them, to be written back.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class PowerOffDlg : public QDialog {
 public:
  static constexpr std::uint32_t kMaxPowerOff = 480;

  PowerOffDlg(QWidget* parent, bool powerOff, bool sleep, std::function<void()> help);

  void SetPowerOffTimeToUI(std::uint32_t value);
  void SetSleepTimeToUI(std::uint32_t current, std::uint32_t lowest, std::uint32_t highest);
  // The values to write, after Apply: the sleep time is no longer than a power-off time that is not 0.
  std::uint32_t GetPowerOffTimeFromUI() const { return powerOffValue_; }
  std::uint32_t GetSleepTimeFromUI() const { return sleepValue_; }
  // For a scanner that turned out to have no power-off timer: its row takes no input, and nothing of it is written.
  void DisablePowerOff();
  // The keyboard to the sleep field when there is one, else to the power-off field: as the dialog is made, and again
  // when it takes input after standing unusable.
  void FocusFirstField();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  struct Row {
    QLabel* label;
    QLineEdit* field;
    QToolButton* up;
    QToolButton* down;
    std::uint32_t lowest;
    std::uint32_t highest;
    // What the field last held that was a number in its range: it comes back when the field is left empty.
    std::uint32_t lastValid;
  };
  Row MakeRow(const QString& label, int top);
  static std::uint32_t Clamped(const Row& row);
  static void Show(Row& row, std::uint32_t value);
  void Step(Row& row, int step);
  void CheckMinMaxValue(Row& row);
  void Apply();

  bool offered_[2];
  Row powerOff_{};
  Row sleep_{};
  std::uint32_t powerOffValue_ = 0;
  std::uint32_t sleepValue_ = 0;
};
