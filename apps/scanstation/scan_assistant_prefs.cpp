/*
 * Keeps the launch parameters as one record in a resource file under the preferences folder.
 * Setters and getters work on a copy in memory, which CheckPreferenceValid reads from the file
 * when there is none yet. A setter changes that copy alone, so Write has to follow before the
 * change reaches the file. Open(true) makes a new file, while Open(false), on which Read and Write
 * rely, fails when there is none. The free functions at the top find and delete a file in the
 * preferences sub-folders, and serve the scanner dialog's preference as well.
 */
#include "apps/scanstation/scan_assistant_prefs.h"

#include <algorithm>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/pascal_string.h"
#include "platform/core/api/system.h"

using namespace platform;

namespace {

constexpr OSType kCreator = 'oStW', kPrefType = 'Pref';
// A settings file is a few kilobytes; one far past that is damaged, and is set aside for the defaults.
constexpr std::uint64_t kPrefsMostBytes = 1 << 20;

}  // namespace

// Each failure is returned as it came, so no inner folder is attempted under an outer one that
// could not be made.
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
  // A file that does not exist yet still yields a spec, which Open(true) needs in order to create
  // it.
  if (spec.error != kNoErr && spec.error != kFileNotFound) return spec.error;
  *out = spec.value;
  return kNoErr;
}

// An empty name in `file` means that it was never located, and `find` then fills it in. If `find`
// fails, nothing is deleted and its error is the answer.
OSErr DeletePrefsFile(FSSpec& file, const std::function<OSErr(FSSpec*)>& find) {
  if (file.name.empty()) {
    if (const OSErr error = find(&file)) return error;
  }
  const OSErr error = DeleteItem(file);
  // Cleared even when the deletion failed, so the next use locates the file afresh.
  file = {};
  return error;
}

// The system version is binary-coded decimal: 0x0922 (9.2.2) answers false and 0x1000 (10.0) true.
// A failed Gestalt counts as false.
bool CScanAssistantPrefs::IsMacOSX() {
  const auto version = Gestalt('sysv');
  return version && *version > 0x0FFF;
}

OSErr CScanAssistantPrefs::MakeMyFSSpec(FSSpec* out) {
  return PrefsFileSpec(IsMacOSX() ? "OLVEX" : "TWAIN", "Olvex Scan", kScanAssistantFileName, out);
}

OSErr CScanAssistantPrefs::Open(bool create) {
  // A file that is already open counts as success whatever `create` says, and is not replaced.
  if (refNum_ != kNoResFile) return kNoErr;
  const ResFileGuard keep;
  if (const OSErr error = MakeMyFSSpec(&fileSpec_)) return error;
  auto opened = OpenResFile(fileSpec_, kPrefsMostBytes, Oversized::kSetAside);
  if (!opened && !create) return opened.error;
  // The old file has to be closed before it is deleted. This reference was not put into refNum_,
  // so the Close inside Delete would not reach it. Delete also clears fileSpec_, which is why the
  // spec is made a second time.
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
  opened = OpenResFile(fileSpec_, kPrefsMostBytes, Oversized::kSetAside);
  if (!opened) return opened.error;
  // Store writes through refNum_ and record_, so both are set before it runs. If it fails, the
  // file stays open and the caller gets the error.
  refNum_ = *opened;
  record_ = ScanAssistantRecord{};
  recordInFile_ = true;
  return Store();
}

// Needs an open file and a record in memory; it checks neither, so its callers do.
OSErr CScanAssistantPrefs::Store() {
  return WriteResource(refNum_, {kScanAssistantType, kScanAssistantId, "", record_->Encode(ScanAssistantOrder())});
}

// May be called on a closed file, where it does nothing. A record that came from Read outlives the
// closing.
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
  const auto record = data ? ScanAssistantRecord::Parse(*data, ScanAssistantOrder()) : std::nullopt;
  // A missing record and one that does not parse give the same error, and record_ then keeps what
  // it held.
  const OSErr error = record ? kNoErr : kResourceNotFound;
  if (record) {
    record_ = record;
    // Cleared before the Close below, which would otherwise throw away the record just read.
    recordInFile_ = false;
  }
  if (openedHere) Close();
  return error;
}

