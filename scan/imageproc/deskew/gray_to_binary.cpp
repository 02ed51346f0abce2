/*
 * Reduces bitmaps to 16 grey levels and then to black and white. CreateGray16Handle brings
 * palette, true-colour and run-length input to one 4-bit form, and CGray2bin unpacks that into
 * levels_ and sets the white pixels of result_. Large pages in the default mode get a threshold
 * per block, smoothed against the blocks around it; everything else gets one threshold for the
 * page. A failure travels through the chain as an empty bitmap, which the next step rejects in
 * turn.
 */
#include "scan/imageproc/deskew/gray_to_binary.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace deskew {
namespace {

constexpr tagRGBQUAD kBlackAndWhite[] = {{0, 0, 0}, {255, 255, 255}};
constexpr int kDefaultThreshold = 8, kHighestBlockThreshold = 10;
constexpr int kEdgeContrast = 3;

template <class Level>
void PackLevels(std::uint8_t* to, std::int32_t width, Level levelAt) {
  for (std::int32_t x = 0; x < width; x += 2) {
    // The left pixel takes the high half. With an odd width the last low half is zero, so the
    // pixel past the end is not asked for.
    to[x / 2] = static_cast<std::uint8_t>(levelAt(x) << 4 | (x + 1 < width ? levelAt(x + 1) : 0));
  }
}

// Writes rows of 4-bit levels for a bitmap with a palette.
template <class LevelOf>
void MapPalette(DibView dib, std::uint8_t* to, std::int64_t stride, LevelOf levelOf) {
  std::array<unsigned, 256> levels;
  // All 256 entries are filled, those beyond the palette as black, so that any pixel value can be
  // looked up without a check.
  for (std::uint32_t i = 0; i < levels.size(); ++i) levels[i] = levelOf(PaletteEntry(dib, i));
  const DibLayout layout(dib);
  for (std::int32_t y = 0; y < layout.height; ++y, to += stride) {
    const std::uint8_t* from = &dib[layout.Row(y)];
    if (layout.bitCount == 4) {
      PackLevels(to, layout.width, [&](std::int32_t x) { return levels[PixelAt<4>(from, x)]; });
    } else {
      PackLevels(to, layout.width, [&](std::int32_t x) { return levels[from[x]]; });
    }
  }
}

bool HasPalette(const DibLayout& layout) { return layout.bitCount == 4 || layout.bitCount == 8; }

}  // namespace

// An average of 7 gives 16 / 17 = 0, 8 gives 1, and 255 gives 264 / 17 = 15, the highest level.
unsigned GraySelect(tagRGBQUAD color) { return ((color.rgbBlue + color.rgbGreen + color.rgbRed) / 3u + 9) / 17; }

bool BinSelect(tagRGBQUAD color, std::int32_t threshold) {
  return (2 * color.rgbGreen + 2 * color.rgbRed + color.rgbBlue) / 5 < threshold;
}

