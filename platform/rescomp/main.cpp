#include <cstdio>

#include "platform/core/api/files.h"
#include "platform/rescomp/compiler.h"

namespace {

// A source of string lists and layouts; far more than any that the tree holds.
constexpr std::uint64_t kSourceMostBytes = 64 << 20;

void Require(OSErr error, const std::string& path, const char* action) {
  if (error) throw rescomp::Error(path + ": cannot be " + action + " (error " + std::to_string(error) + ')');
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 3) {
    std::fputs("usage: olvex-rescomp OUTPUT.rsrc INPUT...\n", stderr);
    return 2;
  }
  std::vector<rescomp::Input> inputs;
  for (const char* path : std::span(argv + 2, argv + argc)) {
    const platform::Result<platform::Bytes> contents = platform::ReadFile(path, kSourceMostBytes);
    Require(contents.error, path, "read");
    inputs.push_back({path, std::string(platform::AsText(*contents))});
  }
  Require(platform::SaveFile(argv[1], rescomp::Compile(std::move(inputs)).Serialize()), argv[1], "written");
  return 0;
} catch (const rescomp::Error& error) {
  std::fprintf(stderr, "%s\n", error.what());
  return 1;
}
