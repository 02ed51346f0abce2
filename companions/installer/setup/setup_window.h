// The installer front end's window: the item being installed and its step above a container of pages, and Cancel.
// The install progress is the first page; the setup navigator adds its pages beside it.
#pragma once

#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <string>

#include "companions/installer/setup/setup_front.h"

class QHBoxLayout;
class QCloseEvent;
class QLabel;
class QPushButton;

namespace setup {

using Texts = std::function<std::string(const char* key)>;

class SetupWindow : public QWidget, public SetupView {
 public:
  SetupWindow(Texts texts, std::function<void()> onCancel);

  // A page of the container; the window owns it from then on. Pages are shown one at a time, the first added first.
  void AddPage(QWidget* page);
  void ShowPage(QWidget* page);
  QWidget* ProgressPage() const { return progress_; }
  // Buttons of a page in the window's one row, before Cancel at its end; the window owns them from then on.
  void AddButtons(QWidget* buttons);

  void ShowItem(const std::string& name) override;
  void ShowStep(const std::string& stepKey) override;
  void ShowStepCode(std::int32_t code) override;
  void SetShown(bool shown) override;
  void Finished(std::int32_t resultType) override;

 protected:
  // Closing the window is Cancel: a run never goes on unseen, nor ends as if it had been done.
  void closeEvent(QCloseEvent* event) override;

 private:
  Texts text_;
  QStackedWidget* pages_;
  QWidget* progress_;
  QLabel* item_;
  QLabel* step_;
  QLabel* stepCode_;
  QLabel* status_;
  QPushButton* cancel_;
  QHBoxLayout* buttons_;
};

}  // namespace setup
