// Any bytes, read as a hardware description and as an identifier file, give a result or an error.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "scan/shared/api/file_io_hrd.h"
#include "tests/support/api/folders.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

void ReadDescription(const FSSpec& file) {
  CFileIoHRD description(&file);
  const bool whole = description.ReadFile(true);
  Require(!description.IsOpen());
  for (const HwName& name : description.info.szProductName) Require(name.bytes[0] <= HwName::kCapacity);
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
  description.ReadFileOld();
}

void ReadIdentifiers(const FSSpec& file) {
  CFileIoID table(&file);
  if (!table.ReadFile()) Require(table.Records().empty());
  for (const IdentifierRecord& record : table.Records()) {
    Require(std::strlen(record.modelName.data()) < record.modelName.size());
  }
  table.Find("Sim Office", CFileIoID::Case::kIgnore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = test::Home() / "input";
  static const FSSpec file = *platform::FSSpecFromPosixPath(path);
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ReadDescription(file);
  ReadIdentifiers(file);
  return 0;
}
