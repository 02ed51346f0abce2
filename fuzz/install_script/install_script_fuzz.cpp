// Any bytes, loaded as a setup script with each of the open flags, compile to lines that end with the end mark,
// and every section, line and field of them can be walked, counted, expanded and read as a number.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "install/script/api/inf_walk.h"

namespace {

using install::script::CInfWalk;
using install::script::CInfWalkInfo;

void Require(bool holds) {
  if (!holds) std::abort();
}

void Walk(CInfWalkInfo& walk) {
  const install::script::CompiledScript& script = *walk.Script();
  Require(script.size() >= 3 && script.back() == install::script::kEndMark && script[script.size() - 2] == 0);
  // Every header line names a section; walk each one.
  for (const char16_t* line = script.data(); *line != install::script::kEndMark;
       line = CInfWalk::QueryNextInfLine(line)) {
    if (line[0] != u'[') continue;
    const std::u16string_view header(line);
    const std::size_t close = header.find(u']');
    // A section without a name is found but never counted.
    if (close == std::u16string_view::npos || close == 1) continue;
    const std::u16string section(header.substr(1, close - 1));
    const std::size_t count = walk.GetLineCount(section);
    std::size_t seen = 0;
    for (bool found = walk.FindFirstLine(section); found; found = walk.FindNextLine()) {
      ++seen;
      std::u16string text, key, value, field, expanded;
      Require(walk.GetLineText(text));
      walk.GetLineText(key, value);
      const std::size_t fields = walk.GetFieldCount();
      for (std::size_t n = 0; n <= fields + 1; ++n) {
        if (!walk.GetStringField(n, field)) continue;
        Require(field.find(u'"') == std::u16string::npos);
        (void)CInfWalkInfo::hatol(field);
      }
      // Expansion and a lookup by the line's own key leave the walk where it was.
      walk.ReplaceStringFromSection(section, text, expanded);
      Require(walk.SaveRestorePosition(true));
      if (!key.empty() && key.find(u'"') == std::u16string::npos) Require(walk.FindFirstLine(section, key));
      Require(walk.SaveRestorePosition(false));
      std::u16string again;
      Require(walk.GetLineText(again) && again == text);
    }
    Require(seen == count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("olvex-script-fuzz-" + std::to_string(::getpid()) + ".oif");
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (std::uint32_t flags : {0U, 1U, 2U}) {
    CInfWalkInfo walk;
    Require(walk.OpenInfFileA(file.c_str(), flags, install::script::kDefaultCStringEncoding));
    Walk(walk);
  }
  std::filesystem::remove(file);
  return 0;
}
