/*
 * Resamples a page picture into scan lines: the constructor works out once which page column lies
 * under each scan pixel, and Render then produces a line on demand. Sample picks the page row,
 * ConvertRow brings it into the scan's pixel format and tone, and Gather or a plain copy puts it
 * into line_. Render packs the result into bits or, for a staggered sensor, merges three samples.
 * What Sample returns may point into the page, converted_ or line_, so it has to be used before
 * the next call.
 */
#include "sim/scanner/line_renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "sim/scanner/protocol.h"
#include "sim/scanner/settings.h"

namespace sim {
namespace {

using namespace protocol;

constexpr std::uint8_t kWhite = 0xFF;

// For each row order, the sensor rows that see red, green and blue.
constexpr std::uint8_t kRowOfColor[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};

// The page's pixel under the middle of a scan pixel, or -1 beside the page.
std::int64_t PagePixel(std::int64_t at, std::uint32_t scanDpi, std::uint32_t pageDpi, std::uint32_t pagePixels) {
  // The doubled terms put the sample point at the pixel's middle without fractions: at 300 dpi
  // over a 200 dpi page, pixels 0, 1 and 2 fall on 0, 1 and 1. Division truncates toward zero, so
  // -1 could come out as 0; hence the separate test of `at` below.
  const std::int64_t pixel = (2 * at + 1) * pageDpi / (2 * std::int64_t{scanDpi});
  return at >= 0 && pixel < pagePixels ? pixel : -1;
}

// Where the page's left edge lies, in scan pixels.
std::int64_t PageLeft(const ScannerConfig& config, const ScanSettings& settings, const Page& page) {
  if (!UsesFeeder(settings.unit) || !config.feeder->centred) return 0;
  const std::int64_t pathWidth = std::int64_t{config.feeder->area.width} * DpiX(settings) / config.baseResolution;
  // Half of the spare width, rounded up: a path of 2550 pixels and a page of 2481 put the edge at
  // 35.
  return (pathWidth - page.WidthAt(DpiX(settings)) + 1) / 2;
}

// A 1-bit sample counts as 0 or 255.
template <int kDepth>
std::uint32_t ReadSample(const std::uint8_t* row, std::size_t index) {
  if constexpr (kDepth == 1) return row[index / 8] & 0x80 >> index % 8 ? 0xFF : 0;
  if constexpr (kDepth == 8) return row[index];
  // Only 16-bit rows get this far. The copy avoids an unaligned read and takes the sample in the
  // machine's own byte order.
  std::uint16_t sample;
  std::memcpy(&sample, row + 2 * index, sizeof sample);
  return sample;
}

// The table's entries stand at the 16-bit levels 0, 257, ... 65535 and the curve runs straight between them, so an
// 8-bit sample meets its entry exactly and the identity leaves a 16-bit sample as it is.
std::uint32_t ThroughTable(const std::array<std::uint8_t, 256>& table, std::uint32_t sample) {
  const std::uint32_t entry = sample / 0x101, past = sample % 0x101;
  // 65535 is 255 * 257, so the last entry always leaves here and `entry + 1` below stays inside
  // the table.
  if (past == 0) return table[entry] * 0x101u;
  const int rise = int{table[entry + 1]} - int{table[entry]};
  return static_cast<std::uint32_t>(int(table[entry] * 0x101u) + rise * int(past));
}

}  // namespace

LineRenderer::LineRenderer(const ScannerConfig& config, const ScanSettings& settings, const ToneTables& tables,
                           Page page)
    : settings_(settings),
      tables_(config.appliesToneTables && UsesToneTables(settings) ? std::optional(tables) : std::nullopt),
      page_(std::move(page)),
      sampleBytes_(settings.depth > 8 ? 2 : 1),
      pixelBytes_(sampleBytes_ * (IsColor(settings) ? 3 : 1)),
      columnsAreConsecutive_(page_.Dpi() == DpiX(settings) && !settings.mirror),
      converted_(page_.Image().Width() * pixelBytes_),
      line_(settings.width * pixelBytes_, kWhite) {
  // The white around the page goes through the tables like any other sample.
  if (tables_) {
    // The tables are indexed by colour and white_ by place in the pixel, so blue-first modes count
    // backwards. A table entry widened to 16 bits has two equal bytes, which is why repeating it
    // is enough.
    for (std::size_t color = 0; color < pixelBytes_ / sampleBytes_; ++color) {
      const std::size_t table = !IsColor(settings) ? kMonochromeTable : settings.colorMode == kRgb ? color : 2 - color;
      white_.insert(white_.end(), sampleBytes_, (*tables_)[table][kWhite]);
    }
    // rowInLine_ starts at -1, which claims that line_ is white, so line_ must hold the toned
    // white before the first Sample.
    FillWhite();
  }
  if (config.level == Level::kD1 && IsColor(settings)) {
    // The gap is configured in lines at the base resolution: 8 lines at 600 dpi become 4 at 300.
    // If it rounds down to 0, Render takes the plain path.
    gap_ = config.lineGap * DpiY(settings) / config.baseResolution;
    rowOrder_ = config.rowOrder % std::size(kRowOfColor);
  }
  // From here on x counts scan pixels from the page's left edge. It moves in one direction, so the
  // pixels on the page form a single run, which firstOnPage_ and the length of columns_ describe
  // fully. Mirroring makes the columns descend.
  const std::int64_t left = settings.left - PageLeft(config, settings, page_);
  for (std::uint32_t i = 0; i < settings.width; ++i) {
    const std::int64_t x = left + (settings.mirror ? settings.width - 1 - i : i);
    const std::int64_t column = PagePixel(x, DpiX(settings), page_.Dpi(), page_.Image().Width());
    if (column < 0) continue;
    if (columns_.empty()) firstOnPage_ = i;
    columns_.push_back(column);
  }
}

void LineRenderer::Render(std::uint32_t line, std::span<std::uint8_t> out) {
  const std::int64_t y = std::int64_t{settings_.top} + line;
  if (gap_ > 0) return RenderStaggered(y, out);
  const auto pixels = Sample(y);
  if (settings_.depth != 1) {
    std::memcpy(out.data(), pixels.data(), out.size());
    return;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned bits = 0;
    // The first pixel ends up in the top bit, and a gray at or above the threshold gives 1. Each
    // output byte takes eight pixels, so the scan's width must cover 8 * out.size().
    for (const std::uint8_t gray : pixels.subspan(8 * i, 8)) bits = bits << 1 | (gray >= settings_.threshold);
    out[i] = bits;
  }
}

// Each row of the sensor trails the one before it by the gap, and fills its own place in every pixel.
void LineRenderer::RenderStaggered(std::int64_t y, std::span<std::uint8_t> out) {
  for (std::size_t color = 0; color < 3; ++color) {
    const std::size_t row = kRowOfColor[rowOrder_][color];
    // With a gap of 4 and row order 1, component 1 belongs to row 2: it is taken from y - 8 and
    // stored in the third place. A y above the page gives white. Each component is copied out
    // before the next Sample can overwrite its source.
    const std::uint8_t* from = Sample(y - static_cast<std::int64_t>(row * gap_)).data() + color * sampleBytes_;
    std::uint8_t* to = out.data() + row * sampleBytes_;
    for (std::size_t byte = 0; byte < sampleBytes_; ++byte) {
      for (std::size_t at = byte; at < out.size(); at += pixelBytes_) to[at] = from[at];
    }
  }
}

void LineRenderer::FillWhite() {
  if (white_.empty()) {
    std::ranges::fill(line_, kWhite);
    return;
  }
  for (std::size_t at = 0; at < line_.size(); at += white_.size()) std::ranges::copy(white_, &line_[at]);
}

std::span<const std::uint8_t> LineRenderer::Sample(std::int64_t y) {
  const std::int64_t row = columns_.empty() ? -1 : PagePixel(y, DpiY(settings_), page_.Dpi(), page_.Image().Height());
  // Neighbouring scan lines often share a page row when the scan is finer than the page, and then
  // nothing is rebuilt.
  if (row == rowInLine_) return line_;
  if (row < 0) {
    FillWhite();
  } else if (const std::uint8_t* source = ConvertRow(row); columnsAreConsecutive_) {
    const std::span pixels(source + columns_.front() * pixelBytes_, columns_.size() * pixelBytes_);
    // This return leaves line_ untouched, so rowInLine_ must keep its old value.
    if (pixels.size() == line_.size()) return pixels;
    // Only the run on the page is written. The margins stay white from the constructor or
    // FillWhite, here and in Gather.
    std::memcpy(&line_[firstOnPage_ * pixelBytes_], pixels.data(), pixels.size());
  } else {
    switch (pixelBytes_) {
      case 1: Gather<1>(source); break;
      case 2: Gather<2>(source); break;
      case 3: Gather<3>(source); break;
      default: Gather<6>(source);
    }
  }
  rowInLine_ = row;
  return line_;
}

const std::uint8_t* LineRenderer::ConvertRow(std::uint32_t row) {
  const picture::Picture& image = page_.Image();
  const std::uint8_t* source = image.Row(row).data();
  const bool sameChannels = image.Channels() == 3 ? settings_.colorMode == kRgb : !IsColor(settings_);
  // Scan samples of 16 bits go out low byte first, so the page's own row can stand in for them
  // only on a little-endian machine.
  const bool sameSamples =
      sampleBytes_ == 1 ? image.Depth() == 8 : image.Depth() == 16 && std::endian::native == std::endian::little;
  if (sameChannels && sameSamples && !tables_) return source;
  switch (image.Depth()) {
    case 1: Convert<1>(source); break;
    case 8: Convert<8>(source); break;
    default: Convert<16>(source);
  }
  return converted_.data();
}

template <int kDepth>
void LineRenderer::Convert(const std::uint8_t* source) {
  // Mirrored columns descend, hence the minmax. Bytes of converted_ outside this range are stale
  // and must not be read. columns_ must not be empty, which Sample ensures by treating such a scan
  // as white.
  const auto [first, last] = std::minmax({columns_.front(), columns_.back()});
  const std::size_t channels = page_.Image().Channels();
  // A step of 0 makes a one-channel page answer with its gray for red, green and blue alike.
  const std::size_t nextChannel = channels == 3 ? 1 : 0;
  const std::uint8_t mode = settings_.colorMode;
  auto put = [out = &converted_[first * pixelBytes_], wide = sampleBytes_ == 2, tables = tables_ ? &*tables_ : nullptr](
                 std::uint32_t sample, std::size_t table) mutable {
    // All samples are brought to 16 bits first, 0x80 becoming 0x8080, so the tables work on one
    // scale and the high byte gives an 8-bit result back.
    if constexpr (kDepth != 16) sample *= 0x101;
    if (tables) sample = ThroughTable((*tables)[table], sample);
    if (wide) *out++ = sample & 0xFF;
    *out++ = sample >> 8;
  };
  for (std::size_t x = first; x <= last; ++x) {
    const auto channel = [&](std::size_t c) { return ReadSample<kDepth>(source, x * channels + c * nextChannel); };
    if (mode == kGray) {
      // The weights add up to 256, so white stays white, and 128 rounds to nearest. Even 16-bit
      // samples fit the 32-bit sum.
      put((77 * channel(0) + 150 * channel(1) + 29 * channel(2) + 128) >> 8, kMonochromeTable);
    } else if (mode == kRgb || mode == kBgr) {
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t color = mode == kRgb ? c : 2 - c;
        put(channel(color), color);
      }
    } else {
      // The single-colour modes are read as multiples of kRedOnly: the value itself picks channel
      // 0, its double channel 1.
      put(channel(mode / kRedOnly - 1), kMonochromeTable);
    }
  }
}

template <std::size_t kPixelBytes>
void LineRenderer::Gather(const std::uint8_t* source) {
  std::uint8_t* out = &line_[firstOnPage_ * kPixelBytes];
  for (const std::uint32_t column : columns_) {
    std::memcpy(out, source + column * kPixelBytes, kPixelBytes);
    out += kPixelBytes;
  }
}

}  // namespace sim
