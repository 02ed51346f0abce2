/*
 * Keeps scanner settings and maintenance counters as fixed-size records in resource files, and
 * finds the folder to use as work area. CRecordPrefs does the file work: Read loads a record
 * chosen by the subclass into record_, the getters and setters use fixed offsets in that copy, and
 * Write stores it. Setters therefore change memory alone until Write is called. FindWorkArea ties
 * this together, falling back to a default folder and saving that choice.
 */
#include "scan/imageproc/api/preferences.h"

#include "platform/core/api/files.h"
#include "scan/imageproc/api/flippers.h"
#include "scan/imageproc/api/resource_switch.h"
#include "scan/imageproc/api/work_area.h"

using namespace platform;

namespace {

// The string list of the preferences' names.
constexpr std::int16_t kNameList = 5004;
constexpr int kMakerFolderName = 2, kProductFolderName = 3, kScanFileName = 4, kMaintenanceFileName = 6;

// The old and the default scan record share a number but live in different files, the settings
// file and our own resources.
constexpr std::int16_t kScanRecordId = 10001, kOldScanRecordId = 10000, kDefaultScanRecordId = 10000;
constexpr std::size_t kScanRecordSize = 1646, kOldScanRecordSize = 1558;
// The folder is a volume word at 1488, a parent long at 1490 and a name of 64 bytes at 1494. It
// ends at 1558, so the old record holds it as well.
constexpr std::size_t kWorkAreaPathOffset = 676, kWorkAreaFolderOffset = 1488;

constexpr std::int16_t kMaintenanceRecordId = 5001, kDefaultMaintenanceRecordId = 5000;
constexpr std::size_t kMaintenanceRecordSize = 12;
constexpr std::size_t kVersionOffset = 0, kPickRollerOffset = 4;
// A settings file holds a record or two of some kilobytes; one far past that is damaged, and is set aside for the
// defaults.
constexpr std::uint64_t kPrefsMostBytes = 1 << 20;

// The offset must lie within the record, so callers go through EnsureRecord first.
ByteReader ReaderAt(const Bytes& record, std::size_t offset) {
  return ByteReader(ByteSpan(record).subspan(offset), std::endian::native);
}

ByteWriter WriterAt(Bytes& record, std::size_t offset) {
  return ByteWriter(std::span(record).subspan(offset), std::endian::native);
}

}  // namespace

CRecordPrefs::CRecordPrefs(std::uint32_t modelId, const Format& format)
    : CPrefsBase(static_cast<std::int32_t>(modelId)), format_(format) {}

// Named with its class, because a destructor does not reach overrides in subclasses anyway.
CRecordPrefs::~CRecordPrefs() { CRecordPrefs::Close(); }

// Does nothing if the file is already open. Where the format does not create files, a missing one
// makes this fail.
OSErr CRecordPrefs::Open() {
  if (refNum_ != kNoResFile) return kNoErr;
  if (const OSErr error = MakeMyFSSpec(&fileSpec_)) return error;
  const ResFileGuard keepCurrent;
  if (format_.createsFile) {
    const OSErr error = CreateResFile(fileSpec_, 'oStW', 'Pref');
    // An existing file is the normal case, not an error.
    if (error != kNoErr && error != kDuplicateName) return error;
  }
  Result<ResFileRef> opened = OpenResFile(fileSpec_, kPrefsMostBytes, Oversized::kSetAside);
  // A damaged file that was set aside makes way for a fresh one.
  if (opened.error == kDamagedFile && format_.createsFile && CreateResFile(fileSpec_, 'oStW', 'Pref') == kNoErr)
    opened = OpenResFile(fileSpec_, kPrefsMostBytes, Oversized::kSetAside);
  refNum_ = opened.value;
  return opened.error;
}

OSErr CRecordPrefs::Close() {
  // The member is cleared in the same step, so a second Close does nothing.
  if (refNum_ != kNoResFile) CloseResFile(std::exchange(refNum_, kNoResFile));
  return kNoErr;
}

template <class Operation>
OSErr CRecordPrefs::WithOpenFile(Operation operation) {
  // Closes the file afterwards if it was opened here. A file that the caller had opened stays
  // open.
  const bool wasClosed = refNum_ == kNoResFile;
  if (const OSErr error = Open()) return error;
  const OSErr result = operation();
  if (wasClosed) Close();
  return result;
}

