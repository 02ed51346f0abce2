// What bounds a job's pages, found before its first sheet is fed: a sheet that the feeder took in and whose page then
// had nowhere to go would be lost to the user, who believes it scanned.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "companions/scan/job.h"
#include "companions/scan/multi_page.h"
#include "platform/core/api/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMostTransfers = INT16_MAX;  // CAP_XFERCOUNT is 16 bits wide.
constexpr int kMostDigits = 5;             // enough for every number below it
constexpr int kMostFolderEntries = 100000;

// Keeps the lower bound of the two, with the sentence that the job ends with once it is reached with sheets left.
void Bound(Job& job, std::uint64_t pages, const std::string& why) {
  if (pages >= static_cast<std::uint64_t>(kMostTransfers)) return;
  int most = static_cast<int>(pages);
  if (job.duplex) most -= most % 2;  // both sides of the last sheet, or neither
  if (most < 1) most = 1;
  if (job.mostPages != 0 && job.mostPages <= most) return;
  job.mostPages = most;
  job.mostPagesReason = why;
}

bool IsNumber(std::string_view digits) {
  return !digits.empty() && digits.front() != '0' &&
         std::ranges::all_of(digits, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The unit that a size is told in: "GiB", "MiB", or none for bytes.
std::pair<std::uint64_t, const char*> UnitOf(std::uint64_t bytes) {
  if (bytes >= std::uint64_t{1} << 30) return {std::uint64_t{1} << 30, " GiB"};
  if (bytes >= std::uint64_t{1} << 20) return {std::uint64_t{1} << 20, " MiB"};
  return {1, " bytes"};
}

std::string InUnit(std::uint64_t bytes, std::uint64_t unit, const char* name, int decimals) {
  if (unit == 1) return std::to_string(bytes) + name;
  char figure[48];
  std::snprintf(figure, sizeof figure, "%.*f", decimals, static_cast<double>(bytes) / static_cast<double>(unit));
  return figure + std::string(name);
}

// "4 GiB", "982 MiB", "484112 bytes".
std::string Size(std::uint64_t bytes) {
  const auto [unit, name] = UnitOf(bytes);
  return InUnit(bytes, unit, name, 0);
}

// Two sizes that are told side by side, the larger first, each in its own unit, with as many decimals as it takes for
// the two to read apart ("3.4 MiB" and "3.3 MiB", not "3 MiB" twice); to the byte where even two do not tell them
// apart.
std::pair<std::string, std::string> Sizes(std::uint64_t larger, std::uint64_t smaller) {
  constexpr int kMostDecimals = 2;
  const auto [largerUnit, largerName] = UnitOf(larger);
  const auto [smallerUnit, smallerName] = UnitOf(smaller);
  for (int decimals = 0; decimals <= kMostDecimals; ++decimals) {
    std::string first = InUnit(larger, largerUnit, largerName, decimals);
    std::string second = InUnit(smaller, smallerUnit, smallerName, decimals);
    if (first != second) return {std::move(first), std::move(second)};
  }
  return {std::to_string(larger) + " bytes", std::to_string(smaller) + " bytes"};
}

}  // namespace

void CheckSeries(Job& job) {
  if (!job.NumbersPages()) return;
  const fs::path output(job.output);
  const std::string name = output.filename();
  const std::size_t at = name.find("%d");
  const std::string prefix = name.substr(0, at), suffix = name.substr(at + 2);
  const std::string folder = output.has_parent_path() ? output.parent_path().string() : ".";

  // Every file of the series that is there already, not just the first page's.
  std::error_code error;
  int entries = 0;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end && ++entries < kMostFolderEntries;
       entry.increment(error)) {
    const std::string other = entry->path().filename();
    if (other.size() <= prefix.size() + suffix.size() || !other.starts_with(prefix) || !other.ends_with(suffix))
      continue;
    if (!IsNumber(std::string_view(other).substr(prefix.size(), other.size() - prefix.size() - suffix.size())))
      continue;
    CheckReplaceable(output.has_parent_path() ? (output.parent_path() / other).string() : other);
  }

  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  const long room = limit - static_cast<long>(prefix.size() + suffix.size());
  if (limit <= 0 || room < 1 || room >= kMostDigits) return;
  std::uint64_t most = 9;
  for (long digit = 1; digit < room; ++digit) most = most * 10 + 9;
  Bound(job, most,
        "The folder takes no longer name than " + PageFileName(job.output, static_cast<int>(most)) +
            "; the sheets left in the feeder were not scanned.");
}

