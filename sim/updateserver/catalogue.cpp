/*
 * Turns one property list into what the server answers from: reply texts by list name, files by
 * URL path, and the redirect and research services. Load does this in one pass and gives nullopt
 * at the first entry it cannot use, so a half-filled catalogue never gets out. Entries that
 * describe a file are written to disk during Load, into a temporary folder that lives as long as a
 * catalogue holds it. Afterwards ListReply and File are plain lookups, and ListNameOfQuery
 * supplies the name to look up from a client's query.
 */
#include "sim/updateserver/catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/archive/api/archive.h"
#include "platform/core/api/property_list.h"
#include "sim/updateserver/packages.h"
#include "sim/updateserver/rcx.h"

namespace sim::update {
namespace {

using platform::PropertyList;
namespace fs = std::filesystem;

constexpr std::string_view kCrLf = "\r\n";

// Name "A" with Architectures X and Y and the key K = V becomes "[A;X;Y]", CR LF, "K=V", CR LF. A
// missing Name, or an architecture or key value that is no string, spoils the whole block.
std::optional<std::string> BlockText(const PropertyList& block) {
  const auto* name = block.Find<std::string>("Name");
  if (name == nullptr) return std::nullopt;
  std::string text = "[" + *name;
  // An empty array is not the same as none: it adds nothing and gives "[A]", without the default
  // architecture.
  if (const auto* architectures = block.Find<PropertyList::Array>("Architectures")) {
    for (const PropertyList& architecture : *architectures) {
      const auto* value = architecture.As<std::string>();
      if (value == nullptr) return std::nullopt;
      text += ";" + *value;
    }
  } else {
    text += ";MacI10";
  }
  text += "]";
  text += kCrLf;
  if (const auto* keys = block.Find<PropertyList::Dictionary>("Keys")) {
    for (const auto& [key, value] : *keys) {
      const auto* string = value.As<std::string>();
      if (string == nullptr) return std::nullopt;
      text += key + "=" + *string;
      text += kCrLf;
    }
  }
  return text;
}

// Sections must be there, though it may be empty; a section without Keys is kept with no keys.
std::optional<std::vector<RcxSection>> RcxSections(const PropertyList& entry) {
  const auto* sections = entry.Find<PropertyList::Array>("Sections");
  if (sections == nullptr) return std::nullopt;
  std::vector<RcxSection> result;
  for (const PropertyList& section : *sections) {
    const auto* name = section.Find<std::string>("Name");
    if (name == nullptr) return std::nullopt;
    // The reference stays good while the keys are added, because the vector grows again only in
    // the next round.
    RcxSection& out = result.emplace_back(RcxSection{*name, {}});
    if (const auto* keys = section.Find<PropertyList::Dictionary>("Keys")) {
      for (const auto& [key, value] : *keys) {
        const auto* string = value.As<std::string>();
        if (string == nullptr) return std::nullopt;
        out.keys.emplace_back(key, *string);
      }
    }
  }
  return result;
}

// A private folder that is removed with its contents when the last holder lets go.
std::shared_ptr<const std::string> MakeGeneratedFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "olvex-update-server.XXXXXX").string();
  // mkdtemp creates the folder, open to this user alone, and writes its unique name over the six X
  // in place, so the pattern has to be a writable string.
  if (mkdtemp(pattern.data()) == nullptr) return nullptr;
  return std::shared_ptr<const std::string>(new std::string(pattern), [](const std::string* folder) {
    // The error code keeps a failed removal from throwing out of the deleter.
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
    delete folder;
  });
}

// Keeps a name from the catalogue inside the folder it is joined to: "a/b" and ".." would lead
// elsewhere, and a name beginning with "/" would replace the folder altogether.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// A string that is given but empty counts as given and does not bring in the fallback.
std::string TextOr(const PropertyList& entry, const char* key, std::string fallback) {
  const auto* given = entry.Find<std::string>(key);
  return given ? *given : fallback;
}

