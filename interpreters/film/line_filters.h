// Work on one line: sharpening, clamps, averaging, and the conversions to grey, 1 bit and colour planes. Lines hold
// three samples a pixel, 16-bit samples least significant byte first, unless a routine says otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace film {

using Line = std::span<std::uint8_t>;

// One channel of colour pixels, in place: channel 0 for colour code 0x10, 2 for 0x30, 1 otherwise.
void Mono_Extract_Fr_Color(Line line, std::uint32_t pixels, std::uint8_t colour, std::uint8_t bits);
// (c0 + 3 c1 + c2) / 5, or 20:60:20 for 16 bits; in place.
void MergeToGrey(Line line, std::uint32_t pixels, std::uint8_t bits);
// Eight 8-bit samples to a byte, most significant first; the last pixels mod 8 give nothing.
void Binarize(Line line, std::uint32_t pixels, std::uint8_t threshold);
// All first samples, then all second, then all third.
void SplitPlanes(Line line, std::uint32_t pixels, std::uint8_t bits);

// The copies of a line that sharpening reads and writes. A scan keeps one for all its lines, so that they are not
// allocated again for each; it must not be kept per thread, which would hold the interpreter in memory after its host
// unloads it.
struct SharpenScratch {
  std::vector<std::uint8_t> in8, out8;
  std::vector<std::uint16_t> in16, out16;
};

// The (-1, 5, 5, -1) / 8 sharpening of the one- and two-row sensor modes, and the (-1, 5, 4, 4, 5, -1) / 16 one of
// the four-row mode.
void Moving_Sharpening(Line line, std::uint32_t pixels, std::uint8_t bits, SharpenScratch& scratch);
void Moving_Sharpening_4L(Line line, std::uint32_t pixels, std::uint8_t bits, SharpenScratch& scratch);
// A pixel that stands out from both neighbours by more than 8 (2048 for 16 bits) is brought down to the smaller + 8.
void Main_Sub_Ave(Line line, std::uint32_t pixels, std::uint8_t bits);
// Each output pixel the mean of two input pixels, for a device that read twice the pixels. `pixels` output pixels of
// `channels` samples; 1-bit single-channel lines AND their pairs of bits over `bytes` output bytes.
void SW_Averaging(Line line, std::uint32_t pixels, std::uint32_t channels, std::uint8_t bits, std::uint32_t bytes);

// Shrinks a line of three samples a pixel in the main-scan direction by `magnification` / 100000 (at most 100000),
// reading the input at a step slightly above a pixel and interpolating; the step in 1/65530 pixel is returned.
std::uint32_t L2L_Zoom(Line line, std::uint32_t pixels, std::uint8_t bits, std::uint32_t magnification);

}  // namespace film
