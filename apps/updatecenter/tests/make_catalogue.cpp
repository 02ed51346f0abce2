// Lays out the update server's catalogue for the window test: signed packages of every kind, their information
// files, the lists, and a printer driver group with its driver information file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/archive/api/archive.h"
#include "platform/signature/api/signature.h"
#include "platform/ui/testing/markup_probe.h"

namespace fs = std::filesystem;

namespace {

// State shared by the helpers below: main sets the folder, the address and the key before it calls
// them.
fs::path folder;
std::string base;
platform::signature::SecretKey key{};
// Gathered over the calls of Offer and written out at the end: list entries, the map from served
// path to file name, and the item names joined by semicolons.
std::string blocks, files, software;

// The body goes in as it stands, so callers must pass well-formed XML and escape their own text.
std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

// The smallest application that has a version: 1.0, the same as Offer claims in the list.
void App(const fs::path& app) {
  fs::create_directories(app / "Contents");
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // anything signs or packs it.
  std::ofstream(app / "Contents/Info.plist") << Plist("<key>CFBundleShortVersionString</key><string>1.0</string>");
}

// Ends the program at the first error. The catalogue is written last, so a failed run writes none
// that names unfinished packages.
void Check(platform::OSErr error, const char* what) {
  if (error != platform::kNoErr) {
    std::cerr << what << " failed: " << error << "\n";
    std::exit(1);
  }
}

// Applications and manuals are copied into the installation's folders; packages lay their own paths.
constexpr const char* kApplications = "/Applications/Olvex Software";

// Every item's name, as its information file gives it, ends in markup that means harm, which the windows show as it
// stands.
std::string HostileTail() {
  // The leading space parts the tail from the name before it. Each character of the source is
  // escaped once, so the ampersands that the escapes bring in are not escaped again, and a parser
  // gives back the original text.
  std::string tail = " ";
  for (const char c : std::string_view(test::kHostileName)) {
    switch (c) {
      case '<': tail += "&lt;"; break;
      case '>': tail += "&gt;"; break;
      case '&': tail += "&amp;"; break;
      case '"': tail += "&quot;"; break;
      default: tail += c;
    }
  }
  return tail;
}

// Lists an item and writes its information file, but not the package: the caller must put that
// into the folder under the name given as file. The mode becomes SilentInstall; the calls below
// use 0 for the tgz, 1 for packages, 2 for an application and 3 for manuals.
void Offer(const std::string& name, const std::string& file, int mode, const std::string& extra = "",
           const std::string& installFolder = "/opt/olvex") {
  // Each item takes two entries. Beta, for one, points to /files/Beta.zip, and BetaInfo to
  // /info/Beta.plist. The size is a fixed figure, not measured from the file.
  blocks += "<dict><key>Name</key><string>" + name +
            "</string><key>Keys</key><dict><key>DriverVersion</key>"
            "<string>1.0</string><key>DriverLocation</key><string>" +
            base + "/files/" + file +
            "</string><key>DriverSize</key><string>1048576</string></dict></dict><dict><key>Name</key><string>" + name +
            "Info</string><key>Keys</key><dict><key>DriverLocation</key><string>" + base + "/info/" + name +
            ".plist</string></dict></dict>";
  std::ofstream(folder / (name + ".plist")) << Plist(
      "<key>ApplicationName</key><string>" + name +
      ".app</string><key>InstallFolderPath</key>"
      "<string>" +
      installFolder +
      "</string><key>MinimumOS</key><string>10.6</string><key>SilentInstall</key>"
      "<integer>" +
      std::to_string(mode) + "</integer><key>DisplayName</key><dict><key>EN</key><string>" + name + " Utility" +
      HostileTail() + "</string></dict><key>ApplicationDescription</key><dict><key>EN</key><string>The " + name +
      " utility for your printer.</string></dict>" + extra);
  // These keys must match the paths in the addresses above, since they lead from a requested path
  // to the file in the folder.
  files += "<key>/files/" + file + "</key><string>" + file + "</string><key>/info/" + name + ".plist</key><string>" +
           name + ".plist</string>";
  // The semicolon goes only between names, which gives Alpha;Beta;Eta;Zeta;Theta for the sample
  // printer's entry.
  software += (software.empty() ? "" : ";") + name;
}

// A signed package, with the information file's script among its resources when there is one.
std::string Package(const std::string& name, const std::string& script = "") {
  // The tree below this folder mirrors the target: opt/olvex/Alpha.app here is to be
  // /opt/olvex/Alpha.app there, in line with Offer's default install folder.
  const fs::path root = folder / ("payload-" + name);
  App(root / "opt/olvex" / (name + ".app"));
  // The script must be in place before the signing below, or the signature would not cover it.
  if (!script.empty()) {
    fs::create_directories(root / ".resources");
    std::ofstream(root / ".resources/postinstall") << script;
  }
  const std::string package = (folder / (name + ".pkg")).string();
  Check(platform::signature::SignArchive(package, root.string(), key), "signing a package");
  return package;
}

}  // namespace