Dib CreateGray16Handle(DibView dib) {
  if (!IsWhole(dib)) return {};
  const DibLayout from(dib);
  if (DIBCompression(dib.data()) != 0) {
    if (!HasPalette(from)) return {};
    // The decoded bitmap has its compression cleared, so the second call goes straight on to the
    // conversion.
    return CreateGray16Handle(from.bitCount == 8 ? ColorDecompress8to1(dib) : ColorDecompress4to1(dib));
  }
  if (!HasPalette(from) && from.bitCount != 24) return {};

  std::array<tagRGBQUAD, 16> grays;
  for (unsigned i = 0; i < grays.size(); ++i) {
    // Multiples of 17 spread the levels from 0 to 255, and dividing by 16 brings each back
    // exactly: level 15 is 255, and 255 / 16 is 15.
    grays[i].rgbBlue = grays[i].rgbGreen = grays[i].rgbRed = static_cast<std::uint8_t>(17 * i);
  }
  tagBITMAPINFOHEADER header = InfoHeader(dib);
  header.biBitCount = 4;
  // The copied header still has the source's image size, which no longer fits rows of 4 bits.
  header.biSizeImage = static_cast<std::uint32_t>(from.height * WidthBytes(std::int64_t{from.width} * 4));
  Dib gray = CreateDIB(header, grays);
  const DibLayout to(gray);

  if (HasPalette(from)) {
    MapPalette(dib, &gray[to.Row(0)], to.stride, GraySelect);
    return gray;
  }
  for (std::int32_t y = 0; y < from.height; ++y) {
    const std::uint8_t* row = &dib[from.Row(y)];
    // Pixels of 24 bits are stored as blue, green, red.
    PackLevels(&gray[to.Row(y)], from.width, [row](std::int64_t x) {
      return GraySelect({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
    });
  }
  return gray;
}

Dib GrayToBinaryBitmapEx(DibView gray, BinaryMode mode, std::uint32_t value, const EventPump& pump) {
  return CGray2bin(mode, value, pump).GrayToBinaryBitmap(gray);
}

Dib ColorToBinary(DibView dib, const EventPump& pump) { return GrayToBinary(CreateGray16Handle(dib), pump); }

Dib MakeBinaryImage(DibView dib, BinaryMode mode, std::uint32_t value) {
  // The copy comes before the check of the mode, so a bitmap of one bit is answered for any mode.
  if (IsWhole(dib) && DIBBitCount(dib.data()) == 1) return {dib.begin(), dib.end()};
  if (mode > BinaryMode::kDefault) return {};
  Dib binary = GrayToBinaryBitmapEx(CreateGray16Handle(dib), mode, value);
  if (binary.empty()) return {};
  tagBITMAPINFOHEADER header = InfoHeader(binary);
  // GrayToBinaryBitmap starts from a new header without a resolution, so it is carried over from
  // the source. A result that is not empty implies that the source was whole and its header can be
  // read.
  header.biXPelsPerMeter = InfoHeader(dib).biXPelsPerMeter;
  header.biYPelsPerMeter = InfoHeader(dib).biYPelsPerMeter;
  std::memcpy(binary.data(), &header, sizeof header);
  return binary;
}

CGray2bin::CGray2bin(BinaryMode mode, std::uint32_t value, EventPump pump) : pump_(std::move(pump)) {
  // The default mode and unknown ones keep the members' initial values: background removal and
  // edge emphasis on.
  if (mode == BinaryMode::kDefault || mode > BinaryMode::kFixedWithEdges) return;
  removesBackground_ = false;
  emphasizesEdges_ = mode == BinaryMode::kFixedWithEdges;
  (mode == BinaryMode::kAutomatic ? thresholdOffset_ : fixedThreshold_) = static_cast<int>(value);
}

Dib CGray2bin::GrayToBinaryBitmap(DibView gray) {
  if (!ChangeBitmap(gray)) return {};
  // The source's height keeps its sign, so the rows can be written in the order in which they were
  // read.
  result_ = CreateDIB({.biWidth = width_, .biHeight = DIBHeight(gray.data()), .biBitCount = 1}, kBlackAndWhite);
  // Two blocks each way are the least that RemoveBackground works with: its first and last block
  // rows must be different ones.
  if (removesBackground_ && width_ >= 2 * kBlockSize && height_ >= 2 * kBlockSize) {
    RemoveBackground();
  } else {
    SimpleBinary();
  }
  return std::move(result_);
}

bool CGray2bin::ChangeBitmap(DibView gray) {
  if (!IsWhole(gray) || DIBCompression(gray.data()) != 0) return false;
  const DibLayout layout(gray);
  if (!HasPalette(layout)) return false;
  width_ = layout.width;
  height_ = layout.height;
  stride_ = WidthBytes(std::int64_t{width_} * 4);
  levels_.assign(height_ * stride_, 0);
  // The palette is taken to be grey, so blue alone gives the level.
  MapPalette(gray, levels_.data(), stride_, [](tagRGBQUAD color) { return color.rgbBlue / 16u; });
  return true;
}

void CGray2bin::SimpleBinary() {
  const Region page{0, width_ - 1, 0, height_ - 1};
  // A fixed value outside 1 to 15 falls back to 8, except 0, which leads to the histogram below.
  int threshold = fixedThreshold_ > 0 && fixedThreshold_ < kLevels ? fixedThreshold_ : kDefaultThreshold;
  if (fixedThreshold_ == 0) {
    const Histogram counts = MakeFrequency(page);
    float mean = 0;
    // The product is formed in 64 bits, as a pixel count times its level can exceed 32 on a very
    // large page.
    for (int i = 0; i < kLevels; ++i) mean += static_cast<float>(std::uint64_t{counts[i]} * i) / height_ / width_;
    const auto darkest = static_cast<int>(std::ranges::find_if(counts, std::identity()) - counts.begin());
    threshold = static_cast<int>(mean - 1);
    // With a mean of 12.6 and a darkest level of 1, the threshold is 11, between 4 and 13.
    threshold = threshold < darkest + 3 ? darkest + 3 : std::min(threshold, 13);
    // The offset counts only if the sum stays within 1 to 14: on a threshold of 11 an offset of 2
    // gives 13, while 4 is ignored.
    if (thresholdOffset_ > -threshold && thresholdOffset_ < 15 - threshold) threshold += thresholdOffset_;
  }
  GrayBitsToBinaryBits(page, threshold);
}

void CGray2bin::RemoveBackground() {
  // Blocks grow with the page so that a row fits the arrays of 64. A width of 5000 gives 79,
  // rounded up to 80, and so 62 columns; up to 4096 the width stays 64.
  const int blockWidth = std::max(kBlockSize, ((width_ + kMaxColumns - 1) / kMaxColumns + 7) / 8 * 8);
  const int columns = width_ / blockWidth, rows = height_ / kBlockSize;
  const auto block = [&](int column, int row) {
    return Region{column * blockWidth, (column + 1) * blockWidth - 1, row * kBlockSize, (row + 1) * kBlockSize - 1};
  };
  const auto evaluate = [&](int row, BlockRow& values) {
    for (int column = 0; column < columns; ++column) {
      values[column] = GetEvaluateFunction(MakeFrequency(block(column, row)), blockWidth * kBlockSize);
    }
  };

  evaluate(0, current_);
  for (int row = 0; row < rows; ++row) {
    const RowKind kind = row == 0 ? RowKind::kFirst : row < rows - 1 ? RowKind::kMiddle : RowKind::kLast;
    // The evaluation runs one row ahead because GetBorder looks at the row below. In the last row
    // next_ still holds that row itself, and GetBorder leaves it out.
    if (kind != RowKind::kLast) evaluate(row + 1, next_);
    for (int column = 0; column < columns; ++column) {
      GetBorder(column, columns, kind);
      Region area = block(column, row);
      // What is left over at the right and bottom joins the last blocks. It is converted with
      // their thresholds but has no part in their histograms, which cover whole blocks only.
      if (column == columns - 1) area.x1 = width_ - 1;
      if (kind == RowKind::kLast) area.y1 = height_ - 1;
      GrayBitsToBinaryBits(area, thresholds_[kind == RowKind::kFirst ? 0 : column]);
    }
    // The rows move up by one only after the whole row is done, since each block reads its
    // neighbours' own choices and not the smoothed ones.
    previous_ = std::exchange(current_, next_);
    previousThresholds_ = thresholds_;
    if (pump_) pump_();
  }
}

CGray2bin::Histogram CGray2bin::MakeFrequency(const Region& area) const {
  Histogram counts{};
  for (std::int32_t y = area.y0; y <= area.y1; ++y) {
    for (std::int32_t x = area.x0; x <= area.x1; ++x) ++counts[PixelAt<4>(Row(y), x)];
  }
  return counts;
}

// The lightest split at which the variance between the two classes has a peak.
int CGray2bin::GetEvaluateFunction(const Histogram& counts, double pixels) {
  double mean = 0, variance = 0;
  for (int i = 0; i < kLevels; ++i) mean += i * (counts[i] / pixels);
  for (int i = 0; i < kLevels; ++i) variance += (mean - i) * (mean - i) * (counts[i] / pixels);
  // A nearly even block would yield a threshold made of noise, so it leaves the choice to its
  // neighbours.
  if (variance <= 1.5) return kNoContrast;

  std::array<double, kHighestBlockThreshold + 1> between{};
  double share = 0, moment = 0;
  for (int k = 0; k <= kHighestBlockThreshold; ++k) {
    share += counts[k] / pixels;
    moment += k * (counts[k] / pixels);
    const double gap = mean * share - moment;
    // Outside these bounds one class is all but empty and the division would blow up; such splits
    // stay at 0.
    if (share > 0.0001 && share < 0.9999) between[k] = gap * gap / ((1 - share) * share);
  }

  // Equal values form a plateau and are compared with what lies beyond it. With half the pixels at
  // level 2 and half at 8, splits 2 to 7 all give 9 and split 8 gives 0, so k = 7 wins and the
  // threshold is 8.
  for (int k = kHighestBlockThreshold - 1; k >= 1; --k) {
    int left = k - 1, right = k + 1;
    while (left > 0 && between[left] == between[k]) --left;
    while (right < kHighestBlockThreshold && between[right] == between[k]) ++right;
    if (between[k] > between[left] && between[k] > between[right]) return k + 1;
  }
  return kHighestBlockThreshold;
}

// A block's threshold stays within one level of the lowest among its nearest neighbours that have contrast.
void CGray2bin::GetBorder(int column, int columns, RowKind kind) {
  const int own = current_[column];
  thresholds_[kind == RowKind::kMiddle ? 0 : column] = own;

  int lowest = kNoContrast;
  bool differ = false;
  const auto fold = [&](int value) {
    if (value == kNoContrast) return;
    if (value != lowest && lowest != kNoContrast) differ = true;
    lowest = std::min(lowest, value);
  };

  // Blocks without contrast are skipped sideways, and the span found this way also sets how far
  // the rows above and below are searched.
  int left = column - 1, right = column + 1;
  while (right < columns && current_[right] == kNoContrast) ++right;
  while (left >= 0 && current_[left] == kNoContrast) --left;
  if (right < columns) fold(current_[right]);
  if (left >= 0) fold(current_[left]);
  left = std::max(left, 0);
  right = std::min(right, columns - 1);

  for (int j = left; j <= right && kind != RowKind::kLast; ++j) fold(next_[j]);
  for (int j = left; j <= right; ++j) {
    // Above the first block row lie zeros, of which the second one counts as different in the corner.
    if (kind == RowKind::kFirst && column == 0 && previous_[j] >= lowest) differ = true;
    fold(previous_[j]);
  }

  int& threshold = thresholds_[column];
  if (lowest != kNoContrast) {
    // With neighbours at 5 and 7, a block without contrast gets 5 + 1 = 6, or 5 if they all agree
    // on 5. A block's own 9 is lowered to 6, while its own 4 stays.
    threshold = own == kNoContrast ? lowest + differ : std::min(own, lowest + 1);
  } else if (own == kNoContrast) {
    const int above = previousThresholds_[column];
    // With no contrast anywhere near, the lower threshold of the blocks to the left and above
    // carries on.
    threshold = column > 0 ? std::min(thresholds_[column - 1], above) : above;
  }
  threshold = std::min(threshold, kHighestBlockThreshold);
}

void CGray2bin::GrayBitsToBinaryBits(const Region& area, int threshold) {
  const DibLayout layout(result_);
  const auto level = [this](std::int32_t x, std::int32_t y) { return static_cast<int>(PixelAt<4>(Row(y), x)); };
  // The dark side of an edge is black however light it is.
  const auto onEdge = [&](std::int32_t x, std::int32_t y, int own) {
    const int limit = own + kEdgeContrast;
    // From level 12 on the limit reaches 15, which no neighbour can exceed. With a threshold of 8,
    // a pixel of 9 stays black if one two steps away is 13 or lighter.
    return limit < kLevels - 1 &&
           ((x >= 2 && level(x - 2, y) > limit) || (x + 2 <= area.x1 && level(x + 2, y) > limit) ||
            (y >= 2 && level(x, y - 2) > limit) || (y + 2 <= area.y1 && level(x, y + 2) > limit));
  };
  for (std::int32_t y = area.y0; y <= area.y1; ++y) {
    std::uint8_t* to = &result_[layout.Row(y)];
    for (std::int32_t x = area.x0; x <= area.x1; ++x) {
      const int own = level(x, y);
      // The result starts out all zero, that is black, so only white pixels are written. The edge
      // test reads levels_, which this loop does not change.
      if (own >= threshold && !(emphasizesEdges_ && onEdge(x, y, own))) SetPixel<1>(to, x, 1);
    }
  }
}

}  // namespace deskew
