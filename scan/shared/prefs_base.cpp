/*
 * Holds what preference classes have in common: a file name, taken as given or built from a model
 * number, and a check that loads a record through the virtual Open, Read and Close. The folder,
 * system version and string list helpers use none of that state.
 */
#include "scan/shared/api/prefs_base.h"

#include <cstdio>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/system.h"

using platform::kNoErr;

CPrefsBase::CPrefsBase(const unsigned char* name) : fileName_(platform::PascalView(name)) {}

CPrefsBase::CPrefsBase(std::int32_t modelId) {
  // Eight hex digits are the most a 32-bit value gives, so -1, as WXFFFFFFFF, just fits.
  char name[sizeof "WXFFFFFFFF"];
  std::snprintf(name, sizeof name, "WX%04X", static_cast<unsigned>(modelId));
  fileName_.Assign(name);
}

OSErr CPrefsBase::CheckPreferenceValid(const void* loaded) {
  if (loaded) return kNoErr;
  const bool wasClosed = refNum_ == platform::kNoResFile;
  if (const OSErr error = Open()) return error;
  if (const OSErr error = Read()) {
    // A file that was open beforehand stays open after a failed read, but not after a good one.
    if (wasClosed) Close();
    return error;
  }
  return Close();
}

platform::Result<platform::FolderRef> CPrefsBase::GetSubFolder(platform::FolderRef parent, std::string_view name) {
  return platform::EnsureFolder(platform::FileRef(parent) / name);
}

OSErr CPrefsBase::GetPrefsFolder(std::int16_t* volume, std::int32_t* folder) {
  if (!volume || !folder) return platform::kBadParameter;
  const auto preferences = platform::FindFolder(platform::Folder::kPreferences);
  *volume = preferences->vRefNum;
  *folder = preferences->dirID;
  return preferences.error;
}

bool CPrefsBase::IsMacOSX() {
  const auto version = platform::Gestalt('sysv');
  // Gestalt gives the version in binary-coded decimal: 10.0 is 0x1000.
  return version && *version > 0x0FFF;
}

OSErr GetIndStringSafely(unsigned char* text, std::int16_t listId, std::int16_t index) {
  if (!text) return platform::kBadParameter;
  const auto string = platform::ReadIndString(platform::CurResFile(), listId, index);
  // On failure the caller's text stays untouched.
  if (string) platform::CopyToPascal(*string, text);
  return string.error;
}