int main(int argc, char** argv) {
  // The count includes the program's own name. Wrong use returns 2 before anything is written.
  if (argc != 4) {
    std::cerr << "make_catalogue FOLDER PORT SECRET-FILE\n";
    return 2;
  }
  folder = argv[1];
  base = "https://localhost:" + std::string(argv[2]);
  std::ifstream secretFile(argv[3]);
  std::string secret;
  // Reading a word stops at white space, so a line end after the key does not become part of it.
  secretFile >> secret;
  const auto decoded = platform::signature::DecodeSecretKey(secret);
  if (!decoded) return 1;
  key = *decoded;
  fs::create_directories(folder);

  // The script runs as administrator only because the signed package holds it, byte for byte.
  const std::string script = "#!/bin/sh\ntouch \"$OLVEX_TARGET_ROOT/opt/olvex/alpha-script-ran\"\n";
  Package("Alpha", script);
  // The same string goes into the package and the information file, which keeps the two byte for
  // byte alike. It holds no ampersand or angle bracket, so it needs no escaping in the plist.
  Offer("Alpha", "Alpha.pkg", 1, "<key>PostScript</key><string>" + script + "</string>");
  {  // An application in a zip, copied into its folder.
    const fs::path zipped = folder / "zip-Beta";
    App(zipped / "Beta.app");
    // Signed before it is zipped, so that the signature travels inside the archive.
    Check(platform::signature::SignFolder((zipped / "Beta.app").string(), key), "signing an application");
    // The folder around the application is what gets zipped, which keeps Beta.app as the top entry
    // of the archive.
    Check(platform::archive::Create(platform::archive::Kind::kZip, (folder / "Beta.zip").string(), zipped.string()),
          "zipping");
    Offer("Beta", "Beta.zip", 2, "", kApplications);
  }
  {  // A zip holding a disk image holding a package.
    Package("Eta");
    const fs::path image = folder / "image-Eta";
    fs::create_directories(image);
    // Moved, not copied: the package is then found only inside the image. Each layer has a folder
    // of its own, so that it packs the next one and nothing else.
    fs::rename(folder / "Eta.pkg", image / "Eta.pkg");
    const fs::path zipped = folder / "zipped-Eta";
    fs::create_directories(zipped);
    Check(platform::archive::Create(platform::archive::Kind::kDiskImage, (zipped / "Eta.dmg").string(), image.string()),
          "making a disk image");
    Check(platform::archive::Create(platform::archive::Kind::kZip, (folder / "Eta.zip").string(), zipped.string()),
          "zipping");
    // Mode 1 as for a bare package, because that is what remains once the zip and the image are
    // opened.
    Offer("Eta", "Eta.zip", 1);
  }
  {  // A tgz of paths below the root.
    const fs::path root = folder / "tgz-Zeta";
    App(root / "opt/olvex/Zeta.app");
    Check(platform::signature::SignArchive((folder / "Zeta.tgz").string(), root.string(), key), "signing a tgz");
    Offer("Zeta", "Zeta.tgz", 0);
  }
  {  // A folder of manuals.
    const fs::path outer = folder / "manuals-Theta";
    fs::create_directories(outer / "Theta Manuals/Guide");
    std::ofstream(outer / "Theta Manuals/Guide/index.html") << "<p>Guide</p>";
    // The signature covers the inner folder; the outer one exists only so that the zip holds Theta
    // Manuals as a folder.
    Check(platform::signature::SignFolder((outer / "Theta Manuals").string(), key), "signing manuals");
    Check(platform::archive::Create(platform::archive::Kind::kZip, (folder / "Theta.zip").string(), outer.string()),
          "zipping");
    Offer("Theta", "Theta.zip", 3, "", std::string(kApplications) + "/Olvex Manual");
  }
  // The printer driver of the queue's model, offered as the printer driver group.
  Package("Driver");
  // The driver does not go through Offer, so its two paths are added by hand and it stays out of
  // the list of items.
  files +=
      "<key>/files/Driver.pkg</key><string>Driver.pkg</string><key>/info/drivers.plist</key>"
      "<string>drivers.plist</string>";
  // Laid out unlike Offer's files: everything sits under PrinterDriverInfo, and the display name
  // is one plain string instead of one for each language.
  std::ofstream(folder / "drivers.plist") << Plist(
      "<key>PrinterDriverInfo</key><dict><key>MinimumOS</key><string>10.6</string><key>DisplayName</key>"
      "<string>Printer Driver for the Olvex Sample Printer and for every other model of its "
      "series</string><key>ApplicationDescription</key><dict><key>EN</key><string>The "
      "printer driver of your printer.</string></dict><key>SilentInstall</key><integer>1</integer>"
      "<key>InstallFolderPath</key><string>/opt/olvex</string></dict>");
  // Must come after the last Offer, whose gathered strings it takes in. The updater's own Info
  // entry leads to drivers.plist, the model's entry names the items by the joined list, and the
  // driver has a list to itself.
  std::ofstream(folder / "catalogue.plist") << Plist(
      "<key>Lists</key><dict><key>SoftwareList</key><array><dict><key>Name</key><string>UpdateCenter2"
      "</string><key>Keys</key><dict><key>DriverVersion</key><string>2.0.0</string><key>DriverLocation"
      "</key><string>" +
      base +
      "/files/self.pkg</string><key>DriverSize</key><string>10</string></dict>"
      "</dict><dict><key>Name</key><string>UpdateCenter2Info</string><key>Keys</key><dict><key>"
      "DriverLocation</key><string>" +
      base + "/info/drivers.plist</string></dict></dict>" + blocks +
      "</array><key>ModelList</key><array><dict><key>Name</key><string>OLVEX Sample Printer</string>"
      "<key>Keys</key><dict><key>ScannerDriver</key><string>" +
      software +
      "</string></dict></dict></array><key>PrinterDriver</key><array><dict><key>Name</key><string>Sample "
      "Printer</string><key>Keys</key><dict><key>DriverVersion</key><string>9.00</string><key>"
      "DriverLocation</key><string>" +
      base +
      "/files/Driver.pkg</string><key>DriverSize</key><string>"
      "2097152</string></dict></dict></array></dict><key>Files</key><dict>" +
      files + "</dict>");
  return 0;
}
