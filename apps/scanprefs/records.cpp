/*
 * Builds the table of scanner records and answers lookups in it. InitSettingUtility runs the steps
 * in a fixed order: find the folders, create a record for each usable data source, add the
 * per-user settings, add the device description, then bring the user's addresses in line with the
 * machine's. The steps share the folder globals and g_utlParamStorage, which PublishRecords
 * exposes as g_pUtlParam and g_nParamCount. A step that fails sets g_LastError and the table is
 * emptied, so callers see a complete table or none. Loading also writes: it closes gaps and
 * renames duplicates in the settings files.
 */
#include "apps/scanprefs/records.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

#include "platform/core/api/bundle.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/resources.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/file_io.h"
#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/api/utility_fields.h"

namespace {

using platform::PascalString;

constexpr OSType kDataSourceType = 'DSrc';
constexpr OSType kDataSourceCreator = 'oStW';
constexpr char kDevPipeName[] = "DevPipe.bundle";
// Bounds in seconds for the search timer. The lower one is also the value used when no timer can
// be read.
constexpr std::uint32_t kMinTimer = 30;
constexpr std::uint32_t kMaxTimer = 300;
// A model's network names: a count, then at most 65535 records of two 33-byte names.
constexpr std::uint64_t kIdnFileMostBytes = 4 + 0xFFFF * 66;

std::string Upper(std::string_view text) {
  std::string upper(text);
  // The cast matters for bytes from 0x80 up: std::toupper is undefined for negative values, which
  // a signed char would give it.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// strnlen stops at 33 bytes, so a name that fills its field without a terminator is still read
// within bounds. The view points into the record and must not outlive it.
std::string_view TextOf(const std::array<char, 33>& field) {
  return {field.data(), strnlen(field.data(), field.size())};
}

std::vector<platform::BundlePtr> InstalledDataSources() {
  return platform::BundlesIn(platform::FolderPath(platform::Folder::kDataSources), kDataSourceType, kDataSourceCreator);
}

// Needs g_identifierFolder, which Get_Twain_Path sets. An empty name gives the folder's own path
// with a slash at the end, which IdentifierFolderEntries uses for its listing.
bool IdentifierPath(std::string_view name, std::string* path) {
  const auto folder = platform::PosixPath(FSSpec{g_identifierFolder.vRefNum, g_identifierFolder.dirID, {}});
  if (folder.error) return false;
  *path = *folder + "/" + std::string(name);
  return true;
}

// The first record of `records` whose name variant occurs in `execName`, from `start` on, with its variant.
std::optional<std::pair<const IdentifierRecord*, std::uint32_t>> MatchRecord(std::span<const IdentifierRecord> records,
                                                                             const std::string& execUpper,
                                                                             std::size_t start = 0) {
  // Records are tried in file order and the three variants within each, so the earliest record
  // wins even if a later one has a longer match. execUpper must already be in upper case, as only
  // the record's name is converted here. The result points into `records`, so the file object that
  // holds them has to stay alive.
  for (std::size_t r = start; r < records.size(); ++r) {
    for (std::uint32_t variant = 0; variant < 3; ++variant) {
      const std::string_view name = TextOf(records[r].matchNames[variant]);
      // An empty name is skipped because find would report it at position 0 of any text, and the
      // record would match every data source.
      if (!name.empty() && execUpper.find(Upper(name)) != std::string::npos) return std::pair(&records[r], variant);
    }
  }
  return std::nullopt;
}

std::string RecordIdentifier(const IdentifierRecord& record) {
  return std::string(record.modelName.data(), strnlen(record.modelName.data(), record.modelName.size()));
}

bool FolderIn(platform::FolderRef parent, std::string_view name, bool create, platform::FolderRef* folder) {
  const auto spec = platform::MakeFSSpec(parent, name);
  // "Not found" is let through, as the folder may be about to be created. Whether it exists in the
  // end is decided by GetFolderRef below.
  if (spec.error && spec.error != platform::kFileNotFound) return false;
  const auto path = platform::PosixPath(*spec);
  if (path.error) return false;
  // The result is not looked at: the folder may exist already, and GetFolderRef tells in both
  // cases whether there is one to use.
  if (create) platform::CreateFolder(*path);
  const auto ref = platform::GetFolderRef(*path);
  if (ref.error) return false;
  *folder = *ref;
  return true;
}

// The resources folder of the data source that SetDSBundleName chose, or the ScanSource bundle's when the data
// source does not carry DevPipe itself.
bool DataSourceResources(platform::FolderRef* resources) {
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  if (FindFolderInsideDataSource(kResourcesFolder, &volume, &folder) != 0) return false;
  std::int16_t pipeVolume = 0;
  std::int32_t pipeFolder = 0;
  // The pipe's own location is not used, just whether it was found. When it is missing from the
  // data source, the second lookup overwrites volume and folder with those of the shared bundle.
  if (FindBundleInsideDataSource(kDevPipeName, kExecutableFolder, &pipeVolume, &pipeFolder, nullptr) != 0) {
    if (FindBundleInsideOLVEXScanBundle(kDevPipeName, kExecutableFolder, &pipeVolume, &pipeFolder, nullptr) != 0 ||
        FindFolderInsideOLVEXScanBundle(kResourcesFolder, &volume, &folder, nullptr) != 0) {
      return false;
    }
  }
  *resources = {volume, folder};
  return true;
}

// Sets a choice that the FindFolderInsideDataSource and FindBundleInsideDataSource calls after it
// depend on. Call it again before looking up files for another record, or the lookup goes to the
// previous data source.
void ChooseDataSource(const PascalString<65>& execName) {
  PascalString<63> name;
  name.Assign(execName.View());
  SetDSBundleName(name.data());
}

using AddressText = PascalString<64>;

// Reads the stored entries and closes the gaps in the file on the way. With entries at 0, 2 and 3,
// the one at 2 is written to slot 1 and removed from 2, then the one at 3 goes to slot 2. The
// position in the returned vector is thus the file index, which RenameDuplicates relies on.
template <class Entry, class Get, class Set, class Remove>
std::vector<Entry> CompactList(const FSSpec& file, Get get, Set set, Remove remove) {
  std::vector<Entry> found;
  for (std::uint16_t index = 0; index < kMaxNetEntries; ++index) {
    Entry entry{};
    if (!get(&file, &entry, index)) continue;
    const auto slot = static_cast<std::uint16_t>(found.size());
    // The copy is written before the old one is removed, and the removal waits for its success: a
    // failed write leaves the entry at its old index instead of losing it.
    if (index > slot && set(&file, &entry, slot)) remove(&file, index);
    found.push_back(entry);
  }
  return found;
}

// Gives each later entry whose name equals an earlier one's a number that no entry's name carries yet.
template <class Entry, class Set>
void RenameDuplicates(const FSSpec& file, std::vector<Entry>& entries, Set set) {
  // The first holder of a name keeps it. Three entries named "Office" become "Office", "Office(2)"
  // and "Office(3)": for the third, "(2)" is already taken by the second. Entries without a name
  // are left alone.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name.empty()) continue;
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (entries[j].name.empty() || strcasecmp(entries[i].name.View(), entries[j].name.View()) != 0) continue;
      // Tries the numbers 2 to 50. If all 49 are taken, the entry keeps its name.
      for (int k = 2; k <= 50; ++k) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "(%-d)", k);
        // Starts again from the unchanged name for each number, so suffixes do not pile up as in
        // "Office(2)(3)".
        std::string candidate = entries[j].name.String();
        TrimScannerName(candidate, suffix);
        // A candidate is taken by a name that differs from it only in case, as the drivers tell names apart so.
        const bool taken = std::ranges::any_of(
            entries, [&](const Entry& e) { return !e.name.empty() && strcasecmp(e.name.View(), candidate) == 0; });
        if (taken) continue;
        // The new name goes into the vector first, so that later entries are checked against it,
        // and then into the file at the same index.
        entries[j].name.Assign(candidate);
        set(&file, &entries[j], static_cast<std::uint16_t>(j));
        break;
      }
    }
  }
}

