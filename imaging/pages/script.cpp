// Naming the targets, and keeping a file that is replaced whole until the file that takes its place is complete.
#include "imaging/pages/script.h"

#include <cstdio>

#include "imaging/pages/app.h"
#include "imaging/pages/failure.h"
#include "imaging/pages/file_system.h"
#include "imaging/pages/message_box.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/files.h"

namespace pages {
namespace {

// Bounds only the prefixes that GeneratePrefix makes, digits and hyphen included; the caller's own
// prefix is used at the length it has.
constexpr std::size_t kMostPrefixBytes = 24;

// Runs 1 to 999 and round to 1 again. Zero gives 1, which GenerateNewName uses to start a round
// afresh.
std::int32_t NextNumber(std::int32_t number) { return number >= 999 ? 1 : number + 1; }

std::string PrefixOf(const MF_FILE_SAVE_SETTING& settings) {
  return std::string(platform::PascalView(settings.prefix));
}
std::string ExtensionOf(const MF_FILE_SAVE_SETTING& settings) {
  return std::string(platform::PascalView(settings.extension, 7));
}

void SetPrefix(MF_FILE_SAVE_SETTING& settings, std::string_view prefix) {
  platform::CopyToPascal(prefix, settings.prefix, 255);
}

// The target of the settings' prefix and number. `inNaming` gives the codes of the search for a free number.
FSSpec BuildTarget(const MF_FILE_SAVE_SETTING& settings, bool inNaming = false) {
  // Keeps the number within the three digits of TargetName. GenerateNewName needs this too: its
  // search ends on meeting its start again, and a start of 0 would never come round.
  if (settings.number < 1 || settings.number > 999) Throw(kInvalid);
  const std::string name = TargetName(PrefixOf(settings), settings.number, ExtensionOf(settings));
  const FSSpec folder = PageSpec(settings.folder);
  std::int32_t id = 0;
  bool isFolder = false;
  if (const OSErr error = UFSSpec::GetDirectoryID(folder, id, isFolder)) Throw(error);
  if (!isFolder) Throw(inNaming ? kInvalid : kBundleFailure);
  const auto target = platform::MakeFSSpec({folder.vRefNum, id}, name);
  // A file that is not found is no failure here: the spec then names a target that is still free.
  if (!target && target.error != platform::kFileNotFound) Throw(inNaming ? kInvalid : kBundleFailure);
  return target.value;
}

// The plug-in writes into a draft beside the target, which an FSSpec must be able to name.
void BeginPendingFile(const FSSpec& target, bool replacing, PendingFile& pending) {
  constexpr std::size_t kLongestName = 63;
  // There is one pending file at a time, so a draft still open here is dropped. A finished file
  // must have been committed with DeleteMovedFile before this call.
  pending.file.Abandon();
  const auto path = platform::PosixPath(target);
  if (!path) Throw(path.error);
  auto draft = platform::Draft::Reserve(*path, kLongestName);
  if (!draft) Throw(draft.error);
  const auto spec = platform::FSSpecFromPosixPath(draft->Path());
  if (!spec && spec.error != platform::kFileNotFound) Throw(spec.error);
  // Filled in only after the last step that can throw, so target, draft and replacing change
  // together.
  pending.target = target;
  pending.draft = spec.value;
  pending.replacing = replacing;
  pending.file = std::move(*draft);
}

// Step 4 of choosing a target, for the first file and for each further file of a split PDF: replace the file of
// that name when that is allowed, or take the next free number. True when the name was kept. Either way the file is
// begun as a draft beside the target.
bool ReplaceOrNextNumber(MF_FILE_SAVE_SETTING& settings, FSSpec& target, PendingFile& pending, bool& wasFree) {
  wasFree = !UFSSpec::IsExist(target);
  if (wasFree) {
    BeginPendingFile(target, false, pending);
    return true;
  }
  // A folder, a link or a read-only file of that name is left alone even when overwriting is
  // allowed, and the save moves on to another number.
  const bool replaceable = settings.overwrite == 1 && UFSSpec::IsExistFile(target) && !UFSSpec::IsLink(target) &&
                           !CUtilityFunction::IsReadOnlyFile(target);
  if (replaceable) {
    BeginPendingFile(target, true, pending);
    return true;
  }
  // Changes the number in the settings, and for a split PDF perhaps the prefix, so the target
  // below is built anew from them.
  if (CMIScript::GenerateNewName(&settings) != 0) Throw(kNoRoom);
  const FSSpec folder = PageSpec(settings.folder);
  std::int32_t id = 0;
  bool isFolder = false;
  UFSSpec::GetDirectoryID(folder, id, isFolder);
  const auto next = platform::MakeFSSpec({folder.vRefNum, id},
                                         TargetName(PrefixOf(settings), settings.number, ExtensionOf(settings)));
  // Only a name that is still free will do. If something has taken it since the search, the save
  // fails rather than replace it.
  if (next.error != platform::kFileNotFound) Throw(kNameConflict);
  target = next.value;
  BeginPendingFile(target, false, pending);
  return false;
}

struct Outcome {
  std::int16_t message;
  std::int16_t result;
};

// Turns an internal code into the message to show and the result for the caller. Codes without a
// case of their own come back as kSaveFailed, just as kNoRoom does.
Outcome OutcomeOf(std::int32_t code) {
  switch (code) {
    case kDiskFull:
    case platform::kDiskFull: return {kDiskFullMessage, kDiskFull};
    case kOutOfMemory:
    case platform::kOutOfMemory:
    case -41: return {kMemoryMessage, kOutOfMemory};
    case kNoRoom: return {kSaveFailedMessage, kSaveFailed};
    case kPageUnreadable: return {kPageDataMissing, kPageUnreadable};
    case kPlugInMissing: return {kPlugInMessage, kPlugInMissing};
    case kCancelled: return {kNoMessage4, kCancelled};
    default: return {kSaveFailedMessage, kSaveFailed};
  }
}

}  // namespace

// Created on the first call and shared by the save, the page loop and the plug-in's callbacks,
// which get no pointer to it. With a single pending file in it, it serves one save at a time.
Naming& TheNaming() {
  static Naming naming;
  return naming;
}

std::string TargetName(std::string_view prefix, std::int32_t number, std::string_view extension) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(number));
  std::string name(prefix);
  name += digits;
  // The extension may come with or without its dot: "tif" and ".tif" give the same name.
  if (!extension.starts_with('.')) name += '.';
  name += extension;
  return name;
}

