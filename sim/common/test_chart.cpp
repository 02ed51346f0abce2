/*
 * Draws the chart as filled rectangles on white, with measures in millimetres that become pixels
 * only when a rectangle is drawn. TestChart sets the bands one below the other at fixed heights;
 * patches, gratings and letters come down to Canvas::Fill, and that, like the ramps, to
 * Canvas::Shade. Later drawing covers earlier, so the heading's panel has to precede its text.
 * Shade does not clip at the page's edges, so the measures must keep everything on the page.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "sim/common/api/page.h"

namespace sim {
namespace {

using Color = std::array<std::uint8_t, 3>;
constexpr Color kInk{24, 24, 28};
constexpr Color kBlue{20, 70, 140};
constexpr Color kPaper{255, 255, 255};

// All measures are in millimetres.
constexpr double kPageWidth = 210, kPageHeight = 297, kMargin = 20, kBodyWidth = kPageWidth - 2 * kMargin;

// Five columns of seven dots each, with the top dot in the lowest bit.
using Glyph = std::array<std::uint8_t, 5>;
// A letter's place here is the index of its glyph, so the two tables must keep the same order.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::array<Glyph, kAlphabet.size()> kGlyphs{{
    {62, 81, 73, 69, 62}, {0, 66, 127, 64, 0},   {98, 81, 73, 73, 70},   {34, 65, 73, 73, 54},  {24, 20, 18, 127, 16},
    {39, 69, 69, 69, 57}, {62, 73, 73, 73, 50},  {1, 113, 9, 5, 3},      {54, 73, 73, 73, 54},  {38, 73, 73, 73, 62},
    {126, 9, 9, 9, 126},  {127, 73, 73, 73, 54}, {62, 65, 65, 65, 34},   {127, 65, 65, 65, 62}, {127, 73, 73, 73, 65},
    {127, 9, 9, 9, 1},    {62, 65, 73, 73, 58},  {127, 8, 8, 8, 127},    {0, 65, 127, 65, 0},   {48, 64, 64, 64, 63},
    {127, 8, 20, 34, 65}, {127, 64, 64, 64, 64}, {127, 2, 12, 2, 127},   {127, 4, 8, 16, 127},  {62, 65, 65, 65, 62},
    {127, 9, 9, 9, 6},    {62, 65, 81, 33, 94},  {127, 9, 25, 41, 70},   {38, 73, 73, 73, 50},  {1, 1, 127, 1, 1},
    {63, 64, 64, 64, 63}, {31, 32, 64, 32, 31},  {127, 32, 24, 32, 127}, {99, 20, 8, 20, 99},   {3, 4, 120, 4, 3},
    {97, 81, 73, 69, 67},
}};

class Canvas {
 public:
  explicit Canvas(std::uint32_t dpi) : dpi_(dpi), image_(Pixels(kPageWidth), Pixels(kPageHeight), 3, 8) {
    std::ranges::fill(image_.Bytes(), 0xFF);
  }

  // `shade` gives the colour at a fraction of the rectangle's width.
  void Shade(double left, double top, double width, double height, const auto& shade) {
    // The edges are rounded, not the sizes, so that neighbours meet without gap or overlap. At 300
    // dpi the dots of the 12 mm heading begin at pixels 236, 256 and 277: one is 20 wide, the next
    // 21.
    const std::uint32_t x0 = Pixels(left), x1 = Pixels(left + width), y0 = Pixels(top), y1 = Pixels(top + height);
    // At a low resolution a thin stroke can round to no rows at all, and then there is no first
    // row to draw into.
    if (y0 == y1) return;
    const auto first = image_.Row(y0).subspan(3 * x0, 3 * (x1 - x0));
    // The colour is taken at the middle of each pixel: four pixels give 0.125, 0.375, 0.625 and
    // 0.875. It depends on the column only, so one row is computed and the others are copied from
    // it.
    for (std::uint32_t x = 0; x < x1 - x0; ++x) std::ranges::copy(shade((x + 0.5) / (x1 - x0)), &first[3 * x]);
    for (std::uint32_t y = y0 + 1; y < y1; ++y) std::ranges::copy(first, image_.Row(y).begin() + 3 * x0);
  }

  void Fill(double left, double top, double width, double height, Color color) {
    Shade(left, top, width, height, [color](double) { return color; });
  }

  // Stops at the right margin.
  void Print(std::string_view text, double top, double size, Color color) {
    const double dot = size / 7;
    double left = kMargin;
    for (const char letter : text) {
      // Tests the whole width of the letter before drawing it, so none is cut at the margin.
      if (left + 5 * dot > kMargin + kBodyWidth) break;
      // A character without a glyph, such as the space, draws nothing but still moves on by six
      // dots: five for the letter and one between letters.
      if (const auto index = kAlphabet.find(letter); index != kAlphabet.npos)
        Draw(kGlyphs[index], left, top, dot, color);
      left += 6 * dot;
    }
  }

  // Moves the pixels out, so the canvas is spent afterwards; the && makes the caller say so with
  // std::move.
  Page Finish() && { return {std::move(image_), dpi_}; }

 private:
  std::uint32_t Pixels(double millimetres) const { return std::lround(millimetres * dpi_ / 25.4); }

  void Draw(const Glyph& glyph, double left, double top, double dot, Color color) {
    for (int column = 0; column < 5; ++column) {
      for (int row = 0; row < 7; ++row) {
        if (glyph[column] >> row & 1) Fill(left + column * dot, top + row * dot, dot, dot, color);
      }
    }
  }

  std::uint32_t dpi_;
  picture::Picture image_;
};

// From 0 to 1 is once round the colour wheel.
Color Hue(double turn, double saturation, double brightness) {
  // With turn 0 the starts 5, 3 and 1 give clamped values of 0, 1 and 1: red stays full while
  // green and blue lose the saturation's share. Saturation 0 gives a grey of the given brightness.
  const auto channel = [=](int start) {
    const double k = std::fmod(start + 6 * turn, 6);
    return static_cast<std::uint8_t>(255 * brightness * (1 - saturation * std::clamp(std::min(k, 4 - k), 0.0, 1.0)));
  };
  return {channel(5), channel(3), channel(1)};
}

void DrawPatches(Canvas& canvas, double top) {
  constexpr int kColumns = 12;
  // The pitch is 172 / 12 = 14.33 mm. Adding one gap before dividing makes the last patch end at
  // the right margin.
  constexpr double kGap = 2, kPitch = (kBodyWidth + kGap) / kColumns, kSide = kPitch - kGap;
  for (int column = 0; column < kColumns; ++column) {
    const double turn = double(column) / kColumns;
    // Three tones of one hue, and a grey that runs from black to 11/12 of white.
    const Color colors[] = {Hue(turn, 0.35, 1), Hue(turn, 1, 1), Hue(turn, 0.9, 0.55), Hue(0, 0, turn)};
    for (int row = 0; const Color& color : colors) {
      canvas.Fill(kMargin + column * kPitch, top + row++ * kPitch, kSide, kSide, color);
    }
  }
}

void DrawRamps(Canvas& canvas, double top) {
  canvas.Shade(kMargin, top, kBodyWidth, 12, [](double at) { return Hue(at, 1, 1); });
  canvas.Shade(kMargin, top + 14, kBodyWidth, 12, [](double at) { return Hue(0, 0, at); });
}

void DrawGratings(Canvas& canvas, double top) {
  // Six squares, 28.8 mm from one left edge to the next, so that the sixth ends at the right
  // margin.
  constexpr double kSide = 26, kPitch = (kBodyWidth - kSide) / 5;
  double left = kMargin;
  for (const int lines : {7, 13, 26}) {
    // N lines have N - 1 gaps of their own width between them, so the square is divided by 2N - 1:
    // 7 lines give strokes of 2 mm, 26 lines about 0.51 mm.
    const double stroke = kSide / (2 * lines - 1);
    for (int line = 0; line < lines; ++line) {
      canvas.Fill(left + 2 * line * stroke, top, stroke, kSide, kInk);
      canvas.Fill(left + kPitch, top + 2 * line * stroke, kSide, stroke, kInk);
    }
    left += 2 * kPitch;
  }
}

void DrawPrint(Canvas& canvas, double top) {
  const std::string sentence = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ";
  for (const double size : {4.4, 3.6, 3.6, 3.0, 3.0, 2.4, 2.4, 2.4, 1.8, 1.8, 1.8, 1.8}) {
    // Print cuts the text at the margin, so it only has to be long enough: at the smallest size
    // 110 letters fit, and three sentences have 165.
    canvas.Print(sentence + sentence + sentence, top, size, kInk);
    // The twelve lines take 60.8 mm in all and so end above the closing bar at 274 mm.
    top += 1.9 * size;
  }
}

}  // namespace

Page TestChart(std::uint32_t dpi, int number) {
  Canvas canvas(dpi);
  canvas.Fill(kMargin - 6, 14, kBodyWidth + 12, 34, kBlue);
  canvas.Print("OLVEX TEST CHART", 20, 12, kPaper);
  canvas.Print("PAGE " + std::to_string(number), 38, 5, kPaper);
  DrawPatches(canvas, 58);
  DrawRamps(canvas, 123);
  DrawGratings(canvas, 159);
  DrawPrint(canvas, 197);
  canvas.Fill(kMargin, 274, kBodyWidth, 1, kBlue);
  return std::move(canvas).Finish();
}

}  // namespace sim