// Blanks each later address that equals an earlier one apart from case, then moves the filled
// slots to the front. A, B, a, empty, C becomes A, B, C, followed by empty slots.
void DeduplicateSlots(AddressSlots& slots) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].empty()) continue;
    for (std::size_t j = i + 1; j < slots.size(); ++j) {
      if (!slots[j].empty() && strcasecmp(slots[i].View(), slots[j].View()) == 0) slots[j] = AddressText{};
    }
  }
  // The stable form keeps the order of the addresses. CheckHKCUAddress relies on the filled slots
  // standing at the front.
  std::stable_partition(slots.begin(), slots.end(), [](const AddressText& s) { return !s.empty(); });
}

template <class Entry>
void FillSlots(AddressSlots& slots, const std::vector<Entry>& entries, const std::array<Str63, 5>& defaults) {
  // The defaults count only when the file has no entry at all; they are not mixed with stored
  // ones. Entries beyond the number of slots stay in the file but do not reach the record.
  slots = {};
  if (entries.empty()) {
    for (std::size_t i = 0; i < defaults.size(); ++i) slots[i].Assign(defaults[i].View());
  } else {
    for (std::size_t i = 0; i < entries.size() && i < slots.size(); ++i) slots[i].Assign(entries[i].address.View());
  }
}

