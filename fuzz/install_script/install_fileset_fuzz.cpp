// Any bytes, as a package's setup file and table file at once, open as a file set whose lookups, table texts,
// expansions and expressions all answer without running past the text; and the same bytes, as the hidden result
// file and the result property list that started programs leave in the shared temporary folder, give an exit code.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "install/actions/api/install_act.h"
#include "install/script/api/file_set.h"
#include "platform/core/api/folders.h"

namespace {

namespace fs = std::filesystem;
using install::script::CInfWalkList;

void IgnoreFailure(const std::string&) {}

void Write(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Query(CInfWalkList& list) {
  std::vector<std::string> lines;
  install::script::CInfWalkInfo* setup = list.GetCurrentEif();
  if (!setup) return;
  for (const char16_t* line = setup->Script()->data(); *line != install::script::kEndMark;
       line = install::script::CInfWalk::QueryNextInfLine(line)) {
    if (line[0] != u'[') continue;
    const std::u16string_view header(line);
    const std::size_t close = header.find(u']');
    if (close == std::u16string_view::npos || close == 1) continue;
    const std::string section = install::script::Utf8(header.substr(1, close - 1));
    std::vector<std::string> keys;
    list.GetEntryName(&section, keys, true);
    for (const std::string& key : keys) {
      std::string value, text;
      for (std::size_t field : {std::size_t{0}, std::size_t{1}, std::size_t{2}, static_cast<std::size_t>(-1)}) {
        if (list.GetInfFileKeyValueWithBaseSection(section, key, field, value, true)) {
          (void)CInfWalkList::hatol(value);
          list.ReplaceString(value, nullptr, nullptr, true, true);
        }
      }
      list.GetCsvFileKeyValue(section, key, text, nullptr, true, true, install::script::kCsvSearchKey);
      list.GetCsvFileKeyValue(section, key, text, nullptr, true, false, install::script::kCsvSearchLine);
      std::vector<std::string> fields;
      if (list.GetInfFileKeyValue(section, key, static_cast<std::size_t>(-1), value, false)) {
        list.GetFiledToArray(value, fields, true);
      }
      // A lookup of names leaves the walk where it was.
      const char16_t* before = setup->CurrentLine();
      std::vector<std::string> names;
      list.GetEntryName(&section, names, false);
      if (setup->CurrentLine() != before) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The user's own temporary folder, which lies below OLVEX_HOME in a test and goes with it.
  static const fs::path folder = [] {
    const fs::path path = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) /
                          ("olvex-fileset-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
    fs::current_path(path);
    CInfWalkList::SetStartFailureFunc(IgnoreFailure);
    return path;
  }();
  Write(folder / "Setup.oif", data, size);
  Write(folder / "Setup.csv", data, size);
  {
    CInfWalkList list;
    list.SetSearchField("English");
    Query(list);
    std::uint32_t steps = 0;
    list.AddSection("A", &steps, false);
    list.BackSection(0);
    list.DeleteSection(0);
  }

  const std::string shared = platform::FolderPath(platform::Folder::kSharedTemporary);
  Write(fs::path(shared) / ".olvextempBV", data, size);
  Write(fs::path(shared) / "olvextempBV.plist", data, size);
  install::actions::ActBasicInfo basic;
  install::actions::NCInstallAct act;
  act.setActBasicInfo(&basic);
  (void)act.getExitCode();
  (void)act.getPlistExitCode();
  fs::remove(fs::path(shared) / ".olvextempBV");
  fs::remove(fs::path(shared) / "olvextempBV.plist");
  return 0;
}
