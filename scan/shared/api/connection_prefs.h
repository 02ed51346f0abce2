// The stored records that say how a scanner is reached. They are resources of three files:
//
//   the user's settings file       RegInfo::pSettingsSpec      CSettingPrefs
//   the machine-wide settings      MachineSettingsFile()       CLMSettingPrefs
//   the data-source file           RegInfo::pDataSourceSpec    CHardwarePrefs
//
// The second steers every user's scans, so only its owner writes it, and a program believes it only when nobody but
// root or the program's own user could have written it: a file of another user, one that others may write, a link or
// a second name count as no file at all, and the writer that would create the file puts a new one in its place. A
// record that is too short counts as missing and every string is held to its slot. A setter that fails leaves the old
// record in place.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"
#include "scan/shared/api/interface_type.h"

inline constexpr std::uint16_t kNewRecordVersion = 0x1000;
inline constexpr std::uint16_t kMaxAddressEntries = 50;

struct OlSettingPrefs {
  std::uint16_t version;
  std::uint8_t interfaceType;  // The InterfaceType that answered last.
  std::uint8_t deviceByte1;
  std::uint8_t deviceByte2;
  std::uint8_t useNetwork;
  std::uint16_t networkTimer;      // Seconds; the settings utility keeps it beside the machine-wide one.
  std::array<Str63, 5> addresses;  // The first is the scanner's.

  bool operator==(const OlSettingPrefs&) const = default;
};

struct OlAddressPrefs {
  Str63 name;
  Str63 address;
  Str63 macAddress;
  std::uint8_t automatic;  // The address is found anew from the MAC address.

  bool operator==(const OlAddressPrefs&) const = default;
};

// An entry of the machine-wide list, which is stored with one more byte.
struct MacIPAddress : OlAddressPrefs {};

struct ScannerAddress {
  std::uint16_t version;
  std::array<Str63, 5> addresses;  // The first is the scanner's.

  bool operator==(const ScannerAddress&) const = default;
};

struct ScannerHardwareRes {
  std::uint16_t version;
  platform::PascalString<33> descriptionName;  // The file name of the hardware description.
};

// One of the three files. None of its operations changes which resource file is current. A getter answers whether the
// record is there, and zeroes a structure that is not.
class PrefsResourceFile {
 public:
  explicit PrefsResourceFile(const FSSpec* file) : spec_(file ? *file : FSSpec{}) {}
  PrefsResourceFile(const PrefsResourceFile&) = delete;
  PrefsResourceFile& operator=(const PrefsResourceFile&) = delete;

  bool Open();
  void Close();
  bool MakeOlRefFile();

 protected:
  ~PrefsResourceFile() { Close(); }

  FSSpec spec_;
  platform::ResFileRef refNum_ = platform::kNoResFile;
};

class CSettingPrefs : public PrefsResourceFile {
 public:
  using PrefsResourceFile::PrefsResourceFile;

  bool GetPrefsData(OlSettingPrefs* record) const;
  bool SetPrefsData(const OlSettingPrefs* record);
  bool GetPrefsDataFlag(std::uint8_t* flag) const;
  bool SetPrefsDataFlag(std::uint8_t flag);
  bool GetAddressPrefs(OlAddressPrefs* entry) const;
  bool SetAddressPrefs(const OlAddressPrefs* entry);
  bool GetCUMacIPAddress(OlAddressPrefs* entry, std::uint16_t index) const;
  bool SetCUMacIPAddress(const OlAddressPrefs* entry, std::uint16_t index);
  bool RemoveCUMacIPAddress(std::uint16_t index);
};

// Readable by all, written by its owner only.
inline constexpr unsigned kMachineSettingsMode = 0644;
// Fifty entries and four small records take some ten kilobytes.
inline constexpr std::uint64_t kMostMachineSettingsBytes = 256 << 10;

class CLMSettingPrefs : public PrefsResourceFile {
 public:
  using PrefsResourceFile::PrefsResourceFile;

  bool Open();  // Only a file to be believed.
  bool MakeOlRefFile();

  bool GetUseNet(std::uint8_t* useNetwork) const;
  bool SetUseNet(std::uint8_t useNetwork);
  bool GetUseNetFlag(std::uint8_t* flag) const;
  bool SetUseNetFlag(std::uint8_t flag);
  bool GetAddressData(ScannerAddress* record) const;
  bool SetAddressData(const ScannerAddress* record);
  bool GetDiscTimer(std::uint16_t* seconds) const;
  bool SetDiscTimer(std::uint16_t seconds);
  bool GetMacIPAddress(MacIPAddress* entry, std::uint16_t index) const;
  bool SetMacIPAddress(const MacIPAddress* entry, std::uint16_t index);
  bool RemoveMacIPAddress(std::uint16_t index);
};

class CHardwarePrefs : public PrefsResourceFile {
 public:
  using PrefsResourceFile::PrefsResourceFile;

  bool GetHardwareData(ScannerHardwareRes* record) const;
};

// Each of the following opens a file, serves one record and closes it. A missing file gives false unless a comment
// says more. List entries count from 0, and removing one leaves the others where they are.

// The user's settings file.

// A missing file is created with a new record, which is handed back; the answer is then `!reportNew`.
bool OlGetResSettingInfo(const FSSpec* file, OlSettingPrefs* record, bool reportNew);
bool OlSetResSettingInfo(const FSSpec* file, const OlSettingPrefs* record);
bool OlGetResSettingInfoFlag(const FSSpec* file, std::uint8_t* flag);
bool OlSetResSettingInfoFlag(const FSSpec* file, std::uint8_t flag);  // Creates the file.
bool OlGetResCUAddress(const FSSpec* file, OlAddressPrefs* entry);    // Creates the file with an empty entry: true.
bool OlSetResCUAddress(const FSSpec* file, const OlAddressPrefs* entry);
bool OlGetResIndexedCUAddress(const FSSpec* file, OlAddressPrefs* entry, std::uint16_t index);  // Creates the file.
bool OlSetResIndexedCUAddress(const FSSpec* file, const OlAddressPrefs* entry, std::uint16_t index);
bool OlRemoveResIndexedCUAddress(const FSSpec* file, std::uint16_t index);

// The data-source file.

bool OlGetResHardwareInfo(const FSSpec* file, ScannerHardwareRes* record);

// The machine-wide settings file.

bool OlGetResSettingUseNet(const FSSpec* file, std::uint8_t* useNetwork);
bool OlSetResSettingUseNet(const FSSpec* file, std::uint8_t useNetwork);  // Creates the file.
bool OlGetResSettingUseNetFlag(const FSSpec* file, std::uint8_t* flag);
bool OlSetResSettingUseNetFlag(const FSSpec* file, std::uint8_t flag);  // Creates the file.
bool OlGetResSettingAddress(const FSSpec* file, ScannerAddress* record);
bool OlSetResSettingAddress(const FSSpec* file, ScannerAddress* record);  // Creates the file, and then sets `version`.
bool OlGetResLMAddress(const FSSpec* file, MacIPAddress* entry, std::uint16_t index);  // Creates the file.
bool OlSetResLMAddress(const FSSpec* file, const MacIPAddress* entry, std::uint16_t index);
bool OlRemoveResLMAddress(const FSSpec* file, std::uint16_t index);
bool OlGetResSettingDiscTimer(const FSSpec* file, std::uint16_t* seconds);
bool OlSetResSettingDiscTimer(const FSSpec* file, std::uint16_t seconds);  // Creates the file.