std::uint32_t ClampTimer(std::uint32_t seconds) { return std::clamp(seconds, kMinTimer, kMaxTimer); }

// Pointers handed out by GetSettingUtlParam are invalid after this. Pointer and count are reset
// along with the storage, so lookups on the empty table find nothing.
void ReleaseRecords() {
  g_utlParamStorage.clear();
  g_utlParamStorage.shrink_to_fit();
  g_pUtlParam = nullptr;
  g_nParamCount = 0;
}

// Call this once the vector has its final size: a push_back can move the records and leave
// g_pUtlParam pointing at freed memory.
void PublishRecords() {
  g_pUtlParam = g_utlParamStorage.empty() ? nullptr : g_utlParamStorage.data();
  g_nParamCount = static_cast<std::int32_t>(g_utlParamStorage.size());
}

}  // namespace

std::string NumberToString(std::uint32_t value) {
  // The value is shown as signed: 4294843840 comes out as "-123,456".
  const std::string digits = std::to_string(static_cast<std::int32_t>(value));
  const std::size_t start = digits.front() == '-' ? 1 : 0;
  std::string grouped = digits.substr(0, start);
  for (std::size_t i = start; i < digits.size(); ++i) {
    // A comma goes in where the number of digits left is a multiple of three. For 1234567 that is
    // at six and three left, giving "1,234,567". The test i > start prevents a comma before the
    // first digit, as in 123.
    if (i > start && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// A string that cannot be read becomes an empty one, so callers get no separate error.
std::string ProgramString(std::int16_t list, int item) {
  auto text = platform::GetIndString(list, item);
  return text.error ? std::string() : *text;
}

int strcasecmp(std::string_view a, std::string_view b) {
  for (std::size_t i = 0;; ++i) {
    const bool endA = i >= a.size();
    const bool endB = i >= b.size();
    if (endA && endB) return 0;
    // The end of a text counts as 0, so "ab" sorts before "abc". Bytes are compared as signed,
    // which puts those from 0x80 up before ASCII letters and even before the end of the other
    // text.
    const auto ca = static_cast<signed char>(endA ? 0 : std::tolower(static_cast<unsigned char>(a[i])));
    const auto cb = static_cast<signed char>(endB ? 0 : std::tolower(static_cast<unsigned char>(b[i])));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
}

// Shortens the name until name and suffix fit in 32 characters and in the bytes of a Str63, then
// appends the suffix. A name of 32 ASCII letters with "(2)" loses three letters: 29 + 3 = 32.
void TrimScannerName(std::string& name, std::string_view suffix) {
  if (name.size() > 64) name.resize(64);
  // Characters, not bytes: a cut never splits one.
  const auto characters = [](std::string_view text) {
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 are the ones that begin
    // a character: a two-byte letter counts once.
    return std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  const auto suffixLength = characters(suffix);
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  // The stored name's bytes bound it too: a suffix cut off there would leave the name its duplicate had.
  while (!name.empty() && (characters(name) + suffixLength > 32 || name.size() + suffix.size() > Str63::kCapacity)) {
    // One character off the end: its continuation bytes, then the byte that begins it.
    while (name.size() > 1 && continuation(name.back())) name.pop_back();
    // The loop above stops at one byte, so there is still a byte to remove here.
    name.pop_back();
  }
  name.append(suffix);
}

// Expects two bytes that are skipped, a 16-bit count, then 66 bytes a record: two records need 4 +
// 2 * 66 = 136 bytes. A shorter input gives false and leaves *records as it was; bytes after the
// last record are ignored.
bool CFileIoIDNetwork::Parse(std::span<const std::uint8_t> bytes, std::vector<Record>* records) {
  // The counts are as the model's files store them: in this machine's order.
  platform::ByteReader in(bytes, std::endian::native);
  in.Skip(2);
  const std::uint16_t count = in.U16();
  if (in.Overran()) return false;
  std::vector<Record> read;
  read.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    Record record{};
    const auto network = in.Take(32);
    // Byte 33 of the field is passed over, not copied. The record starts out zeroed, so the name
    // is terminated whatever the file holds there.
    in.Skip(1);
    const auto display = in.Take(32);
    in.Skip(1);
    if (in.Overran()) return false;
    std::copy(network.begin(), network.end(), record.networkName.begin());
    std::copy(display.begin(), display.end(), record.displayName.begin());
    read.push_back(record);
  }
  *records = std::move(read);
  return true;
}

bool CFileIoIDNetwork::ReadFile() {
  // Cleared first, so a failed read does not leave the records of an earlier one.
  records_.clear();
  const auto bytes = platform::ReadFile(path_, kIdnFileMostBytes);
  return !bytes.error && Parse(*bytes, &records_);
}

std::string IdentifierOfIdnFile(std::string_view fileName) {
  constexpr std::string_view kPrefix = "OLVEX Scan ";
  constexpr std::string_view kSuffix = " IDN";
  // Prefix and suffix take 11 + 4 = 15 characters, so at least 16 are needed to leave an
  // identifier. Without the length test, one space could serve as the end of the prefix and the
  // start of the suffix, and the subtraction below would wrap around.
  if (fileName.size() <= kPrefix.size() + kSuffix.size() || !fileName.starts_with(kPrefix) ||
      !fileName.ends_with(kSuffix)) {
    return {};
  }
  return std::string(fileName.substr(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size()));
}

std::vector<std::string> IdentifierFolderEntries() {
  std::string folder;
  if (!IdentifierPath("", &folder)) return {};
  auto names = platform::ListFolder(folder);
  if (names.error) return {};
  // The searches take the first file that matches, so sorting makes their result independent of
  // the order in which the file system lists the folder.
  std::ranges::sort(*names);
  return *names;
}

// Has to run before the rest: it sets g_perUserFolder and g_identifierFolder, from which the other
// steps build their paths. The two per-user folders are created when missing; the plug-ins folder
// is not, and without it the load fails.
bool Get_Twain_Path() {
  const auto preferences = platform::GetFolderRef(platform::FolderPath(platform::Folder::kPreferences));
  platform::FolderRef vendor{};
  if (preferences.error || !FolderIn(*preferences, ProgramString(kFileNamesList, kVendorFolderItem), true, &vendor) ||
      !FolderIn(vendor, ProgramString(kFileNamesList, kSettingsFolderItem), true, &g_perUserFolder)) {
    g_LastError = kFilesMissing;
    return false;
  }
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  if (FindSettingBundleFolder(kPlugInsFolder, &volume, &folder) != 0) {
    g_LastError = kFilesMissing;
    return false;
  }
  g_identifierFolder = {volume, folder};
  return true;
}

bool Get_DsFile_Data_FromIDX(std::vector<DsListEntry>* list, std::int32_t* count) {
  // The count is required, while `list` may be null for a caller that wants just the number.
  if (!count) return false;
  std::vector<DsListEntry> found;
  const std::vector<std::string> entries = IdentifierFolderEntries();
  for (const platform::BundlePtr& source : InstalledDataSources()) {
    const std::string execName = source->ExecutableName();
    if (source->Identifier().empty() || execName.empty()) continue;
    const std::string execUpper = Upper(execName);
    for (const std::string& entry : entries) {
      if (entry.find(" IDX") == std::string::npos) continue;
      std::string path;
      if (!IdentifierPath(entry, &path)) continue;
      auto spec = platform::FSSpecFromPosixPath(path);
      CFileIoID file(&*spec);
      if (spec.error || !file.ReadFile()) continue;
      const auto match = MatchRecord(file.Records(), execUpper);
      if (!match) continue;
      found.push_back({RecordIdentifier(*match->first), match->second, execName});
      // One match is enough: a data source adds at most one entry here, from the first matching
      // file in sorted order.
      break;
    }
  }
  *count = static_cast<std::int32_t>(found.size());
  if (list) *list = std::move(found);
  return true;
}

// Collects candidates from the model files and then from the default identifier file, and turns
// each one whose files are in place into a record. A candidate that lacks its folder or hardware
// information is skipped without failing the load, so the table can still be empty on success;
// Get_Hrd_FileData catches that.
bool Get_DsFile_Data() {
  std::vector<DsListEntry> list;
  std::int32_t count = 0;
  Get_DsFile_Data_FromIDX(&list, &count);

  std::string defaultPath;
  if (IdentifierPath(ProgramString(kFileNamesList, kDefaultIdentifierFileItem), &defaultPath)) {
    auto spec = platform::FSSpecFromPosixPath(defaultPath);
    CFileIoID file(&*spec);
    if (!spec.error && file.ReadFile()) {
      for (const platform::BundlePtr& source : InstalledDataSources()) {
        const std::string execName = source->ExecutableName();
        if (execName.empty()) continue;
        const std::string execUpper = Upper(execName);
        // Looks for the first matching record that is not listed yet and adds that one alone. If
        // records 0 and 3 match and 0 is listed, the search resumes at 1 and adds 3.
        for (std::size_t start = 0; auto match = MatchRecord(file.Records(), execUpper, start);) {
          const DsListEntry entry{RecordIdentifier(*match->first), match->second, execName};
          const bool listed = std::ranges::any_of(list, [&](const DsListEntry& e) {
            return e.variant == entry.variant && e.dsId == entry.dsId && e.execName == entry.execName;
          });
          if (!listed) {
            list.push_back(entry);
            break;
          }
          start = static_cast<std::size_t>(match->first - file.Records().data()) + 1;
        }
      }
    }
  }
  if (list.empty()) {
    g_LastError = kFilesMissing;
    return false;
  }

  for (const DsListEntry& entry : list) {
    SettingUtlParam record{};
    record.dsExecName.Assign(entry.execName);
    ChooseDataSource(record.dsExecName);
    platform::FolderRef resources{};
    platform::FolderRef modelFolder{};
    if (!DataSourceResources(&resources) || !FolderIn(resources, entry.dsId, false, &modelFolder)) continue;
    // The data source file must exist, so any error skips the candidate. The machine settings file
    // may be missing; the reads further down then have their own fallbacks.
    const auto dataSourceFile = platform::MakeFSSpec(modelFolder, ProgramString(kFileNamesList, kDataSourceFileItem));
    ScannerHardwareRes hardware{};
    if (dataSourceFile.error || !OlGetResHardwareInfo(&*dataSourceFile, &hardware)) continue;
    const auto machineFile = platform::MakeFSSpec(modelFolder, ProgramString(kFileNamesList, kMachineSettingsFileItem));
    if (machineFile.error && machineFile.error != platform::kFileNotFound) continue;
    ScannerAddress defaults{};
    OlGetResSettingAddress(&*machineFile, &defaults);

    try {
      g_utlParamStorage.push_back(record);
    } catch (const std::bad_alloc&) {
      // Drops the records made so far too, so that running out of memory does not leave half a
      // table.
      ReleaseRecords();
      g_LastError = kOutOfMemory;
      return false;
    }
    // This reference holds for the current pass only, since the next push_back may move the
    // records.
    SettingUtlParam& added = g_utlParamStorage.back();
    added.nameIndex = entry.variant;
    added.dsId.Assign(entry.dsId);
    added.hrdFileName.Assign(hardware.descriptionName.View());

    // The order matters: closing the gaps makes positions equal file indexes, renaming writes by
    // those positions, and only then are the addresses copied into the slots. The final removal of
    // duplicates changes the record, not the file.
    std::vector<MacIPAddress> entries = CompactList<MacIPAddress>(
        *machineFile, OlGetResLMAddress, OlSetResLMAddress,
        [](const FSSpec* file, std::uint16_t index) { return OlRemoveResLMAddress(file, index); });
    RenameDuplicates(*machineFile, entries, OlSetResLMAddress);
    FillSlots(added.lmAddress, entries, defaults.addresses);
    DeduplicateSlots(added.lmAddress);

    std::uint8_t byte = 0;
    added.useNetFlag = OlGetResSettingUseNetFlag(&*machineFile, &byte) ? byte : 0;
    added.useNet = OlGetResSettingUseNet(&*machineFile, &byte) ? byte : 0;
    std::uint16_t seconds = 0;
    // A stored 10 becomes 30 and a stored 600 becomes 300; a timer that cannot be read becomes 30.
    added.discTimer = OlGetResSettingDiscTimer(&*machineFile, &seconds) ? ClampTimer(seconds) : kMinTimer;
  }
  PublishRecords();
  return true;
}

// `create` makes the model's folder, not the file. True means that the place is known: the file
// itself may still be missing.
bool PerUserSettingsFile(std::string_view dsId, bool create, FSSpec* file) {
  platform::FolderRef folder{};
  if (!FolderIn(g_perUserFolder, dsId, create, &folder)) return false;
  const auto spec = platform::MakeFSSpec(folder, ProgramString(kFileNamesList, kSettingsFileItem));
  if (spec.error && spec.error != platform::kFileNotFound) return false;
  *file = *spec;
  return true;
}

// This file lies beside the machine settings file, so its folder is taken from there. Unlike that
// one it must exist, or the result is false.
bool DataSourceFileOf(const SettingUtlParam& record, FSSpec* file) {
  FSSpec machine{};
  if (!MachineSettingsFileOf(record, &machine)) return false;
  const auto spec =
      platform::MakeFSSpec({machine.vRefNum, machine.parID}, ProgramString(kFileNamesList, kDataSourceFileItem));
  if (spec.error) return false;
  *file = *spec;
  return true;
}

// Looks for the model's folder in the data source first and in the shared bundle second. It
// changes the chosen data source as a side effect. A settings file that does not exist yet still
// gives true, so that it can be created.
bool MachineSettingsFileOf(const SettingUtlParam& record, FSSpec* file) {
  ChooseDataSource(record.dsExecName);
  platform::FolderRef resources{};
  platform::FolderRef modelFolder{};
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  // The && makes sure that volume and folder are filled in before FolderIn receives them.
  const bool inDataSource = FindFolderInsideDataSource(kResourcesFolder, &volume, &folder) == 0 &&
                            FolderIn({volume, folder}, record.dsId.View(), false, &modelFolder);
  if (!inDataSource) {
    if (FindFolderInsideOLVEXScanBundle(kResourcesFolder, &volume, &folder, nullptr) != 0) return false;
    resources = {volume, folder};
    if (!FolderIn(resources, record.dsId.View(), false, &modelFolder)) return false;
  }
  const auto spec = platform::MakeFSSpec(modelFolder, ProgramString(kFileNamesList, kMachineSettingsFileItem));
  if (spec.error && spec.error != platform::kFileNotFound) return false;
  *file = *spec;
  return true;
}

bool Get_Setting_FileData() {
  std::uint32_t marker = 0;
  for (SettingUtlParam& record : g_utlParamStorage) {
    FSSpec file{};
    // Reading does not create a folder for a model that this user has never saved settings for.
    if (!PerUserSettingsFile(record.dsId.View(), false, &file)) {
      marker = 2;
      record.discTimer = kMinTimer;
      continue;
    }
    OlSettingPrefs settings{};
    if (!OlGetResSettingInfo(&file, &settings, false)) {
      record.discTimer = kMinTimer;
      continue;
    }
    // An administrator keeps the machine's network choice, so the user's flag is neither compared
    // nor written.
    if (!g_bAdministrator) {
      std::uint8_t flag = 0;
      const bool stored = OlGetResSettingInfoFlag(&file, &flag);
      if (marker != 2) marker = stored ? flag : 2;
      // The user's network choice counts only while its flag equals the machine's. With 1 in the
      // machine file and 0 stored for the user, the machine's useNet stays and 1 is written to the
      // user's file.
      if (marker == record.useNetFlag) {
        record.useNet = settings.useNetwork;
      } else {
        OlSetResSettingInfoFlag(&file, static_cast<std::uint8_t>(record.useNetFlag));
      }
    }
    std::vector<OlAddressPrefs> entries = CompactList<OlAddressPrefs>(
        file, OlGetResIndexedCUAddress, OlSetResIndexedCUAddress,
        [](const FSSpec* f, std::uint16_t index) { return OlRemoveResIndexedCUAddress(f, index); });
    RenameDuplicates(file, entries, OlSetResIndexedCUAddress);
    FillSlots(record.cuAddress, entries, settings.addresses);
    DeduplicateSlots(record.cuAddress);

    OlAddressPrefs chosen{};
    if (OlGetResCUAddress(&file, &chosen)) {
      // Cut to 12 characters, the length that SettingUtlNetInfo keeps for a MAC address.
      record.cuMacAddress.Assign(chosen.macAddress.View().substr(0, 12));
      record.cuAddressKind = chosen.automatic;
    } else {
      record.cuMacAddress = {};
      record.cuAddressKind = 0;
    }
  }
  return true;
}

// Reads the description file of each record and copies names and capabilities from it. An
// unreadable file just marks its record as not settable, but a missing description folder, or no
// readable file at all, empties the table and fails the load.
bool Get_Hrd_FileData() {
  bool anyRead = false;
  for (SettingUtlParam& record : g_utlParamStorage) {
    // Chooses the data source anew on each call, as every record may belong to a different one,
    // and falls back to the shared bundle when the folder is not in the data source.
    const auto locate = [&](platform::FolderRef* folder) {
      ChooseDataSource(record.dsExecName);
      const std::string name = ProgramString(kFileNamesList, kDescriptionFolderItem);
      std::int16_t volume = 0;
      std::int32_t id = 0;
      if (FindFolderInsideDataSource(kResourcesFolder, &volume, &id) == 0 &&
          FolderIn({volume, id}, name, false, folder)) {
        return true;
      }
      return FindFolderInsideOLVEXScanBundle(kResourcesFolder, &volume, &id, nullptr) == 0 &&
             FolderIn({volume, id}, name, false, folder);
    };
    platform::FolderRef folder{};
    const bool located = locate(&folder);
    record.hrdVRefNum = folder.vRefNum;
    record.hrdDirID = folder.dirID;
    auto spec = platform::MakeFSSpec(folder, record.hrdFileName.View());
    auto reader = std::make_unique<CFileIoHRD>(&*spec);
    bool read = located && !spec.error && reader->ReadFile(false);
    // The second attempt closes the first reader, finds the folder again and reads the file with
    // ReadFileOld.
    if (!read) {
      reader->CloseFile();
      if (!locate(&folder)) {
        ReleaseRecords();
        g_LastError = kFilesMissing;
        return false;
      }
      spec = platform::MakeFSSpec(folder, record.hrdFileName.View());
      reader = std::make_unique<CFileIoHRD>(&*spec);
      read = !spec.error && reader->ReadFileOld();
    }
    if (!read) {
      record.settable = 0;
      continue;
    }
    anyRead = true;
    const HwFileInfo& info = reader->info;
    for (std::size_t i = 0; i < 3; ++i) {
      // The names cross over: the record's modelName comes from the file's product name, and its
      // productName from the device name.
      record.modelName[i].Assign(info.szProductName[i].View());
      record.productName[i].Assign(info.szDeviceName[i].View());
    }
    const UtilityFields fields = UtilityFieldsOf(info);
    record.netCapability = fields.networkCapability;
    record.maintenanceLevel = fields.maintenanceLevel;
    record.pickRollerSupported = fields.pickRollerCounter;
    record.pickRollerLife = fields.pickRollerLife;
    record.maintenanceRunSupported = fields.maintenanceRuns;
    record.maintenanceRunValue = fields.maintenanceRunValue;
    record.powerOffSupported = fields.powerOffTimer;
    record.ipv6Supported = fields.ipv6;
    record.sleepSupported = fields.sleepTimer;
    record.productId = fields.productId;
    record.erpPowerOff = 0;
    // A scanner is settable when it has at least one thing to set. For the network part only
    // kNetworkToo counts, not just any non-zero capability.
    record.settable = record.netCapability == kNetworkToo || record.pickRollerSupported ||
                      record.maintenanceRunSupported || record.powerOffSupported || record.sleepSupported;
    reader->CloseFile();
  }
  if (!anyRead) {
    ReleaseRecords();
    g_LastError = kFilesMissing;
    return false;
  }
  // Sorting moves records to other places, so an index or pointer taken earlier may now stand for
  // another scanner. Case is ignored, so "abc" and "ABD" stand side by side.
  std::ranges::sort(g_utlParamStorage, [](const SettingUtlParam& a, const SettingUtlParam& b) {
    return strcasecmp(a.ShownName(), b.ShownName()) < 0;
  });
  PublishRecords();
  return true;
}

// Makes the user's address list follow the machine's. Both hold the same set when their counts
// agree and each machine address occurs in the user's list, as duplicates are already gone.
// Machine A, B and user b, a count as the same, so the user's order survives; user A, C is
// replaced by A, B.
void CheckHKCUAddress() {
  for (SettingUtlParam& record : g_utlParamStorage) {
    if (record.netCapability == 0) continue;
    const auto filled = [](const AddressSlots& slots) {
      return static_cast<std::size_t>(std::ranges::count_if(slots, [](const AddressText& s) { return !s.empty(); }));
    };
    const std::size_t n = filled(record.lmAddress);
    if (n > 0 && filled(record.cuAddress) == n) {
      const bool same = std::all_of(record.lmAddress.begin(), record.lmAddress.begin() + static_cast<long>(n),
                                    [&](const AddressText& a) {
                                      return std::ranges::any_of(record.cuAddress, [&](const AddressText& c) {
                                        return !c.empty() && strcasecmp(a.View(), c.View()) == 0;
                                      });
                                    });
      if (same) continue;
    }
    FSSpec file{};
    OlSettingPrefs settings{};
    if (n > 0) {
      record.cuAddress = record.lmAddress;
      // The settings are read before they are written, because OlSetResSettingInfo stores the
      // whole structure and the fields not touched here must keep their values. The record in
      // memory is already changed at this point, even if the file cannot be used.
      if (!PerUserSettingsFile(record.dsId.View(), true, &file) || !OlGetResSettingInfo(&file, &settings, false)) {
        continue;
      }
      for (std::size_t i = 0; i < settings.addresses.size(); ++i) {
        settings.addresses[i].Assign(record.lmAddress[i].View().substr(0, 63));
      }
    } else {
      record.cuAddress = {};
      if (!PerUserSettingsFile(record.dsId.View(), true, &file) || !OlGetResSettingInfo(&file, &settings, false)) {
        return;
      }
      for (Str63& address : settings.addresses) address = Str63{};
    }
    settings.useNetwork = record.useNet == 1 ? 1 : 0;
    // Fits in 16 bits: by now the timer is either clamped to 30..300 or set to 30.
    settings.networkTimer = static_cast<std::uint16_t>(record.discTimer);
    OlSetResSettingInfo(&file, &settings);
  }
}

// Can be called again to reload: the old table goes first, and with it the pointers into it. The
// && chain stops at the first step that fails, since each one needs what those before it have set.
bool InitSettingUtility() {
  ReleaseRecords();
  if (!Get_Twain_Path() || !Get_DsFile_Data() || !Get_Setting_FileData() || !Get_Hrd_FileData()) {
    ReleaseRecords();
    return false;
  }
  CheckHKCUAddress();
  return true;
}

void ReleaseSettingUtility() { ReleaseRecords(); }

// The comparison is exact, including case. Several records can share an identifier with different
// variants; the first in sorted order is returned. On a miss, *index is left as it was.
SettingUtlParam* GetSettingUtlParam(std::string_view identifier, std::int32_t* index) {
  for (std::int32_t i = 0; i < g_nParamCount; ++i) {
    if (g_pUtlParam[i].dsId == identifier) {
      if (index) *index = i;
      return &g_pUtlParam[i];
    }
  }
  return nullptr;
}

// Finds the identifier whose model name occurs in `text`. Unlike MatchRecord it is case-sensitive,
// and it looks at the first record of each file only.
bool SearchIDX(std::string_view text, std::string* identifier) {
  if (InstalledDataSources().empty()) return false;
  for (const std::string& entry : IdentifierFolderEntries()) {
    if (entry.find(" IDX") == std::string::npos) continue;
    std::string path;
    if (!IdentifierPath(entry, &path)) continue;
    auto spec = platform::FSSpecFromPosixPath(path);
    CFileIoID file(&*spec);
    if (spec.error || !file.ReadFile() || file.Records().empty()) continue;
    const IdentifierRecord& first = file.Records().front();
    for (const auto& variant : first.matchNames) {
      const std::string_view name = TextOf(variant);
      if (!name.empty() && text.find(name) != std::string_view::npos) {
        *identifier = RecordIdentifier(first);
        return true;
      }
    }
  }
  return false;
}

bool SearchIDN(std::string_view networkModelName, std::string* identifier) {
  for (const std::string& entry : IdentifierFolderEntries()) {
    if (entry.find(" IDN") == std::string::npos) continue;
    std::string path;
    if (!IdentifierPath(entry, &path)) continue;
    CFileIoIDNetwork file(path);
    if (!file.ReadFile()) continue;
    for (const auto& record : file.Records()) {
      if (TextOf(record.networkName) == networkModelName) {
        // The identifier comes from the file's name, not its content. A file whose name does not
        // follow the pattern is passed over even when it lists the model, and the search goes on.
        const std::string id = IdentifierOfIdnFile(entry);
        if (id.empty()) continue;
        *identifier = id;
        return true;
      }
    }
  }
  return false;
}

// Searches the loaded records, not the files, so InitSettingUtility must have succeeded first. The
// whole name has to be equal; a part of it is not enough.
bool SearchModelProductName(std::string_view name, std::string* identifier) {
  for (std::int32_t i = 0; i < g_nParamCount; ++i) {
    const SettingUtlParam& record = g_pUtlParam[i];
    const auto equal = [&](const auto& names) {
      return std::ranges::any_of(names, [&](const auto& n) { return n == name; });
    };
    if (equal(record.productName) || equal(record.modelName)) {
      *identifier = record.dsId.String();
      return true;
    }
  }
  return false;
}
