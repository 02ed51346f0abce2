// The save: where the pages go, how a file that is replaced is kept safe until the new one is whole, and the writing
// of the pages through the file-format plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/pages/api/page_merger.h"
#include "platform/core/api/draft.h"

namespace pages {

class CVirtualImage;

// One page of the list that is saved, in order.
struct SImageThumbnail {
  CVirtualImage* image = nullptr;
  std::int16_t rotation = 0;  // Degrees, asked for by the user; only a PDF carries it.
  std::int16_t shownRotation = 0;
  std::uint8_t selected = 0;
  const tagMFImageInfo* page = nullptr;      // The caller's, which is what is written.
  const tagMFImageInfo* workPage = nullptr;  // The reduced copy, which is what is shown.
};

// The file that a save is writing. The plug-in writes it as a draft beside its target, which takes the target's name
// only once the file is complete: a file that it replaces stays whole under that name until then, whatever becomes of
// the save, a kill and a full disk included, and the new file keeps that file's mode.
struct PendingFile {
  FSSpec target{};
  FSSpec draft{};          // What the plug-in is told to write.
  bool replacing = false;  // An older file has the target's name.
  platform::Draft file;
};

class CMIScript {
 public:
  // 0, or the code of a failure, which has been shown. Updates the settings' number and pages written.
  static std::int16_t SaveToTargetFile(MF_FILE_SAVE_SETTING* settings, const std::vector<SImageThumbnail>& pages);
  // The caller's list in its order, unturned. Throws a failure.
  static void SaveToTargetFile(const tagMFImageInfo* list, MF_FILE_SAVE_SETTING* settings);

  static std::int16_t GenerateNewName(MF_FILE_SAVE_SETTING* settings);
  static bool GeneratePrefix(std::string& out, unsigned n, std::string_view base);
  static bool CorrectPrefix(std::string& text, std::size_t position, std::size_t maximum);
  // The next file of a split PDF. 0 or -43 (the first name was free); throws otherwise.
  static std::int16_t GenerateAddFileName(MF_FILE_SAVE_SETTING* settings, FSSpec* out);

  // The file is complete: it takes the target's name, in place of the file there. On failure the draft is gone.
  static OSErr DeleteMovedFile(PendingFile& file);
  // The file is not to be kept: its draft is deleted, and the target stays as it was.
  static OSErr RestoreMovedFile(PendingFile& file);

  static std::int16_t SaveToTIFF(const std::vector<SImageThumbnail>& pages, const FSSpec& target,
                                 std::int32_t& written);
  static std::int16_t SaveToPDF(const std::vector<SImageThumbnail>& pages, const FSSpec& target, std::int32_t& written,
                                std::string_view prefix, bool overwrite, std::int32_t number);

  static std::int16_t CallSetPageNumberProc(std::int16_t pages);
  static bool CallCreatePDFProc(std::uint8_t percent, void* unused);
  static bool IsCancelProgress();
};

// The state of naming that outlives a save, for as long as the bundle is loaded.
struct Naming {
  std::int32_t prefixNumber = 1;           // g_PrefixNumber: 1 while the caller's prefix is in use.
  std::string prefixName;                  // g_PrefixName
  MF_FILE_SAVE_SETTING fileSaveSetting{};  // g_FileSaveSetting
  FSSpec saveFileSpec{};                   // g_SaveFileSpec
  PendingFile pending;                     // The file being written.
  bool overWrite = false;                  // g_bOverWrite
  std::int16_t pagesPerPDF = 1;            // g_shPageNumberPerPDF
  std::int16_t savedPageNumber = 0;        // g_shSavedPageNumber
  bool cancelProgress = false;             // g_bCancelProgress
};

Naming& TheNaming();

// "Scan" 5 ".tif" -> "Scan005.tif".
std::string TargetName(std::string_view prefix, std::int32_t number, std::string_view extension);

}  // namespace pages
