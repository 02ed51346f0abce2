// PageMerger: scanned pages, each a raw file, arranged and written as one multi-page TIFF or as PDF files.
//
// The caller hands over a linked list of page records, a work folder private to the call, where the result goes, and
// the location of two plug-ins: FilterKit, which reduces the pages, and the file-format plug-in, which writes them.
// The records are packed and in the machine's byte order. Their file specifications are the 70 bytes that
// platform::ReadFSSpec and platform::WriteFSSpec read and write; PageSpec() and SetPageSpec() do that for a field.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/core/api/bytes.h"
#include "platform/core/api/fsspec.h"

namespace platform {
struct EventRecord;
}

namespace pages {

inline constexpr char kBundleName[] = "PageMerger.bundle";
inline constexpr char kBundleIdentifier[] = "com.olvex.scan.wxmps";
inline constexpr char kEntryName[] = "CreateMltPgFile";

inline constexpr char kFormatsBundleName[] = "PageFormats.bundle";
inline constexpr char kFormatsIdentifier[] = "com.olvex.scan.pageformats";
inline constexpr char kFormatsEntryName[] = "OLScanEntry";

// Target formats, argument 4.
inline constexpr std::uint16_t kFormatPDF = 0;
inline constexpr std::uint16_t kFormatTIFF = 1;

// What CreateMltPgFile answers. Inside the bundle a few more codes travel; the caller sees them as kBundleFailure,
// except where the reduced copies of the pages, made before anything is saved, fail: their codes come out as they
// are, kNoRoom for a disk without room for them, kPageUnreadable, kPlugInMissing, kInvalid, and the file system's
// own (platform::kDiskFull and the like).
inline constexpr std::int16_t kDone = 0;
inline constexpr std::int16_t kDiskFull = 201;
inline constexpr std::int16_t kNoFreeNumber = 202;
inline constexpr std::int16_t kNameConflict = 204;
inline constexpr std::int16_t kSaveFailed = 205;
inline constexpr std::int16_t kResizeFailed = 209;
inline constexpr std::int16_t kInvalid = 211;
inline constexpr std::int16_t kCancelled = 214;
inline constexpr std::int16_t kNoRoom = 9001;  // No free file name, or no disk space for a work file.
inline constexpr std::int16_t kPageUnreadable = 9002;
inline constexpr std::int16_t kPlugInMissing = 9003;
inline constexpr std::int16_t kOutOfMemory = -1;
inline constexpr std::int16_t kBundleFailure = -2;

// Fixed names in the work folder.
inline constexpr char kReducedPagePrefix[] = "OLRaw350_";  // and the page's number, from 1
// The long side of a page's reduced copy, in pixels, which the call makes of every page before anything is saved.
inline constexpr std::int32_t kReducedPageSide = 350;
inline constexpr char kCopyFolderName[] = "MILibCopyImage";
inline constexpr char kSaveFolderName[] = "MILibSaveImage";
inline constexpr char kTilePrefix[] = "OMI_";

inline constexpr std::size_t kSpecBytes = 70;

// A 70-byte file specification inside a record.
using SpecField = std::uint8_t[kSpecBytes];

inline FSSpec PageSpec(const SpecField& field) {
  platform::ByteReader in(field, std::endian::native);
  return platform::ReadFSSpec(in);
}

inline void SetPageSpec(SpecField& field, const FSSpec& item) {
  platform::ByteWriter out(field, std::endian::native);
  platform::WriteFSSpec(out, item);
}

}  // namespace pages

// Where to find a plug-in: a host bundle, the plug-in's own identifier, and its path inside the host's PlugIns folder,
// which is used when no bundle of that identifier is loaded. UTF-8.
struct MF_LIB_INFO {
  const char* hostIdentifier;
  const char* plugInIdentifier;
  const char* plugInPath;
};

#pragma pack(push, 1)

// Where and under which name the pages are saved; read and updated.
struct MF_FILE_SAVE_SETTING {
  pages::SpecField folder;    // The target folder itself.
  unsigned char prefix[256];  // Str255; a generated prefix may replace it.
  std::uint8_t unused1[768];
  std::int32_t number;         // 1 to 999. In: where the search starts. Out: the number of the last file written.
  unsigned char extension[8];  // Str7, with or without its leading ".".
  std::uint8_t overwrite;      // 1 replaces a file of the same name, 0 moves on to the next free number.
  std::uint8_t unused2;
  std::int32_t pagesWritten;  // Out.
};

struct MF_FORMAT_INFO {
  std::uint8_t format;  // Handed to the PDF writer with every command.
};

struct PALETTE_INFO {
  std::uint16_t count;  // Not 0 when the page has a palette.
  std::uint8_t entries[1028];
};

// PixelTypes
inline constexpr std::int32_t kPixelBW = 0;
inline constexpr std::int32_t kPixelGray = 1;
inline constexpr std::int32_t kPixelRGB = 2;
inline constexpr std::int32_t kPixelPalette = 3;

// One page. The first 54 bytes describe the image to the file-format plug-in.
//
// The raw file has no header: `height` rows of `rowBytes`, top row first. 1 bit: most significant bit first, 1 white.
// 8 and 16 bits: grey, 0 black; 16-bit values in the machine's order. 24 and 48 bits: red, green, blue.
struct tagMFImageInfo {
  std::int32_t hResolution;
  std::int32_t vResolution;
  std::int32_t width;
  std::int32_t height;
  std::int32_t colorMode;  // 1 black and white, 3 colour; grey pages are not checked.
  std::uint16_t bitsPerSample[8];
  std::int32_t bitsPerPixel;  // 1, 8, 16, 24 or 48.
  std::uint8_t flags;
  std::uint8_t reserved1;
  std::int32_t pixelType;    // kPixelBW ... kPixelPalette
  std::int32_t compression;  // Only 0, none, is accepted.
  std::uint8_t append;       // Set by the save in the copy that it hands on: 1 adds the page to the file begun.
  std::uint8_t reserved2[3];
  std::int32_t rowBytes;  // From one row of the raw file to the next.
  PALETTE_INFO palette;
  pages::SpecField rawFile;
  tagMFImageInfo* next;  // Null in the last record.
};

