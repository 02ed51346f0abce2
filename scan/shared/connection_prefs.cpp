/*
 * Stores the scanner's connection settings as resources, one per record, in a user's settings
 * file, a machine-wide settings file and a hardware file. A call to one of the Ol functions builds
 * the matching prefs object, opens its file, and goes through Get or Set, which find the resource
 * by its Slot and convert it field by field through Fields. Callers must mind which functions
 * create a missing file. The setters for the settings record, the current address and both address
 * lists do not, but the matching getters do, so a get comes before the first set.
 */
#include "scan/shared/api/connection_prefs.h"

#include <concepts>
#include <string_view>

#include "platform/core/api/files.h"

namespace {

// A settings file is a few kilobytes (at most 50 addresses of 193 bytes); one far past that is damaged, and is set
// aside so that the scanner's settings start again from the defaults.
constexpr std::uint64_t kPrefsMostBytes = 1 << 20;

using platform::ByteReader;
using platform::ByteWriter;
using platform::kNoErr;
using platform::ResFileRef;

// Where a record is stored, and in how many bytes; what its fields leave over is zero.
struct Slot {
  OSType type;
  std::int16_t id;
  std::string_view name;
  std::size_t size;

  // For the first entry of a list.
  Slot operator[](std::uint16_t index) const { return {type, static_cast<std::int16_t>(id + index), name, size}; }
};

// Type, ID and size are the stored format: changing one makes existing files unreadable to Get.
constexpr Slot kSettings{'ScIo', 1000, "PrefsInfo Settings", 392};
constexpr Slot kSettingsFlag{'ScIo', 1100, "HwNetwork Settings Flag", 1};
constexpr Slot kCurrentAddress{'ScIo', 1200, "Mac Address Information", 193};
// Same type and first ID as kMachineList, but another size. The two do not clash because
// CSettingPrefs uses this one and CLMSettingPrefs the other, each on its own file.
constexpr Slot kUserList{'ScMi', 1001, "Hw MacAddress & IP Address (CU)", 193};
constexpr Slot kUseNet{'ScUn', 1000, "HwNetwork Settings", 1};
constexpr Slot kUseNetFlag{'ScUn', 1100, "HwNetwork Settings Flag", 1};
constexpr Slot kScannerAddress{'ScNt', 1000, "HwAddress Settings", 322};
constexpr Slot kDiscTimer{'ScDt', 1000, "HwNetwork Disconnect Timer", 2};
constexpr Slot kMachineList{'ScMi', 1001, "Hw MacAddress & IP Address", 194};
constexpr Slot kHardware{'PRF1', 1000, "HwInfo Settings", 36};

// The stored form of each record is stated once, as calls to a Decoder or an Encoder.
struct Decoder {
  // The width read follows the type of the record's member, so changing a member's type changes
  // the stored form.
  template <std::integral Integer>
  void operator()(Integer& value) {
    value = in.Read<Integer>();
  }
  template <std::size_t kCapacity>
  void operator()(platform::PascalString<kCapacity>& text) {
    // The field takes one byte more than the text's capacity, for the length byte in front: 64
    // bytes for 63 characters.
    text.Assign(in.Pascal(kCapacity + 1));
  }
  void Reserved(std::size_t count) { in.Skip(count); }

  ByteReader in;
};

struct Encoder {
  template <std::integral Integer>
  void operator()(Integer value) {
    out.Write(value);
  }
  void operator()(const Str63& text) { out.Pascal(text.View(), sizeof text); }
  void Reserved(std::size_t count) { out.Fill(count); }