// Writes the entry's description as `member` into a new folder `content` and zips that folder into `zip`.
bool WriteRcxZip(const PropertyList& entry, const std::string& member, const fs::path& content, const fs::path& zip) {
  const auto sections = RcxSections(entry);
  if (!sections || !IsPlainName(member)) return false;
  std::optional<std::string> binary;
  if (const auto* given = entry.Find<std::string>("Binary")) binary = *given;
  std::error_code error;
  // create_directories also returns false when the folder already exists, so callers must pass a
  // path that is still unused.
  if (!fs::create_directories(content, error)) return false;
  // The unnamed stream is closed at the end of this statement, so the description is on disk
  // before the folder is zipped.
  std::ofstream(content / member, std::ios::binary) << RcxText(*sections, binary);
  return platform::archive::Create(platform::archive::Kind::kZip, zip.string(), content.string()) == 0;
}

std::string LastPart(const std::string& urlPath, std::string_view extension) {
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole text is the name. "/a/M.zip"
  // with ".zip" gives "M"; a path ending in a slash gives an empty name, which IsPlainName refuses
  // later.
  std::string name = urlPath.substr(urlPath.rfind('/') + 1);
  if (name.ends_with(extension)) name.resize(name.size() - extension.size());
  return name;
}

// A zip holding the description; its path, or nullopt.
std::optional<std::string> WriteRcxFile(const fs::path& generated, std::size_t index, const std::string& urlPath,
                                        const PropertyList& entry) {
  const fs::path content = generated / ("rcx" + std::to_string(index));
  // Adding to the string puts the zip beside the folder, as rcx0 and rcx0.zip, and so not inside
  // what is being zipped.
  const fs::path zip = content.string() + ".zip";
  if (!WriteRcxZip(entry, TextOr(entry, "Member", LastPart(urlPath, ".zip")), content, zip)) return std::nullopt;
  return zip.string();
}

// A disk image with the updater application and its ".efu", a zip holding the description; its path, or nullopt.
// Its root folder, which is what a client unpacks, is signed atop itself as the entry's Signature says.
std::optional<std::string> WriteUpdaterImage(const fs::path& generated, std::size_t index, const std::string& urlPath,
                                             const PropertyList& entry, const fs::path& catalogue,
                                             const PackingDefaults& defaults) {
  // The defaults build on each other: "/f/M.dmg" gives M.efu holding M.rcx, but with Efu set to
  // "B.efu" the member becomes B.rcx.
  const std::string model = LastPart(urlPath, ".dmg");
  const std::string app = TextOr(entry, "App", "Olvex Firmware Updater.app");
  const std::string efu = TextOr(entry, "Efu", model + ".efu");
  const std::string rcx = TextOr(entry, "Member", LastPart(efu, ".efu") + ".rcx");
  // Both names become paths below, so they are checked before anything is created; WriteRcxZip
  // checks the member's name itself.
  if (!IsPlainName(app) || !IsPlainName(efu)) return std::nullopt;
  const fs::path work = generated / ("updater" + std::to_string(index));
  const fs::path image = work / "image";
  std::error_code error;
  if (!fs::create_directories(image / app / "Contents", error)) return std::nullopt;
  std::ofstream(image / app / "Contents" / "Info.plist")
      << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
      << "<key>CFBundleIdentifier</key><string>com.olvex.sim.firmwareupdater</string>"
      << "<key>CFBundleName</key><string>" << LastPart(app, ".app") << "</string></dict></plist>";
  // The description's folder lies beside the image folder, so the disk image receives the finished
  // ".efu" and not the loose file.
  if (!WriteRcxZip(entry, rcx, work / "efu", image / efu)) return std::nullopt;
  // Signing has to wait until the application and the ".efu" are in the folder, and must be done
  // before the folder is packed.
  if (!SignFolderAsEntrySays(image, urlPath, entry, catalogue, defaults)) return std::nullopt;
  const fs::path dmg = work.string() + ".dmg";
  if (platform::archive::Create(platform::archive::Kind::kDiskImage, dmg.string(), image.string()) != 0)
    return std::nullopt;
  return dmg.string();
}

