/*
 * Builds the page's widgets and passes the person's choice to a `FetchKitFront`, which reports
 * back through the `FetchKitView` overrides. `Start` asks for the list, `ShowApplications` fills
 * it, and `Install` sends the chosen name back to the front. The front's busy state decides what
 * can be clicked, so the list's arrival, a failed check, a click on Install and an action's end
 * all go through `UpdateButtons`. The reports share one status line, where the newest text
 * replaces the one before.
 */
#include "companions/installer/setup/fetchkit_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "update/engine/api/server_access.h"
#include "update/fetchkit/api/fetchkit.h"

namespace setup {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The text that says, in words, what an error's number stands for: a number alone means nothing to a person. The
// numbers are the update engine's, of a list or a download or an install, and the software framework's own.
const char* MeaningKey(long code) {
  namespace failure = update::failure;
  struct Meaning {
    long code;
    const char* key;
  };
  // Searched from the top, and the first match wins. Two numbers may share a text: the engine's
  // `kNoSpace` and the framework's `kFkfNoDiskSpace` both give "FetchKitError.NoSpace".
  static constexpr Meaning kMeanings[] = {
      {0, "FetchKitError.NoFramework"},
      {failure::kCancelled, "FetchKitError.Cancelled"},
      {failure::kUnreachable, "FetchKitError.Unreachable"},
      {failure::kUnreadable, "FetchKitError.Unreadable"},
      {8, "FetchKitError.NotSent"},
      {failure::kUntrusted, "FetchKitError.Untrusted"},
      {failure::kTooSlow, "FetchKitError.TooSlow"},
      {failure::kTooLarge, "FetchKitError.TooLarge"},
      {failure::kCutShort, "FetchKitError.CutShort"},
      {failure::kRedirected, "FetchKitError.Redirected"},
      {failure::kNoSpace, "FetchKitError.NoSpace"},
      {failure::kNoFolder, "FetchKitError.NoFolder"},
      {update::install::kOlderRefused, "FetchKitError.Older"},
      {fetchkit::kFkfLaunchFailed, "FetchKitError.LaunchFailed"},
      {fetchkit::kFkfNoInformationService, "FetchKitError.NoInformationService"},
      {fetchkit::kFkfNoDiskSpace, "FetchKitError.NoSpace"},
      {fetchkit::kFkfUnknownApplication, "FetchKitError.UnknownApplication"},
  };
  for (const Meaning& meaning : kMeanings)
    if (meaning.code == code) return meaning.key;
  // A number outside the table still gets a sentence; the callers show the number beside it.
  return "FetchKitError.Other";
}

}  // namespace

// `front_` is made last because it takes this page as its view, and a report needs the widgets to
// exist. The closing `UpdateButtons` reads `front_`, so it cannot move above that line; with the
// list still empty it leaves Install disabled.
FetchKitPage::FetchKitPage(FetchKitOptions options, std::function<std::string(const char*)> texts,
                           std::string frameworkPath)
    : text_(std::move(texts)) {
  setAccessibleName(Q(text_("FetchKitPage")));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(Q(text_("FetchKitHeading")));
  heading->setWordWrap(true);
  status_ = new QLabel(Q(text_("FetchKitChecking")));
  status_->setAccessibleName(Q(text_("FetchKitStatus")));
  status_->setWordWrap(true);
  list_ = new QListWidget;
  list_->setAccessibleName(Q(text_("FetchKitList")));
  heading->setBuddy(list_);
  open_ = new QCheckBox(Q(text_("FetchKitOpen")));
  open_->setAccessibleName(Q(text_("FetchKitOpen")));
  open_->setChecked(true);
  progress_ = new QProgressBar;
  progress_->setAccessibleName(Q(text_("FetchKitProgress")));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  install_ = new QPushButton(Q(text_("FetchKitInstall")));
  install_->setAccessibleName(Q(text_("FetchKitInstall")));
  layout->addWidget(heading);
  layout->addWidget(list_, 1);
  layout->addWidget(open_);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(install_);
  layout->addLayout(buttons);
  QObject::connect(install_, &QPushButton::clicked, this, [this] { Install(); });
  QObject::connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  front_ = std::make_unique<FetchKitFront>(std::move(options), *this, std::move(frameworkPath));
  UpdateButtons();
}

// Members go before the `QWidget` base deletes its children, so `front_` is gone before the
// widgets that its reports write to.
FetchKitPage::~FetchKitPage() = default;

void FetchKitPage::Start() { front_->Start(); }

// Install needs a current row and an idle front. The list and the check box need only the idle
// front, so the choice cannot change under a running action.
void FetchKitPage::UpdateButtons() {
  const bool chosen = list_->currentItem() != nullptr;
  install_->setEnabled(chosen && !front_->IsBusy());
  list_->setEnabled(!front_->IsBusy());
  open_->setEnabled(!front_->IsBusy());
}

void FetchKitPage::ShowChecking() { status_->setText(Q(text_("FetchKitChecking"))); }

void FetchKitPage::ShowApplications(const std::vector<std::string>& names) {
  list_->clear();
  for (const std::string& name : names) list_->addItem(Q(name));
  // Choosing the first row lets Install be used without a click in the list. An empty list has no
  // row to choose, and the call of `UpdateButtons` below then leaves Install disabled.
  if (!names.empty()) list_->setCurrentRow(0);
  status_->setText(Q(text_(names.empty() ? "FetchKitNone" : "FetchKitChoose")));
  UpdateButtons();
}

void FetchKitPage::ShowCheckFailed(long code) {
  status_->setText(Q(text_("FetchKitCheckFailed")).arg(QString::number(code), Q(text_(MeaningKey(code)))));
  UpdateButtons();
}

void FetchKitPage::ShowProgress(int kind, int percent) {
  static const char* const kSteps[] = {"FetchKitDownloading", "FetchKitInstalling", "FetchKitOpening"};
  status_->setText(Q(text_(kSteps[kind >= 0 && kind <= 2 ? kind : 0])));
  // Only the download moves the bar: kind 0 at 30 shows 30, kind 1 at 30 shows 100.
  progress_->setValue(kind == 0 ? percent : 100);
}

// Success is an absent `error`, not a zero: an `error` that holds 0 is shown as a failure.
void FetchKitPage::ShowActionEnded(const std::string& application, std::optional<long> error) {
  // All at once, so that a name that holds "%2" stays as it is.
  status_->setText(
      error ? Q(text_("FetchKitFailed")).arg(Q(application), QString::number(*error), Q(text_(MeaningKey(*error))))
            : Q(text_("FetchKitDone")).arg(Q(application)));
  if (!error) progress_->setValue(100);
  UpdateButtons();
}

void FetchKitPage::Install() {
  const QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  // Bar and status are reset before the front is called, so that a report made during the call is
  // not overwritten by them.
  progress_->setValue(0);
  status_->setText(Q(text_("FetchKitDownloading")));
  front_->Install(item->text().toStdString(), open_->isChecked());
  UpdateButtons();
}

}  // namespace setup
