// What the window test needs beside xdotool: a page for the scanner, a look at the screen, a look at the scanned file,
// ScanStation's launch and quit events, and the text that the test copied from a window. ./dev scan launches
// ScanStation with it, naming the office scanner.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/scanstation/stand_alone.h"
#include "companions/picture/api/picture.h"
#include "platform/core/api/fsspec.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/programs.h"
#include "platform/ui/api/desktop.h"
#include "scan/iif/api/sa_scanner_if.h"

namespace {

// Left half red, right half blue, 8.5 by 11 inches at 100 dpi.
constexpr std::uint32_t kWidth = 850, kHeight = 1100;

bool IsBlue(const picture::Picture& p, std::uint32_t x, std::uint32_t y) {
  return p.At(x, y, 0) < 60 && p.At(x, y, 1) < 60 && p.At(x, y, 2) > 190;
}
bool IsRed(const picture::Picture& p, std::uint32_t x, std::uint32_t y) {
  return p.At(x, y, 0) > 190 && p.At(x, y, 1) < 60 && p.At(x, y, 2) < 60;
}

int Page(const char* file) {
  picture::Picture page(kWidth, kHeight, 3, 8);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) page.Set(x, y, x < kWidth / 2 ? 0 : 2, 255);
  }
  picture::Save(page, file, 100);
  return 0;
}

// The bounding box of the blue pixels on the screen: "left top width height".
int Locate(const char* screen) {
  const picture::Picture shot = picture::Load(screen);
  std::uint32_t left = shot.Width(), top = shot.Height(), right = 0, bottom = 0;
  for (std::uint32_t y = 0; y < shot.Height(); ++y) {
    for (std::uint32_t x = 0; x < shot.Width(); ++x) {
      if (!IsBlue(shot, x, y)) continue;
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
  }
  if (right < left + 20 || bottom < top + 20) return 1;
  std::printf("%u %u %u %u\n", left, top, right - left + 1, bottom - top + 1);
  return 0;
}

// A scan of part of the blue half: all blue, and at least that large.
int Check(const char* file, std::uint32_t minWidth, std::uint32_t minHeight) {
  const picture::Picture scan = picture::Load(file);
  std::uint64_t blue = 0, red = 0;
  for (std::uint32_t y = 0; y < scan.Height(); ++y) {
    for (std::uint32_t x = 0; x < scan.Width(); ++x) {
      blue += IsBlue(scan, x, y);
      red += IsRed(scan, x, y);
    }
  }
  const std::uint64_t all = std::uint64_t{scan.Width()} * scan.Height();
  std::printf("%u x %u, %llu of %llu blue, %llu red\n", scan.Width(), scan.Height(),
              static_cast<unsigned long long>(blue), static_cast<unsigned long long>(all),
              static_cast<unsigned long long>(red));
  const bool ok = scan.Channels() == 3 && scan.Width() >= minWidth && scan.Height() >= minHeight && red == 0 &&
                  blue * 100 >= all * 99;
  return ok ? 0 : 1;
}

// A scan of the whole page, in any format that netpbm turned into PNM: red on the left, blue on the right.
int Halves(const char* file) {
  const picture::Picture scan = picture::Load(file);
  const std::uint32_t y = scan.Height() / 3;
  const bool ok = scan.Channels() == 3 && scan.Width() >= 100 && IsRed(scan, scan.Width() / 4, y) &&
                  IsBlue(scan, scan.Width() * 3 / 4, y);
  std::printf("%u x %u, %s\n", scan.Width(), scan.Height(), ok ? "red and blue halves" : "not the page");
  return ok ? 0 : 1;
}

// A black-and-white scan of the same part: the dark blue comes out black.
int CheckBlack(const char* file) {
  const picture::Picture scan = picture::Load(file);
  std::uint64_t black = 0;
  for (std::uint32_t y = 0; y < scan.Height(); ++y) {
    for (std::uint32_t x = 0; x < scan.Width(); ++x) black += scan.At(x, y) == 0;
  }
  const std::uint64_t all = std::uint64_t{scan.Width()} * scan.Height();
  std::printf("%u x %u at %d bits, %llu of %llu black\n", scan.Width(), scan.Height(), scan.Depth(),
              static_cast<unsigned long long>(black), static_cast<unsigned long long>(all));
  return scan.Depth() == 1 && all > 0 && black * 100 >= all * 99 ? 0 : 1;
}

// Where to click on a product's row of the selection dialog: "x y" in the shot, which shows the dialog with its first
// row selected. The rows are as high as that row's highlight, and in the order of the data-source list.
// The row of that scanner in the selection dialog's list, counted from 0; -1 when it is not installed.
std::int16_t IndexOf(const char* product) {
  CSAScannerIF sources(true);
  if (!sources.Open() || !sources.CreateDataSourceList(true, true)) return -1;
  std::vector<std::uint8_t> name{static_cast<std::uint8_t>(std::strlen(product))};
  name.insert(name.end(), product, product + name[0]);
  name.push_back(0);
  return sources.GetDataSourceIndex(reinterpret_cast<const char*>(name.data()));
}

int Index(const char* product) {
  const std::int16_t index = IndexOf(product);
  if (index < 0) return 1;
  std::printf("%d\n", index);
  return 0;
}

// The highlighted band of a list in a screenshot: its left edge, top and height.
struct Band {
  std::uint32_t left = 0, top = 0, height = 0;
};
std::optional<Band> Highlighted(const picture::Picture& shot);

int Row(const char* screen, const char* product) {
  const std::int16_t index = IndexOf(product);
  if (index < 0) return 1;
  const std::optional<Band> band = Highlighted(picture::Load(screen));
  if (!band) return 1;
  std::printf("%u %u\n", band->left + 20, band->top + index * band->height + band->height / 2);
  return 0;
}

// Where the highlight lies: the top of its band.
int Highlight(const char* screen) {
  const std::optional<Band> band = Highlighted(picture::Load(screen));
  if (!band) return 1;
  std::printf("%u\n", band->top);
  return 0;
}

std::optional<Band> Highlighted(const picture::Picture& shot) {
  const auto highlighted = [&](std::uint32_t x, std::uint32_t y) {
    return shot.At(x, y, 2) > 150 && shot.At(x, y, 0) < 120 && shot.At(x, y, 2) > shot.At(x, y, 0) + 60;
  };
  std::uint32_t top = 0, bottom = 0, left = shot.Width();
  bool found = false;
  for (std::uint32_t y = 0; y < shot.Height(); ++y) {
    std::uint32_t count = 0, first = shot.Width();
    for (std::uint32_t x = 0; x < shot.Width(); ++x) {
      if (!highlighted(x, y)) continue;
      ++count;
      first = std::min(first, x);
    }
    // A highlight reaches across most of the list; a focus ring or a default button does not.
    if (count < shot.Width() / 2) {
      if (found) break;
      continue;
    }
    if (!found) top = y, found = true;
    bottom = y;
    left = std::min(left, first);
  }
  if (!found) return std::nullopt;
  return Band{left, top, bottom - top + 1};
}

platform::AEDesc Text(const std::string& text) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(text.size())};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return platform::AEDesc::Of('TEXT', bytes);
}

