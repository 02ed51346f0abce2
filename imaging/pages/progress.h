// The small window that shows how far a save has come, with a button to stop it. It only notes the press: asking
// whether to stop, and stopping, are the save's. Unattended there is no window and no press.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class Dialog;
}

namespace pages {

class CProgressWindow {
 public:
  CProgressWindow();
  ~CProgressWindow();

  void SetTargetFileType(std::uint16_t format) { format_ = format; }
  void SetFilesToProcess(std::int32_t files);
  void SetPagesPerFile(std::int32_t pages) { pagesPerFile_ = pages; }
  void SetPdfTicks(std::int32_t ticks);  // For a PDF the bar counts 100 steps for each page.
  void SetCurrentFile(std::int32_t index);
  void SetPosition(std::int32_t position);
  std::int32_t GetCurrentSavingFileIndex() const { return current_; }
  // True once after each press of the button.
  bool IsCancelPushed();
  void ProcessEvent();
  void Close();

 private:
  void SetRange(std::int32_t maximum);
  void UpdatePosition();

  std::unique_ptr<platform::Dialog> dialog_;
  std::uint16_t format_ = 0;
  std::int32_t files_ = 0;
  std::int32_t pagesPerFile_ = -1;  // -1: the file is not split.
  std::int32_t current_ = 1;
  std::int32_t position_ = 0;
  bool pushed_ = false;
};

}  // namespace pages
