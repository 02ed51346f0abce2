// The file in which ScanStation leaves its launch parameters for the scan user interface: destination folder,
// file-name prefix, start number and the application to open afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"
#include "scan/shared/api/scan_assistant_record.h"

// Opens, reads and writes the record (scan/shared/api/scan_assistant_record.h). A string whose length byte does not fit
// its field is no value: its getter answers -192 and leaves the output.
class CScanAssistantPrefs {
 public:
  CScanAssistantPrefs() = default;
  ~CScanAssistantPrefs() = default;
  CScanAssistantPrefs(const CScanAssistantPrefs&) = delete;
  CScanAssistantPrefs& operator=(const CScanAssistantPrefs&) = delete;

  // With `create` any old file is replaced by one with a zeroed record.
  OSErr Open(bool create);
  OSErr Close();
  OSErr Read();
  OSErr Write();
  OSErr Delete();
  OSErr CheckPreferenceValid();

  OSErr SetDestFolderFSSpec(const FSSpec* spec);
  OSErr GetDestFolderFSSpec(FSSpec* spec);
  OSErr SetFilePrefix(const unsigned char* prefix);
  OSErr GetFilePrefix(unsigned char* prefix);
  OSErr SetFileStartNumber(const std::int32_t* number);
  OSErr GetFileStartNumber(std::int32_t* number);
  OSErr SetAppFolderFSSpec(const FSSpec* spec);
  OSErr GetAppFolderFSSpec(FSSpec* spec);

  OSErr MakeMyFSSpec(FSSpec* out);
  static bool IsMacOSX();

 private:
  using Folder = ScanAssistantRecord::Folder;
  OSErr SetSpec(Folder ScanAssistantRecord::*folder, const FSSpec* spec);
  OSErr GetSpec(Folder ScanAssistantRecord::*folder, FSSpec* spec);
  OSErr SetName(Str63& field, const unsigned char* name);
  OSErr GetName(const Str63& field, unsigned char* name);
  OSErr Store();

  platform::ResFileRef refNum_ = platform::kNoResFile;
  FSSpec fileSpec_{};
  std::optional<ScanAssistantRecord> record_;
  // The record that Open(true) added belongs to the file, and goes when the file is closed.
  bool recordInFile_ = false;
};

// The preferences folder and its sub-folders, which are made when they are missing.
platform::Result<platform::FolderRef> PrefsSubFolder(std::string_view first, std::string_view second);
// The file `name` in those sub-folders, whether it exists yet or not.
OSErr PrefsFileSpec(std::string_view first, std::string_view second, std::string_view name, FSSpec* out);
// Deletes a preferences file that its holder has closed, found through `find` when it was never opened, and forgets
// where it was.
OSErr DeletePrefsFile(FSSpec& file, const std::function<OSErr(FSSpec*)>& find);
