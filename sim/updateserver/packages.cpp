#include "sim/updateserver/packages.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iostream>

#include "platform/archive/api/archive.h"
#include "platform/core/api/property_list.h"
#include "platform/signature/api/signature.h"

namespace sim::update {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;
namespace signature = platform::signature;

constexpr char kInstallerName[] = "Sim Installer.app";

// The zip bomb's file, and the huge entry's: what it declares, and what it holds.
constexpr char kBombName[] = "bomb.bin";
constexpr std::uintmax_t kBombBytes = std::uintmax_t{1} << 30;
constexpr char kHugeName[] = "huge.bin";
constexpr std::uint64_t kHugeDeclared = std::uint64_t{10} << 30;
constexpr std::size_t kHugeHeld = 4096;
constexpr std::size_t kTarBlock = 512;

enum class Signing { kSigned, kUnsigned, kAltered, kNone };

std::optional<Signing> SigningOf(const PropertyList& entry, bool mayBeNone) {
  const auto* given = entry.Find<std::string>("Signature");
  if (given == nullptr || *given == "signed") return Signing::kSigned;
  if (*given == "unsigned") return Signing::kUnsigned;
  if (*given == "altered") return Signing::kAltered;
  if (*given == "none" && mayBeNone) return Signing::kNone;
  return std::nullopt;
}

bool Fail(const std::string& urlPath, const std::string& why) {
  std::cerr << "olvex-update-server: " << urlPath << ": " << why << "\n";
  return false;
}

std::optional<signature::SecretKey> SecretOf(const PropertyList& entry, const fs::path& catalogue,
                                             const PackingDefaults& defaults, const std::string& urlPath) {
  const auto* given = entry.Find<std::string>("Secret");
  const fs::path file = given ? catalogue / *given : fs::path(defaults.secretKey);
  if (file.empty()) return Fail(urlPath, "no Secret, and the build has no development key"), std::nullopt;
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  const auto key = signature::DecodeSecretKey(text);
  if (!key) Fail(urlPath, file.string() + " holds no secret key");
  return key;
}

// A copy of the folder, so that signing writes nothing beside the catalogue.
bool CopyFolder(const fs::path& from, const fs::path& to, const std::string& urlPath) {
  std::error_code error;
  if (!fs::is_directory(from, error)) return Fail(urlPath, from.string() + " is no folder");
  fs::create_directories(to.parent_path(), error);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  return !error || Fail(urlPath, "cannot copy " + from.string() + ": " + error.message());
}

// Adds a byte to Contents/Info.plist when there is one, else to a regular file outside the signature.
bool Alter(const fs::path& folder, const std::string& urlPath) {
  fs::path target = folder / "Contents" / "Info.plist";
  if (!fs::is_regular_file(target)) {
    // The first by name, so that the same catalogue alters the same file each time.
    target.clear();
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      const std::string relative = fs::relative(item.path(), folder).string();
      if (item.is_regular_file() && !item.is_symlink() && !relative.starts_with(signature::kFolder) &&
          (target.empty() || item.path() < target))
        target = item.path();
    }
  }
  if (target.empty()) return Fail(urlPath, "holds no file to alter");
  std::ofstream(target, std::ios::app | std::ios::binary) << '\n';
  return true;
}

platform::archive::Kind KindOf(const std::string& urlPath) {
  if (urlPath.ends_with(".tgz")) return platform::archive::Kind::kTarGz;
  if (urlPath.ends_with(".zip")) return platform::archive::Kind::kZip;
  return platform::archive::Kind::kTar;
}

// A sparse file of zeros, so that the disk holds almost nothing of it.
bool PlantBomb(const fs::path& folder, const std::string& urlPath) {
  std::error_code error;
  fs::create_directories(folder, error);
  std::ofstream(folder / kBombName, std::ios::binary).flush();
  fs::resize_file(folder / kBombName, kBombBytes, error);
  return !error || Fail(urlPath, "cannot plant the bomb: " + error.message());
}

bool PlantHuge(const fs::path& folder, const std::string& urlPath) {
  std::error_code error;
  fs::create_directories(folder, error);
  std::ofstream(folder / kHugeName, std::ios::binary) << std::string(kHugeHeld, '\0');
  return !error || Fail(urlPath, "cannot plant the huge entry");
}

