// Writes the seeds of the film scanner's host fuzz target into the folder that it is given.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz/support/host_script.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kEsc = 0x1B, kFs = 0x1C;

// Bytes not set here stay zero. The values at 0, 4, 16 and 20 are below 256, so one byte holds
// each; 300, low byte first, would need 0x2C and then 0x01.
Bytes ScanBlock() {
  Bytes block(64);
  block[0] = 200, block[4] = 200, block[16] = 64, block[20] = 64, block[24] = 0x13, block[25] = 8, block[29] = 3;
  block[33] = 0x80;
  return block;
}

}  // namespace

// Each seed holds only the host's side, its writes and the lengths of its reads, because the fuzz
// target runs a simulated device that answers. Without exactly one argument it returns 2 and
// writes nothing.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const auto save = [&](const char* name, const fuzz::HostScript& seed) { fuzz::SaveHostScript(folder / name, seed); };
  save("identity", fuzz::HostScript().Write({kEsc, 'I'}).Read(4).Read(19));
  // Each command and its parameters go out as separate writes, with a one-byte read after each.
  save("parameters", fuzz::HostScript()
                         .Write({kEsc, 'R'})
                         .Read(1)
                         .Write({0x90, 0x01, 0x90, 0x01})
                         .Read(1)
                         .Write({kEsc, 'A'})
                         .Read(1)
                         .Write({0, 0, 0, 0, 0x48, 0x0D, 0x4D, 0x12})
                         .Read(1));
  // After the 14 bytes the host reads just 256 more before 'c', so this seed takes the path of a
  // scan broken off by the host.
  save("scan", fuzz::HostScript()
                   .Write({kFs, 'W'})
                   .Read(1)
                   .Write(ScanBlock())
                   .Read(1)
                   .Write({kFs, 'G'})
                   .Read(14)
                   .Read(256)
                   .Op('c')
                   .Read(1));
  // The 1 after 'i' is not an operation: the target takes it as the next byte, and as it is odd,
  // the interpreter starts again as the button listener. Without it, the first byte of the
  // following write would be taken instead.
  save("information", fuzz::HostScript()
                          .Write({kEsc, 0xD2})
                          .Read(4)
                          .Read(256)
                          .Op('a')
                          .Read(4)
                          .Read(256)
                          .Write({kFs, 'F'})
                          .Read(16)
                          .Write({kFs, 'I'})
                          .Read(80)
                          .Write({kFs, 'S'})
                          .Read(64)
                          .Op('i')
                          .Op(1)
                          .Write({kEsc, 'f'})
                          .Read(4)
                          .Read(42));
  return 0;
}
