// record_device_replies FOLDER: writes the simulated scanner's side of every session there, as the seeds.
#include <cstdio>
#include <filesystem>

#include "fuzz/driver/session.h"
#include "platform/core/api/files.h"
#include "sim/scanner/api/scanner.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (std::uint8_t code = 0; code < fuzz::Plan::kCount; ++code) {
    // The low two bits of the code pick the level, so 6 gives type 2 and kD1, while types 1 and 3
    // both get kFs.
    constexpr sim::Level kLevels[] = {sim::Level::kEsc, sim::Level::kFs, sim::Level::kD1, sim::Level::kFs};
    const fuzz::Plan plan(code);
    sim::Scanner scanner({.level = kLevels[plan.commandType],
                          .minResolution = 1,
                          .feeder = sim::FeederConfig{.sizeSensors = true, .detectsPageEnd = true},
                          .focus = sim::FocusConfig{}});
    scanner.LoadFeeder(std::vector(4, sim::NoisePage(85, 110, 10)));
    scanner.WarmUp(3);

    platform::ByteWriter seed;
    // The code goes first because the fuzz target takes byte 0 as the plan and replays the rest as
    // replies.
    seed.U8(code);
    // Fills the whole span or fails, keeping each piece in the order it came: a request for 10
    // bytes answered by 4 and then 6 adds both to the seed. A read of 0 bytes ends it with false.
    const auto read = [&](std::span<std::uint8_t> bytes) {
      for (std::size_t count = 0; !bytes.empty(); bytes = bytes.subspan(count)) {
        if ((count = scanner.Read(bytes)) == 0) return false;
        seed.Put(bytes.first(count));
      }
      return true;
    };
    const int pages = fuzz::RunSession(plan, {read, [&](platform::ByteSpan bytes) { scanner.Write(bytes); }});
    // Fewer than three pages means that some scan failed, so the run stops there with 1; seeds
    // saved for lower codes stay.
    if (pages != 3 || platform::SaveFile(folder / std::to_string(code), seed.Written()) != platform::kNoErr) {
      std::fprintf(stderr, "session %d, which scanned %d pages, makes no seed\n", code, pages);
      return 1;
    }
  }
}
