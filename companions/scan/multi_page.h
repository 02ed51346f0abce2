// Every page of a feeder job into one file: the pages are kept as raw files in a work folder of the job's own and
// handed to PageMerger at the end, without its dialog. A job whose file cannot be written once its pages are scanned
// keeps them there, as pictures, for the user to take.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "companions/picture/api/picture.h"
#include "platform/core/api/job_folder.h"

class MultiPage {
 public:
  // Makes the work folder. Throws Failure.
  MultiPage();
  // Removes the work folder, unless its pages are kept.
  ~MultiPage();

  // A page's rows, packed as the format says, 0 for black; samples deeper than 8 bits in the host's order. Its sheet
  // has left the feeder: rows that the work files do not take are held in memory, and EndPage, once the page is whole,
  // throws PageHeld where they still take none of them.
  void BeginPage(const picture::Format& format);
  void WriteRow(std::span<const std::uint8_t> row);
  std::uint32_t RowsLeft() const { return rowsLeft_; }
  void EndPage();
  // Lets go of the last page, whole or not, once it is saved elsewhere: its file goes, and a later page keeps its own
  // number.
  void DropPage();

  int Pages() const { return static_cast<int>(pages_.size()); }
  // What the pages take in one multi-page TIFF file.
  std::uint64_t TiffBytes() const;

  // Writes the pages into `output`, a .pdf or .tif file. Throws Failure.
  void Save(const std::filesystem::path& output);

  // Keeps every whole page where it lies, each made a picture file of its own (one held in memory is written there
  // first), and gives the work folder a name that no later scan sweeps, after the output's name and the time. Answers
  // what tells the user where they are, and of each page whose sheet left the feeder but that could not be stored;
  // empty when there are none.
  std::string Keep(const std::string& output);

 private:
  struct Page;
  bool MakePicture(Page& page);
  void Hold(Page& page, std::span<const std::uint8_t> rows);
  bool Settle(Page& page, int file);
  bool CloseFile();

  std::filesystem::path work_;
  std::optional<platform::JobFolder> held_;  // while the job runs
  bool kept_ = false;
  std::vector<std::unique_ptr<Page>> pages_;
  int file_ = -1;  // the last page's raw file while it is written
  std::uint32_t rowsLeft_ = 0;
  int begun_ = 0;  // the pages begun, those let go of among them
};

// A multi-page TIFF file's offsets are 32 bits wide, so it holds at most 4 GiB; OLVEX_TIFF_MOST_BYTES sets less, for
// tests.
std::uint64_t MostTiffBytes();
// What a page takes in a multi-page TIFF file: its rows, uncompressed, and its directory with the place of each strip.
std::uint64_t TiffPageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel);

// Where the jobs' work folders lie: a folder that is kept, on a disk, since a job's pages may be kept there too.
std::filesystem::path WorkFolders();
// What a page takes in the work folder: its rows, and room for the header that makes it a picture.
std::uint64_t WorkPageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel);
// What PageMerger writes among the work files for a page as it saves, beside the page: the reduced copy that it makes
// of every page first and keeps to the end, with its record. It makes each only where twice that is free.
std::uint64_t ReducedPageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel);

// The sentence for pages from `first` to `last` whose sheets left the feeder and that no file or folder took.
std::string PagesNotStored(int first, int last);

// Removes the work folders of jobs that surely ended, as after a kill, unless they hold pages: those are the user's.
void RemoveOrphanedWorkFolders();

// The pages that earlier jobs kept in the work folders, where those lie on `disk`: the user's own, which no scan
// sweeps, and which fill the disk until the user moves them. Jobs that still run are none of them.
struct KeptPages {
  int folders = 0;
  std::string name;  // of one of them
  std::uint64_t bytes = 0, files = 0;
};
KeptPages KeptPagesOn(dev_t disk);

// A .pdf, or a .tif without %d: the name of one file for all pages.
bool IsMultiPageOutput(const std::string& output);
