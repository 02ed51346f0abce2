#include "imaging/pages/progress.h"

#include <string>

#include "imaging/pages/library.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"

namespace pages {
namespace {

constexpr std::int16_t kProgressWindow = 30000;
constexpr std::int16_t kStatusList = 128;
constexpr int kStatusFormat = 13;  // "Page ^0 of ^1"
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

std::string Replace(std::string text, std::string_view mark, const std::string& value) {
  if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
  return text;
}

}  // namespace

CProgressWindow::CProgressWindow() {
  if (platform::IsUnattended()) return;
  const platform::ResFileGuard guard(TheLibrary().libResFile);
  dialog_ = platform::Dialog::Load(kProgressWindow);
  if (dialog_) {
    dialog_->CenterOn(nullptr);
    dialog_->Show();
  }
}

CProgressWindow::~CProgressWindow() { Close(); }

void CProgressWindow::Close() { dialog_.reset(); }

void CProgressWindow::SetFilesToProcess(std::int32_t files) {
  files_ = files;
  maximum_ = files;
  if (dialog_) {
    if (const std::int16_t bar = ItemWithReference(*dialog_, kBarPane)) dialog_->Item(bar)->SetRange(0, files);
  }
  ShowStatus();
}

void CProgressWindow::SetPdfTicks(std::int32_t ticks) {
  maximum_ = ticks;
  if (dialog_) {
    if (const std::int16_t bar = ItemWithReference(*dialog_, kBarPane)) dialog_->Item(bar)->SetRange(0, ticks);
  }
}

void CProgressWindow::SetCurrentFile(std::int32_t index) {
  current_ = index;
  ShowStatus();
}

void CProgressWindow::SetPosition(std::int32_t position) {
  if (!dialog_) return;
  if (const std::int16_t bar = ItemWithReference(*dialog_, kBarPane)) dialog_->Item(bar)->SetValue(position);
}

void CProgressWindow::ShowStatus() {
  if (!dialog_) return;
  const std::int16_t status = ItemWithReference(*dialog_, kStatusPane);
  if (!status) return;
  std::string text;
  {
    const platform::ResFileGuard guard(TheLibrary().localizedResFile);
    text = platform::GetIndString(kStatusList, kStatusFormat).value;
  }
  text = Replace(Replace(text, "^0", std::to_string(current_)), "^1", std::to_string(files_));
  dialog_->Item(status)->SetText(text);
}

void CProgressWindow::ProcessEvent() {
  if (!dialog_) return;
  const std::int16_t cancel = ItemWithReference(*dialog_, kCancelPane);
  if (const std::optional<std::int16_t> hit = dialog_->Poll(platform::Duration::zero()); hit && *hit == cancel) {
    pushed_ = true;
  }
}

bool CProgressWindow::IsCancelPushed() {
  ProcessEvent();
  return std::exchange(pushed_, false);
}

}  // namespace pages
