// bare_token N: opens the token inquiry of the scanner on USB with FS Y, asks "INFO" N times and ends with "FIN ",
// straight over USB. Prints the acknowledgement in hex, then each reply's header up to "#---" and its data block, zero
// bytes as ".". Exits 3 without a scanner and 4 when a transfer fails.
#include <algorithm>
#include <cstdio>
#include <string>

#include "companions/transports/port.h"
#include "platform/core/api/bytes.h"

namespace {

std::string Shown(std::span<const std::uint8_t> bytes) {
  std::string text(platform::AsText(bytes));
  std::ranges::replace(text, '\0', '.');
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kNoScanner = 3, kFailed = 4;
  if (argc != 2) return 2;
  transport::Port port;
  if (!port.Open([](const auto& device) { return device.vendor == platform::usb::MakerVendorId(); })) return kNoScanner;
  const auto send = [&](std::string_view text) { return port.Write(platform::AsBytes(text)); };

  std::uint8_t ack = 0;
  if (!send("\x1C"
            "Y") ||
      !port.Read({&ack, 1}))
    return kFailed;
  std::printf("FS Y %02x\n", ack);
  for (int i = 0; i < std::stoi(argv[1]); ++i) {
    platform::Bytes header(64);
    if (!send("INFOx0000000") || !port.Read(header)) return kFailed;
    const std::string text = Shown(header);
    const std::size_t end = text.find("#---");
    if (end == std::string::npos) return kFailed;
    platform::Bytes block(std::stoul(text.substr(5, 7), nullptr, 16));
    if (block.size() > 4096 || !port.Read(block)) {
      std::printf("%s (no block)\n", text.substr(0, end + 4).c_str());
      continue;
    }
    std::printf("%s %s\n", text.substr(0, end + 4).c_str(), Shown(block).c_str());
  }
  platform::Bytes finish(64);
  if (!send("FIN x0000000") || !port.Read(finish)) return kFailed;
  std::printf("%s\n", Shown(finish).substr(0, 16).c_str());
}