// Fails with kBadParameter until a record has been read or created, and does not create a missing
// file.
OSErr CScanAssistantPrefs::Write() {
  if (!record_) return kBadParameter;
  const ResFileGuard keep;
  const bool openedHere = refNum_ == kNoResFile;
  if (openedHere) {
    if (const OSErr error = Open(false)) return error;
  }
  // A stored record of the wrong size is simply replaced.
  const OSErr error = Store();
  if (openedHere) Close();
  return error;
}

// A record that Read brought in stays in memory, so getters go on answering from it after the file
// is gone.
OSErr CScanAssistantPrefs::Delete() {
  Close();
  return DeletePrefsFile(fileSpec_, [this](FSSpec* out) { return MakeMyFSSpec(out); });
}

OSErr CScanAssistantPrefs::CheckPreferenceValid() {
  // A record in memory is enough. What another program writes to the file later shows only after a
  // new Read.
  if (record_) return kNoErr;
  if (const OSErr error = Open(false)) return error;
  const OSErr error = Read();
  Close();
  return error;
}

OSErr CScanAssistantPrefs::SetName(Str63& field, const unsigned char* name) {
  if (!name) return kBadParameter;
  // The whole field is zeroed first, so that a shorter name leaves no tail of the old one in the
  // file.
  field = {};
  CopyToPascal(PascalView(name), field.bytes, Str63::kCapacity);
  return kNoErr;
}

OSErr CScanAssistantPrefs::GetName(const Str63& field, unsigned char* name) {
  if (!name) return kBadParameter;
  const auto text = ScanAssistantRecord::NameOf(field);
  if (!text) return kResourceNotFound;
  // The length byte goes along with the text: a name of 4 characters copies 5 bytes. The caller's
  // buffer needs room for a full Str63.
  std::copy_n(field.bytes, text->size() + 1, name);
  return kNoErr;
}

// The member pointer picks the destination or the application folder, so both share one set of
// checks.
OSErr CScanAssistantPrefs::SetSpec(Folder ScanAssistantRecord::*folder, const FSSpec* spec) {
  if (!spec) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  Folder& stored = (*record_).*folder;
  if (const OSErr error = SetName(stored.name, spec->name.data())) return error;
  stored.vRefNum = spec->vRefNum;
  stored.parID = spec->parID;
  return kNoErr;
}

OSErr CScanAssistantPrefs::GetSpec(Folder ScanAssistantRecord::*folder, FSSpec* spec) {
  if (!spec) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  const Folder& stored = (*record_).*folder;
  // The name is fetched into a local first, so a damaged one leaves all of `spec` as it was.
  Str63 name{};
  if (const OSErr error = GetName(stored.name, name.data())) return error;
  spec->vRefNum = stored.vRefNum;
  spec->parID = stored.parID;
  spec->name = name;
  return kNoErr;
}

OSErr CScanAssistantPrefs::SetDestFolderFSSpec(const FSSpec* spec) {
  return SetSpec(&ScanAssistantRecord::destination, spec);
}
OSErr CScanAssistantPrefs::GetDestFolderFSSpec(FSSpec* spec) {
  return GetSpec(&ScanAssistantRecord::destination, spec);
}
OSErr CScanAssistantPrefs::SetAppFolderFSSpec(const FSSpec* spec) {
  return SetSpec(&ScanAssistantRecord::application, spec);
}
OSErr CScanAssistantPrefs::GetAppFolderFSSpec(FSSpec* spec) { return GetSpec(&ScanAssistantRecord::application, spec); }

OSErr CScanAssistantPrefs::SetFilePrefix(const unsigned char* prefix) {
  if (!prefix) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  return SetName(record_->prefix, prefix);
}

OSErr CScanAssistantPrefs::GetFilePrefix(unsigned char* prefix) {
  if (!prefix) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  return GetName(record_->prefix, prefix);
}

OSErr CScanAssistantPrefs::SetFileStartNumber(const std::int32_t* number) {
  if (!number) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  // Stored as given, without a range check, so zero and negative numbers pass.
  record_->startNumber = *number;
  return kNoErr;
}

OSErr CScanAssistantPrefs::GetFileStartNumber(std::int32_t* number) {
  if (!number) return kBadParameter;
  if (const OSErr error = CheckPreferenceValid()) return error;
  *number = record_->startNumber;
  return kNoErr;
}
