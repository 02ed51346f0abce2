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

inline constexpr OSType kScanAssistantType = 'SAPR';
inline constexpr std::int16_t kScanAssistantId = 10000;
inline constexpr std::size_t kScanAssistantSize = 208;
inline constexpr char kScanAssistantFileName[] = "Olvex Scan Assistant Prefs";

// The record's fields, at their offsets in the 208 bytes.
namespace sapr {
inline constexpr std::size_t kDestFolder = 0, kPrefix = 70, kStartNumber = 134, kAppFolder = 138;
inline constexpr std::size_t kNameField = 64;
}  // namespace sapr

// Opens, reads and writes the record with the resource file's flipper, so the bytes in memory are in host order.
// A string whose length byte does not fit its field is no value: its getter answers -192 and leaves the output.
class CScanAssistantPrefs {
 public:
  using Record = std::array<std::uint8_t, kScanAssistantSize>;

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
  OSErr SetSpec(std::size_t at, const FSSpec* spec);
  OSErr GetSpec(std::size_t at, FSSpec* spec);
  OSErr SetName(std::size_t at, const unsigned char* name);
  OSErr GetName(std::size_t at, unsigned char* name);

  platform::ResFileRef refNum_ = platform::kNoResFile;
  FSSpec fileSpec_{};
  std::optional<Record> record_;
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