namespace {

bool IsTiffJob(const Job& job) {
  return job.MultiPage() && fs::path(job.output).extension() != ".pdf" && fs::path(job.output).extension() != ".PDF";
}

// A page, or with duplex both sides of a sheet, that no multi-page TIFF file holds even alone.
void RefuseAlone(const Job& job, std::uint64_t page, std::uint64_t limit) {
  if (page <= limit && !(job.duplex && 2 * page > limit)) return;
  const auto [taken, held] = Sizes(job.duplex ? 2 * page : page, limit);
  throw Failure((job.duplex ? "Both sides of a sheet with these settings take " : "A page with these settings takes ") +
                taken + ", more than the " + held + " that a multi-page TIFF file holds; a .pdf takes it.");
}

}  // namespace

namespace {

struct PageSize {
  std::uint32_t width = 0, height = 0, bits = 0;
};

// The size of a page from the settings: the frame, the resolution and the pixels. A source that measures each sheet
// makes it smaller, never larger; one that tells none of this is bounded page by page.
std::optional<PageSize> PageFromSettings(twain::Host& host, const Job& job) {
  host.Set(ICAP_UNITS, TWUN_INCHES);
  TW_IMAGELAYOUT layout{};
  if (!host.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout)) return std::nullopt;
  const auto real = [&](TW_UINT16 id) {
    const auto value = host.Get(id);
    return value ? static_cast<double>(twain::ToFloat(value->As<TW_FIX32>())) : 1.0;
  };
  const auto pixels = [](TW_FIX32 from, TW_FIX32 to, double dpi) {
    return static_cast<std::uint32_t>(
        std::clamp(std::ceil((twain::ToFloat(to) - twain::ToFloat(from)) * dpi), 1.0, 1e9));
  };
  const std::uint32_t width =
      pixels(layout.Frame.Left, layout.Frame.Right, real(ICAP_XRESOLUTION) * real(ICAP_XSCALING));
  const std::uint32_t height =
      pixels(layout.Frame.Top, layout.Frame.Bottom, real(ICAP_YRESOLUTION) * real(ICAP_YSCALING));
  const std::uint32_t bits = job.pixelType == TWPT_BW ? 1 : (job.pixelType == TWPT_RGB ? 3 : 1) * job.depth;
  return PageSize{width, height, bits};
}

PageSize SizeOf(const TW_IMAGEINFO& info) {
  const std::uint32_t bits = info.PixelType == TWPT_BW
                                 ? 1
                                 : static_cast<std::uint32_t>(std::max<int>(1, info.SamplesPerPixel)) *
                                       static_cast<std::uint32_t>(std::max<int>(1, info.BitsPerSample[0]));
  return {static_cast<std::uint32_t>(info.ImageWidth), static_cast<std::uint32_t>(info.ImageLength), bits};
}

std::string Lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The least that one page takes in the output: all its rows where the format keeps them as they are, and where it
// compresses them, no less than its compression's best, which no run of one value passes.
std::uint64_t LeastOutputBytes(const Job& job, const PageSize& page) {
  constexpr std::uint64_t kBestCompression = 4096;  // above both deflate's and LZW's best ratio
  constexpr std::uint64_t kLeastFileBytes = 256;    // a header, or a page's entries in a PDF
  if (IsTiffJob(job)) return TiffPageBytes(page.width, page.height, page.bits);
  const std::uint64_t rows = (std::uint64_t{page.width} * page.bits + 7) / 8 * page.height;
  const std::string extension = Lower(fs::path(job.output).extension());
  if (extension == ".pnm" || extension == ".ppm" || extension == ".pgm" || extension == ".pbm")
    return rows + kLeastFileBytes;
  return rows / kBestCompression + kLeastFileBytes;
}

struct Room {
  std::uint64_t bytes = 0;
  bool inodes = true;
};