// Starts ScanStation with a launch event that names the scanner, the folder, the prefix and the first number, and
// waits until it has ended, so that a simulated scanner stays plugged in meanwhile.
// Without a folder the event names the scanner alone. With a format (its number in the launch's table) the event
// names no application to open afterwards.
int Launch(const char* bundle, const char* product, const char* folder, const char* prefix, const char* number,
           const char* format = nullptr) {
  const platform::AEDesc sign = platform::AEDesc::Of('sign', std::vector<std::uint8_t>{'o', 'S', 'c', 'S'});
  std::vector<platform::AEDesc> items{sign, sign, sign, Text(product)};
  if (folder) {
    const auto spec = platform::FSSpecFromPosixPath(folder);
    if (!spec) return 1;
    items.insert(items.end(), {platform::AEDesc::Spec(*spec), Text(prefix), Text(number)});
    if (format) items.insert(items.end(), {platform::AEDesc::Spec(*spec), Text(format), Text("1")});
  }
  platform::AppleEvent event{kLaunchEventClass, kLaunchEventId, {}};
  event.parameters[platform::kDirectObject] = platform::AEDesc::List(std::move(items));
  if (platform::LaunchApplication(platform::FileRef(bundle), &event) != platform::kNoErr) return 1;
  for (int i = 0; i < 3000 && platform::FindRunningProgram(kScanStationSignature); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return platform::FindRunningProgram(kScanStationSignature) ? 1 : 0;
}

// What the clipboard holds, for a text that a window shows and the test has copied there.
int Clipboard() {
  const std::optional<std::string> text = platform::ClipboardText();
  if (!text) return 1;
  std::printf("%s\n", text->c_str());
  return 0;
}

int Quit() {
  const platform::AppleEvent quit{'aevt', 'quit', {}};
  return platform::SendAppleEvent(kScanStationSignature, quit) == platform::kNoErr ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "page") return Page(argv[2]);
    if (args.size() == 2 && args[0] == "locate") return Locate(argv[2]);
    if (args.size() == 4 && args[0] == "check") return Check(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (args.size() == 2 && args[0] == "black") return CheckBlack(argv[2]);
    if (args.size() == 2 && args[0] == "halves") return Halves(argv[2]);
    if (args.size() == 3 && args[0] == "row") return Row(argv[2], argv[3]);
    if (args.size() == 2 && args[0] == "index") return Index(argv[2]);
    if (args.size() == 2 && args[0] == "highlight") return Highlight(argv[2]);
    if (args.size() == 6 && args[0] == "launch") return Launch(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (args.size() == 7 && args[0] == "launch") return Launch(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]);
    if (args.size() == 3 && args[0] == "launch") return Launch(argv[2], argv[3], nullptr, nullptr, nullptr);
    if (args.size() == 1 && args[0] == "quit") return Quit();
    if (args.size() == 1 && args[0] == "clipboard") return Clipboard();
  } catch (const picture::Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "usage: probe page|locate|check|halves|black|row|index|highlight|launch|quit ...\n");
  return 2;
}
