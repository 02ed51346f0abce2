// The installed scanners that the settings utility can serve: one record for each, built once at start-up from the
// data sources, their descriptions and the machine-wide and per-user settings files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/fsspec.h"
#include "platform/core/api/pascal_string.h"
#include "scan/shared/api/connection_prefs.h"

inline constexpr int kMaxNetEntries = kMaxAddressEntries;

// The program's string lists.
inline constexpr std::int16_t kTextsList = 10000;
inline constexpr std::int16_t kFileNamesList = 10001;
inline constexpr std::int16_t kAlertTextsList = 10004;

// Items of the file-name list.
enum FileNameItem : int {
  kVendorFolderItem = 3,
  kSettingsFolderItem = 4,
  kDescriptionFolderItem = 5,
  kDefaultIdentifierFileItem = 6,
  kDataSourceFileItem = 7,
  kSettingsFileItem = 8,
  kMachineSettingsFileItem = 9,
  kWindowStateFileItem = 11,
};

inline constexpr int kDefaultSettingNameItem = 24;  // Of the texts list.

using AddressSlots = std::array<platform::PascalString<64>, kMaxNetEntries>;

struct SettingUtlParam {
  platform::PascalString<32> dsId;
  platform::PascalString<63> hrdFileName;
  std::array<platform::PascalString<63>, 3> modelName;
  std::array<platform::PascalString<63>, 3> productName;
  AddressSlots lmAddress;
  AddressSlots cuAddress;
  std::uint16_t netCapability;
  std::uint16_t useNet;
  std::uint32_t discTimer;
  std::uint32_t nameIndex;
  std::uint8_t settable;
  std::int16_t hrdVRefNum;
  std::int32_t hrdDirID;
  platform::PascalString<65> dsExecName;
  std::uint32_t useNetFlag;
  std::uint32_t cuAddressKind;
  platform::PascalString<12> cuMacAddress;
  std::uint8_t pickRollerSupported;
  std::uint32_t pickRollerLife;
  std::uint8_t maintenanceRunSupported;
  std::uint32_t maintenanceRunValue;
  std::uint16_t productId;
  std::uint8_t powerOffSupported;
  std::uint8_t erpPowerOff;
  std::uint16_t maintenanceLevel;
  std::uint8_t ipv6Supported;
  std::uint8_t sleepSupported;

  std::string_view ShownName() const { return modelName[nameIndex < 3 ? nameIndex : 0].View(); }
};

// Start-up alert codes.
enum StartupError : std::int32_t { kNoStartupError = 0, kOutOfMemory = 1, kFilesMissing = 2, kNoScanner = 3 };

inline std::int32_t g_LastError = kNoStartupError;
inline bool g_bAdministrator = false;
// The records, sorted by shown name. g_pUtlParam points into the storage and is null while there is none.
inline std::vector<SettingUtlParam> g_utlParamStorage;
inline SettingUtlParam* g_pUtlParam = nullptr;
inline std::int32_t g_nParamCount = 0;

// Folders found at start-up.
inline platform::FolderRef g_perUserFolder{};     // Preferences/OLVEX/Olvex Scan
inline platform::FolderRef g_identifierFolder{};  // The program's own plug-ins

bool InitSettingUtility();
void ReleaseSettingUtility();

bool Get_Twain_Path();
struct DsListEntry {
  std::string dsId;
  std::uint32_t variant;
  std::string execName;
};
bool Get_DsFile_Data_FromIDX(std::vector<DsListEntry>* list, std::int32_t* count);
bool Get_DsFile_Data();
bool Get_Setting_FileData();
bool Get_Hrd_FileData();
void CheckHKCUAddress();

SettingUtlParam* GetSettingUtlParam(std::string_view identifier, std::int32_t* index);
bool SearchIDX(std::string_view text, std::string* identifier);
bool SearchIDN(std::string_view networkModelName, std::string* identifier);
bool SearchModelProductName(std::string_view name, std::string* identifier);

// Appends `suffix` to `name`, cutting the name so that the whole has at most 32 characters.
void TrimScannerName(std::string& name, std::string_view suffix);
// Case-insensitive, with characters compared as signed bytes: -1, 0 or 1.
int strcasecmp(std::string_view a, std::string_view b);

// A counter as the program shows it: 1234567 as "1,234,567"; the word is read as a signed number.
std::string NumberToString(std::uint32_t value);

// A text of the program's string lists; empty when there is none.
std::string ProgramString(std::int16_t list, int item);

// The per-user settings file and the machine-wide one of a record's data source. False when the folders are not
// there; the files need not be.
bool PerUserSettingsFile(std::string_view dsId, bool create, FSSpec* file);
bool MachineSettingsFileOf(const SettingUtlParam& record, FSSpec* file);
// The data source's file that names the model's description.
bool DataSourceFileOf(const SettingUtlParam& record, FSSpec* file);

// A network identifier file: records of a network model name and the model name to show for it.
class CFileIoIDNetwork {
 public:
  struct Record {
    std::array<char, 33> networkName;
    std::array<char, 33> displayName;
  };
  static constexpr std::size_t kRecordBytes = 66;

  explicit CFileIoIDNetwork(std::string path) : path_(std::move(path)) {}
  ~CFileIoIDNetwork() { CloseFile(); }

  bool ReadFile();
  void CloseFile() { records_.clear(); }
  std::size_t Count() const { return records_.size(); }
  const std::vector<Record>& Records() const { return records_; }

  // The reader of the bytes of such a file, for tests and the fuzzer: nothing when they are cut short.
  static bool Parse(std::span<const std::uint8_t> bytes, std::vector<Record>* records);

 private:
  std::string path_;
  std::vector<Record> records_;
};

// The identifier that a network identifier file's name stands for: "OLVEX Scan D IDN" names D. Empty for another name.
std::string IdentifierOfIdnFile(std::string_view fileName);

// The names in the identifier folder, in name order.
std::vector<std::string> IdentifierFolderEntries();
