// The progress message of a device operation: what goes on, then its outcome.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

class MessageDlg : public QDialog {
 public:
  explicit MessageDlg(QWidget* parent, const QString& running);

  // The outcome, at a level: 1 reached, 2 refused, 3 unreachable. The button then closes the message.
  void SetParams(unsigned level, const QString& text);
  void SetBreakFlagEnabled(bool enabled);
  bool Cancelled() const { return cancelled_; }
  void OnCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

 private:
  QLabel* icon_;
  QLabel* text_;
  QPushButton* button_;
  bool done_ = false;
  bool cancelled_ = false;
  std::function<void()> cancel_;
};
