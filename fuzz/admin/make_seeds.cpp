// Writes one seed for each kind of request, with the paths and arguments that installing sends.
#include <fstream>

#include "platform/admin/wire.h"

// Encodes a fixed table of steps and stores each result as its own file in the folder given as the
// sole argument, which must already exist because nothing here creates it.
int main(int argc, char** argv) {
  using Kind = platform::admin::Step::Kind;
  if (argc != 2) return 2;
  // Fields are positional, with the target before the argument, so a step such as kOwner that has
  // only an argument needs the empty string between.
  const platform::admin::Step steps[] = {
      {Kind::kPackageInstall, "/tmp/olvex/Driver.pkg"},
      {Kind::kMove, "/tmp/olvex/Tool.app", "/Applications/Olvex"},
      {Kind::kRemove, "/Applications/Olvex/Tool.app"},
      {Kind::kRemoveHiddenFiles, "/Library/Documentation/Olvex"},
      {Kind::kStandardPermissions, "/Applications/Olvex/Tool.app"},
      {Kind::kPermissions, "/Library/Printers/Olvex", "", "ug+wr,o+r,o-w"},
      {Kind::kOwner, "/Library/Printers/Olvex", "", "root:admin"},
      {Kind::kCreateFolder, "/Library/Printers/Olvex/Firmware/../x"},
      {Kind::kCopySubfolders, "/tmp/olvex/Manuals", "/Library/Documentation/Olvex"},
      {Kind::kRunScript, "/tmp/olvex/ab12cd.sh"},
      {Kind::kExpandTar, "/tmp/olvex/Tools.tgz", "", "xzpf"},
  };
  int index = 0;
  for (const auto& step : steps) {
    const platform::Bytes request = platform::admin::wire::EncodeRequest(step);
    // Numbering starts at 0, so the eleven steps give request-0 to request-10; the temporary
    // stream flushes and closes when the statement ends.
    std::ofstream(std::string(argv[1]) + "/request-" + std::to_string(index++), std::ios::binary)
        .write(reinterpret_cast<const char*>(request.data()), static_cast<std::streamsize>(request.size()));
  }
}
