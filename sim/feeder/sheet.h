// One sheet on its way past the two sensors, and the packets in which its lines leave the device.
#pragma once

#include <array>
#include <cstdint>

#include "sim/feeder/api/feeder_scanner.h"

namespace sim::feeder {

struct GreyMix {
  std::array<std::uint32_t, 3> weights{25, 78, 25};
  std::uint32_t shift = 7;
};

struct Packet {
  enum Sides : std::uint8_t { kFront, kFrontFirst, kBackFirst, kBack };
  Sides sides;
  std::uint8_t lines;
};

class Sheet {
 public:
  Sheet(Page front, Page back, const FeederScan& scan, const GreyMix& mix);

  // Of each side: those of the longer one, up to the page lines that the host allows.
  std::uint32_t Lines() const { return lines_; }
  std::uint32_t FrontLinesSent() const { return sent_[0]; }
  bool Done() const { return Left(0, lines_) + Left(1, lines_) == 0; }

  // A packet that takes neither side beyond line `limit`. At least one side must have a line left before it.
  Packet NextPacket(std::uint32_t limit);
  void AppendLines(Packet packet, Bytes& out);

 private:
  std::uint32_t Left(int side, std::uint32_t limit) const;
  void AppendLine(int side, Bytes& out);

  std::array<Page, 2> sides_;
  FeederScan scan_;
  GreyMix mix_;
  std::uint32_t lines_;
  std::array<std::uint32_t, 2> sent_{};
  std::size_t packets_ = 0;
};

}  // namespace sim::feeder
