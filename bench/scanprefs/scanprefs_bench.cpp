// Saving a scanner's address list of 50 entries, as the settings utility does it: each entry is one record of the
// user's settings file and one of the machine-wide file, and each record is a whole-file rewrite with its flush. The
// yardstick writes and flushes the same number of bytes once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"
#include "scan/shared/api/connection_prefs.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

FSSpec Spec(const fs::path& path) { return *platform::FSSpecFromPosixPath(path.native()); }

void SaveFiftyEntries(benchmark::State& state) {
  const fs::path folder = test::Home() / "save";
  fs::create_directories(folder);
  const FSSpec user = Spec(folder / "Olvex Setting Prefs");
  const FSSpec machine = Spec(folder / "Olvex Setting LM Prefs");
  platform::CreateResFile(user, 'oStW', 'pref');
  platform::CreateResFile(machine, 'oStW', 'pref');
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (std::uint16_t i = 0; i < kMaxAddressEntries; ++i) {
      MacIPAddress entry{};
      entry.name.Assign("Network Scanner " + std::to_string(i + 1));
      entry.address.Assign("192.0.2." + std::to_string(i + 1));
      entry.macAddress.Assign("02004F4C56" + std::to_string(10 + i));
      entry.automatic = 1;
      benchmark::DoNotOptimize(OlSetResIndexedCUAddress(&user, &entry, i));
      benchmark::DoNotOptimize(OlSetResLMAddress(&machine, &entry, i));
    }
  }
  bytes = fs::file_size(folder / "Olvex Setting Prefs") + fs::file_size(folder / "Olvex Setting LM Prefs");
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SaveFiftyEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void OneWriteOfTheSameBytes(benchmark::State& state) {
  const fs::path file = test::Home() / "once";
  const std::string bytes(2 * kMaxAddressEntries * 200, 'x');
  for (auto _ : state) {
    const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    benchmark::DoNotOptimize(write(descriptor, bytes.data(), bytes.size()));
    fsync(descriptor);
    close(descriptor);
  }
}
BENCHMARK(OneWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
