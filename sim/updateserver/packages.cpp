#include "sim/updateserver/packages.h"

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
  if (!CopyFolder(catalogue / *from, content, urlPath)) return std::nullopt;
  const fs::path out = Served(work, urlPath);
  std::vector<std::string> first;
  if (*signing != Signing::kUnsigned) {
    const auto key = SecretOf(entry, catalogue, defaults, urlPath);
    if (!key || signature::SignFolder(content.string(), *key) != 0) return std::nullopt;
    if (*signing == Signing::kAltered && !Alter(content, urlPath)) return std::nullopt;
    first = {std::string(signature::kManifestMember), std::string(signature::kSignatureMember)};
  }
  if (platform::archive::Create(KindOf(urlPath), out.string(), content.string(), first) != 0)
    return Fail(urlPath, "cannot be packed"), std::nullopt;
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
  } else {
    if (!CopyFolder(app, content / name, urlPath)) return std::nullopt;
    const auto* payload = entry.Find<std::string>("Payload");
    if (payload && !CopyFolder(catalogue / *payload, content / name / "Contents/Resources/Payload", urlPath))
      return std::nullopt;
    if (!SignFolderAsEntrySays(content / name, urlPath, entry, catalogue, defaults)) return std::nullopt;
  }
  const fs::path out = Served(work, urlPath);
  if (platform::archive::Create(KindOf(urlPath), out.string(), content.string()) != 0)
    return Fail(urlPath, "cannot be packed"), std::nullopt;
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
