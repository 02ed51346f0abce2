/*
 * Keeps a window's position and a model name between runs, as one big-endian resource in a
 * per-user settings file. A caller gets the file from WindowStateFile, then loads or saves through
 * the two free functions, which open the file for that one call. Loading never creates a file,
 * while saving creates it when it cannot be opened.
 */
#include "apps/scanprefs/window_state.h"

#include "apps/scanprefs/records.h"
#include "platform/core/api/bytes.h"

namespace {

constexpr OSType kType = 'StUt';
constexpr std::int16_t kId = 1000;
constexpr char kName[] = "SettingUtility";
constexpr OSType kFileType = 'pref';
constexpr OSType kCreator = 'oStW';
// A settings file is a few kilobytes; one far past that is damaged, and is set aside for the defaults.
constexpr std::uint64_t kPrefsMostBytes = 1 << 20;

}  // namespace

bool CSettingUtlPrefs::Open() {
  const platform::ResFileGuard keep;
  const auto opened = platform::OpenResFile(spec_, kPrefsMostBytes, platform::Oversized::kSetAside);
  if (opened.error) return false;
  refNum_ = *opened;
  return true;
}

bool CSettingUtlPrefs::MakeOlRefFile() {
  if (platform::CreateResFile(spec_, kCreator, kFileType) != platform::kNoErr) return false;
  return Open();
}

bool CSettingUtlPrefs::GetUtlityResInfo(UtilityRes* record) const {
  *record = {};
  const auto bytes = platform::ReadResource(refNum_, kType, kId);
  // A longer resource is accepted and its tail ignored; a shorter one counts as no saved state.
  if (bytes.error || bytes->size() < kUtilityResSize) return false;
  platform::ByteReader in(*bytes, std::endian::big);
  record->reserved = in.I16();
  record->left = in.I16();
  record->top = in.I16();
  record->modelName.Assign(in.Pascal(256));
  // On overrun the record may already be partly filled, so callers must check the result.
  return !in.Overran();
}

bool CSettingUtlPrefs::SetUtlityResInfo(const UtilityRes& record) {
  platform::Resource resource{kType, kId, kName, platform::Bytes(kUtilityResSize)};
  platform::ByteWriter out(resource.data, std::endian::big);
  // Must mirror the read order: three 16-bit values, so the name starts at byte 6. The reserved
  // word is written as zero, whatever the record holds.
  out.I16(0).I16(record.left).I16(record.top).Pascal(record.modelName.View(), 256);
  return platform::WriteResource(refNum_, std::move(resource)) == platform::kNoErr;
}

void CSettingUtlPrefs::Close() {
  if (refNum_ == platform::kNoResFile) return;
  platform::CloseResFile(refNum_);
  refNum_ = platform::kNoResFile;
}

bool OlGetResUtilityInfo(const FSSpec& file, UtilityRes* record) {
  *record = {};
  CSettingUtlPrefs prefs(file);
  return prefs.Open() && prefs.GetUtlityResInfo(record);
}

bool OlSetResUtilityInfo(const FSSpec& file, const UtilityRes& record) {
  CSettingUtlPrefs prefs(file);
  return (prefs.Open() || prefs.MakeOlRefFile()) && prefs.SetUtlityResInfo(record);
}

bool WindowStateFile(FSSpec* file) {
  const auto spec = platform::MakeFSSpec(g_perUserFolder, ProgramString(kFileNamesList, kWindowStateFileItem));
  // A missing file is no failure, since the first save has yet to create it.
  if (spec.error && spec.error != platform::kFileNotFound) return false;
  *file = *spec;
  return true;
}
