// One run of olvex-scan, from the open source to the files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "companions/scan/api/host.h"

struct Job {
  std::string source;
  bool feeder = false, duplex = false;
  TW_UINT16 pixelType = TWPT_RGB;
  TW_UINT16 depth = 8;
  int dpi = 300;
  std::vector<double> area;  // empty, or left, top, width and height in inches
  bool native = false;
  std::vector<std::string> capabilities;  // "ID=VALUE"
  bool showUI = false;
  std::string output;
  // The most pages that the job can take, as the names of a numbered output or the size of a TIFF file allow; 0 for
  // no bound. The source feeds no sheet beyond it.
  int mostPages = 0;
  std::string mostPagesReason;  // Why, as the end of a sentence.

  bool NumbersPages() const { return output.find("%d") != std::string::npos; }
  // Every page of the feeder into one file, through PageMerger.
  bool MultiPage() const;
};

inline constexpr char kCancelledSentence[] = "The scan was cancelled.";

// Its text is a sentence for the user.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The user's cancel in the source's window: the job ends as a stop does, with the cancel's status.
struct Cancelled : Failure {
  Cancelled() : Failure(kCancelledSentence) {}
};

// Why a job ended short, told once every page that it scanned has taken its name: a stop that comes after that has
// nothing left to stop, and the job ends with this failure, not as cancelled.
struct EndedShort : Failure {
  using Failure::Failure;
};

// A job that failed once pages had been scanned, and that keeps them for the user: why it failed, and then where they
// are. Told as EndedShort is, since the pages have taken a name of their own by then.
struct PagesKept : EndedShort {
  PagesKept(const std::string& cause, std::string where) : EndedShort(cause), where(std::move(where)) {}
  std::string where;
};

// A page whose rows the work files did not take: it is whole, and held in memory until the pages are kept.
struct PageHeld : Failure {
  using Failure::Failure;
};

// A disk without room: found while the command line is checked too, but no fault of it.
struct DiskFull : Failure {
  using Failure::Failure;
};

// The name of a page's file: the pattern with %d replaced by the page number.
std::string PageFileName(std::string pattern, int page);

// Throws Failure unless the file is missing, or a regular file of the user's that they may write: nothing else is
// replaced by a scan.
void CheckReplaceable(const std::string& file);

// What a failure tells the user: a Failure's own sentence, and for what a library threw, what the system said of which
// file, never the library's words.
std::string SentenceOf(const std::exception& failure);

// The sentence for a file that could not be written, from the platform's error.
std::string WriteFailure(const std::string& file, std::int16_t error);

// Throws Failure (DiskFull where there is no room) unless a draft of the file can be made beside it now: its folder
// exists and may be written, and the name is not too long for it. The draft is deleted again.
void CheckWritable(const std::string& file);

// Throws Failure unless the disks have room for at least one page with the job's settings, as far as they can be
// told before the first sheet is fed: the output's disk, and that of the work files where the pages wait.
void CheckRoom(twain::Host& host, const Job& job);

// What the pages scanned so far take, as the room for the next is weighed.
struct HeldBytes {
  std::uint64_t output = 0;       // the least that they take in the output
  std::uint64_t reduced = 0;      // what PageMerger's reduced copies of them take among the work files as it saves
  std::uint64_t mostReduced = 0;  // the largest of those copies
  std::uint64_t mostRows = 0;     // the rows of the largest page
};

// For the page that the source is about to deliver, of a job that has scanned `heldPages` already: empty where its
// disk has room for it (with duplex, for both sides of its sheet), else the sentence that the job ends with once the
// pages before it are saved, without the sheet being scanned. The back of a duplex sheet is never refused.
std::string RoomFor(const Job& job, const TW_IMAGEINFO& page, int heldPages, const HeldBytes& held);
// Counts the page in what the pages scanned take; a page whose source told no size counts as nothing.
void AddPage(const Job& job, const TW_IMAGEINFO& page, HeldBytes& held);

// Sets the capabilities that the job asks for. Throws Failure.
void Negotiate(twain::Host& host, const Job& job);

// Throws Failure where an existing file of a numbered output's series may not be replaced, and bounds the job's pages
// to the numbers whose names the folder takes: all before the first sheet is fed.
void CheckSeries(Job& job);

// Bounds a multi-page TIFF job to the pages that one such file holds, from the size of a page with these settings, and
// refuses a page that alone would not fit. Throws Failure.
void LimitTiffPages(twain::Host& host, Job& job);

// For a multi-page TIFF job whose source told no layout before the scan: whether the page that the source is about to
// deliver still fits the file beside the pages that it holds. Empty where it does; else the sentence that the job ends
// with once the pages that it holds are saved, without the sheet being scanned. Throws Failure where not even the
// first page fits.
std::string TiffRoomFor(const Job& job, const TW_IMAGEINFO& page, std::uint64_t heldBytes, int heldPages);

// Scans until the source has no more pages. Throws Failure or picture::Error; finished pages stay.
void Acquire(twain::Host& host, const Job& job);
