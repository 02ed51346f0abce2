#include "apps/scanstation/scan_assistant_prefs.h"

#include <algorithm>
#include <cstring>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/pascal_string.h"
#include "platform/core/api/system.h"

using namespace platform;

namespace {

constexpr OSType kCreator = 'oStW', kPrefType = 'Pref';

template <class T>
void Put(CScanAssistantPrefs::Record& record, std::size_t at, T value) {
  std::memcpy(record.data() + at, &value, sizeof value);
}

template <class T>
T Get(const CScanAssistantPrefs::Record& record, std::size_t at) {
  T value;
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

}  // namespace

Result<FolderRef> PrefsSubFolder(std::string_view first, std::string_view second) {
  const auto preferences = FindFolder(Folder::kPreferences);
  if (!preferences) return preferences;
  const auto outer = EnsureFolder(FileRef(*preferences) / first);
  if (!outer) return outer;
  return EnsureFolder(FileRef(*outer) / second);
}

OSErr PrefsFileSpec(std::string_view first, std::string_view second, std::string_view name, FSSpec* out) {
  const auto folder = PrefsSubFolder(first, second);
  if (!folder) return folder.error;
  const auto spec = MakeFSSpec(*folder, name);
  if (spec.error != kNoErr && spec.error != kFileNotFound) return spec.error;
  *out = spec.value;
  return kNoErr;
}

OSErr DeletePrefsFile(FSSpec& file, const std::function<OSErr(FSSpec*)>& find) {
  if (file.name.empty()) {
    if (const OSErr error = find(&file)) return error;
  }
  const OSErr error = DeleteItem(file);
  file = {};
  return error;
}

bool CScanAssistantPrefs::IsMacOSX() {
  const auto version = Gestalt('sysv');
  return version && *version > 0x0FFF;
}

OSErr CScanAssistantPrefs::MakeMyFSSpec(FSSpec* out) {
  return PrefsFileSpec(IsMacOSX() ? "OLVEX" : "TWAIN", "Olvex Scan", kScanAssistantFileName, out);
}

OSErr CScanAssistantPrefs::Open(bool create) {
  if (refNum_ != kNoResFile) return kNoErr;
  const ResFileGuard keep;
  if (const OSErr error = MakeMyFSSpec(&fileSpec_)) return error;
  auto opened = OpenResFile(fileSpec_);
  if (!opened && !create) return opened.error;
  if (opened && create) {
    CloseResFile(*opened);
    if (const OSErr error = Delete()) return error;
    if (const OSErr error = MakeMyFSSpec(&fileSpec_)) return error;
  }
  if (!create) {
    refNum_ = *opened;
    return kNoErr;
  }
  if (const OSErr error = CreateResFile(fileSpec_, kCreator, kPrefType)) return error;
  opened = OpenResFile(fileSpec_);
  if (!opened) return opened.error;
  refNum_ = *opened;
  record_ = Record{};
  recordInFile_ = true;
  return WriteResource(refNum_, {kScanAssistantType, kScanAssistantId, "", Bytes(record_->begin(), record_->end())});
}

OSErr CScanAssistantPrefs::Close() {
  if (refNum_ != kNoResFile) CloseResFile(std::exchange(refNum_, kNoResFile));
  if (std::exchange(recordInFile_, false)) record_.reset();
  return kNoErr;
}

OSErr CScanAssistantPrefs::Read() {
  const ResFileGuard keep;
  const bool openedHere = refNum_ == kNoResFile;
  if (openedHere) {
    if (const OSErr error = Open(false)) return error;
  }
  const auto data = ReadResource(refNum_, kScanAssistantType, kScanAssistantId);
  OSErr error = kNoErr;
  if (!data || data->size() != kScanAssistantSize) {
    error = kResourceNotFound;
  } else {
    record_.emplace();
    recordInFile_ = false;
    std::copy(data->begin(), data->end(), record_->begin());
  }
  if (openedHere) Close();
  return error;
}

OSErr CScanAssistantPrefs::Write() {
  if (!record_) return kBadParameter;
  const ResFileGuard keep;
  const bool openedHere = refNum_ == kNoResFile;
  if (openedHere) {
    if (const OSErr error = Open(false)) return error;
  }
  // A stored record of the wrong size is simply replaced.
  const OSErr error =
      WriteResource(refNum_, {kScanAssistantType, kScanAssistantId, "", Bytes(record_->begin(), record_->end())});
  if (openedHere) Close();
  return error;
}

OSErr CScanAssistantPrefs::Delete() {
  Close();
  return DeletePrefsFile(fileSpec_, [this](FSSpec* out) { return MakeMyFSSpec(out); });
}

OSErr CScanAssistantPrefs::CheckPreferenceValid() {
  if (record_) return kNoErr;
  if (const OSErr error = Open(false)) return error;
  const OSErr error = Read();
  Close();
  return error;
}

OSErr CScanAssistantPrefs::SetName(std::size_t at, const unsigned char* name) {
  if (!name) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  std::fill_n(record_->begin() + at, sapr::kNameField, 0);
  CopyToPascal(PascalView(name), record_->data() + at, sapr::kNameField - 1);
  return kNoErr;
}

OSErr CScanAssistantPrefs::GetName(std::size_t at, unsigned char* name) {
  if (!name) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  const std::uint8_t length = (*record_)[at];
  if (length > sapr::kNameField - 1) return kResourceNotFound;
  std::copy_n(record_->begin() + at, length + 1, name);
  return kNoErr;
}

OSErr CScanAssistantPrefs::SetSpec(std::size_t at, const FSSpec* spec) {
  if (!spec) return kBadParameter;
  if (const OSErr error = SetName(at + 6, spec->name.data())) return error;
  Put(*record_, at, spec->vRefNum);
  Put(*record_, at + 2, spec->parID);
  return kNoErr;
}

OSErr CScanAssistantPrefs::GetSpec(std::size_t at, FSSpec* spec) {
  if (!spec) return kBadParameter;
  Str63 name{};
  if (const OSErr error = GetName(at + 6, name.data())) return error;
  spec->vRefNum = Get<std::int16_t>(*record_, at);
  spec->parID = Get<std::int32_t>(*record_, at + 2);
  spec->name = name;
  return kNoErr;
}

OSErr CScanAssistantPrefs::SetDestFolderFSSpec(const FSSpec* spec) { return SetSpec(sapr::kDestFolder, spec); }
OSErr CScanAssistantPrefs::GetDestFolderFSSpec(FSSpec* spec) { return GetSpec(sapr::kDestFolder, spec); }
OSErr CScanAssistantPrefs::SetAppFolderFSSpec(const FSSpec* spec) { return SetSpec(sapr::kAppFolder, spec); }
OSErr CScanAssistantPrefs::GetAppFolderFSSpec(FSSpec* spec) { return GetSpec(sapr::kAppFolder, spec); }
OSErr CScanAssistantPrefs::SetFilePrefix(const unsigned char* prefix) { return SetName(sapr::kPrefix, prefix); }
OSErr CScanAssistantPrefs::GetFilePrefix(unsigned char* prefix) { return GetName(sapr::kPrefix, prefix); }

OSErr CScanAssistantPrefs::SetFileStartNumber(const std::int32_t* number) {
  if (!number) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  Put(*record_, sapr::kStartNumber, *number);
  return kNoErr;
}

OSErr CScanAssistantPrefs::GetFileStartNumber(std::int32_t* number) {
  if (!number) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  *number = Get<std::int32_t>(*record_, sapr::kStartNumber);
  return kNoErr;
}
