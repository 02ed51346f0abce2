// The binary portable formats: P4 bilevel, P5 grey and P6 colour.
#include <algorithm>
#include <bit>
#include <cctype>
#include <utility>

#include "companions/picture/formats.h"

namespace picture {
namespace {

// Skips blanks and comments, and takes the one blank that ends the number.
std::uint32_t ReadNumber(std::FILE* file) {
  // Also keeps the sum within 32 bits: the loop stops once the number exceeds the limit, so it
  // cannot go beyond 10,000,009.
  constexpr std::uint32_t kLimit = 1'000'000;
  int c = std::fgetc(file);
  // A comment starts at # and lasts until the line ends, so digits inside it are passed over.
  for (bool comment = false; c != EOF && (comment || c == '#' || std::isspace(c)); c = std::fgetc(file)) {
    comment = c == '#' || (comment && c != '\n');
  }
  std::uint32_t number = 0;
  for (; std::isdigit(c) && number <= kLimit; c = std::fgetc(file)) number = number * 10 + (c - '0');
  // Zero, a number above the limit, and one followed by something other than a blank, including
  // the end of the file, are all refused.
  if (number == 0 || number > kLimit || !std::isspace(c)) throw Error("its header is damaged");
  return number;
}

// The file has 1 for black and the high byte first. The same step converts in either direction.
void ConvertSamples(std::span<std::uint8_t> bytes, int depth) {
  if (depth == 1) {
    for (auto& byte : bytes) byte = ~byte;
  } else if (depth == 16 && std::endian::native == std::endian::little) {
    // Works on pairs, so the length must be even, as it is for rows of 16-bit samples.
    for (std::size_t i = 0; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
}

// Maps 0..white onto the full range of the depth. P4 always passes 1 as white, which is already
// full at 1 bit.
void StretchToFullRange(Picture& picture, std::uint32_t white) {
  const std::uint32_t full = (1u << picture.Depth()) - 1;
  if (white == full) return;
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    for (std::uint32_t x = 0; x < picture.Width(); ++x) {
      for (int c = 0; c < picture.Channels(); ++c) {
        // Samples above white count as white, and white / 2 rounds to nearest. With white 15, a
        // sample of 5 gives (5 * 255 + 7) / 15 = 85. Even 16-bit values stay within 32 bits.
        picture.Set(x, y, c, (std::min<std::uint32_t>(picture.At(x, y, c), white) * full + white / 2) / white);
      }
    }
  }
}

class PnmEncoder : public Encoder {
 public:
  PnmEncoder(const Format& format, std::FILE* file) : file_(file), depth_(format.depth) {
    const int kind = format.depth == 1 ? 4 : format.channels == 1 ? 5 : 6;
    std::fprintf(file, "P%d\n%u %u\n", kind, format.width, format.height);
    // P4 has no such line; the others state 255 or 65535 as their white.
    if (kind != 4) std::fprintf(file, "%d\n", (1 << format.depth) - 1);
  }

  void WriteRow(std::span<std::uint8_t> row) override {
    ConvertSamples(row, depth_);
    // A short write is not noticed here; the Writer checks the stream's error flag after each
    // step.
    std::fwrite(row.data(), 1, row.size(), file_);
  }

 private:
  std::FILE* file_;
  int depth_;
};

}  // namespace

Picture ReadPnm(std::FILE* file) {
  // Anything but P gives 0, and an end of file gives a negative number, so both fail the range
  // test below.
  const int kind = std::fgetc(file) == 'P' ? std::fgetc(file) - '0' : 0;
  if (kind < 4 || kind > 6) throw Error("only the binary PNM formats P4, P5 and P6 can be read");
  const std::uint32_t width = ReadNumber(file);
  const std::uint32_t height = ReadNumber(file);
  const std::uint32_t white = kind == 4 ? 1 : ReadNumber(file);
  if (white > 0xFFFF) throw Error("its header is damaged");

  // Samples take two bytes as soon as white exceeds 255.
  Picture picture(width, height, kind == 6 ? 3 : 1, kind == 4 ? 1 : white > 0xFF ? 16 : 8);
  const auto bytes = picture.Bytes();
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) throw Error("it is cut short");
  ConvertSamples(bytes, picture.Depth());
  StretchToFullRange(picture, white);
  return picture;
}

std::unique_ptr<Encoder> StartPnm(const Format& format, std::FILE* file) {
  return std::make_unique<PnmEncoder>(format, file);
}

}  // namespace picture
