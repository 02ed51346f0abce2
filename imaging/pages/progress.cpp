#include "imaging/pages/progress.h"

#include <chrono>
#include <initializer_list>
#include <string>

#include "imaging/pages/failure.h"
#include "imaging/pages/library.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"

namespace pages {
namespace {

constexpr std::int16_t kProgressWindow = 30000;
constexpr std::int16_t kStatusList = 128;
constexpr int kTitle = 12;
constexpr int kCancelTitle = 4;
constexpr int kTiffStatus = 13, kPdfStatus = 14, kSplitPdfStatus = 15;
constexpr std::int32_t kStatusPane = 3001;
constexpr std::int32_t kBarPane = 3002;
constexpr std::int32_t kCancelPane = 3003;

std::int16_t ItemWithReference(platform::Dialog& dialog, std::int32_t reference) {
  for (std::int16_t item = 1; item <= dialog.ItemCount(); ++item) {
    if (const platform::ControlRef control = dialog.Item(item); control && control->reference == reference) {
      return item;
    }
  }
  return 0;
}

// The format's %d, one after another, by the numbers; never the format itself to printf.
std::string Format(std::string text, std::initializer_list<std::int32_t> numbers) {
  std::size_t at = 0;
  for (const std::int32_t number : numbers) {
    at = text.find("%d", at);
    if (at == std::string::npos) break;
    const std::string digits = std::to_string(number);
    text.replace(at, 2, digits);
    at += digits.size();
  }
  return text.substr(0, 255);
}

std::string StatusItem(int item) {
  const platform::ResFileGuard guard(TheLibrary().localizedResFile);
  return platform::GetIndString(kStatusList, item).value;
}

}  // namespace

CProgressWindow::CProgressWindow() {
  if (platform::IsUnattended()) return;
  const platform::ResFileGuard guard(TheLibrary().libResFile);
  dialog_ = platform::Dialog::Load(kProgressWindow);
  if (dialog_) {
    dialog_->SetTitle(StatusItem(kTitle));
    if (const std::int16_t cancel = ItemWithReference(*dialog_, kCancelPane)) {
      dialog_->Item(cancel)->SetTitle(StatusItem(kCancelTitle));
    }
    CUtilityFunction::CenteringWindow(dialog_.get(), false);
    dialog_->Show();
  }
}

CProgressWindow::~CProgressWindow() { Close(); }

void CProgressWindow::Close() { dialog_.reset(); }

void CProgressWindow::SetFilesToProcess(std::int32_t files) {
  files_ = files;
  position_ = 0;
  current_ = 1;
  SetRange(files);
  UpdatePosition();
}

void CProgressWindow::SetPdfTicks(std::int32_t ticks) {
  position_ = 0;
  current_ = 1;
  SetRange(ticks);
  UpdatePosition();
}

void CProgressWindow::SetCurrentFile(std::int32_t index) {
  current_ = index;
  UpdatePosition();
}

void CProgressWindow::SetPosition(std::int32_t position) {
  position_ = position;
  UpdatePosition();
}

void CProgressWindow::SetRange(std::int32_t maximum) {
  if (!dialog_) return;
  if (const std::int16_t bar = ItemWithReference(*dialog_, kBarPane)) dialog_->Item(bar)->SetRange(0, maximum);
}

// The bar shows the position, the line the numbers in the words of the format: by page for a TIFF, and for a PDF
// with the pages to a file when the file is split.
void CProgressWindow::UpdatePosition() {
  if (!dialog_) return;
  const std::int16_t bar = ItemWithReference(*dialog_, kBarPane);
  const std::int16_t status = ItemWithReference(*dialog_, kStatusPane);
  if (!bar || !status) Throw(kNilPointer);
  dialog_->Item(bar)->SetValue(position_);
  const int item = format_ != 0 ? kTiffStatus : pagesPerFile_ == -1 ? kPdfStatus : kSplitPdfStatus;
  dialog_->Item(status)->SetText(Format(StatusItem(item), {current_, files_, pagesPerFile_}));
}

void CProgressWindow::ProcessEvent() {
  if (!dialog_) return;
  const std::int16_t cancel = ItemWithReference(*dialog_, kCancelPane);
  // A moment's wait, so that a click which comes as the window looks for one is taken in the same look.
  constexpr auto kLook = std::chrono::milliseconds(2);
  if (const std::optional<std::int16_t> hit = dialog_->Poll(kLook); hit && *hit == cancel) {
    pushed_ = true;
  }
}

bool CProgressWindow::IsCancelPushed() { return std::exchange(pushed_, false); }

}  // namespace pages
