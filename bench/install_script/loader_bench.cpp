// Loading a 15 MB UTF-16 table file with tabs into the setup-script reader, against converting the same file with
// iconv. LoadAgainstIconv times the two in turn within one run and reports the ratio of their times.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/script/api/inf_walk.h"

namespace {

namespace fs = std::filesystem;
using install::script::CInfWalk;

// As large a table as the reader takes: it refuses a file above 16 MiB, and a refusal would be timed as a load.
constexpr std::size_t kFileBytes = 15u << 20;

// A table of many languages: a key, the default text and further columns, some quoted with commas inside.
const fs::path& TableFile() {
  static const fs::path path = [] {
    const fs::path file = fs::temp_directory_path() / ("olvex-bench-" + std::to_string(::getpid()) + ".csv");
    std::u16string text = u"\xFEFF[Languages]\r\nLanguage\tEnglish\tEnglish\tJapanese\tGerman\r\n[Strings]\r\n";
    for (int i = 0; text.size() * 2 < kFileBytes; ++i) {
      const std::u16string n = install::script::Utf16(std::to_string(i));
      text += u"KEY_" + n + u"\tDefault text " + n + u"\t\"English, text " + n +
              u"\"\t\x65E5\x672C\x8A9E\x306E\x30C6\x30AD\x30B9\x30C8 " + n + u"\tDeutscher Text " + n + u"\r\n";
      if (i % 1000 == 0) text += u"; a comment line\r\n";
    }
    std::ofstream out(file, std::ios::binary);
    for (char16_t unit : text) {
      const char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
      out.write(bytes, 2);
    }
    return file;
  }();
  return path;
}

std::size_t LoadWithReader(const fs::path& file) {
  CInfWalk walk;
  if (!walk.OpenInfFileA(file.c_str(), install::script::kTabIsComma, install::script::kDefaultCStringEncoding)) {
    return 0;
  }
  return walk.Script()->size();
}

std::size_t ConvertWithIconv(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(fs::file_size(file), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::string out(bytes.size() * 2, '\0');
  iconv_t converter = iconv_open("UTF-8", "UTF-16");
  char* from = bytes.data();
  char* to = out.data();
  std::size_t fromLeft = bytes.size(), toLeft = out.size();
  iconv(converter, &from, &fromLeft, &to, &toLeft);
  iconv_close(converter);
  return out.size() - toLeft;
}

void LoadTable(benchmark::State& state) {
  const fs::path& file = TableFile();
  for (auto _ : state) {
    const std::size_t compiled = LoadWithReader(file);
    if (compiled == 0) state.SkipWithError("the reader did not load the table");
    benchmark::DoNotOptimize(compiled);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

void IconvTable(benchmark::State& state) {
  const fs::path& file = TableFile();
  for (auto _ : state) benchmark::DoNotOptimize(ConvertWithIconv(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

void LoadAgainstIconv(benchmark::State& state) {
  const fs::path& file = TableFile();
  using Clock = std::chrono::steady_clock;
  Clock::duration reader{}, converter{};
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::size_t compiled = LoadWithReader(file);
    const auto middle = Clock::now();
    if (compiled == 0) state.SkipWithError("the reader did not load the table");
    benchmark::DoNotOptimize(compiled);
    benchmark::DoNotOptimize(ConvertWithIconv(file));
    reader += middle - start;
    converter += Clock::now() - middle;
  }
  state.counters["ratio"] = std::chrono::duration<double>(reader) / std::chrono::duration<double>(converter);
}

BENCHMARK(LoadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvTable)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAgainstIconv)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
