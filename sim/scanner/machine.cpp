/*
 * Builds the binary replies that describe the scanner from its configuration and present state.
 * Small helpers encode the parts that several replies share, such as unit status, capabilities,
 * areas and paper sizes, so that the standard and the extended replies agree. Parts that are not
 * fitted are written as zeros, which keeps the later fields in place. Nothing here changes the
 * machine. NeedsAttention decides from the same status bytes that the host receives, so a change
 * to those bits also changes when it reports a hindrance.
 */
#include "sim/scanner/machine.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/api/bytes.h"
#include "sim/scanner/protocol.h"
#include "sim/scanner/settings.h"

namespace sim {
namespace {

using namespace protocol;
using platform::ByteWriter;

// The status byte of a unit.
constexpr std::uint8_t kInstalled = 0x80, kSelected = 0x40, kUnitError = 0x20, kSecondKind = 0x10;
constexpr std::uint8_t kEmpty = 0x08, kJammed = 0x04, kCoverOpen = 0x02;
// The main status byte, and the second one.
constexpr std::uint8_t kWarmingUp = 0x02, kCanCancelWarmUp = 0x01;
constexpr std::uint8_t kUsedByAnotherHost = 0xC0;

// In thousandths of an inch, in the order of their bits from the top.
constexpr Extent kStandardSizes[] = {
    {11693, 16535}, {11000, 17000}, {10118, 14331}, {8500, 14000}, {8268, 11693}, {11693, 8268}, {8500, 11000},
    {11000, 8500},  {7165, 10118},  {10118, 7165},  {5827, 8268},  {8268, 5827},  {7250, 10500}, {10500, 7250},
};
// The lowest size above takes bit 0x0004, so this one cannot be mistaken for a standard size.
constexpr std::uint16_t kOtherSize = 0x0001;

std::uint16_t SizeBit(const Page* page, bool widthOnly) {
  if (!page) return kOtherSize;
  const auto near = [](std::int64_t a, std::int64_t b) { return std::abs(a - b) <= 40; };
  // The first match wins. A page of 8500 by 11000 is entry 6 and gives 0x0200, but by width alone
  // it stops at entry 3, which is just as wide, and gives 0x1000.
  const auto* size = std::ranges::find_if(kStandardSizes, [&](Extent standard) {
    return near(standard.width, page->WidthAt(1000)) && (widthOnly || near(standard.height, page->HeightAt(1000)));
  });
  return size == std::end(kStandardSizes) ? kOtherSize : 0x8000 >> (size - kStandardSizes);
}

void WriteSizeSensors(const Machine& machine, ByteWriter& out) {
  const auto& feeder = machine.config.feeder;
  const auto write = [&](bool fitted, const Page* page, bool widthOnly) {
    // Zero means that there are no sensors; sensors that see no page report kOtherSize.
    const std::uint16_t bit = fitted ? SizeBit(page, widthOnly) : 0;
    // The high byte goes first, unlike the numbers in these little-endian replies, so the word is
    // written as two bytes.
    out.U8(bit >> 8).U8(bit & 0xFF);
  };
  // A feeder that detects the page's end is matched by width only. The feeder's word comes before
  // that of the glass.
  write(feeder && feeder->sizeSensors, machine.feeder.Next(), feeder && feeder->detectsPageEnd);
  write(machine.config.glassSizeSensors, &machine.glass, false);
}

// A missing unit has an area of zero, so callers can write it without asking whether it is fitted.
Extent FeederArea(const ScannerConfig& config) { return config.feeder ? config.feeder->area : Extent{}; }
Extent FilmArea(const ScannerConfig& config) { return config.filmUnit ? config.filmUnit->area : Extent{}; }
void WriteShortExtent(ByteWriter& out, Extent area) { out.U16(area.width).U16(area.height); }
void WriteLongExtent(ByteWriter& out, Extent area) { out.U32(area.width).U32(area.height); }

// The bits that the standard status and the extended identity have in common.
std::uint8_t Capabilities(const ScannerConfig& config) {
  // Bit 0x02 must stay clear: the callers add their own meaning there, warming up in Status and
  // infrared in ExtendedIdentity.
  return BitIf(config.feeder && config.feeder->pageFed, 0x20) | BitIf(config.feeder && config.feeder->duplex, 0x10) |
         BitIf(config.filmUnit && (config.filmUnit->loader || config.filmUnit->secondArea), 0x04) |
         BitIf(config.buttons, 0x01);
}

// Troubles are reported only while the feeder is the selected unit, so a jam there does not hold
// up a scan from the glass. A jam with a page waiting gives 0xE4, without kSecondKind. A misfeed
// sets kUnitError with no bit for the cause, and an empty feeder sets kEmpty without counting as
// an error.
std::uint8_t FeederStatus(const Machine& machine) {
  if (!machine.config.feeder) return 0;
  const std::uint8_t fitted = kInstalled | BitIf(machine.config.feeder->secondKind, kSecondKind);
  if (!UsesFeeder(machine.settings.unit)) return fitted;
  const bool open = machine.Has(Condition::kFeederCoverOpen);
  return fitted | kSelected | BitIf(open || machine.jammed || machine.misfed, kUnitError) | BitIf(open, kCoverOpen) |
         BitIf(machine.jammed, kJammed) | BitIf(!machine.feeder.Next(), kEmpty);
}

// Called once for each film area. At most one of them is selected, and only that one shows an open
// cover, as 0xE2.
std::uint8_t FilmStatus(const Machine& machine, bool secondArea) {
  const auto& film = machine.config.filmUnit;
  if (!film || (secondArea && !film->secondArea)) return 0;
  const Unit unit = machine.settings.unit;
  if (!UsesFilm(unit) || secondArea != (unit == Unit::kSecondFilmArea)) return kInstalled;
  return kInstalled | kSelected | BitIf(machine.Has(Condition::kFilmCoverOpen), kUnitError | kCoverOpen);
}

}  // namespace

bool Machine::NeedsAttention() const {
  // Units that are not selected add no error bits, so joining all three bytes still speaks for the
  // selected one alone. Only the feeder can contribute kEmpty.
  const std::uint8_t units = FeederStatus(*this) | FilmStatus(*this, false) | FilmStatus(*this, true);
  return warmUpRequests > 0 || Has(Condition::kFatal) || (units & (kUnitError | kEmpty));
}

std::uint8_t Machine::HeaderStatus() const {
  // A busy scanner counts as not ready too, because Ready() covers both conditions.
  return BitIf(Has(Condition::kFatal), kTrouble) | BitIf(!Ready(), kNotReady);
}

Bytes Machine::Inquiry() const {
  ByteWriter out(std::endian::little);
  out.Text("OLVEX", 8, ' ');
  out.Text(config.product, 16, ' ');
  out.Text(config.firmware, 4, ' ');
  return out.Take();
}

Bytes Machine::Identity() const {
  ByteWriter out(std::endian::little);
  out.Text(config.level == Level::kD1 ? "D1" : "S1", 2, ' ');
  out.U8('R').U16(config.minResolution).U8('R').U16(config.baseResolution).U8('A');
  WriteShortExtent(out, config.glass);
  return out.Take();
}

Bytes Machine::SensorIdentity() const {
  ByteWriter out(std::endian::little);
  out.U16(config.baseResolution).U8(0).U8(config.rowOrder).U8(config.lineGap);
  return out.Take();
}

constexpr std::size_t kStatusNameBytes = 16;

Bytes Machine::Status() const {
  ByteWriter out(std::endian::little);
  // Unlike ExtendedStatus, this byte says nothing of kNotReady.
  out.U8(BitIf(Has(Condition::kFatal), kTrouble) | BitIf(warmUpRequests > 0, kWarmingUp) | Capabilities(config));
  // The status byte is written while the arguments are evaluated, so it precedes the area.
  WriteShortExtent(out.U8(FeederStatus(*this)), FeederArea(config));
  WriteShortExtent(out.U8(FilmStatus(*this, false)), FilmArea(config));
  out.U8(BitIf(Has(Condition::kBusy), kUsedByAnotherHost)).Fill(8);
  WriteSizeSensors(*this, out);
  // The name comes last because it is optional: without it the reply is shorter, and no other
  // field moves.
  if (config.statusName) out.Fill(2).Text(*config.statusName, kStatusNameBytes, ' ');
  return out.Take();
}

Bytes Machine::ExtendedIdentity() const {
  const auto& film = config.filmUnit;
  ByteWriter out(std::endian::little);
  out.Text("X1", 4, ' ');
  out.U32(config.baseResolution).U32(config.minResolution).U32(config.maxResolution).U32(config.maxLinePixels);
  // All three areas are written whatever is fitted, so the capability bytes after them keep their
  // offset.
  for (const Extent area : {config.glass, FeederArea(config), FilmArea(config)}) WriteLongExtent(out, area);
  out.U8(Capabilities(config) | BitIf(film && film->infrared, 0x02));
  out.U8(BitIf(config.feeder && config.feeder->detectsPageEnd, 0x01) |
         BitIf(config.feeder && config.feeder->ejectsByItself, 0x04) | BitIf(config.quietMode, 0x20));
  out.Text(config.product, 16, ' ');
  out.Text(config.firmware, 4, ' ');
  // The second film area stands apart from the other areas, after the texts and two filler bytes,
  // and is zero without a film unit or a second area.
  WriteLongExtent(out.Fill(2), film ? film->secondArea.value_or(Extent{}) : Extent{});
  out.Fill(4);
  return out.Take();
}

Bytes Machine::ExtendedStatus() const {
  ByteWriter out(std::endian::little);
  out.U8(HeaderStatus() | BitIf(warmUpRequests > 0, kWarmingUp) | BitIf(config.cancellableWarmUp, kCanCancelWarmUp));
  out.U8(FeederStatus(*this)).U8(FilmStatus(*this, false)).U8(BitIf(Has(Condition::kBusy), kUsedByAnotherHost));
  out.U8(config.filmUnit ? config.filmUnit->holder : 0);
  WriteSizeSensors(*this, out);
  // The second film area's status follows the size sensors instead of standing beside the first
  // one's.
  out.U8(FilmStatus(*this, true)).Fill(6);
  return out.Take();
}

}  // namespace sim
