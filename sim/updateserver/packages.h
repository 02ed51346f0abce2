// What the server packs when it starts: signed packages, archives that hold an installer application, and banner
// pages, each written into the catalogue's private folder and served from there.
//
//   Packages  dictionary: URL path (".pkg", ".mpkg", ".tar" or ".tgz") -> { From: folder whose contents it holds,
//             Signature: "signed" (default), "unsigned" or "altered", Secret: secret key file }
//   Archives  dictionary: URL path (".zip", or ".tar" or ".tgz") -> { App: application folder (default: the
//             installer application of the build), Name: its name in the archive (default "Sim Installer.app"),
//             Signature: "signed" (default), "unsigned", "altered" or "none" (the archive holds no application),
//             Secret, Payload: folder whose contents go into the application's Contents/Resources/Payload }
//   Banners   dictionary: URL path -> an array of text lines, made a page one line each, or a text sent as it stands
//
// Two faults change what a package or an archive holds, for the URL paths named: a zip bomb holds beside the rest a
// file of 1 GiB of zeros, "bomb.bin", listed and signed as the rest, and packed compressed (a tar kind then always
// gzip-compressed, whatever its name), so that the item is about 1 MB; a huge entry holds "huge.bin", whose header in
// the tar declares 10 GiB, cut off behind its 4096 real bytes (signed at those), so that the item ends there.
//
// Folders and files are named relative to the catalogue. Without Secret the build's development key signs. An
// altered item is signed first and then has a byte added to one of its files, so that its manifest no longer holds.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {
class PropertyList;
}

namespace sim::update {

struct PackingDefaults {
  std::string secretKey;                        // file of the development secret key; empty when the build has none
  std::string installerApp;                     // the application that archives hold unless they name another
  std::set<std::string> zipBombs, hugeEntries;  // URL paths of the items that the faults strike
};

// Each writes its item into `work` (a new folder of its own) and gives the file to serve, or nullopt with the
// reason on standard error.
std::optional<std::string> WritePackage(const std::filesystem::path& work, const std::string& urlPath,
                                        const platform::PropertyList& entry, const std::filesystem::path& catalogue,
                                        const PackingDefaults& defaults);
std::optional<std::string> WriteArchive(const std::filesystem::path& work, const std::string& urlPath,
                                        const platform::PropertyList& entry, const std::filesystem::path& catalogue,
                                        const PackingDefaults& defaults);

// Signs the folder in place as the entry's Signature says: "signed" (the default), "unsigned" or "altered". False,
// with the reason on standard error, for another Signature or when it cannot sign.
bool SignFolderAsEntrySays(const std::filesystem::path& folder, const std::string& urlPath,
                           const platform::PropertyList& entry, const std::filesystem::path& catalogue,
                           const PackingDefaults& defaults);

// A page of the lines, one line each, as they stand (they may hold markup).
std::string BannerPage(const std::vector<std::string>& lines);

}  // namespace sim::update