  ByteWriter out;
};

// Lets a lone number, such as a flag or the timer, pass through Get and Set like a record.
void Fields(auto& field, std::integral auto& value) { field(value); }

// The order of these calls is the order of the bytes in the file, for reading and writing alike,
// so a new or moved line changes the format.
void Fields(auto& field, OlSettingPrefs& record) {
  field(record.version);
  field(record.interfaceType);
  field(record.deviceByte1);
  field(record.deviceByte2);
  field(record.useNetwork);
  field(record.networkTimer);
  for (Str63& address : record.addresses) field(address);
}

// Three strings of 64 bytes and a final byte make up the 193 bytes of the user's entries.
void Fields(auto& field, OlAddressPrefs& entry) {
  field(entry.name);
  field(entry.address);
  field(entry.macAddress);
  field(entry.automatic);
}

void Fields(auto& field, ScannerAddress& record) {
  field(record.version);
  for (Str63& address : record.addresses) field(address);
}

void Fields(auto& field, ScannerHardwareRes& record) {
  field(record.version);
  field(record.descriptionName);
}

template <class Record>
bool Get(ResFileRef file, const Slot& slot, Record* record) {
  if (!record) return false;
  // A record is cleared first, so a failed read leaves it empty and not half old. A plain number
  // is left alone, so a caller can preset a default that survives the failure.
  if constexpr (!std::integral<Record>) *record = {};
  const auto bytes = platform::ReadResource(file, slot.type, slot.id);
  // A resource shorter than its slot is refused, so the decoder never runs past the end. A longer
  // one is accepted and its extra bytes are ignored: for the settings, 391 bytes fail and 400
  // pass.
  if (!bytes || bytes->size() < slot.size) return false;
  Decoder decoder{ByteReader(*bytes)};
  Fields(decoder, *record);
  return true;
}

template <class Record>
bool Set(ResFileRef file, const Slot& slot, const Record* record) {
  if (!record) return false;
  // The buffer has the slot's full size from the start, so the resource gets that size whatever
  // the fields fill.
  platform::Resource resource{slot.type, slot.id, std::string(slot.name), platform::Bytes(slot.size)};
  Encoder encoder{ByteWriter(resource.data)};
  // Fields takes its record by plain reference because the Decoder writes through it, so a const
  // record has to be copied before it can be encoded.
  Record copy = *record;
  Fields(encoder, copy);
  return platform::WriteResource(file, std::move(resource)) == kNoErr;
}

// Keeps an index from reaching IDs beyond the list. Entry 0 has the list's first ID, so entry 3 of
// a list that starts at 1001 is 1004.
bool InList(std::uint16_t index) { return index < kMaxAddressEntries; }

bool Remove(ResFileRef file, const Slot& list, std::uint16_t index) {
  // Removing what is not there counts as done, for an index outside the list as well as for an
  // entry that was never stored. Get and Set return false for such an index.
  if (!InList(index)) return true;
  const OSErr error = platform::RemoveResource(file, list.type, list[index].id);
  return error == kNoErr || error == platform::kResourceNotFound;
}

// Creates a file that could not be opened, and opens it.
bool Create(auto& prefs) { return prefs.MakeOlRefFile() && prefs.Open(); }

bool OpenOrCreate(auto& prefs) { return prefs.Open() || Create(prefs); }

}  // namespace

bool PrefsResourceFile::Open() {
  // Gives up a file that is already open, so that opening twice does not leave the first reference
  // behind.
  Close();
  const platform::ResFileGuard keepCurrent;
  refNum_ = *platform::OpenResFile(spec_, kPrefsMostBytes, platform::Oversized::kSetAside);
  return refNum_ != platform::kNoResFile;
}

void PrefsResourceFile::Close() {
  // The member is reset before the file is closed, so a second Close does nothing.
  if (refNum_ != platform::kNoResFile) platform::CloseResFile(std::exchange(refNum_, platform::kNoResFile));
}

bool PrefsResourceFile::MakeOlRefFile() { return platform::CreateResFile(spec_, 'oStW', 'Pref') == kNoErr; }

// Replaces the base version for the machine's file, with its own size limit and without setting an
// oversized file aside.
bool CLMSettingPrefs::Open() {
  Close();
  const platform::ResFileGuard keepCurrent;
  refNum_ = *platform::OpenTrustedResFile(spec_, kMostMachineSettingsBytes);
  return refNum_ != platform::kNoResFile;
}

bool CLMSettingPrefs::MakeOlRefFile() {
  // The mode and size limit are fixed at creation; the limit is the same one that Open uses.
  return platform::CreateTrustedResFile(spec_, 'oStW', 'Pref', kMachineSettingsMode, kMostMachineSettingsBytes) ==
         kNoErr;
}

bool CSettingPrefs::GetPrefsData(OlSettingPrefs* record) const { return Get(refNum_, kSettings, record); }
bool CSettingPrefs::SetPrefsData(const OlSettingPrefs* record) { return Set(refNum_, kSettings, record); }
bool CSettingPrefs::GetPrefsDataFlag(std::uint8_t* flag) const { return Get(refNum_, kSettingsFlag, flag); }
bool CSettingPrefs::SetPrefsDataFlag(std::uint8_t flag) { return Set(refNum_, kSettingsFlag, &flag); }
bool CSettingPrefs::GetAddressPrefs(OlAddressPrefs* entry) const { return Get(refNum_, kCurrentAddress, entry); }
bool CSettingPrefs::SetAddressPrefs(const OlAddressPrefs* entry) { return Set(refNum_, kCurrentAddress, entry); }

