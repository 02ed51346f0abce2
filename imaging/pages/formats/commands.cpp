// PageFormats: the file-format plug-in of PageMerger, one entry that takes the save's commands.
//
// The first command 0 of a save tells the format: a PDF save hands over its pages-per-file callback, a TIFF save
// none. OLVEX_PAGEFORMATS_FAULT=C:P:X makes command C of page P (counted from 1 within the save; 0 before the first
// page) answer X without doing anything, so that tests can make a save fail where they want.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "imaging/pages/formats/commands.h"
#include "imaging/pages/formats/writer.h"

namespace pages::formats {
namespace {

struct Fault {
  int command = -1, page = -1, answer = 0;
};

struct Save {
  std::unique_ptr<Writer> writer;
  bool pdf = false;
  int page = 0;  // Of the save, counted at each command 2.
  PageLayout layout{};
  bool begun = false;
  Fault fault;
};

Save& TheSave() {
  static Save save;
  return save;
}

Fault ReadFault() {
  Fault fault;
  if (const char* text = std::getenv("OLVEX_PAGEFORMATS_FAULT")) {
    if (std::sscanf(text, "%d:%d:%d", &fault.command, &fault.page, &fault.answer) != 3) fault = {};
  }
  return fault;
}

std::int16_t Start(Save& save, const CommandBlock& block) {
  const FileRecord& file = *block.file;
  if (file.data == nullptr || !save.writer) {
    // A new save: the save engine clears the file record once for each.
    if (save.writer) save.writer->Abandon();
    save.pdf = block.pagesPerFile != nullptr;
    save.writer = save.pdf ? MakePdfWriter() : MakeTiffWriter();
    save.page = 0;
    save.begun = false;
    save.fault = ReadFault();
  }
  if (save.fault.command == kStartFile && save.fault.page == save.page)
    return static_cast<std::int16_t>(save.fault.answer);
  // The format byte, when the caller gave one, is the number of pages of each file; else all go into one.
  if (save.pdf && block.pagesPerFile)
    block.pagesPerFile(file.format >= 1 ? static_cast<std::int16_t>(file.format) : std::int16_t{-1});
  return kDone;
}

}  // namespace

std::int16_t RunCommand(std::int16_t command, CommandBlock* block, void* extra) {
  if (!block || !block->file) return kBadRecord;
  Save& save = TheSave();
  if (command == kStartFile) return Start(save, *block);
  if (!save.writer) return kBadRecord;
  if (command == kBeginPage) ++save.page;
  if (save.fault.command == command && save.fault.page == save.page)
    return static_cast<std::int16_t>(save.fault.answer);

  const FileRecord& file = *block->file;
  switch (command) {
    case kBeginPage: {
      if (!file.data) return kBadRecord;
      const auto& description = *static_cast<const tagMFImageInfo*>(file.data);
      if (const std::int16_t error = CheckDescription(description)) return error;
      platform::Result<std::string> path = platform::PosixPath(PageSpec(file.target));
      if (!path) return path.error;
      save.layout = LayoutOf(description);
      const std::int16_t error = save.writer->BeginPage(*path, save.layout, description.append != 0, *block);
      save.begun = error == kDone;
      if (error) save.writer->Abandon();
      return error;
    }
    case kCheckDescription:
      if (!file.data) return kBadRecord;
      return CheckDescription(*static_cast<const tagMFImageInfo*>(file.data));
    case kPalette: return kDone;  // No page that passes the check has one.
    case kBand:
      if (!save.begun || !file.data) return kBadRecord;
      if (const std::int16_t error = save.writer->Band(*static_cast<const BandRecord*>(file.data))) {
        save.begun = false;
        save.writer->Abandon();
        return error;
      }
      return kDone;
    case kEndPage: {
      if (!save.begun) return kBadRecord;
      save.begun = false;
      const std::int16_t error = save.writer->EndPage(*block, save.pdf ? static_cast<PdfPageFlags*>(extra) : nullptr);
      if (error) save.writer->Abandon();
      return error;
    }
    case kDeleteFile: save.begun = false; return save.writer->DeleteFile();
    default: return kBadRecord;
  }
}

}  // namespace pages::formats
