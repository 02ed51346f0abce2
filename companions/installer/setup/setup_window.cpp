#include "companions/installer/setup/setup_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/api/cancel_button.h"

namespace setup {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SetupWindow::SetupWindow(Texts texts, std::function<void()> onCancel) : text_(std::move(texts)) {
  setWindowTitle(Q(text_("WindowTitle")));
  setAccessibleName(Q(text_("WindowTitle")));
  setMinimumSize(480, 240);
  auto* layout = new QVBoxLayout(this);

  // What Cancel has set going, at the top, where it is seen first: a step under way may take a few seconds to let go.
  status_ = new QLabel;
  status_->setObjectName("cancelStatus");
  status_->setAccessibleName(Q(text_("Cancel")));
  status_->setWordWrap(true);
  status_->hide();
  layout->addWidget(status_);

  pages_ = new QStackedWidget;
  pages_->setAccessibleName(Q(text_("Pages")));
  layout->addWidget(pages_, 1);

  progress_ = new QWidget;
  progress_->setAccessibleName(Q(text_("ProgressPage")));
  auto* progressLayout = new QVBoxLayout(progress_);
  auto* heading = new QLabel(Q(text_("ItemHeading")));
  item_ = new QLabel(Q(text_("ItemPackage")));
  item_->setAccessibleName(Q(text_("ItemHeading")));
  item_->setWordWrap(true);
  heading->setBuddy(item_);
  step_ = new QLabel(Q(text_("StepStarting")));
  step_->setAccessibleName(Q(text_("StepHeading")));
  step_->setWordWrap(true);
  progressLayout->addWidget(heading);
  progressLayout->addWidget(item_);
  progressLayout->addWidget(step_);
  stepCode_ = new QLabel;
  stepCode_->setAccessibleName(Q(text_("StepCodeHeading")));
  stepCode_->setWordWrap(true);
  progressLayout->addWidget(stepCode_);
  progressLayout->addStretch(1);
  AddPage(progress_);

  buttons_ = new QHBoxLayout;
  buttons_->addStretch(1);
  cancel_ = new QPushButton(Q(text_("Cancel")));
  cancel_->setAccessibleName(Q(text_("Cancel")));
  cancel_->setDefault(true);
  // Escape is Cancel, wherever the focus is in the window, while the run may still be cancelled.
  platform::SetCancelButton(*cancel_);
  buttons_->addWidget(cancel_);
  layout->addLayout(buttons_);
  QObject::connect(cancel_, &QPushButton::clicked, this, [this, onCancel = std::move(onCancel)] {
    // Said at once, and Cancel cannot be pressed twice: the run ends once what it waits for lets go.
    cancel_->setEnabled(false);
    status_->setText(Q(text_("Cancelling")));
    status_->show();
    onCancel();
  });
}

void SetupWindow::closeEvent(QCloseEvent* event) {
  // The window stays until the run has ended; once it has, Cancel is off and the program is on its way out.
  event->ignore();
  if (cancel_->isEnabled()) cancel_->click();
}

void SetupWindow::AddPage(QWidget* page) { pages_->addWidget(page); }

void SetupWindow::AddButtons(QWidget* buttons) {
  // With a page's own Back and Next beside it, Cancel is no longer what a person is pointed at, and it stands as tall
  // as they do, so that the row reads as one.
  cancel_->setDefault(false);
  for (const QPushButton* button : buttons->findChildren<QPushButton*>())
    cancel_->setMinimumHeight(std::max(cancel_->minimumHeight(), button->minimumHeight()));
  buttons_->insertWidget(buttons_->indexOf(cancel_), buttons);
}

void SetupWindow::ShowPage(QWidget* page) { pages_->setCurrentWidget(page); }

void SetupWindow::ShowItem(const std::string& name) { item_->setText(Q(name)); }

void SetupWindow::ShowStep(const std::string& stepKey) { step_->setText(Q(text_(stepKey.c_str()))); }

void SetupWindow::ShowStepCode(std::int32_t code) {
  const std::string key = "StepCode" + std::to_string(code);
  stepCode_->setText(Q(text_(key.c_str())));
}

void SetupWindow::SetShown(bool shown) { setVisible(shown); }

void SetupWindow::Finished(std::int32_t resultType) {
  step_->setText(Q(text_("StepFinished")));
  status_->hide();
  cancel_->setEnabled(false);
  // Out of the notification that told of the end, then the program ends with the result type.
  QTimer::singleShot(0, qApp, [resultType] { QApplication::exit(resultType); });
}

}  // namespace setup
