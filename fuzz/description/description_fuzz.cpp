// Any bytes, read as a hardware description, an identifier file, a version file and as every connection record, give
// a result or an error.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/core/api/files.h"
#include "platform/core/api/resource_map.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/file_io_hrd.h"
#include "tests/support/api/folders.h"

namespace {

constexpr std::size_t kVersionSize = 33;

void Require(bool holds) {
  if (!holds) std::abort();
}

template <std::size_t kCapacity>
void RequireHeld(const platform::PascalString<kCapacity>& text) {
  Require(text.bytes[0] <= kCapacity);
}

void ReadDescription(const FSSpec& file) {
  CFileIoHRD description(&file);
  const bool whole = description.ReadFile(true);
  Require(!description.IsOpen());
  for (const HwName& name : description.info.szProductName) RequireHeld(name);
  for (const HwName& name : description.info.szDriverName) RequireHeld(name);
  for (const auto& variant : description.info.szName3) Require(variant[1].back() == '\0');

  // What a failed read has collected must be gone, and what a good one hands out must be there to read.
  Require(whole == (description.GetResolution({}) != nullptr));
  for (std::uint32_t selector = 0; selector < 8; ++selector) {
    [[maybe_unused]] volatile std::uint32_t touched = 0;
    if (const auto* entry = description.GetUnSharpMask(UnSharpType{selector})) touched = entry->rows.at(0).bound;
    if (const auto* row = description.GetWaitTime(WaitTimeLabel{selector})) touched = row->tenths;
    if (const auto* row = description.GetPreviewBWRGB(PreviewBWType{selector})) touched = row->blue;
    if (const auto* entry = description.GetGlimraInfoTable(GlimraType{selector})) Require(entry->rows.size() <= 3);
  }
  std::uint16_t count = 0;
  if (const Handle kinds = description.GetHolderTypeEnum(&count)) Require(count > 0 && GlobalLock(kinds));

  // The tables follow the fixed part, so a file whose tables read has a fixed part that reads alone.
  CFileIoHRD fixedPart(&file);
  Require(fixedPart.ReadFile(false) || !whole);
  Require(!fixedPart.IsOpen());
  description.ReadFileOld();
  Require(!description.IsOpen());
}

void ReadIdentifiers(const FSSpec& file, std::size_t size) {
  CFileIoID table(&file);
  if (!table.ReadFile()) Require(table.Records().empty());
  for (const IdentifierRecord& record : table.Records()) {
    Require(std::strlen(record.modelName.data()) < record.modelName.size());
    for (const auto& name : record.matchNames) Require(std::strlen(name.data()) < name.size());
  }
  table.Find("Sim Office", CFileIoID::Case::kIgnore);

  CFileIoVer version(&file);
  char text[kVersionSize];
  Require(version.ReadVerFile(text, sizeof text) == (size >= sizeof text));
}

// The input as each record of the three connection files, which anyone may have written.
void ReadRecords(platform::ByteSpan input) {
  using platform::Resource;
  const auto record = [&](OSType type, std::int16_t id) {
    return Resource{type, id, "", {input.begin(), input.end()}};
  };
  const platform::ResourceMap map{.resources = {record('ScIo', 1000), record('ScIo', 1100), record('ScIo', 1200),
                                                record('ScMi', 1001), record('PRF1', 1000), record('ScUn', 1000),
                                                record('ScUn', 1100), record('ScNt', 1000), record('ScDt', 1000)}};
  static const std::filesystem::path path = test::Home() / "records";
  // The machine-wide records are read only from a file that nobody else may write, and of a bounded size.
  const platform::Bytes stored = map.Serialize();
  Require(platform::SaveFile(path.native(), stored, kMachineSettingsMode) == platform::kNoErr);
  const FSSpec file = *platform::FSSpecFromPosixPath(path);
  const bool machineRead = stored.size() <= kMostMachineSettingsBytes;

  // A record that is shorter than its slot counts as missing.
  OlSettingPrefs settings{};
  Require(OlGetResSettingInfo(&file, &settings, true) == (input.size() >= 392));
  for (const Str63& address : settings.addresses) RequireHeld(address);
  OlAddressPrefs entry{};
  Require(OlGetResCUAddress(&file, &entry) == (input.size() >= 193));
  RequireHeld(entry.name);
  RequireHeld(entry.address);
  RequireHeld(entry.macAddress);
  Require(OlGetResIndexedCUAddress(&file, &entry, 0) == (input.size() >= 193));
  MacIPAddress machineEntry{};
  Require(OlGetResLMAddress(&file, &machineEntry, 0) == (machineRead && input.size() >= 194));
  RequireHeld(machineEntry.macAddress);
  ScannerHardwareRes hardware{};
  Require(OlGetResHardwareInfo(&file, &hardware) == (input.size() >= 36));
  RequireHeld(hardware.descriptionName);
  ScannerAddress address{};
  Require(OlGetResSettingAddress(&file, &address) == (machineRead && input.size() >= 322));
  for (const Str63& block : address.addresses) RequireHeld(block);
  std::uint8_t byte = 0;
  std::uint16_t timer = 0;
  Require(OlGetResSettingInfoFlag(&file, &byte) == !input.empty());
  Require(OlGetResSettingUseNet(&file, &byte) == (machineRead && !input.empty()));
  Require(OlGetResSettingUseNetFlag(&file, &byte) == (machineRead && !input.empty()));
  Require(OlGetResSettingDiscTimer(&file, &timer) == (machineRead && input.size() >= 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = test::Home() / "input";
  static const FSSpec file = *platform::FSSpecFromPosixPath(path);
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ReadDescription(file);
  ReadIdentifiers(file, size);
  ReadRecords({data, size});
  return 0;
}
