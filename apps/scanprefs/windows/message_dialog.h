// The progress message of a device operation: what goes on, with Stop, then its outcome.
#pragma once

#include <QDialog>

#include <functional>

class QCloseEvent;
class QLabel;
class QPushButton;

// Which buttons the message shows.
enum BUTTON_TYPE : int {
  kButtonDone = 0,   // OK, which closes it
  kButtonStop = 1,   // Stop, while the operation runs
  kButtonRetry = 2,  // Yes (try again) and No (close)
  kButtonNone = 3,   // none, while a run that cannot be stopped goes on
};

class MessageDlg : public QDialog {
 public:
  // What the message ended with: closed after its outcome, or closed from the retry question.
  static constexpr int kDone = 3018;
  static constexpr int kClosed = 3016;

  // The short layout accompanies the cleaning and calibration runs.
  MessageDlg(QWidget* parent, bool shortLayout);

  // Icon 1 a note, 2 a caution, 3 a stop sign, any other none. A button type outside the table changes only the text.
  void SetParams(int buttons, int icon, const QString& text);
  void SetBreakFlagEnabled(bool enabled);
  // A test's thread runs: a Stop then waits for its end, which ConnectionDone reports.
  void TestThreadStart() { testThreadStarted_ = true; }
  void ConnectionDone();
  bool Cancelled() const { return cancelled_; }
  // Stop, once the operation lets itself be broken off; and Yes of the retry question.
  void OnStop(std::function<void()> stop) { stop_ = std::move(stop); }
  void OnRetry(std::function<void()> retry) { retry_ = std::move(retry); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void showEvent(QShowEvent* event) override;

 private:
  void Stop();
  void FitText();

  QLabel* icon_;
  QLabel* text_;
  QPushButton* closeButton_;  // No, after a refusal that may be tried again
  QPushButton* retryButton_;  // Yes, to try again
  QPushButton* stopButton_;
  QPushButton* doneButton_;
  bool breakEnabled_ = true;
  bool cancelPending_ = false;
  bool cancelled_ = false;
  bool testThreadStarted_ = false;
  bool connectionDone_ = false;
  bool shortLayout_ = false;
  bool placed_ = false;
  std::function<void()> stop_;
  std::function<void()> retry_;
};
