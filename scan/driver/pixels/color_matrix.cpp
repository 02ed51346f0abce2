/*
 * Rounds colour matrices to whole numbers and applies them to pixels, or packs them into nine
 * bytes. Packing starts with RoundCCT, which keeps each coefficient's rounding error so that
 * BalanceRow can shift a row's sum towards the scale at the least cost. The in-place correctors
 * take a matrix already rounded to 32 for 1.0 and share one template for both sample widths.
 */
#include "scan/driver/pixels/color_matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "scan/driver/pixels/samples.h"

namespace PMDD {
namespace {

using RowErrors = std::array<double, 3>;

// The coefficient that lost most by rounding down, or -1.
int get_roundup_index(const RowErrors& errors) {
  const auto largest = std::ranges::max_element(errors);
  return *largest > 0 ? static_cast<int>(largest - errors.begin()) : -1;
}

// The coefficient that gained most by rounding up, or -1.
int get_rounddown_index(const RowErrors& errors) {
  const auto smallest = std::ranges::min_element(errors);
  // Unlike rounding up, an error of 0 counts here, so even a row of exact whole numbers can be
  // lowered.
  return *smallest <= 0 ? static_cast<int>(smallest - errors.begin()) : -1;
}

// Moves the row's sum one step towards `scale`; true when it is there.
bool BalanceRow(std::span<std::int32_t> row, RowErrors& errors, int diagonal, std::int32_t scale) {
  // Three thirds of 32 would otherwise lose their first coefficient, whichever the row.
  if (std::ranges::count(row, 11) == 3) {
    --row[diagonal];
    errors[diagonal] = 0;
  }
  const std::int32_t sum = std::accumulate(row.begin(), row.end(), 0);
  if (sum == scale) return true;
  const int step = sum < scale ? 1 : -1;
  const int column = sum < scale ? get_roundup_index(errors) : get_rounddown_index(errors);
  if (column < 0) return false;
  row[column] += step;
  errors[column] = 0;
  return sum + step == scale;
}

// The three samples are read before any is stored, because each result needs all of them and
// overwrites one. A sum below 0 gives 0, and one above `kTop` gives the largest sample. Bytes
// after the last whole pixel stay as they are.
template <class Sample>
void Correct(std::span<std::uint8_t> pixels, const RoundedMatrix m, ColorOrderType order) {
  constexpr std::int32_t kTop = std::numeric_limits<Sample>::max() * kMatrixScale;
  const std::size_t red = order == ColorOrderType::kAsReceived ? 0 : 2;
  const std::size_t blue = 2 - red;
  const auto limit = [=](std::int32_t sum) { return static_cast<Sample>(std::clamp(sum, 0, kTop) / kMatrixScale); };

  std::uint8_t* pixel = pixels.data();
  for (std::size_t left = pixels.size() / (3 * sizeof(Sample)); left > 0; --left, pixel += 3 * sizeof(Sample)) {
    const std::int32_t r = LoadSample<Sample>(pixel, red);
    const std::int32_t g = LoadSample<Sample>(pixel, 1);
    const std::int32_t b = LoadSample<Sample>(pixel, blue);
    StoreSample(pixel, red, limit(m[0] * r + m[1] * g + m[2] * b));
    StoreSample(pixel, 1, limit(m[3] * r + m[4] * g + m[5] * b));
    StoreSample(pixel, blue, limit(m[6] * r + m[7] * g + m[8] * b));
  }
}

}  // namespace

// At scale 32 the row 0.45, 0.45, 0.10 becomes 14.4, 14.4, 3.2 and rounds to 14, 14, 3. That sums
// to 31, so the first of the two largest errors is raised: 15, 14, 3.
RoundedMatrix RoundCCT(std::int32_t scale, const ColorMatrix& matrix) {
  // Far beyond any real coefficient, and small enough that three products with 16-bit samples fit 32 bits.
  constexpr double kLargest = 8192;
  RoundedMatrix result{};
  std::array<RowErrors, 3> errors{};
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    const double exact = std::isnan(matrix[i]) ? 0 : std::clamp(scale * matrix[i], -kLargest, kLargest);
    result[i] = static_cast<std::int32_t>(std::floor(0.5 + exact));
    errors[i / 3][i % 3] = exact - result[i];
  }
  // Each pass moves a row by one step at most, so a row that is further than two steps from
  // `scale` stays unbalanced.
  for (int pass = 0; pass < 2; ++pass) {
    bool balanced = true;
    for (int row = 0; row < 3; ++row) {
      balanced &= BalanceRow(std::span(result).subspan(3 * row, 3), errors[row], row, scale);
    }
    if (balanced) break;
  }
  return result;
}

std::uint8_t IntToCPT(std::int32_t value) {
  // -128 has to go: its magnitude would fall on the sign bit and read as minus zero. -5 becomes
  // 0x85.
  value = std::clamp(value, -127, 127);
  return static_cast<std::uint8_t>(value < 0 ? 0x80 | -value : value);
}

std::array<std::uint8_t, 9> GetColorCoeffFromProfileMatrix(const ColorMatrix& matrix) {
  // Indices into the row-by-row matrix. Within each column the rows also come as green, red, blue.
  constexpr std::array kWireOrder = {4, 1, 7, 3, 0, 6, 5, 2, 8};
  const RoundedMatrix rounded = RoundCCT(kMatrixScale, matrix);
  std::array<std::uint8_t, 9> bytes{};
  std::ranges::transform(kWireOrder, bytes.begin(), [&](int index) { return IntToCPT(rounded[index]); });
  return bytes;
}

void ColorCorrect(std::span<std::uint8_t> pixels, const RoundedMatrix& matrix, ColorOrderType order) {
  Correct<std::uint8_t>(pixels, matrix, order);
}

void HifiColorCorrect(std::span<std::uint8_t> pixels, const RoundedMatrix& matrix, ColorOrderType order) {
  Correct<std::uint16_t>(pixels, matrix, order);
}

}  // namespace PMDD
