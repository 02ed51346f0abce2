// What the simulated update server serves, read from one property list:
//
//   Lists   dictionary: list name -> array of blocks, or a string sent as it stands
//           a block: { Name: string, Architectures: [strings] (default ["MacI10"]), Keys: { key: value, ... } }
//   Files   dictionary: URL path -> { Path: file, relative to the catalogue, ContentType: string (optional) }
//           or just the file's path
//   RcxFiles  dictionary: URL path -> { Member: name in the zip (default: the path's last part, ".zip" dropped),
//             Sections: [ { Name: string, Keys: { key: value, ... } } ], Binary: string (optional) }
//             each written as a firmware description and served as a zip that holds it
//   UpdaterImages  dictionary: URL path -> { App: folder name (default "Olvex Firmware Updater.app"),
//             Efu: file name (default the path's last part, ".dmg" dropped, with ".efu"), Member, Sections, Binary }
//             each served as a disk image holding the application and the ".efu", a zip that holds the description;
//             its root folder signed atop itself as Signature says ("signed", the default, "unsigned" or "altered"),
//             by Secret or the build's development key, as packages are
//
// and Redirect (redirect.h), Research (research.h), Packages, Archives and Banners (packages.h).
//
// A list name comes from the query: "ModelList", "SoftwareList" (CTI 61) or "SoftwareList<CTI>", "RCXFileList",
// "FirmwareInformation", "PrinterDriver", "LaserPrinterDriver", "PostScriptForLaser", "PostScript",
// "Scanner<PR>" (AIO, SC or LA) and "Manuals".
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "sim/updateserver/redirect.h"
#include "sim/updateserver/research.h"

namespace sim::update {

struct ServedFile {
  std::string path;  // absolute
  std::string contentType;
};

class Catalogue {
 public:
  // nullopt, with the reason on standard error, when the file is no catalogue. The faults' URL paths name the
  // packages and archives that hold a zip bomb or a huge entry (packages.h).
  static std::optional<Catalogue> Load(const std::string& file, const std::set<std::string>& zipBombs = {},
                                       const std::set<std::string>& hugeEntries = {});

  // The reply text of a list, blocks separated by CR LF; nullopt for a list that the catalogue lacks.
  std::optional<std::string> ListReply(const std::string& name) const;
  const ServedFile* File(const std::string& urlPath) const;
  const RedirectService& Redirect() const { return redirect_; }
  ResearchServer& Research() { return research_; }

 private:
  RedirectService redirect_;
  ResearchServer research_;
  std::map<std::string, std::string> lists_;
  std::map<std::string, ServedFile> files_;
  // Where the files of RcxFiles and UpdaterImages are written; it goes with the last copy of the catalogue.
  std::shared_ptr<const std::string> generated_;
};

// The list that a query string asks for ("PR=SW&CTI=62&LG2=EN" -> "SoftwareList62"); nullopt for none of the ten.
std::optional<std::string> ListNameOfQuery(const std::string& query);

}  // namespace sim::update
