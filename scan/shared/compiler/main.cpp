// olvex-hwcomp description|identifiers|network-identifiers|version OUTPUT INPUT...
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "scan/shared/compiler/api/compiler.h"

namespace {

// A hardware description's source; far more than any that the tree holds.
constexpr std::uint64_t kSourceMostBytes = 64 << 20;

using Compiler = platform::Bytes (*)(std::string_view);

Compiler CompilerFor(std::string_view kind) {
  if (kind == "description") return hrd::CompileDescription;
  if (kind == "identifiers") return hrd::CompileIdentifiers;
  if (kind == "network-identifiers") return hrd::CompileNetworkIdentifiers;
  if (kind == "version") return hrd::CompileVersion;
  return nullptr;
}

// Several inputs joined into one text.
class Source {
 public:
  bool Append(const std::string& path) {
    const auto bytes = platform::ReadFile(path, kSourceMostBytes);
    // Counts the lines before this input, so it must run before the text is appended.
    starts_.push_back({path, static_cast<int>(std::ranges::count(text_, '\n'))});
    // The added line end keeps an input's last line from merging with the next input's first, and
    // gives every input a distinct start.
    text_.append(platform::AsText(*bytes)).push_back('\n');
    return static_cast<bool>(bytes);
  }

  const std::string& Text() const { return text_; }

  // "path:line" for a line of the joined text.
  std::string Place(int line) const {
    const auto input = std::find_if(starts_.rbegin(), starts_.rend(), [&](const Start& s) { return s.line < line; });
    return input->path + ":" + std::to_string(line - input->line);
  }

 private:
  struct Start {
    std::string path;
    int line;
  };

  std::string text_;
  std::vector<Start> starts_;
};

int Fail(const std::string& message) {
  std::cerr << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Too few arguments and an unknown kind both end as null, so one usage message covers them.
  const Compiler compile = arguments.size() >= 3 ? CompilerFor(arguments[0]) : nullptr;
  if (!compile) return Fail("usage: olvex-hwcomp description|identifiers|network-identifiers|version OUTPUT INPUT...");

  Source source;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    if (!source.Append(arguments[i])) return Fail(arguments[i] + ": cannot be read");
  }
  try {
    // The text is compiled before SaveFile is entered, so a compile error leaves the output file
    // as it was.
    if (platform::SaveFile(arguments[1], compile(source.Text())) != platform::kNoErr) {
      return Fail(arguments[1] + ": cannot be written");
    }
  } catch (const hrd::CompileError& error) {
    return Fail(source.Place(error.Line()) + ": " + error.what());
  }
  return 0;
}