std::int16_t CMIScript::SaveToTargetFile(MF_FILE_SAVE_SETTING* settings, const std::vector<SImageThumbnail>& pages) {
  if (pages.empty()) return kBundleFailure;
  Naming& naming = TheNaming();
  PendingFile& pending = naming.pending;
  RestoreMovedFile(pending);
  FSSpec target{};
  // Stands until the app has told the format, so that an earlier failure does not enter the TIFF
  // branch below.
  std::uint16_t format = kFormatPDF;
  std::int32_t code = kDone;
  try {
    target = BuildTarget(*settings);
    const CMultiImageLibApp* app = ThrowIfNull(CUtilityFunction::GetMultiImageLibApp());
    format = app->GetTargetFileType();
    bool wasFree = false;
    const bool kept = ReplaceOrNextNumber(*settings, target, pending, wasFree);
    if (format == kFormatPDF) {
      // The split save counts on in this copy, while the caller's settings keep the first file's
      // number until the end. When overwriting, the copy runs one ahead and overWrite records
      // that: saving number 5 leaves 6 here.
      naming.fileSaveSetting = *settings;
      naming.saveFileSpec = target;
      naming.overWrite = false;
      if (kept && settings->overwrite) {
        naming.fileSaveSetting.number = NextNumber(naming.fileSaveSetting.number);
        naming.overWrite = true;
      }
      code = SaveToPDF(pages, pending.draft, settings->pagesWritten, PrefixOf(*settings), settings->overwrite != 0,
                       settings->number);
      // Read after the writing, since the plug-in may set pagesPerPDF during it; a negative value
      // means no splitting. The caller gets the last file's number, so a copy that ran ahead is
      // stepped back: 6 gives 5, and 1 gives 999.
      if (code == kDone && naming.pagesPerPDF >= 0) {
        std::int32_t number = naming.fileSaveSetting.number;
        if (naming.overWrite) number = number <= 1 ? 999 : number - 1;
        settings->number = number;
        SetPrefix(*settings, PrefixOf(naming.fileSaveSetting));
        naming.overWrite = false;
        naming.prefixNumber = 1;
      }
    } else if (format == kFormatTIFF) {
      code = SaveToTIFF(pages, pending.draft, settings->pagesWritten);
    } else {
      Throw(kInvalid);
    }
    // The last file, or the only one, takes its name.
    if (code == kDone) code = DeleteMovedFile(pending);
  } catch (const Failure& failure) {
    code = failure.code;
  } catch (const std::bad_alloc&) {
    code = kOutOfMemory;
  }
  if (code == kDone) return kDone;

  // A TIFF broken off without an older file to keep, other than by the user, keeps the pages that were whole.
  if (format == kFormatTIFF && code != kCancelled && !pending.replacing && settings->pagesWritten > 0) {
    if (const OSErr error = DeleteMovedFile(pending)) code = error;
  }
  RestoreMovedFile(pending);
  const Outcome outcome = OutcomeOf(code);
  CMessageBox::ShowMsgBoxByErrorCode(static_cast<EMessageCode>(outcome.message));
  return outcome.result;
}