std::uint64_t OctalField(const std::uint8_t* field, std::size_t width) {
  std::uint64_t value = 0;
  if (field[0] & 0x80) {
    for (std::size_t i = 1; i < width; ++i) value = value << 8 | field[i];
    return value;
  }
  for (std::size_t i = 0; i < width && field[i] >= '0' && field[i] <= '7'; ++i) value = value * 8 + (field[i] - '0');
  return value;
}

// Rewrites the tar's header of the huge entry to declare kHugeDeclared bytes (in the base-256 form that sizes
// beyond the octal field take), and cuts the tar off behind the bytes that the entry really holds.
bool DeclareHuge(const fs::path& tar, const std::string& urlPath) {
  std::ifstream in(tar, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; at + kTarBlock <= bytes.size();) {
    std::uint8_t* header = bytes.data() + at;
    if (header[0] == 0) break;
    const std::string name(reinterpret_cast<const char*>(header), strnlen(reinterpret_cast<const char*>(header), 100));
    const std::uint64_t size = OctalField(header + 124, 12);
    const char type = static_cast<char>(header[156]);
    if ((type == '0' || type == '\0') && (name == kHugeName || name.ends_with(std::string("/") + kHugeName))) {
      header[124] = 0x80;
      // Eleven bytes of size, big-endian; those above the value's eight are zero (a shift that far is undefined).
      for (std::size_t i = 0; i < 11; ++i)
        header[135 - i] = i < 8 ? static_cast<std::uint8_t>(kHugeDeclared >> (8 * i)) : std::uint8_t{0};
      std::memset(header + 148, ' ', 8);
      unsigned sum = 0;
      for (std::size_t i = 0; i < kTarBlock; ++i) sum += header[i];
      std::snprintf(reinterpret_cast<char*>(header + 148), 8, "%06o", sum);
      header[155] = ' ';
      bytes.resize(at + kTarBlock + kHugeHeld);
      std::ofstream(tar, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      return true;
    }
    at += kTarBlock + (size + kTarBlock - 1) / kTarBlock * kTarBlock;
  }
  return Fail(urlPath, "the huge entry is not in its tar");
}

bool Gzip(const fs::path& from, const fs::path& to, const std::string& urlPath) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gzFile out = gzopen(to.c_str(), "wb");
  const bool written = out != nullptr && gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                                             static_cast<int>(bytes.size());
  if (out != nullptr && gzclose(out) != Z_OK) return Fail(urlPath, "cannot be compressed");
  return written || Fail(urlPath, "cannot be compressed");
}

bool IsTarKind(const std::string& urlPath) { return !urlPath.ends_with(".zip"); }

// Packs the folder as the item's faults say; `first` are the members that come first.
bool Pack(const fs::path& out, const fs::path& content, const std::string& urlPath, const PackingDefaults& defaults,
          const std::vector<std::string>& first = {}) {
  platform::archive::Kind kind = KindOf(urlPath);
  if (defaults.zipBombs.contains(urlPath) && kind == platform::archive::Kind::kTar)
    kind = platform::archive::Kind::kTarGz;
  if (!defaults.hugeEntries.contains(urlPath))
    return platform::archive::Create(kind, out.string(), content.string(), first) == 0 ||
           Fail(urlPath, "cannot be packed");
  const fs::path tar = out.string() + ".tar";
  if (platform::archive::Create(platform::archive::Kind::kTar, tar.string(), content.string(), first) != 0)
    return Fail(urlPath, "cannot be packed");
  if (!DeclareHuge(tar, urlPath)) return false;
  if (kind == platform::archive::Kind::kTarGz) return Gzip(tar, out, urlPath);
  std::error_code error;
  fs::rename(tar, out, error);
  return !error || Fail(urlPath, "cannot be packed");
}

// Plants what the item's faults add, into the folder that is signed.
bool Plant(const fs::path& folder, const std::string& urlPath, const PackingDefaults& defaults) {
  if (defaults.hugeEntries.contains(urlPath) && !IsTarKind(urlPath))
    return Fail(urlPath, "a huge entry needs a tar kind (.pkg, .mpkg, .tar, .tgz)");
  if (defaults.zipBombs.contains(urlPath) && !PlantBomb(folder, urlPath)) return false;
  return !defaults.hugeEntries.contains(urlPath) || PlantHuge(folder, urlPath);
}

