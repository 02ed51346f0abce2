/*
 * Settles with a TWAIN source how a job is to be scanned. Negotiate sets one capability after
 * another, and the order matters: the pixel type comes before its bit depth, and the area last,
 * because its pixels are counted from the resolution and scaling in force by then. A refusal that
 * would spoil the job throws Failure with a sentence for the user; other refusals are passed over.
 * The user's own assignments arrive as text and are parsed into the type that the source reports.
 */
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "companions/scan/job.h"
#include "scan/twain/api/ol_twain.h"

using twain::Value;

namespace {

void Require(twain::Outcome outcome, const std::string& sentence) {
  if (!outcome) throw Failure(sentence);
}

// The number must fill the whole text: "12x", an empty text and a bare "0x" give nothing, and so
// does 70000 for a TW_UINT16.
template <typename Number>
std::optional<Number> Parse(std::string_view text) {
  Number number{};
  const char* end = text.data() + text.size();
  std::from_chars_result result;
  if constexpr (std::is_integral_v<Number>)
    result = text.starts_with("0x") ? std::from_chars(text.data() + 2, end, number, 16)
                                    : std::from_chars(text.data(), end, number);
  else
    result = std::from_chars(text.data(), end, number);
  return result.ec == std::errc{} && result.ptr == end ? std::optional(number) : std::nullopt;
}

template <typename Number>
std::optional<Value> ParseNumber(TW_UINT16 type, std::string_view text) {
  const auto number = Parse<Number>(text);
  return number ? std::optional(Value::Number(type, *number)) : std::nullopt;
}

std::optional<Value> ParseString(TW_UINT16 id, TW_UINT16 type, std::string_view text) {
  Value value{type, std::vector<std::uint8_t>(type == TWTY_STR32 ? sizeof(TW_STR32) : sizeof(TW_STR128))};
  if (text.size() >= value.item.size()) return std::nullopt;
  // The standard's strings begin with their length; the maker's end in a zero.
  const bool prefixed = id < CAP_OLVERSION;
  if (prefixed) value.item.front() = static_cast<std::uint8_t>(text.size());
  // The flag adds 1 when a length byte comes first: "ab" is stored as 2, 'a', 'b' with it and as
  // 'a', 'b', 0 without, the zero coming from the zero-filled buffer.
  std::ranges::copy(text, value.item.begin() + prefixed);
  return value;
}

// What a TW_FIX32 holds: a 16-bit whole part and 16 bits of fraction.
constexpr double kLeastFix32 = -32768.0, kMostFix32 = 32767.0 + 65535.0 / 65536.0;

std::optional<Value> ParseValue(TW_UINT16 id, TW_UINT16 type, std::string_view text) {
  switch (type) {
    case TWTY_INT16: return ParseNumber<TW_INT16>(type, text);
    case TWTY_INT32: return ParseNumber<TW_INT32>(type, text);
    case TWTY_BOOL:
      if (const auto flag = Parse<TW_UINT16>(text); flag && *flag <= 1) return Value::Number(type, *flag);
      return std::nullopt;
    case TWTY_UINT16: return ParseNumber<TW_UINT16>(type, text);
    case TWTY_UINT32: return ParseNumber<TW_UINT32>(type, text);
    case TWTY_STR32:
    case TWTY_STR128: return ParseString(id, type, text);
    case TWTY_FIX32:
      // Not-a-number and what the field cannot hold would reach the source as some other value.
      if (const auto real = Parse<double>(text); real && *real >= kLeastFix32 && *real <= kMostFix32)
        return Value::Real(*real);
  }
  // Reached by a TWTY_FIX32 that was refused and by types that have no case, such as frames.
  return std::nullopt;
}

// The source is asked for the capability's type first.
void SetByText(twain::Host& host, const std::string& assignment) {
  const std::size_t equals = assignment.find('=');
  const std::string name = assignment.substr(0, equals);
  const auto id = Parse<TW_UINT16>(name);
  if (!id || equals == std::string::npos)
    throw Failure("--cap takes a capability's number and a value, as in 0x800E=1, not \"" + assignment + "\".");

  const auto current = host.Get(*id);
  if (!current) throw Failure("The scanner does not offer capability " + name + " with these settings.");
  const std::string text = assignment.substr(equals + 1);
  const auto value = ParseValue(*id, current->type, text);
  if (!value || !host.Set(*id, *value)) throw Failure("Capability " + name + " cannot be set to \"" + text + "\".");
}

// A capability that the source does not answer counts as 1.0, which as a scaling changes nothing.
double CurrentReal(twain::Host& host, TW_UINT16 id) {
  const auto value = host.Get(id);
  return value ? twain::ToFloat(value->As<TW_FIX32>()) : 1.0;
}

// In pixels where a TW_FIX32 can hold them, because the source rounds inches down and would lose a row or column.
void SetArea(twain::Host& host, const std::vector<double>& area) {
  const double left = area[0], top = area[1], width = area[2], height = area[3];
  // TWAIN tells sizes and resolutions in the current unit, so inches must be set before they are
  // read.
  host.Set(ICAP_UNITS, TWUN_INCHES);
  const double glassWidth = CurrentReal(host, ICAP_PHYSICALWIDTH), glassHeight = CurrentReal(host, ICAP_PHYSICALHEIGHT);
  if (left >= glassWidth || top >= glassHeight) throw Failure("The area lies outside what the scanner can scan.");
  // The source cuts the area to fit; the user should know that the picture is smaller than asked.
  if (left + width > glassWidth || top + height > glassHeight) {
    dprintf(STDERR_FILENO,
            "olvex-scan: The area reaches beyond what the scanner can scan (%g by %g inches), and is cut "
            "to fit.\n",
            glassWidth, glassHeight);
  }

  const double dpiX = CurrentReal(host, ICAP_XRESOLUTION) * CurrentReal(host, ICAP_XSCALING);
  const double dpiY = CurrentReal(host, ICAP_YRESOLUTION) * CurrentReal(host, ICAP_YSCALING);
  const double x = std::round(left * dpiX), y = std::round(top * dpiY);
  // The width is rounded by itself, so the number of columns does not depend on where the area
  // begins. At 100 dpi, left 0.125 and width 1.125 give x = 13 and 113 columns, so right = 126;
  // rounding the far edge, 1.25, would give 125 and one column less.
  const double right = x + std::round(width * dpiX), bottom = y + std::round(height * dpiY);
  if (right <= x || bottom <= y) throw Failure("The area is smaller than a pixel.");

  // The whole part of a TW_FIX32 ends at 32767, which 14 inches at 2400 dpi (33600 pixels) exceed.
  // The unit is switched only if the edges fit; otherwise, or if the source refuses pixels, the
  // frame goes out in inches.
  const bool inPixels =
      std::max(right, bottom) <= std::numeric_limits<TW_INT16>::max() && host.Set(ICAP_UNITS, TWUN_PIXELS);
  Require(host.Set(ICAP_FRAMES,
                   inPixels ? Value::Frame(x, y, right, bottom) : Value::Frame(left, top, left + width, top + height)),
          "The scanner cannot scan that area.");
  host.Set(ICAP_UNITS, TWUN_INCHES);
}

// The source's range of resolutions, as " (from 50 to 6400 dpi)"; empty when it offers no range.
std::string ResolutionRange(twain::Host& host) {
  TW_CAPABILITY cap{ICAP_XRESOLUTION, TWON_DONTCARE16, nullptr};
  if (!host.Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap)) return {};
  // In TWAIN the caller frees the container that MSG_GET hands over, so it gets an owner before
  // any check can return.
  const platform::OwnedHandle container(cap.hContainer);
  const auto bytes = container.Bytes();
  if (cap.ConType != TWON_RANGE || bytes.size() < sizeof(TW_RANGE)) return {};
  TW_RANGE range{};
  std::memcpy(&range, bytes.data(), sizeof range);
  // The range keeps its TW_FIX32 values in 32-bit integer fields, so the bits are copied, not
  // converted as a number.
  const auto dpi = [](TW_UINT32 bits) {
    TW_FIX32 value{};
    std::memcpy(&value, &bits, sizeof value);
    return std::to_string(std::lround(twain::ToFloat(value)));
  };
  return "; it scans at " + dpi(range.MinValue) + " to " + dpi(range.MaxValue) + " dpi";
}

}  // namespace

