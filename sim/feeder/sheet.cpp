/*
 * Turns two pages into the byte lines of one sheet. The caller asks NextPacket for the sides and
 * number of lines that come next, then passes that packet to AppendLines, which renders them. Both
 * rely on the count of lines sent per side, which only rendering advances, so each packet must be
 * rendered before the next is requested.
 */
#include "sim/feeder/sheet.h"

#include <algorithm>
#include <span>
#include <utility>

namespace sim::feeder {
namespace {

// The sides are read at the same pace, but leave the device's buffer in whatever runs happen to be ready.
constexpr Packet kRhythm[] = {{Packet::kFrontFirst, 7}, {Packet::kBackFirst, 9}, {Packet::kFront, 32},
                              {Packet::kBack, 32},      {Packet::kBack, 5},      {Packet::kFrontFirst, 32},
                              {Packet::kFront, 5},      {Packet::kBackFirst, 32}};

}  // namespace

// Measures `sides_`, since the parameters have been moved from by then; this relies on `sides_`
// being declared before `lines_`. An 80-line page with 50 page lines allowed gives 50, and an
// empty one gives 1. `pageLines` must be at least 1 for the clamp to be valid.
Sheet::Sheet(Page front, Page back, const FeederScan& scan, const GreyMix& mix)
    : sides_{std::move(front), std::move(back)},
      scan_(scan),
      mix_(mix),
      lines_(std::clamp(std::max(sides_[0].HeightAt(scan.resolutionY), sides_[1].HeightAt(scan.resolutionY)), 1u,
                        scan.pageLines)) {}

// The inner minimum keeps the unsigned difference from wrapping when more than `limit` lines have
// gone. In simplex the back never has any left.
std::uint32_t Sheet::Left(int side, std::uint32_t limit) const {
  return side == 0 || scan_.duplex ? limit - std::min(limit, sent_[side]) : 0;
}

Packet Sheet::NextPacket(std::uint32_t limit) {
  Packet packet = kRhythm[packets_++ % std::size(kRhythm)];
  const std::uint32_t front = Left(0, limit), back = Left(1, limit);
  if (front == 0) packet.sides = Packet::kBack;
  if (back == 0) packet.sides = Packet::kFront;
  // An alternating packet takes equally from both sides, so the shorter remainder decides: with 3
  // front and 5 back lines left, a packet of 9 shrinks to 6.
  const std::uint32_t room = packet.sides == Packet::kFront  ? front
                             : packet.sides == Packet::kBack ? back
                                                             : 2 * std::min(front, back);
  packet.lines = static_cast<std::uint8_t>(std::min<std::uint32_t>(packet.lines, room));
  return packet;
}

void Sheet::AppendLines(Packet packet, Bytes& out) {
  const bool alternates = packet.sides == Packet::kFrontFirst || packet.sides == Packet::kBackFirst;
  // Relies on the order of Packet::Sides, in which both kinds that begin with the back come last.
  // Seven lines with the front first are four front and three back lines.
  int side = packet.sides >= Packet::kBackFirst ? 1 : 0;
  for (int i = 0; i < packet.lines; ++i, side ^= alternates ? 1 : 0) AppendLine(side, out);
}

void Sheet::AppendLine(int side, Bytes& out) {
  const Page& page = sides_[side];
  const std::int64_t row = page.Under(sent_[side]++, scan_.resolutionY);
  // The new bytes are zero, which the 1-bit case needs because it only sets bits. The span is
  // taken afterwards, as growing may move the buffer.
  out.resize(out.size() + scan_.lineBytes);
  const auto line = std::span(out).last(scan_.lineBytes);
  for (std::uint32_t x = 0; x < scan_.width; ++x) {
    const std::int64_t column = page.Under(scan_.left + x, scan_.resolutionX);
    std::uint32_t grey = 0;
    for (int channel = 0; channel < 3; ++channel) {
      const auto sample = static_cast<std::uint8_t>(page.Sample(column, row, channel) >> 8);
      if (scan_.bitsPerPixel == 24) line[3 * x + channel] = sample;
      grey += sample * mix_.weights[channel];
    }
    // The default weights add up to 128, so a shift of 7 keeps white at 255. Weights from the host
    // may add up to more, hence the cap.
    grey = std::min(grey >> mix_.shift, 255u);
    if (scan_.bitsPerPixel == 8) line[x] = static_cast<std::uint8_t>(grey);
    // The leftmost pixel is the highest bit, and a set bit means bright: pixel 1 sets 0x40.
    if (scan_.bitsPerPixel == 1 && grey >= scan_.threshold) line[x / 8] |= 0x80 >> x % 8;
  }
}

}  // namespace sim::feeder
