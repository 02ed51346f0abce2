/*
 * Finds numbered parameter sets in a little-endian binary file and decodes them into records. The
 * sets form a chain linked by offsets; SeekSection walks it to the wanted id and jumps to the
 * requested block, and the loaders read on from there word by word. Failure travels in the reader:
 * a missing set or block leaves it overrun, reading goes on regardless, and the loaders check once
 * at the end before they give out a record.
 */
#include "imaging/filters/document/parameters.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <fstream>

#include "platform/core/api/bundle.h"

namespace imgflt {
namespace {

constexpr int kEnhanceBlock = 0;
constexpr int kColorBlock = 2;
constexpr int kBinBlock = 5;
constexpr int kAasBlock = 7;

// Offsets are signed 16-bit words, and no block is long.
constexpr std::size_t kOffsets = 32768;
// The longest block read here is the colour one, at 32 + 2 + 144 + 12 = 190 bytes, so even one
// that starts at offset 32767 lies within this limit.
constexpr std::size_t kReachableBytes = kOffsets + 256;

using Points = std::array<std::int16_t, 5>;

Points ReadPoints(platform::ByteReader& in) {
  Points points;
  for (std::int16_t& point : points) point = in.I16();
  return points;
}

// Linear between the breakpoints, level beyond them.
std::int16_t InterpolateWord(std::int16_t key, const Points& breakpoints, const Points& values) {
  // Taking the first breakpoint not below the key means the one before it is strictly below, so
  // the division further down cannot be by zero even if breakpoints repeat. Between breakpoints 10
  // and 20 with values 100 and 200, key 15 gives 150.
  const std::size_t upper = std::ranges::find_if(breakpoints, [&](int b) { return key <= b; }) - breakpoints.begin();
  if (upper == values.size()) return values.back();
  if (upper == 0) return values.front();
  const std::size_t lower = upper - 1;
  const double rise = values[upper] - values[lower];
  return std::lround(values[lower] + rise * (key - breakpoints[lower]) / (breakpoints[upper] - breakpoints[lower]));
}

// Adding a half before truncation rounds words of zero or more to the nearest: 15 at 0.5 gives 8.
std::int16_t Scaled(std::int16_t word, double factor) { return static_cast<int>(word * factor + 0.5); }

}  // namespace

platform::Bytes ReadParameterFile() {
  const platform::BundlePtr self = platform::FindBundle(kBundleIdentifier);
  if (!self) return {};
  std::ifstream file(self->Path() + "/../WxDDE.bundle/Contents/Linux/WxDDE.prm", std::ios::binary);
  platform::Bytes bytes(kReachableBytes);
  file.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  // A file that did not open has a count of 0, which leaves the result empty.
  bytes.resize(file.gcount());
  return bytes;
}

platform::ByteReader CDDE_ParamBase::SeekSection(std::uint32_t id, int block) const {
  platform::ByteReader in(file_, std::endian::little);
  std::bitset<kOffsets> visited;  // The chain has no end mark, and a damaged one can loop.
  // A negative offset means there is nothing to follow; seeking to the far end makes the reader
  // overrun, which also ends the loop below.
  const auto follow = [&](std::int16_t offset) { in.Seek(offset < 0 ? SIZE_MAX : offset); };

  while (!in.Overran()) {
    visited.set(in.Position());
    const bool found = in.U16() == id;
    const std::int16_t next = in.I16();
    if (found) {
      in.Skip(2);
      std::array<std::int16_t, 9> blocks;
      for (std::int16_t& offset : blocks) offset = in.I16();
      follow(blocks[block]);
      break;
    }
    // An offset already visited is turned into -1, so a looping chain ends like one without the
    // id. The sign is tested first because a negative number cannot index the set.
    follow(next >= 0 && visited[next] ? -1 : next);
  }
  return in;
}

std::optional<tagDDEFILTERPARAM> CDDE_ParamBase::ReadFilterBlock(std::uint32_t id, int block, std::uint32_t strengthKey,
                                                                 bool gentlerGamma) const {
  platform::ByteReader in = SeekSection(id, block);
  tagDDEFILTERPARAM record{.lowIn = in.I16(), .lowOut = in.I16(), .highIn = in.I16(), .highOut = in.I16()};
  const std::int16_t gamma = in.I16();
  // The file holds gamma in hundredths: 220 means 2.2, or 1.76 when the gentler curve is asked
  // for.
  record.gamma = (gentlerGamma ? Scaled(gamma, 0.8) : gamma) / 100.0;
  // Read in a statement of its own, since the order in which function arguments are evaluated is
  // not fixed and the breakpoints come before the values in the file.
  const Points breakpoints = ReadPoints(in);
  record.strength = InterpolateWord(strengthKey, breakpoints, ReadPoints(in));
  return in.Overran() ? std::nullopt : std::optional(record);
}

std::optional<tagDDEFILTERPARAM> CDDE_ParamKemri::LoadFilterParam(const tagTXTENHSINFO& info) const {
  if (info.adjustMode > 1) return std::nullopt;
  auto record = ReadFilterBlock(info.paramId, kEnhanceBlock, info.strengthKey);
  // Mode 0 strengthens the blur by a quarter, so 20 becomes 25.
  if (record && info.adjustMode == 0) record->strength = Scaled(record->strength, 1.25);
  return record;
}

std::optional<tagDDEFILTERPARAM> CDDE_ParamHDbin::LoadFilterParam(const tagDDEBININFO& info) const {
  if (info.adjustMode > 1) return std::nullopt;
  auto record = ReadFilterBlock(info.paramId, kBinBlock, info.strengthKey, info.adjustMode == 1);
  if (record && info.adjustMode == 1) record->strength = Scaled(record->strength, 0.5);
  return record;
}

std::optional<tagDDEFILTERPARAM> CDDE_ParamAAS::LoadFilterParam(const tagDDEAASINFO& info) const {
  return ReadFilterBlock(info.paramId, kAasBlock, info.strengthKey);
}

std::optional<tagDDECOLORPARAM> CDDE_Param::Load(std::uint32_t paramId) const {
  platform::ByteReader in = SeekSection(paramId, kColorBlock);
  tagDDECOLORPARAM record;
  // Braced initialisers run from left to right, so the words are taken in file order; parentheses
  // would not promise that.
  for (auto& range : record.hueRanges) range = {.low = in.I16(), .high = in.I16()};
  record.chromaThreshold = in.I16();
  for (auto& matrix : record.matrices) {
    for (auto& row : matrix) row = {in.I16() / 10.0, in.I16() / 10.0, in.I16() / 10.0};
  }
  for (auto& weights : record.grayWeights) weights = {in.I16(), in.I16(), in.I16()};
  return in.Overran() ? std::nullopt : std::optional(record);
}

}  // namespace imgflt
