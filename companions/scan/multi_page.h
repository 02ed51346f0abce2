// Every page of a feeder job into one file: the pages are kept as raw files in a work folder of the job's own and
// handed to PageMerger at the end, without its dialog.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "companions/picture/api/picture.h"

class MultiPage {
 public:
  // Makes the work folder. Throws Failure.
  MultiPage();
  ~MultiPage();

  // A page's rows, packed as the format says, 0 for black; samples deeper than 8 bits in the host's order.
  void BeginPage(const picture::Format& format);
  void WriteRow(std::span<const std::uint8_t> row);
  std::uint32_t RowsLeft() const { return rowsLeft_; }
  void EndPage();

  int Pages() const { return static_cast<int>(pages_.size()); }
  // What the pages take in one multi-page TIFF file.
  std::uint64_t TiffBytes() const;

  // Writes the pages into `output`, a .pdf or .tif file. Throws Failure.
  void Save(const std::filesystem::path& output);

 private:
  struct Page;
  std::filesystem::path work_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
  std::uint32_t rowsLeft_ = 0;
};

// A multi-page TIFF file's offsets are 32 bits wide, so it holds at most 4 GiB; OLVEX_TIFF_MOST_BYTES sets less, for
// tests.
std::uint64_t MostTiffBytes();
// What a page takes in a multi-page TIFF file: its rows, uncompressed, and its directory with the place of each strip.
std::uint64_t TiffPageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel);

// Removes the work folders of jobs whose process no longer exists, as after a kill.
void RemoveOrphanedWorkFolders();

// A .pdf, or a .tif without %d: the name of one file for all pages.
bool IsMultiPageOutput(const std::string& output);