// What the disk of the folder has left for this user, within the user's quota there; nothing is known of a disk that
// cannot be asked.
std::optional<Room> FreeRoom(const fs::path& folder) {
  const std::optional<platform::DiskRoom> room = platform::RoomOnDisk(folder.string());
  if (!room) return std::nullopt;
  return Room{room->bytes, room->files > 0};
}

fs::path OutputFolder(const Job& job) {
  const fs::path output(job.output);
  return output.has_parent_path() ? output.parent_path() : fs::path(".");
}

// The file that takes the page, for what the user is told.
std::string Named(const Job& job, int page) { return job.MultiPage() ? job.output : PageFileName(job.output, page); }

}  // namespace

namespace {

// Where the pages that earlier jobs kept are what fills the disk of `folder`, a sentence that says so and where they
// are; else nothing. They fill it where without them the page would have room.
std::string KeptThere(const fs::path& folder, std::uint64_t needed, const Room& room) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return {};
  const KeptPages kept = KeptPagesOn(status.st_dev);
  if (kept.folders == 0 || (room.inodes ? room.bytes + kept.bytes < needed : kept.files == 0)) return {};
  const std::string where = kept.folders == 1 ? (WorkFolders() / kept.name).string()
                                              : std::to_string(kept.folders) + " folders in " + WorkFolders().string();
  return " Pages that earlier scans kept take " + Size(kept.bytes) + " of that disk, in " + where +
         ": moving them elsewhere or deleting them makes room.";
}

// Both sides of a duplex sheet are kept, or the sheet is not fed: its front is weighed with a back of the same size,
// and its back, which left the feeder with it, is not weighed again.
int SidesToCome(const Job& job, int heldPages) { return job.duplex && heldPages % 2 == 0 ? 2 : 1; }
bool IsBack(const Job& job, int heldPages) { return job.duplex && heldPages % 2 == 1; }

bool IsPdfJob(const Job& job) { return job.MultiPage() && !IsTiffJob(job); }

// What a file of `bytes` takes on a disk, in the whole blocks that disks give files.
std::uint64_t OnDisk(std::uint64_t bytes) {
  constexpr std::uint64_t kBlockBytes = 4096;
  return (bytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
}

// What the job's pages take among the work files once PageMerger saves them, beyond their raw files: a reduced copy of
// each, made first and kept to the end, and then either the room that it asks for beyond each copy before it makes it,
// as much again, or the file itself with, for a PDF, the rows of the page that it is writing, which it spools there.
std::uint64_t SaveBytes(const Job& job, const HeldBytes& held) {
  return held.reduced + std::max(held.mostReduced + 1, OnDisk(held.output) + (IsPdfJob(job) ? held.mostRows : 0));
}

HeldBytes WithPage(const Job& job, HeldBytes held, const PageSize& page) {
  const std::uint64_t reduced = ReducedPageBytes(page.width, page.height, page.bits);
  held.output += LeastOutputBytes(job, page);
  held.reduced += OnDisk(reduced);
  held.mostReduced = std::max(held.mostReduced, reduced);
  held.mostRows = std::max(held.mostRows, OnDisk((std::uint64_t{page.width} * page.bits + 7) / 8 * page.height));
  return held;
}

// Empty where the disks have room for the next page, or with duplex the next sheet's two sides, after pages that take
// `held` there; else why not. Before the first sheet is fed, the page's size is the one that the settings give.
std::string NoRoom(const Job& job, const PageSize& page, int heldPages, const HeldBytes& held, bool beforeFeeding) {
  const int sides = SidesToCome(job, heldPages);
  const std::uint64_t least = LeastOutputBytes(job, page) * sides;
  HeldBytes after = held;
  for (int side = 0; side < sides; ++side) after = WithPage(job, after, page);
  const std::string next = std::to_string(heldPages + 1);
  const auto noRoomIn = [&](const std::string& where, std::uint64_t needed, const Room& room) {
    const auto [taken, left] = room.inodes ? Sizes(needed, room.bytes) : std::pair(Size(needed), std::string());
    const std::string free = room.inodes ? left + " are free" : "no more files fit there";
    if (heldPages == 0)
      return (sides == 2 ? "The disk is full for this scan: both sides of a sheet with these settings take "
                         : "The disk is full for this scan: one page with these settings takes ") +
             std::string(needed == least ? "at least " : "") + taken + " " + where + ", and " + free +
             (beforeFeeding ? "; no sheet was fed." : "; no sheet was scanned.");
    return (sides == 2 ? "The disk is full for pages " + next + " and " + std::to_string(heldPages + 2) +
                             ", the two sides of the next sheet: they take "
                       : "The disk is full for page " + next + ": it takes ") +
           taken + " more " + where + ", and " + free + "; the sheets from page " + next + " on were not scanned.";
  };
  const auto noRoom = [&](const fs::path& folder, const std::string& where, std::uint64_t needed, const Room& room) {
    return noRoomIn(where, needed, room) + KeptThere(folder, needed, room);
  };
  // One file for all pages takes them all at the end; a numbered output takes one file a page.
  const std::uint64_t output = job.MultiPage() ? after.output : least;
  if (const auto room = FreeRoom(OutputFolder(job)); room && (room->bytes < output || !room->inodes))
    return noRoom(OutputFolder(job), "in " + Named(job, heldPages + 1), output, *room);
  if (!job.MultiPage()) return {};
  // PageMerger writes the file among the work files first, beside the pages.
  const std::uint64_t work = OnDisk(WorkPageBytes(page.width, page.height, page.bits)) * sides + SaveBytes(job, after);
  if (const auto room = FreeRoom(WorkFolders()); room && (room->bytes < work || !room->inodes))
    return noRoom(WorkFolders(), "among the scan's work files in " + WorkFolders().string(), work, *room);
  return {};
}

}  // namespace

