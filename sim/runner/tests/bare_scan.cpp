// bare_scan WIDTH HEIGHT OUTPUT: scans the corner of the glass in colour at 300 dpi, straight over USB.
#include <string>

#include "companions/picture/api/picture.h"
#include "companions/transports/port.h"
#include "platform/core/api/bytes.h"

// Sends a 64-byte parameter block with FS W, starts the scan with FS G and fills the picture from
// blocks that each hold one row and a status byte. Exits with 2 on a wrong argument count, 3
// without a scanner and 4 when a transfer fails or a status is not zero.
int main(int argc, char** argv) {
  constexpr int kNoScanner = 3, kScanFailed = 4;
  if (argc != 4) return 2;
  transport::Port port;
  if (!port.Open([](const auto& device) { return device.vendor == platform::usb::MakerVendorId(); })) return kNoScanner;
  platform::Bytes reply;
  const auto ask = [&](const platform::Bytes& bytes, std::size_t replyBytes) {
    reply.assign(replyBytes, 0);
    return port.Write(bytes) && port.Read(reply);
  };

  picture::Picture page(std::stoi(argv[1]), std::stoi(argv[2]), 3, 8);
  platform::ByteWriter block(std::endian::little);
  block.U32(300).U32(300).Fill(8).U32(page.Width()).U32(page.Height()).U8(0x13).U8(8).Fill(2).U8(1).Fill(35);
  if (!ask({0x1C, 'W'}, 1) || !ask(block.Take(), 1) || !ask({0x1C, 'G'}, 14)) return kScanFailed;
  for (std::uint32_t y = 0; y < page.Height(); ++y) {
    std::uint8_t status = 0;
    // The first block comes unasked; an ACK asks for each later one.
    if ((y > 0 && !ask({0x06}, 0)) || !port.Read(page.Row(y)) || !port.Read({&status, 1}) || status) return kScanFailed;
  }
  picture::Save(page, argv[3]);
}
