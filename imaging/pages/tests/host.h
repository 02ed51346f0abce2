// Calls PageMerger as a scanning program does: pages as raw files in a work folder of their own, FilterKit and the
// file-format plug-in found through location records, and the save settings of a folder, a prefix and a number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/pages/api/page_merger.h"
#include "platform/core/api/bundle.h"

namespace pages::test {

namespace fs = std::filesystem;

// A page and its pixels, as the caller hands it over. Rows may carry padding after their packed bytes.
struct Page {
  std::int32_t width = 0, height = 0;
  std::int32_t bitsPerPixel = 8;
  std::int32_t rowBytes = 0;  // 0: packed.
  std::int32_t resolution = 300;
  std::vector<std::uint8_t> raw;  // Filled by Make.

  std::int64_t Packed() const { return (std::int64_t{width} * bitsPerPixel + 7) / 8; }
  // The packed rows, which is what a writer must keep.
  std::vector<std::uint8_t> PackedPixels() const;
};

Page MakePage(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, std::int32_t padding = 0,
              std::uint32_t seed = 1);

class Host {
 public:
  Host();
  ~Host();

  fs::path work, out;
  MF_FILE_SAVE_SETTING settings{};
  MF_LIB_INFO fileFormat{};
  MF_LIB_INFO imageFilter{};
  std::uint16_t format = kFormatTIFF;
  bool withDialog = false;
  bool allowDuplex = false;
  std::optional<MF_FORMAT_INFO> formatInfo;
  // What the call is handed; each may be made null.
  MF_FILE_SAVE_SETTING* settingsRecord = &settings;
  MF_LIB_INFO* fileFormatRecord = &fileFormat;
  MF_LIB_INFO* imageFilterRecord = &imageFilter;
  fs::path workArgument;  // The work folder as the call names it, when not `work`.
  ModalFilterProc filter = nullptr;

  void SetName(std::string_view prefix, std::int32_t number, std::string_view extension, bool overwrite = false);

  // Writes each page's raw file into the work folder and links the records.
  std::vector<tagMFImageInfo>& AddPages(const std::vector<Page>& pages);
  std::vector<tagMFImageInfo>& Records() { return records_; }

  std::int32_t Call();
  std::int32_t CallWith(const tagMFImageInfo* list, const FSSpec* workFolder);

  // The names in a folder, and the names in the work folder besides the pages' own raw files.
  static std::vector<std::string> Names(const fs::path& folder);
  std::vector<std::string> WorkLeftovers() const;

  platform::BundlePtr merger, filterKit;
  std::int16_t hostResFile = -1;

 private:
  std::vector<tagMFImageInfo> records_;
  std::vector<std::string> rawNames_;
};

// Runs the body in a child process that sees a tmpfs of that size ("700k") at a folder of that name below the test's
// home, in a mount namespace of its own, and gives the child's exit status, which is the body's return value; 77 when
// there is no mount namespace here. The child starts the window system if it must, so that the test's own process
// never does.
int OnSmallDisk(std::string_view name, const char* size, const std::function<int(const fs::path& disk)>& body);

// Lays the host's work and output folders on a 700 KB disk with two pages of 150 KB, beside a filler of 300 KB: the
// save does not fit until the filler is removed.
void FillTheDisk(Host& host, const fs::path& disk);

struct TiffPage {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bitsPerSample = 0, samples = 0;
  float xResolution = 0, yResolution = 0;
  std::vector<std::uint8_t> pixels;  // Packed rows.
};
std::vector<TiffPage> ReadTiff(const fs::path& file);

struct PdfPage {
  std::string imageStream;  // Filtered.
  int rotate = 0;
  std::uint32_t width = 0, height = 0;
};
// Runs qpdf; `check` is its --check verdict.
std::vector<PdfPage> ReadPdf(const fs::path& file, bool& check);

std::string Run(const std::string& command, int* status = nullptr);

}  // namespace pages::test
