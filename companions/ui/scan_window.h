// The one window of the scan user interface. It knows nothing of TWAIN: the controller fills its choices, and hears
// of the user's wishes through the callbacks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "companions/picture/api/picture.h"

namespace scanui {

// A part of the scanner's glass, as fractions of its width and height.
struct Selection {
  double left = 0, top = 0, right = 1, bottom = 1;
};

struct Choice {
  std::string label;
  std::uint32_t value = 0;
  std::string hint;  // Of a source: what the preview says until there is one.
};

class ScanWindow {
 public:
  struct Actions {
    std::function<void()> preview, scan, cancel, close;
    std::function<void()> sourceChanged;  // The image types and resolutions may change with the source.
    std::function<void()> savePages;      // The pages gathered for one file.
    // Levels…, Tone Curve…, Image Control… and Colour Palette… ask for the adjustment dialog of that id.
    std::function<void(std::uint32_t dialog)> adjust;
  };

  ScanWindow(const std::string& scannerName, Actions actions);
  ~ScanWindow();
  ScanWindow(const ScanWindow&) = delete;
  ScanWindow& operator=(const ScanWindow&) = delete;

  void SetSources(const std::vector<Choice>& choices, std::uint32_t current);
  void SetImageTypes(const std::vector<Choice>& choices, std::uint32_t current);
  void SetResolutions(const std::vector<Choice>& choices, std::uint32_t current);
  std::uint32_t Source() const;
  std::uint32_t ImageType() const;
  std::uint32_t Resolution() const;

  // What Scan makes: a file of each scan, or pages that wait for Save pages.
  enum class FileType { kEachScan, kPagesPdf, kPagesTiff };
  FileType Type() const;
  void SetType(FileType type);
  bool ArrangeFirst() const;
  void SetPagesWaiting(std::size_t pages);

  void SetPreview(const picture::Picture& image);
  // The same preview as adjusted: the chosen area stays.
  void ShowAdjustedPreview(const picture::Picture& image);
  Selection Area() const;
  // Waits for a click on the preview and gives its place as fractions of the glass; nothing after Escape, wherever
  // the keyboard is, or after EndPicking.
  std::optional<std::pair<double, double>> PickPreviewPoint();
  bool IsPicking() const;
  void EndPicking();

  // While busy the settings and buttons rest, and Cancel is the one thing that can be pressed.
  void SetBusy(bool busy, const std::string& what = {});
  void SetProgress(int percent);
  void ShowStatus(const std::string& text, bool problem = false);
  // Writes a picture as a JPEG or BMP file ("JPEG", "BMP"), which the picture library does not write, at 8 bits a
  // sample. Throws picture::Error.
  static void WriteImage(const picture::Picture& image, const std::string& file, const char* format, double dpi);
  // Lets the window repaint and take clicks while a scan holds the thread.
  static void KeepResponsive();

  // Where an adjustment dialog of that width opens: its top left corner on the screen, beside this window rather than
  // over the preview that it changes.
  std::pair<int, int> AdjustmentPlace(int width) const;

  void Show();
  void Hide();
  bool IsClosed() const;

 private:
  struct Widgets;
  static void ShowSourceHint(Widgets& w);
  std::unique_ptr<Widgets> widgets_;
};

}  // namespace scanui