// A banner page from its lines, or the text of one given whole.
std::optional<std::string> WriteBanner(const fs::path& generated, std::size_t index, const std::string&,
                                       const PropertyList& entry) {
  std::string page;
  if (const auto* text = entry.As<std::string>()) {
    page = *text;
  } else if (const auto* lines = entry.As<PropertyList::Array>()) {
    std::vector<std::string> texts;
    for (const PropertyList& line : *lines) {
      if (line.As<std::string>() == nullptr) return std::nullopt;
      texts.push_back(*line.As<std::string>());
    }
    page = BannerPage(texts);
  } else {
    return std::nullopt;
  }
  const fs::path file = generated / ("banner" + std::to_string(index) + ".html");
  std::ofstream(file, std::ios::binary) << page;
  return file.string();
}

}  // namespace

// The test's catalogue of what the server offers.
constexpr std::uint64_t kCatalogueMostBytes = 16 << 20;

std::optional<Catalogue> Catalogue::Load(const std::string& file, const std::set<std::string>& zipBombs,
                                         const std::set<std::string>& hugeEntries) {
  const auto list = PropertyList::Read(platform::FileRef(file), kCatalogueMostBytes);
  if (!list || list->As<PropertyList::Dictionary>() == nullptr) {
    std::cerr << "olvex-update-server: " << file << " is no catalogue\n";
    return std::nullopt;
  }
  // Made absolute first, because a bare file name has no parent path. Served paths then do not
  // depend on the working directory later on.
  const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
  Catalogue catalogue;
  if (const auto* lists = list->Find<PropertyList::Dictionary>("Lists")) {
    for (const auto& [name, value] : *lists) {
      // A string is taken verbatim, with no header or line ends added.
      if (const auto* raw = value.As<std::string>()) {
        catalogue.lists_[name] = *raw;
        continue;
      }
      const auto* blocks = value.As<PropertyList::Array>();
      if (blocks == nullptr) {
        std::cerr << "olvex-update-server: list " << name << " is neither blocks nor a text\n";
        return std::nullopt;
      }
      std::string text;
      for (const PropertyList& block : *blocks) {
        const auto part = BlockText(block);
        if (!part) {
          std::cerr << "olvex-update-server: a block of list " << name << " has no Name or a value that is no text\n";
          return std::nullopt;
        }
        text += *part;
      }
      // An empty array of blocks still makes an entry, so ListReply returns an empty text for it
      // and not nullopt.
      catalogue.lists_[name] = text;
    }
  }
  if (const auto* files = list->Find<PropertyList::Dictionary>("Files")) {
    for (const auto& [urlPath, value] : *files) {
      ServedFile served;
      const auto* path = value.As<std::string>() ? value.As<std::string>() : value.Find<std::string>("Path");
      if (path == nullptr) {
        std::cerr << "olvex-update-server: file " << urlPath << " has no Path\n";
        return std::nullopt;
      }
      // An absolute Path replaces the folder in this join. Whether the file exists is not checked
      // here.
      served.path = (folder / *path).string();
      if (const auto* type = value.Find<std::string>("ContentType")) served.contentType = *type;
      catalogue.files_[urlPath] = served;
    }
  }
  // One count runs through all the generate calls, so names in the shared folder do not repeat:
  // after two RcxFiles the first updater image is updater2.
  std::size_t index = 0;
  // Runs one section of the catalogue through its writer and serves each result under its URL
  // path. A section that is absent is a success, and the folder is made only when the first
  // section needs it.
  const auto generate = [&](const char* key, const char* contentType, auto write) {
    const auto* entries = list->Find<PropertyList::Dictionary>(key);
    if (entries == nullptr) return true;
    if (!catalogue.generated_) catalogue.generated_ = MakeGeneratedFolder();
    if (!catalogue.generated_) {
      std::cerr << "olvex-update-server: no folder for the written files\n";
      return false;
    }
    for (const auto& [urlPath, entry] : *entries) {
      const auto written = write(fs::path(*catalogue.generated_), index++, urlPath, entry);
      if (!written) {
        std::cerr << "olvex-update-server: " << key << " " << urlPath << " cannot be written from its entry\n";
        return false;
      }
      // An entry replaces one of the same URL path from Files or from a section handled earlier.
      catalogue.files_[urlPath] = {*written, contentType};
    }
    return true;
  };
  if (!generate("RcxFiles", "application/zip", WriteRcxFile)) return std::nullopt;
  const PackingDefaults defaults{.secretKey = OLVEX_DEVELOPMENT_SECRET_KEY,
                                 .installerApp = OLVEX_SIM_INSTALLER_APP,
                                 .zipBombs = zipBombs,
                                 .hugeEntries = hugeEntries};
  // Adds the catalogue's folder and the packing defaults, which generate does not pass, to the
  // four arguments it does.
  const auto image = [&](const fs::path& generated, std::size_t at, const std::string& urlPath,
                         const PropertyList& entry) {
    return WriteUpdaterImage(generated, at, urlPath, entry, folder, defaults);
  };
  if (!generate("UpdaterImages", "application/octet-stream", image)) return std::nullopt;
  const auto pack = [&](auto write) {
    return
        [&, write](const fs::path& generated, std::size_t at, const std::string& urlPath, const PropertyList& entry) {
          return write(generated / ("pack" + std::to_string(at)), urlPath, entry, folder, defaults);
        };
  };
  if (!generate("Packages", "application/octet-stream", pack(WritePackage))) return std::nullopt;
  if (!generate("Archives", "application/zip", pack(WriteArchive))) return std::nullopt;
  if (!generate("Banners", "text/html; charset=utf-8", WriteBanner)) return std::nullopt;

  // A service without an entry stays as it was constructed, while an entry that its Load refuses
  // ends the whole catalogue.
  if (const auto* redirect = list->Find("Redirect")) {
    auto service = RedirectService::Load(*redirect);
    if (!service) return std::nullopt;
    catalogue.redirect_ = std::move(*service);
  }
  if (const auto* research = list->Find("Research")) {
    auto server = ResearchServer::Load(*research);
    if (!server) return std::nullopt;
    catalogue.research_ = std::move(*server);
  }
  return catalogue;
}