// The index is tested first, so one outside the list returns false and leaves the entry untouched,
// not cleared.
bool CSettingPrefs::GetCUMacIPAddress(OlAddressPrefs* entry, std::uint16_t index) const {
  return InList(index) && Get(refNum_, kUserList[index], entry);
}

bool CSettingPrefs::SetCUMacIPAddress(const OlAddressPrefs* entry, std::uint16_t index) {
  return InList(index) && Set(refNum_, kUserList[index], entry);
}

bool CSettingPrefs::RemoveCUMacIPAddress(std::uint16_t index) { return Remove(refNum_, kUserList, index); }

bool CLMSettingPrefs::GetUseNet(std::uint8_t* useNetwork) const { return Get(refNum_, kUseNet, useNetwork); }
bool CLMSettingPrefs::SetUseNet(std::uint8_t useNetwork) { return Set(refNum_, kUseNet, &useNetwork); }
bool CLMSettingPrefs::GetUseNetFlag(std::uint8_t* flag) const { return Get(refNum_, kUseNetFlag, flag); }
bool CLMSettingPrefs::SetUseNetFlag(std::uint8_t flag) { return Set(refNum_, kUseNetFlag, &flag); }
bool CLMSettingPrefs::GetAddressData(ScannerAddress* record) const { return Get(refNum_, kScannerAddress, record); }
bool CLMSettingPrefs::SetAddressData(const ScannerAddress* record) { return Set(refNum_, kScannerAddress, record); }
bool CLMSettingPrefs::GetDiscTimer(std::uint16_t* seconds) const { return Get(refNum_, kDiscTimer, seconds); }
bool CLMSettingPrefs::SetDiscTimer(std::uint16_t seconds) { return Set(refNum_, kDiscTimer, &seconds); }

bool CLMSettingPrefs::GetMacIPAddress(MacIPAddress* entry, std::uint16_t index) const {
  return InList(index) && Get(refNum_, kMachineList[index], entry);
}

bool CLMSettingPrefs::SetMacIPAddress(const MacIPAddress* entry, std::uint16_t index) {
  return InList(index) && Set(refNum_, kMachineList[index], entry);
}

bool CLMSettingPrefs::RemoveMacIPAddress(std::uint16_t index) { return Remove(refNum_, kMachineList, index); }

bool CHardwarePrefs::GetHardwareData(ScannerHardwareRes* record) const { return Get(refNum_, kHardware, record); }

// Defaults are written only when this call creates the file. A file that opens but holds no
// settings, for instance one that OlSetResSettingInfoFlag created, gives false and an empty
// record.
bool OlGetResSettingInfo(const FSSpec* file, OlSettingPrefs* record, bool reportNew) {
  CSettingPrefs prefs(file);
  if (prefs.Open()) return prefs.GetPrefsData(record);
  // A null record is turned down before Create, so the call leaves no empty file behind.
  if (!record || !Create(prefs)) return false;
  *record = {.version = kNewRecordVersion};
  // With reportNew set, a new file gives false even though the defaults were stored and are in the
  // record. The caller can then tell a first run from a later one, but not from a failure.
  return prefs.SetPrefsData(record) && !reportNew;
}

// Does not create the file.
bool OlSetResSettingInfo(const FSSpec* file, const OlSettingPrefs* record) {
  CSettingPrefs prefs(file);
  return prefs.Open() && prefs.SetPrefsData(record);
}

bool OlGetResSettingInfoFlag(const FSSpec* file, std::uint8_t* flag) {
  CSettingPrefs prefs(file);
  return prefs.Open() && prefs.GetPrefsDataFlag(flag);
}

// Unlike OlSetResSettingInfo, this creates a missing file, which then holds the flag alone.
bool OlSetResSettingInfoFlag(const FSSpec* file, std::uint8_t flag) {
  CSettingPrefs prefs(file);
  return OpenOrCreate(prefs) && prefs.SetPrefsDataFlag(flag);
}

// Like OlGetResSettingInfo, but a new file gets an all-empty entry and the call reports success.
bool OlGetResCUAddress(const FSSpec* file, OlAddressPrefs* entry) {
  CSettingPrefs prefs(file);
  if (prefs.Open()) return prefs.GetAddressPrefs(entry);
  if (!entry || !Create(prefs)) return false;
  *entry = {};
  return prefs.SetAddressPrefs(entry);
}

