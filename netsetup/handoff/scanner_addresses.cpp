#include "netsetup/handoff/api/scanner_addresses.h"

#include <filesystem>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace netsetup {
namespace {

constexpr const char* kFolder = "/var/tmp/com.olvex.olvexnet.setup";
// The folder is open to all, with the sticky bit, so that each user's programs may leave their file there; the file
// itself is readable by all and written only by the one who made it.
constexpr unsigned kFileMode = 0644;
// The addresses of a few scanners.
constexpr std::uint64_t kFileMostBytes = 1 << 20;

}  // namespace

std::string ScannerAddressFilePath() { return platform::SystemPath(kFolder) + "/olvextempES.plist"; }

std::optional<std::string> ScannerAddressKey(std::string_view mac) {
  if (mac.size() != 12) return std::nullopt;
  std::string key;
  for (std::size_t pair = 0; pair < 6; ++pair) {
    if (pair > 0) key += ':';
    key.append(mac.substr(pair * 2, 2));
  }
  return key;
}

platform::PropertyList ReadScannerAddresses() {
  // The folder is shared: what another user made, or could have written, or put in the file's place, is no list of
  // ours, and the file that was checked is the one that is read.
  platform::Result<platform::PropertyList> list =
      platform::PropertyList::ReadTrusted(ScannerAddressFilePath(), kFileMostBytes);
  if (list.error != platform::kNoErr || list.value.As<platform::PropertyList::Dictionary>() == nullptr) return {};
  return std::move(list.value);
}

bool ReplaceScannerAddresses(const platform::PropertyList& addresses) {
  const std::string folder = platform::SystemPath(kFolder);
  if (platform::EnsureFolder(std::filesystem::path(folder).parent_path()).error != platform::kNoErr) return false;
  if (platform::EnsureSharedFolder(platform::FileRef(folder)) != platform::kNoErr) return false;
  const std::string xml = addresses.ToXml();
  return platform::SaveFile(platform::FileRef(ScannerAddressFilePath()), platform::AsBytes(xml), kFileMode) ==
         platform::kNoErr;
}

namespace {

// What a merge starts from: the list as it stands, or an empty one where there is none or none to believe. A list of
// this user's that cannot be read (damaged, past its bound, or no dictionary) still holds other scanners' addresses:
// it is set aside beside itself first, which the log tells, and where that fails nothing is to be written over it.
std::optional<platform::PropertyList> ReadForMerge() {
  const platform::FileRef file(ScannerAddressFilePath());
  platform::Result<platform::PropertyList> list = platform::PropertyList::ReadTrusted(file, kFileMostBytes);
  if (list.error == platform::kFileNotFound || list.error == platform::kPermissionDenied)
    return platform::PropertyList();
  if (list.error != platform::kNoErr && list.error != platform::kDamagedFile) return std::nullopt;
  if (list.error == platform::kNoErr && list.value.As<platform::PropertyList::Dictionary>() != nullptr) {
    return std::move(list.value);
  }
  if (platform::SetAsideFile(file) != platform::kNoErr) return std::nullopt;
  return platform::PropertyList();
}

}  // namespace

bool MergeScannerAddress(std::string_view key, std::string_view modelName) {
  std::optional<platform::PropertyList> read = ReadForMerge();
  if (!read) return false;
  platform::PropertyList& addresses = *read;
  platform::PropertyList entry;
  entry.Set("Model Name", platform::PropertyList(std::string(modelName)));
  addresses.Set(key, std::move(entry));
  return ReplaceScannerAddresses(addresses);
}

}  // namespace netsetup
