/*
 * Feeds one page to the host block by block and lets planned faults bend the headers, the status
 * bytes or the connection on the way. The constructor queues the first block, after the one header
 * of an extended scan, and each later QueueNextBlock moves nextLine_ on by up to blockLines_.
 * Image lines are rendered only as Output is read, from the renderer held here, so this object
 * must outlive them or Output be cleared first.
 */
#include "sim/scanner/page_transfer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/core/api/bytes.h"
#include "sim/scanner/protocol.h"
#include "sim/scanner/settings.h"

namespace sim {
namespace {

using namespace protocol;

constexpr std::uint8_t kNotStx = 0x7F;
constexpr std::uint32_t kOversizedBlock = 16 << 20;

}  // namespace

// Zeros pad the two bytes to the full length of the header they replace: 2 + 3 * 4 = 14, or 2 + 2
// * 2 = 6.
Bytes Refusal(Framing framing, std::uint8_t status) {
  Bytes header{kStx, status};
  header.resize(framing == Framing::kExtended ? 14 : 6);
  return header;
}

PageTransfer::PageTransfer(Machine& machine, Output& output, Framing framing, const Page& page,
                           std::vector<PlannedFault> faults)
    : machine_(machine),
      output_(output),
      framing_(framing),
      faults_(std::move(faults)),
      renderer_(machine.config, machine.settings, machine.toneTables, page),
      lineBytes_(LineBytes(machine.settings)),
      height_(machine.settings.height),
      blockLines_(std::max<std::uint32_t>(machine.settings.linesPerBlock, 1)),
      linesOfPage_(height_) {
  const ScanSettings& settings = machine.settings;
  // A blank back has no extent of its own, and is taken to fill the area.
  if (UsesFeeder(settings.unit) && machine.config.feeder->detectsPageEnd && page.Image().Height() > 0) {
    // Paper of 550 lines under an area with top 100 and height 700 gives 550 - 100 = 450; a sheet
    // that ends above the area gives 0.
    linesOfPage_ = std::clamp(page.HeightAt(DpiY(settings)), settings.top, settings.top + height_) - settings.top;
  }
  if (framing == Framing::kExtended) QueueExtendedHeader();
  QueueNextBlock();
}

bool PageTransfer::Strikes(Fault fault, std::uint32_t end) const {
  // A fault planned beyond the page strikes in the last block, and a fault keeps striking in the
  // blocks after its own.
  return std::ranges::any_of(faults_, [&](const PlannedFault& planned) {
    return planned.fault == fault && (planned.point.line < end || end == height_);
  });
}

void PageTransfer::QueueExtendedHeader() {
  // The - 1 keeps the last block from being empty: 400 lines in blocks of 200 make one full block
  // and a last one of 200. The height must be at least 1.
  const std::uint32_t fullBlocks = (height_ - 1) / blockLines_;
  const auto size = [&](std::uint32_t lines) {
    return Strikes(Fault::kOversizedHeader, height_) ? kOversizedBlock : lines * lineBytes_;
  };
  platform::ByteWriter out(std::endian::little);
  out.U8(Strikes(Fault::kBadHeader, height_) ? kNotStx : kStx).U8(0);
  out.U32(size(blockLines_)).U32(fullBlocks).U32(size(height_ - fullBlocks * blockLines_));
  output_.Queue(out.Take());
}

void PageTransfer::QueueStandardHeader(std::uint8_t status, std::uint32_t lines, std::uint32_t end) {
  const bool oversized = Strikes(Fault::kOversizedHeader, end);
  platform::ByteWriter out(std::endian::little);
  out.U8(Strikes(Fault::kBadHeader, end) ? kNotStx : kStx).U8(status);
  out.U16(oversized ? 0xFFFF : lineBytes_).U16(oversized ? 0xFFFF : lines);
  output_.Queue(out.Take());
}

void PageTransfer::QueueNextBlock() {
  const std::uint32_t lines = std::min(blockLines_, height_ - nextLine_);
  const std::uint32_t end = nextLine_ + lines;
  if (Strikes(Fault::kUnplug, end) && machine_.connected) {
    machine_.connected = false;
    machine_.unplugged = std::chrono::steady_clock::now();
  }
  // Leaves before nextLine_ moves, so nothing is queued and the answer is still awaited.
  if (Strikes(Fault::kStall, end) || !machine_.connected) return;

  const bool jam = Strikes(Fault::kJam, end);
  const bool fatal = jam || Strikes(Fault::kFatalBlock, end);
  const bool last = end == height_;
  const bool jammedFeeder = jam && UsesFeeder(machine_.settings.unit);
  machine_.jammed |= jammedFeeder;
  // With no jammed sheet to explain it, the error is the scanner's own, and its status says so until a reset.
  if (fatal && !jammedFeeder) machine_.conditions.insert(Condition::kFatal);
  awaitsAnswer_ = !last && !fatal;

  const std::uint32_t first = std::exchange(nextLine_, end);
  if (framing_ == Framing::kExtended) {
    // A fatal block still sends its lines here, with the trouble in the status after them; a
    // standard scan gets a refusal in place of header and lines.
    output_.QueueImage(renderer_, lineBytes_, first, lines,
                       BitIf(fatal, kTrouble) | BitIf(!last && end >= linesOfPage_, kPageEnded) |
                           BitIf(Strikes(Fault::kStopKey, end), kStopRequested));
  } else if (fatal) {
    output_.Queue(Refusal(framing_, kTrouble));
  } else {
    QueueStandardHeader(BitIf(last, kLastBlock), lines, end);
    output_.QueueImage(renderer_, lineBytes_, first, lines, std::nullopt);
  }
}

}  // namespace sim
