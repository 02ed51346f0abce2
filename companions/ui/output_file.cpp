#include "companions/ui/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/resources.h"

namespace scanui {
namespace {

namespace fs = std::filesystem;

constexpr OSType kAssistantType = 'SAPR';
constexpr std::int16_t kAssistantId = 10000;
constexpr std::size_t kAssistantSize = 208, kPrefixAt = 70, kNumberAt = 134, kNameField = 64;
constexpr std::int32_t kLastNumber = 999'999;

std::optional<std::string> AssistantFile() {
  const std::string preferences = platform::FolderPath(platform::Folder::kPreferences);
  if (preferences.empty()) return std::nullopt;
  return preferences + "/OLVEX/Olvex Scan/Olvex Scan Assistant Prefs";
}

// The record in host order: the resource files convert it when ScanStation has installed the converter.
std::optional<platform::Bytes> ReadAssistantRecord() {
  const auto file = AssistantFile();
  if (!file) return std::nullopt;
  const auto opened = platform::OpenResFile(*file);
  if (!opened) return std::nullopt;
  auto record = platform::ReadResource(*opened, kAssistantType, kAssistantId);
  platform::CloseResFile(*opened);
  if (!record || record->size() != kAssistantSize) return std::nullopt;
  if (!platform::GetFlipper(kAssistantType)) {
    platform::ByteReader in(*record);
    const std::int16_t volume = in.I16();
    const std::int32_t folder = in.I32();
    in.Skip(kPrefixAt + kNameField - 6);
    const std::int32_t number = in.I32();
    std::memcpy(record->data(), &volume, sizeof volume);
    std::memcpy(record->data() + 2, &folder, sizeof folder);
    std::memcpy(record->data() + kNumberAt, &number, sizeof number);
  }
  return std::move(record.value);
}

// A length-prefixed name in its 64-byte field; nothing when its length does not fit.
std::optional<std::string> NameAt(const platform::Bytes& record, std::size_t at) {
  const std::uint8_t length = record[at];
  if (length >= kNameField) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(record.data() + at + 1), length);
}

std::string DefaultFolder() {
  const std::string desktop = platform::FolderPath(platform::Folder::kDesktop);
  return desktop.empty() ? platform::FolderPath(platform::Folder::kTemporaryItems) : desktop;
}

std::string NumberedName(const Destination& destination) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(destination.next));
  return destination.prefix + number + destination.extension;
}

}  // namespace

Destination ChooseDestination(const NameBlock& names) {
  Destination destination;
  const std::string format(reinterpret_cast<const char*>(names.fileFormatName + 1),
                           std::min<std::size_t>(names.fileFormatName[0], sizeof names.fileFormatName - 1));
  if (names.launchedWithParameters && format.find("TIFF") != std::string::npos) destination.extension = ".tif";
  if (!names.launchedWithParameters) return destination;

  const auto record = ReadAssistantRecord();
  if (!record) return destination;
  FSSpec folder{};
  std::memcpy(&folder.vRefNum, record->data(), sizeof folder.vRefNum);
  std::memcpy(&folder.parID, record->data() + 2, sizeof folder.parID);
  if (const auto name = NameAt(*record, 6)) folder.name.Assign(*name);
  if (folder.parID != 0) {
    if (const auto path = platform::PosixPath(folder)) destination.folder = *path;
  }
  // ScanStation refused separators in the prefix; one that came another way is not used either.
  if (const auto prefix = NameAt(*record, kPrefixAt);
      prefix && !prefix->empty() && prefix->find_first_of(std::string_view("/:\0", 3)) == std::string::npos) {
    destination.prefix = *prefix;
  }
  std::int32_t number = 0;
  std::memcpy(&number, record->data() + kNumberAt, sizeof number);
  if (number >= 1 && number <= 999) destination.next = number;
  return destination;
}

Saved SaveScan(const picture::Picture& image, double dpi, const NameBlock& names, Destination& destination) {
  if (!destination.folder) {
    destination = ChooseDestination(names);
    if (!destination.folder) destination.folder = DefaultFolder();
  }
  const fs::path folder = *destination.folder;
  std::error_code ignored;
  if (!fs::is_directory(folder, ignored)) return {{}, "The folder " + folder.string() + " does not exist."};

  // Written whole under a private name first, then linked in under its own name, which fails if that is taken.
  const fs::path draft = folder / ("." + destination.prefix + ".part" + destination.extension);
  try {
    picture::Save(image, draft, dpi);
  } catch (const picture::Error& error) {
    return {{}, std::string("The scan could not be saved: ") + error.what()};
  }
  for (; destination.next <= kLastNumber; ++destination.next) {
    const fs::path file = folder / NumberedName(destination);
    if (::link(draft.c_str(), file.c_str()) == 0) {
      ::unlink(draft.c_str());
      ++destination.next;
      return {file.string(), {}};
    }
    if (errno != EEXIST) break;
  }
  const int reason = errno;
  ::unlink(draft.c_str());
  return {{}, "The scan could not be saved in " + folder.string() + ": " + std::strerror(reason)};
}

}  // namespace scanui