// The file is named as the address's last part, so that a download keeps the name.
fs::path Served(const fs::path& work, const std::string& urlPath) {
  const std::string name = urlPath.substr(urlPath.rfind('/') + 1);
  return work / (name.empty() || name == "." || name == ".." || name == "content" ? "item" : name);
}

}  // namespace

std::optional<std::string> WritePackage(const fs::path& work, const std::string& urlPath, const PropertyList& entry,
                                        const fs::path& catalogue, const PackingDefaults& defaults) {
  const auto signing = SigningOf(entry, false);
  const auto* from = entry.Find<std::string>("From");
  if (!signing || from == nullptr) return Fail(urlPath, "no From, or a Signature of no known kind"), std::nullopt;
  const bool archiveName =
      urlPath.ends_with(".pkg") || urlPath.ends_with(".mpkg") || urlPath.ends_with(".tar") || urlPath.ends_with(".tgz");
  if (!archiveName) return Fail(urlPath, "a package ends in .pkg, .mpkg, .tar or .tgz"), std::nullopt;
  const fs::path content = work / "content";
  if (!CopyFolder(catalogue / *from, content, urlPath) || !Plant(content, urlPath, defaults)) return std::nullopt;
  const fs::path out = Served(work, urlPath);
  std::vector<std::string> first;
  if (*signing != Signing::kUnsigned) {
    const auto key = SecretOf(entry, catalogue, defaults, urlPath);
    if (!key || signature::SignFolder(content.string(), *key) != 0) return std::nullopt;
    if (*signing == Signing::kAltered && !Alter(content, urlPath)) return std::nullopt;
    first = {std::string(signature::kManifestMember), std::string(signature::kSignatureMember)};
  }
  if (!Pack(out, content, urlPath, defaults, first)) return std::nullopt;
  return out.string();
}

std::optional<std::string> WriteArchive(const fs::path& work, const std::string& urlPath, const PropertyList& entry,
                                        const fs::path& catalogue, const PackingDefaults& defaults) {
  const auto signing = SigningOf(entry, true);
  if (!signing) return Fail(urlPath, "a Signature of no known kind"), std::nullopt;
  const auto* givenApp = entry.Find<std::string>("App");
  const fs::path app = givenApp ? catalogue / *givenApp : fs::path(defaults.installerApp);
  const auto* givenName = entry.Find<std::string>("Name");
  const std::string name = givenName ? *givenName : kInstallerName;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Fail(urlPath, "the Name is no plain name"), std::nullopt;
  const fs::path content = work / "content";
  std::error_code error;
  fs::create_directories(content, error);
  if (*signing == Signing::kNone) {
    // Something the archive may hold that is no application.
    std::ofstream(content / "ReadMe.txt") << "No installer here.\n";
    if (!Plant(content, urlPath, defaults)) return std::nullopt;
  } else {
    if (!CopyFolder(app, content / name, urlPath)) return std::nullopt;
    const auto* payload = entry.Find<std::string>("Payload");
    if (payload && !CopyFolder(catalogue / *payload, content / name / "Contents/Resources/Payload", urlPath))
      return std::nullopt;
    if (!Plant(content / name / "Contents/Resources", urlPath, defaults)) return std::nullopt;
    if (!SignFolderAsEntrySays(content / name, urlPath, entry, catalogue, defaults)) return std::nullopt;
  }
  const fs::path out = Served(work, urlPath);
  if (!Pack(out, content, urlPath, defaults)) return std::nullopt;
  return out.string();
}

bool SignFolderAsEntrySays(const fs::path& folder, const std::string& urlPath, const PropertyList& entry,
                           const fs::path& catalogue, const PackingDefaults& defaults) {
  const auto signing = SigningOf(entry, false);
  if (!signing) return Fail(urlPath, "a Signature of no known kind");
  if (*signing == Signing::kUnsigned) return true;
  const auto key = SecretOf(entry, catalogue, defaults, urlPath);
  if (!key || signature::SignFolder(folder.string(), *key) != 0) return Fail(urlPath, "cannot be signed");
  return *signing != Signing::kAltered || Alter(folder, urlPath);
}

std::string BannerPage(const std::vector<std::string>& lines) {
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Olvex</title></head>\n<body>\n";
  for (const std::string& line : lines) page += line + "<br>\n";
  return page + "</body></html>\n";
}

}  // namespace sim::update