OSErr CRecordPrefs::Read() {
  return WithOpenFile([this] {
    // The error of the lookup is not examined: a result too short for the format is reported as a
    // missing resource, and a longer one is cut. record_ is replaced on success alone, so a failed
    // read keeps the earlier contents.
    Bytes record = *ChooseRecord();
    if (record.size() < format_.size) return kResourceNotFound;
    record.resize(format_.size);
    record_ = std::move(record);
    return kNoErr;
  });
}

OSErr CRecordPrefs::Write() {
  // Without this, a Write before the first Read would store an empty record.
  if (const OSErr error = EnsureRecord()) return error;
  // Stored under the current number, so a scan record that was read in the old form is saved in
  // the new one.
  return WithOpenFile([this] { return WriteResource(refNum_, {format_.type, format_.id, {}, record_}); });
}

// An empty record_ means that nothing has been loaded yet, and is passed on as null.
OSErr CRecordPrefs::EnsureRecord() { return CheckPreferenceValid(record_.empty() ? nullptr : &record_); }

OSErr CRecordPrefs::MakeMyFSSpec(FSSpec* file) {
  if (!file) return kBadParameter;
  FolderRef folder{};
  if (const OSErr error = GetPrefsFolder(&folder.vRefNum, &folder.dirID)) return error;
  // Steps down from the preferences folder through three levels: maker, product and fileName_. The
  // first name or folder that fails ends the walk.
  for (const Result<std::string>& name :
       {ReadIndString(g_MyRefNum, kNameList, kMakerFolderName),
        ReadIndString(g_MyRefNum, kNameList, kProductFolderName), Result<std::string>{fileName_.String()}}) {
    if (!name) return name.error;
    const Result<FolderRef> below = GetSubFolder(folder, *name);
    if (!below) return below.error;
    folder = *below;
  }

  Str255 name{};
  if (const OSErr error = GetMyFileName(name.data())) return error;
  const Result<FSSpec> found = MakeFSSpec(folder, name.View());
  *file = found.value;
  // A file that does not exist yet is fine, since Open may be about to create it.
  return found.error == kFileNotFound ? kNoErr : found.error;
}

OSErr CRecordPrefs::GetMyFileName(unsigned char* name) {
  const CResourceManager ownResources(true);
  return GetIndStringSafely(name, kNameList, format_.fileNameIndex);
}

CWXPrefs::CWXPrefs(std::uint32_t modelId)
    : CRecordPrefs(modelId, {kScanPrefType, kScanRecordId, kScanRecordSize, kScanFileName, false}) {}

// Tries the current record, then number 10000 in the settings file, then the default in our own
// resources. A record of the wrong size counts as absent.
Result<Bytes> CWXPrefs::ChooseRecord() const {
  Result<Bytes> record = ReadResource(refNum_, kScanPrefType, kScanRecordId);
  if (record->size() == kScanRecordSize) return record;
  record = ReadResource(refNum_, kScanPrefType, kOldScanRecordId);
  // The old record is the first part of the new one; the 88 bytes added at its end, 1646 - 1558,
  // become zero.
  if (record->size() == kOldScanRecordSize) record->resize(kScanRecordSize);
  if (record->size() == kScanRecordSize) return record;
  return ReadResource(g_MyRefNum, kScanPrefType, kDefaultScanRecordId);
}

// Reports success even if neither the record nor the default gives a path, so a caller has to
// check for an empty one.
OSErr CWXPrefs::GetWorkAreaVolName(Str255* path) {
  if (!path) return kBadParameter;
  path->Assign(EnsureRecord() == kNoErr ? ReaderAt(record_, kWorkAreaPathOffset).Pascal() : "");
  FSSpec folder{};
  if (path->empty()) GetDefaultWorkAreaNew(path, &folder);
  return kNoErr;
}

OSErr CWXPrefs::GetWorkAreaFSSpec(FSSpec* folder) {
  if (!folder) return kBadParameter;
  *folder = {};
  if (EnsureRecord() == kNoErr) {
    ByteReader in = ReaderAt(record_, kWorkAreaFolderOffset);
    const std::int16_t volume = in.I16();
    const std::int32_t parent = in.I32();
    const std::string_view name = in.Pascal();
    // A zero volume or parent, or a name that is empty or too long for an FSSpec, means that no
    // usable folder was stored. The stored path is tried next, and the default after that.
    if (volume != 0 && parent != 0 && !name.empty() && name.size() <= Str63::kCapacity) {
      *folder = {volume, parent, Str63(name)};
      return kNoErr;
    }
  }
  Str255 path{};
  GetWorkAreaVolName(&path);
  return CheckFileLocation(path) ? GetFSSpecFromFullPath(path, folder) : GetDefaultWorkAreaNew(&path, folder);
}