void Negotiate(twain::Host& host, const Job& job) {
  if (job.feeder || job.duplex)
    Require(host.Set(CAP_FEEDERENABLED, Value::Flag(true)), "The scanner has no document feeder.");
  if (job.duplex)
    Require(host.Set(CAP_DUPLEXENABLED, Value::Flag(true)), "The scanner cannot scan both sides of a sheet.");
  // A job for one page in one file asks for a single picture; a refusal is passed over.
  if (!job.NumbersPages() && !job.MultiPage()) host.Set(CAP_XFERCOUNT, Value::Number(TWTY_INT16, 1));

  Require(host.Set(ICAP_XFERMECH, job.native ? TWSX_NATIVE : TWSX_MEMORY), "The scanner does not offer that transfer.");
  // The bit depth belongs to the current pixel type, so this must come first.
  Require(host.Set(ICAP_PIXELTYPE, job.pixelType), "The scanner does not offer that mode.");
  if (job.pixelType != TWPT_BW)
    Require(host.Set(ICAP_BITDEPTH, job.depth), "The scanner cannot scan with " + std::to_string(job.depth) + " bits.");
  for (const TW_UINT16 id : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
    if (!host.Set(id, Value::Real(job.dpi)))
      throw Failure("The scanner cannot scan at " + std::to_string(job.dpi) + " dpi" + ResolutionRange(host) + ".");
  }

  // The file is to hold what the scanner saw, and the terminal shows the progress.
  if (!job.showUI) {
    host.Set(ICAP_GAMMA, Value::Real(1.0));
    host.Set(CAP_INDICATORS, Value::Flag(false));
  }

  // After the settings above, so that the user's value wins, as 0x1108=2.2 does over the gamma of
  // 1.0; before the area, so that a changed resolution or scaling counts in its pixels.
  for (const std::string& assignment : job.capabilities) SetByText(host, assignment);
  if (!job.area.empty()) SetArea(host, job.area);
}
