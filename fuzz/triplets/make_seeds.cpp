// Writes the seed sessions of the triplets fuzz target into the folder it is given: the scans that a host asks of the
// source, in each mode and way of transfer, from the glass and the feeder, and some that the scanner interrupts.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/triplets/steps.h"

namespace {

using fuzz::triplets::Writer;

// The simulator's faults, in the order of its list.
constexpr std::uint8_t kJam = 0, kStall = 4, kUnplug = 5;

std::vector<Writer> Sessions() {
  std::vector<Writer> sessions;
  // Gray, into a buffer of a few rows at a time.
  sessions.emplace_back(true)
      .Set(ICAP_PIXELTYPE, TWPT_GRAY)
      .Set(ICAP_XRESOLUTION, 150)
      .Set(ICAP_YRESOLUTION, 150)
      .Enable()
      .Memory(8192, 64)
      .EndTransfer()
      .Disable()
      .Close();
  // Colour as one native picture, from a host that is not the suite's own.
  sessions.emplace_back(false)
      .Set(ICAP_PIXELTYPE, TWPT_RGB)
      .Set(ICAP_XRESOLUTION, 75)
      .Set(ICAP_YRESOLUTION, 75)
      .Enable()
      .Native()
      .EndTransfer()
      .Disable();
  // Black and white with a halftone and contrast, into a small buffer.
  sessions.emplace_back(true)
      .Set(ICAP_PIXELTYPE, TWPT_BW)
      .Set(ICAP_BITDEPTH, 1)
      .Set(ICAP_HALFTONES, 1)
      .Set(ICAP_CONTRAST, 20)
      .Set(ICAP_XRESOLUTION, 100)
      .Set(ICAP_YRESOLUTION, 100)
      .Enable()
      .Memory(1024, 64)
      .EndTransfer()
      .ResetPending()
      .Disable();
  // Both sides of four sheets from the feeder.
  Writer& feeder = sessions.emplace_back(true)
                       .Set(CAP_FEEDERENABLED, 1)
                       .Set(CAP_DUPLEXENABLED, 1)
                       .Set(CAP_XFERCOUNT, 4)
                       .Set(ICAP_XRESOLUTION, 75)
                       .Set(ICAP_YRESOLUTION, 75)
                       .Enable();
  for (int page = 0; page < 4; ++page) feeder.Memory(16384, 64).EndTransfer();
  feeder.Disable();
  // A frame in inches, a quarter inch square.
  sessions.emplace_back(true)
      .Set(ICAP_UNITS, TWUN_INCHES)
      .SetFrame(32, 32, 96, 96)
      .Set(ICAP_XRESOLUTION, 150)
      .Set(ICAP_YRESOLUTION, 150)
      .Set(ICAP_ORIENTATION, 1)
      .Enable()
      .Memory(4096, 64)
      .EndTransfer()
      .Disable();
  // A jam in the feeder, a stall on the glass and a scanner that goes and comes back.
  sessions.emplace_back(true)
      .Set(CAP_FEEDERENABLED, 1)
      .Enable()
      .Fault(kJam, 10)
      .Memory(4096, 64)
      .ClearJam()
      .EndTransfer()
      .ResetPending()
      .Disable()
      .Set(CAP_FEEDERENABLED, 0)
      .Fault(kStall, 20)
      .Enable()
      .Native()
      .Wait()
      .ResetPending()
      .Disable()
      .Fault(kUnplug, 5)
      .Enable()
      .Memory(4096, 8)
      .Replug()
      .Close()
      .Open()
      .Enable()
      .Native()
      .EndTransfer();
  // The scanner's button, then a scan that the host starts after closing and opening the source again.
  sessions.emplace_back(false)
      .PressButton()
      .Wait()
      .Close()
      .Open()
      .Set(ICAP_PIXELTYPE, TWPT_GRAY)
      .Set(ICAP_BITDEPTH, 16)
      .Enable()
      .Native()
      .EndTransfer()
      .Disable();
  return sessions;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int index = 0;
  for (const Writer& session : Sessions()) {
    const std::vector<std::uint8_t>& bytes = session.Bytes();
    std::ofstream(folder / ("session-" + std::to_string(index++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