OSErr CWXPrefs::SetWorkAreaVolName(const Str255& path) {
  if (const OSErr error = EnsureRecord()) return error;
  WriterAt(record_, kWorkAreaPathOffset).Pascal(path.View(), sizeof path);
  return kNoErr;
}

OSErr CWXPrefs::SetWorkAreaFSSpec(const FSSpec* folder) {
  if (!folder) return kBadParameter;
  if (const OSErr error = EnsureRecord()) return error;
  ByteWriter out = WriterAt(record_, kWorkAreaFolderOffset);
  WriteFSSpec(out, *folder);
  return kNoErr;
}

CMaintenanceInfoPrefs::CMaintenanceInfoPrefs(std::uint32_t modelId)
    : CRecordPrefs(modelId,
                   {kMaintenancePrefType, kMaintenanceRecordId, kMaintenanceRecordSize, kMaintenanceFileName, true}) {}

// The defaults serve a new file only: counters that were damaged must not silently start again from zero.
Result<Bytes> CMaintenanceInfoPrefs::ChooseRecord() const {
  // If the record is there but has the wrong size, the second lookup stays in the settings file
  // and does not reach the defaults. Unless that file holds a good record 5000, Read then fails.
  // Only a failed lookup leads to our own resources.
  Result<Bytes> record = ReadResource(refNum_, kMaintenancePrefType, kMaintenanceRecordId);
  if (record->size() == kMaintenanceRecordSize) return record;
  return ReadResource(record ? refNum_ : g_MyRefNum, kMaintenancePrefType, kDefaultMaintenanceRecordId);
}

OSErr CMaintenanceInfoPrefs::GetVersion(std::int32_t& version) {
  if (const OSErr error = EnsureRecord()) return error;
  version = ReaderAt(record_, kVersionOffset).I32();
  return kNoErr;
}

OSErr CMaintenanceInfoPrefs::GetMaintenanceInfo(MaintenanceInfoType type, std::uint32_t& value) {
  if (const OSErr error = EnsureRecord()) return error;
  // `value` is left untouched when the type is refused or the record cannot be loaded.
  if (type != MaintenanceInfoType::kPickRollerCount) return kBadParameter;
  value = ReaderAt(record_, kPickRollerOffset).U32();
  return kNoErr;
}

OSErr CMaintenanceInfoPrefs::SetMaintenanceInfo(MaintenanceInfoType type, std::uint32_t value) {
  if (const OSErr error = EnsureRecord()) return error;
  if (type != MaintenanceInfoType::kPickRollerCount) return kBadParameter;
  WriterAt(record_, kPickRollerOffset).U32(value);
  return kNoErr;
}

WorkArea FindWorkArea(std::uint32_t modelId) {
  CWXPrefs preferences(modelId);
  FSSpec chosen{};
  // A stored folder that can still be used is returned with no problem set, and nothing is
  // written.
  if (preferences.GetWorkAreaFSSpec(&chosen) == kNoErr && CheckFileLocationFSSpec(&chosen)) return {chosen};

  WorkArea area;
  Str255 path{};
  if (GetDefaultWorkAreaNew(&path, &area.folder) == kNoErr) {
    // The default is stored both as folder and as path, because GetWorkAreaFSSpec reads the one
    // and falls back on the other. The results are not checked: the folder serves this run even if
    // it could not be saved.
    preferences.SetWorkAreaFSSpec(&area.folder);
    preferences.SetWorkAreaVolName(path);
    preferences.Write();
  }
  // An unusable default outranks a move. A switch to another folder on the same volume is not
  // reported, since the volumes alone are compared.
  if (path.empty() || !CheckFileLocationFSSpec(&area.folder)) {
    area.problem = kScWorkAreaUnusable;
  } else if (area.folder.vRefNum != chosen.vRefNum) {
    area.problem = kScWorkAreaMoved;
  }
  return area;
}
