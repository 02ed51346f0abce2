// The least host that can hold a conversation with the scanner.
#pragma once

#include <gtest/gtest.h>

#include "platform/core/api/bytes.h"
#include "sim/scanner/api/scanner.h"

namespace sim {

inline const Bytes kAck{0x06};
inline const Bytes kNak{0x15};

// The fields of a parameter block that the tests vary.
struct Request {
  std::uint32_t dpi = 300, left = 0, top = 0, width = 16, height = 10;
  std::uint8_t mode = 0x13, depth = 8, unit = 0, blockLines = 4, mirror = 0, gamma = 0;
};

struct Scan {
  Bytes header;
  Bytes pixels;
  Bytes statuses;
};

class Host : public Scanner {
 public:
  using Scanner::Scanner;

  // Sends bytes and takes all that comes back, in pieces that do not line up with anything.
  Bytes Ask(const Bytes& bytes) {
    Write(bytes);
    Bytes reply;
    for (std::uint8_t piece[101]; const std::size_t count = Read(piece);)
      reply.insert(reply.end(), piece, piece + count);
    return reply;
  }
  Bytes Esc(std::uint8_t letter) { return Ask({0x1B, letter}); }
  Bytes Fs(std::uint8_t letter) { return Ask({0x1C, letter}); }
  Bytes Esc(std::uint8_t letter, const Bytes& parameters) { return Esc(letter) == kAck ? Ask(parameters) : kNak; }

  Bytes Set(const Request& r) {
    platform::ByteWriter out(std::endian::little);
    out.U32(r.dpi).U32(r.dpi).U32(r.left).U32(r.top).U32(r.width).U32(r.height).U8(r.mode).U8(r.depth).U8(r.unit);
    out.U8(0).U8(r.blockLines).U8(r.gamma).Fill(3).U8(128).Fill(2).U8(r.mirror).Fill(27);
    EXPECT_EQ(Fs('W'), kAck);
    return Ask(out.Take());
  }

  // Acknowledges blocks until one has any of the status bits `stopAt`, or none comes.
  Scan ExtendedScan(const Request& request, std::uint8_t stopAt = 0x80) {
    EXPECT_EQ(Set(request), kAck);
    Bytes block = Fs('G');
    Scan scan{.header = {block.begin(), block.begin() + 14}};
    for (block.erase(block.begin(), block.begin() + 14); !block.empty(); block = Ask(kAck)) {
      scan.pixels.insert(scan.pixels.end(), block.begin(), block.end() - 1);
      scan.statuses.push_back(block.back());
      if ((block.back() & stopAt) || !Scanning()) break;
    }
    return scan;
  }

  Scan StandardScan(const Request& r) {
    platform::ByteWriter out(std::endian::little);
    EXPECT_EQ(Esc('C', {r.mode}), kAck);
    EXPECT_EQ(Esc('D', {r.depth}), kAck);
    EXPECT_EQ(Esc('R', out.U16(r.dpi).U16(r.dpi).Take()), kAck);
    EXPECT_EQ(Esc('A', out.U16(r.left).U16(r.top).U16(r.width).U16(r.height).Take()), kAck);
    EXPECT_EQ(Esc('d', {r.blockLines}), kAck);
    Scan scan;
    for (Bytes block = Esc('G'); !block.empty(); block = Ask(kAck)) {
      scan.header.assign(block.begin(), block.begin() + 6);
      scan.statuses.push_back(block[1]);
      scan.pixels.insert(scan.pixels.end(), block.begin() + 6, block.end());
      if (block[1] != 0) break;
    }
    return scan;
  }
};

inline Bytes PixelsOf(const picture::Picture& picture) { return {picture.Bytes().begin(), picture.Bytes().end()}; }

}  // namespace sim