bool OlSetResCUAddress(const FSSpec* file, const OlAddressPrefs* entry) {
  CSettingPrefs prefs(file);
  return prefs.Open() && prefs.SetAddressPrefs(entry);
}

// On a new file this returns false, since no entry exists yet, but the file is left in place.
// OlSetResIndexedCUAddress depends on that, as it only opens.
bool OlGetResIndexedCUAddress(const FSSpec* file, OlAddressPrefs* entry, std::uint16_t index) {
  CSettingPrefs prefs(file);
  return OpenOrCreate(prefs) && prefs.GetCUMacIPAddress(entry, index);
}

bool OlSetResIndexedCUAddress(const FSSpec* file, const OlAddressPrefs* entry, std::uint16_t index) {
  CSettingPrefs prefs(file);
  return prefs.Open() && prefs.SetCUMacIPAddress(entry, index);
}

// Gives false if there is no file to open, but true if the file opens and the entry is missing.
bool OlRemoveResIndexedCUAddress(const FSSpec* file, std::uint16_t index) {
  CSettingPrefs prefs(file);
  return prefs.Open() && prefs.RemoveCUMacIPAddress(index);
}

bool OlGetResHardwareInfo(const FSSpec* file, ScannerHardwareRes* record) {
  CHardwarePrefs prefs(file);
  return prefs.Open() && prefs.GetHardwareData(record);
}

// On false the caller's value is unchanged, whether the file or the resource is missing.
bool OlGetResSettingUseNet(const FSSpec* file, std::uint8_t* useNetwork) {
  CLMSettingPrefs prefs(file);
  return prefs.Open() && prefs.GetUseNet(useNetwork);
}

bool OlSetResSettingUseNet(const FSSpec* file, std::uint8_t useNetwork) {
  CLMSettingPrefs prefs(file);
  return OpenOrCreate(prefs) && prefs.SetUseNet(useNetwork);
}

bool OlGetResSettingUseNetFlag(const FSSpec* file, std::uint8_t* flag) {
  CLMSettingPrefs prefs(file);
  return prefs.Open() && prefs.GetUseNetFlag(flag);
}

bool OlSetResSettingUseNetFlag(const FSSpec* file, std::uint8_t flag) {
  CLMSettingPrefs prefs(file);
  return OpenOrCreate(prefs) && prefs.SetUseNetFlag(flag);
}

bool OlGetResSettingAddress(const FSSpec* file, ScannerAddress* record) {
  CLMSettingPrefs prefs(file);
  return prefs.Open() && prefs.GetAddressData(record);
}

// The version is filled in, in the caller's own record, only when the file has just been created.
// With an existing file the record is stored with whatever version the caller set.
bool OlSetResSettingAddress(const FSSpec* file, ScannerAddress* record) {
  CLMSettingPrefs prefs(file);
  if (!prefs.Open()) {
    if (!record || !Create(prefs)) return false;
    record->version = kNewRecordVersion;
  }
  return prefs.SetAddressData(record);
}

// Creates the machine's file if needed, so that OlSetResLMAddress can open it afterwards; the read
// itself still gives false until an entry is stored.
bool OlGetResLMAddress(const FSSpec* file, MacIPAddress* entry, std::uint16_t index) {
  CLMSettingPrefs prefs(file);
  return OpenOrCreate(prefs) && prefs.GetMacIPAddress(entry, index);
}

bool OlSetResLMAddress(const FSSpec* file, const MacIPAddress* entry, std::uint16_t index) {
  CLMSettingPrefs prefs(file);
  return prefs.Open() && prefs.SetMacIPAddress(entry, index);
}

bool OlRemoveResLMAddress(const FSSpec* file, std::uint16_t index) {
  CLMSettingPrefs prefs(file);
  return prefs.Open() && prefs.RemoveMacIPAddress(index);
}

bool OlGetResSettingDiscTimer(const FSSpec* file, std::uint16_t* seconds) {
  CLMSettingPrefs prefs(file);
  return prefs.Open() && prefs.GetDiscTimer(seconds);
}

// Needs no earlier get, since it creates the file itself.
bool OlSetResSettingDiscTimer(const FSSpec* file, std::uint16_t seconds) {
  CLMSettingPrefs prefs(file);
  return OpenOrCreate(prefs) && prefs.SetDiscTimer(seconds);
}