void CheckRoom(twain::Host& host, const Job& job) {
  const std::optional<PageSize> page = PageFromSettings(host, job);
  if (!page) return;
  if (const std::string refusal = NoRoom(job, *page, 0, {}, true); !refusal.empty()) throw DiskFull(refusal);
}

std::string RoomFor(const Job& job, const TW_IMAGEINFO& info, int heldPages, const HeldBytes& held) {
  if (info.ImageWidth < 1 || info.ImageLength < 1 || IsBack(job, heldPages)) return {};
  return NoRoom(job, SizeOf(info), heldPages, held, false);
}

void AddPage(const Job& job, const TW_IMAGEINFO& info, HeldBytes& held) {
  if (info.ImageWidth >= 1 && info.ImageLength >= 1) held = WithPage(job, held, SizeOf(info));
}

void LimitTiffPages(twain::Host& host, Job& job) {
  if (!IsTiffJob(job)) return;
  const std::optional<PageSize> size = PageFromSettings(host, job);
  if (!size) return;
  const std::uint64_t page = TiffPageBytes(size->width, size->height, size->bits);
  const std::uint64_t limit = MostTiffBytes();
  // Both sides of a sheet are kept, or the sheet is not taken in.
  RefuseAlone(job, page, limit);
  const std::uint64_t most = limit / page;
  Bound(job, most,
        "A multi-page TIFF file holds at most " + Size(limit) + ", " +
            (most == 1 ? "one page of this size; it was saved"
                       : std::to_string(most) + " pages of this size; they were saved") +
            ", and the sheets left in the feeder were not scanned.");
}

std::string TiffRoomFor(const Job& job, const TW_IMAGEINFO& info, std::uint64_t heldBytes, int heldPages) {
  // A source that does not know the length of a sheet until it has passed tells none here, and only the save finds out.
  if (!IsTiffJob(job) || info.ImageWidth < 1 || info.ImageLength < 1) return {};
  const PageSize size = SizeOf(info);
  const std::uint64_t page = TiffPageBytes(size.width, size.height, size.bits);
  const std::uint64_t limit = MostTiffBytes();
  if (heldPages == 0) {
    RefuseAlone(job, page, limit);
    return {};
  }
  if (IsBack(job, heldPages)) return {};
  if (heldBytes + page * SidesToCome(job, heldPages) <= limit) return {};
  const std::string next = std::to_string(heldPages + 1);
  return "A multi-page TIFF file holds at most " + Size(limit) + ", which page " + next + " would pass: " +
         (heldPages == 1 ? std::string("page 1 was saved")
                         : "pages 1 to " + std::to_string(heldPages) + " were saved") +
         ", and the sheets from page " + next + " on were not scanned; a .pdf takes them.";
}
