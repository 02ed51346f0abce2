// The yardstick of the scanning benchmarks: an A4 page at 600 dpi in 24-bit colour, read straight off the bus.
#pragma once

#include "companions/transports/port.h"
#include "scan/driver/protocol/protocol.h"

inline constexpr std::uint32_t kDpi = 600;
inline constexpr std::uint32_t kWidth = 4960;
inline constexpr std::uint32_t kHeight = 7016;
inline constexpr std::uint32_t kLineBytes = 3 * kWidth;
inline constexpr std::uint8_t kBandLines = 17;  // fill a block, and a TWAIN memory transfer

// `block` holds a band and its status byte.
inline bool Drain(transport::Port& port, std::span<std::uint8_t> block) {
  using namespace PMDD;
  const SCANPARAMSTRUCT parameters{kDpi, kDpi, 0, 0, kWidth, kHeight, 0x13, 8, 0, 0, kBandLines, 1};
  const auto ask = [&](ByteSpan bytes, std::size_t reply) {
    return port.Write(bytes) && port.Read(block.first(reply));
  };
  if (!ask(Bytes{kFs, 'W'}, 1) || !ask(parameters.Encode(), 1) || !ask(Bytes{kFs, 'G'}, FsInfoBlock::kBytes)) {
    return false;
  }
  const FsInfoBlock header = FsInfoBlock::Parse(block.first<FsInfoBlock::kBytes>()).value();
  for (std::uint32_t i = 0; i < header.fullBlocks; ++i) {
    if (!port.Read(block.first(header.blockBytes + 1)) || !port.Write({&kAck, 1})) return false;
  }
  return port.Read(block.first(header.lastBlockBytes + 1));
}