#pragma pack(pop)

static_assert(sizeof(MF_FILE_SAVE_SETTING) == 1112);
static_assert(offsetof(MF_FILE_SAVE_SETTING, number) == 1094);
static_assert(offsetof(MF_FILE_SAVE_SETTING, extension) == 1098);
static_assert(offsetof(MF_FILE_SAVE_SETTING, overwrite) == 1106);
static_assert(offsetof(MF_FILE_SAVE_SETTING, pagesWritten) == 1108);
static_assert(sizeof(PALETTE_INFO) == 1030);
static_assert(offsetof(tagMFImageInfo, bitsPerPixel) == 36);
static_assert(offsetof(tagMFImageInfo, pixelType) == 42);
static_assert(offsetof(tagMFImageInfo, append) == 50);
static_assert(offsetof(tagMFImageInfo, rowBytes) == 54);
static_assert(offsetof(tagMFImageInfo, rawFile) == 1088);
static_assert(offsetof(tagMFImageInfo, next) == 1158);
static_assert(sizeof(tagMFImageInfo) == 1158 + sizeof(void*));

namespace pages {

inline constexpr std::size_t kDescriptionBytes = 54;  // What commands 2 and 4 carry of a page record.

// The file-format plug-in: OLScanEntry(command, block, extra) -> 0, or the code that ends the save.
//
// TIFF: 0; for each page 2, 4, 3 (only with a palette), 5 for each band, 6; 7 only when cancelled.
// PDF: the same, with a further 0 before each file of a split save. No command ends a save.
enum Command : std::int16_t {
  kStartFile = 0,
  kBeginPage = 2,
  kPalette = 3,
  kCheckDescription = 4,
  kBand = 5,
  kEndPage = 6,
  kDeleteFile = 7,
};

using PagesPerFileProc = std::int16_t (*)(std::int16_t pages);         // Negative: every page in one file.
using PdfProgressProc = bool (*)(std::uint8_t percent, void* unused);  // False asks to stop.

#pragma pack(push, 1)

struct FileRecord {
  SpecField target;
  std::uint8_t zero1[8];
  const void* data;  // The description (2, 4), the palette (3) or the band (5); kept as it was for 0, 6 and 7.
  std::uint8_t zero2[12];
  std::uint8_t format;  // PDF: the caller's MF_FORMAT_INFO byte, 0 without one.
  std::uint8_t zero3;
};

struct CommandBlock {
  unsigned char applicationName[256];  // Str255
  std::uint8_t zero1[258];
  SpecField reference;
  std::uint8_t zero2[4];
  PagesPerFileProc pagesPerFile;  // PDF only.
  SpecField workFolder;
  PdfProgressProc progress;  // PDF only, from the first command 6 on.
  std::uint8_t zero3[4];
  std::uint8_t cancel;  // 1 before command 7.
  std::uint8_t zero4;
  FileRecord* file;
};

struct BandRecord {
  std::uint32_t compression;
  std::uint32_t rowBytes;  // Of the rows passed, which are packed: ceil(width x bits per pixel / 8).
  std::uint32_t width;
  std::uint32_t rows;
  std::uint32_t zero;
  std::uint32_t firstRow;  // Within the page, from 0.
  std::uint32_t byteCount;
  const std::uint8_t* data;
};

// The extra argument of commands 2, 6 and 7 of a PDF save; null otherwise.
struct PdfPageFlags {
  std::int16_t rotation;  // 0, 90, 180 or 270 degrees.
  std::uint8_t firstOfFile;
  std::uint8_t lastOfFile;
};

#pragma pack(pop)

static_assert(offsetof(FileRecord, data) == 78);
static_assert(offsetof(FileRecord, format) == 86 + 12);
static_assert(offsetof(CommandBlock, reference) == 514);
static_assert(offsetof(CommandBlock, pagesPerFile) == 588);
static_assert(offsetof(CommandBlock, workFolder) == 588 + sizeof(void*));
static_assert(offsetof(CommandBlock, file) == offsetof(CommandBlock, cancel) + 2);
static_assert(offsetof(BandRecord, data) == 28);
static_assert(sizeof(PdfPageFlags) == 4);

using FileFormatEntry = std::int16_t (*)(std::int16_t command, void* block, void* extra);

using HelpProc = std::int16_t (*)(std::int16_t item);  // Called with 1 for button 1005.
// Sees the update events of the dialog's loop, so that the caller can redraw its own windows.
using ModalFilterProc = std::int16_t (*)(platform::EventRecord* event, bool* handled);

}  // namespace pages

// The one export. Arguments 10 and 12 are not read. The result is a 16-bit code, sign-extended.
using CreateMltPgFileProc = std::int32_t (*)(const unsigned char* applicationName, const FSSpec* reference,
                                             const tagMFImageInfo* pages, const MF_LIB_INFO* fileFormat,
                                             std::uint16_t format, const FSSpec* workFolder, bool withDialog,
                                             MF_FILE_SAVE_SETTING* save, pages::HelpProc help,
                                             pages::ModalFilterProc filter, std::uint32_t unused10,
                                             const MF_LIB_INFO* imageFilter, std::uint32_t unused12,
                                             const MF_FORMAT_INFO* formatInfo, bool allowDuplex);