// Rotation stays 0 for each page. A failure thrown from here has already been shown by the other
// overload, except for a null list, which throws before anything is shown.
void CMIScript::SaveToTargetFile(const tagMFImageInfo* list, MF_FILE_SAVE_SETTING* settings) {
  if (!list) Throw(kInvalid);
  std::vector<SImageThumbnail> pages;
  for (const tagMFImageInfo* page = list; page; page = page->next) pages.push_back({.page = page});
  ThrowIfError(SaveToTargetFile(settings, pages));
}

// Tries the numbers after the current one, wrapping at 999, until a name is free. From 998 it
// tries 999, 1, 2 and so on, and gives up once 998 itself is found taken.
std::int16_t CMIScript::GenerateNewName(MF_FILE_SAVE_SETTING* settings) {
  Naming& naming = TheNaming();
  std::int32_t start = settings->number;
  const std::string callerPrefix = PrefixOf(*settings);
  BuildTarget(*settings, true);  // The folder must be one.
  const CMultiImageLibApp* app = CUtilityFunction::GetMultiImageLibApp();
  const bool splitPdf = app && app->GetTargetFileType() == kFormatPDF && naming.pagesPerPDF >= 0;
  for (;;) {
    // Remembers the base while the caller's prefix is in use, so that later prefixes grow from it:
    // "Scan2-" is followed by "Scan3-", not by "Scan2-3-".
    if (naming.prefixNumber == 1) {
      naming.prefixName = callerPrefix;
      SetPrefix(*settings, callerPrefix);
    }
    settings->number = NextNumber(settings->number);
    if (!UFSSpec::IsExist(BuildTarget(*settings, true))) return kDone;
    if (settings->number != start) continue;
    std::string prefix;
    // Only a split PDF may change its prefix. For other saves prefixNumber is not touched, because
    // the test stops before the increment.
    if (!splitPdf || !GeneratePrefix(prefix, static_cast<unsigned>(++naming.prefixNumber), naming.prefixName)) {
      return kNoFreeNumber;
    }
    SetPrefix(*settings, prefix);
    start = 999;
    settings->number = 0;  // The next round runs from 1 to 999 with the new prefix.
  }
}

// Base "Scan" and 2 give "Scan2-", hence names such as "Scan2-001.pdf". Numbers below 2 are
// refused, as 1 stands for the unchanged prefix.
bool CMIScript::GeneratePrefix(std::string& out, unsigned n, std::string_view base) {
  if (base.empty() || n < 2) return false;
  const std::string digits = std::to_string(n);
  if (digits.size() >= kMostPrefixBytes) return false;
  out = std::string(base) + digits + "-";
  return CorrectPrefix(out, base.size() + 1, kMostPrefixBytes);
}

// Shortens the base and keeps what starts at the one-based position. A base of 25 ASCII letters
// with "2-" makes 27 bytes, so the last three letters go and 24 remain. Dropping a character of
// several bytes may leave fewer than the maximum.
bool CMIScript::CorrectPrefix(std::string& text, std::size_t position, std::size_t maximum) {
  if (maximum == 0 || text.empty() || position == 0 || position > text.size()) return false;
  // Characters before `position` go, last first, each with all of its bytes.
  std::size_t end = position - 1;  // The characters of the base end here.
  while (text.size() > maximum && end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    text.erase(start, end - start);
    end = start;
  }
  return text.size() <= maximum;
}

// Gives out the draft to write, not the target. When overwriting, the number moves on to the next
// file; otherwise it stays on this one, and the next call finds that name taken and searches on.
std::int16_t CMIScript::GenerateAddFileName(MF_FILE_SAVE_SETTING* settings, FSSpec* out) {
  Naming& naming = TheNaming();
  FSSpec target = BuildTarget(*settings);
  bool wasFree = false;
  const bool kept = ReplaceOrNextNumber(*settings, target, naming.pending, wasFree);
  if (kept && settings->overwrite) {
    settings->number = NextNumber(settings->number);
    naming.overWrite = true;
  }
  naming.saveFileSpec = target;
  if (out) *out = naming.pending.draft;
  return wasFree ? platform::kFileNotFound : kDone;
}

OSErr CMIScript::DeleteMovedFile(PendingFile& file) {
  // A save that failed before its draft was begun can get here with nothing to commit.
  if (!file.file.IsOpen()) return platform::kNoErr;
  return file.file.Commit();
}

// Can run twice for one failure, since WritePdf calls it before rethrowing and SaveToTargetFile
// calls it again.
OSErr CMIScript::RestoreMovedFile(PendingFile& file) {
  file.file.Abandon();
  return platform::kNoErr;
}

}  // namespace pages