std::optional<std::string> Catalogue::ListReply(const std::string& name) const {
  const auto found = lists_.find(name);
  return found == lists_.end() ? std::nullopt : std::optional(found->second);
}

// The pointer leads into the map, so it is good only until the catalogue is assigned anew or
// destroyed. The path must match exactly.
const ServedFile* Catalogue::File(const std::string& urlPath) const {
  const auto found = files_.find(urlPath);
  return found == files_.end() ? nullptr : &found->second;
}

std::optional<std::string> ListNameOfQuery(const std::string& query) {
  std::vector<std::string> products;
  std::string cti;
  bool hasLanguage = false;
  for (const auto& [key, value] : QueryParameters(query)) {
    // Repeated PR values add up, while the last CTI wins. LG2 has only to be present; its value is
    // not looked at.
    if (key == "PR") products.push_back(value);
    if (key == "CTI") cti = value;
    if (key == "LG2") hasLanguage = true;
  }
  if (!hasLanguage || cti.empty()) return std::nullopt;
  const auto has = [&](std::string_view product) { return std::ranges::find(products, product) != products.end(); };
  // True for exactly one PR that is LA; "PR=LA&PR=SC" with CTI 4 gets the plain PrinterDriver
  // list.
  const bool laserOnly = products == std::vector<std::string>{"LA"};
  if (cti == "60") return "ModelList";
  // Stands before the other numbers so that software wins over them: "PR=SW&CTI=64&LG2=EN" gives
  // SoftwareList64, not RCXFileList.
  if (has("SW")) return cti == "61" ? std::string("SoftwareList") : "SoftwareList" + cti;
  if (cti == "64") return "RCXFileList";
  if (cti == "63") return "FirmwareInformation";
  if (cti == "4") return laserOnly ? "LaserPrinterDriver" : "PrinterDriver";
  if (cti == "45") return laserOnly ? "PostScriptForLaser" : "PostScript";
  // The product is appended as sent, so PR=SC gives ScannerSC. With none or several products no
  // single list fits, and the query ends in nullopt.
  if (cti == "15" && products.size() == 1) return "Scanner" + products.front();
  if (cti == "81") return "Manuals";
  return std::nullopt;
}

}  // namespace sim::update
