/*
 * Copies the built bundle into the test's home folder, looks up exports in that copy and feeds
 * images through them band by band. Painted and Speckled fill images through Set, which stores
 * samples in the layout that At reads back. Run cuts the input into bands, asks the filter before
 * each one how many lines it needs, and gathers the results in the output image.
 */
#include "imaging/filters/tests/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

platform::Bundle& Bundle() {
  static const platform::BundlePtr bundle = [] {
    // Copied once per process, on the first call; fs::copy throws if a file is already there. The
    // two bundles must lie side by side, because ParameterFile() looks for WxDDE.bundle next to
    // the opened one.
    for (const char* name : {imgflt::kBundleName, "WxDDE.bundle"}) {
      fs::copy(test::Component(name), test::Home() / name, fs::copy_options::recursive);
    }
    return platform::OpenBundle(platform::FileRef((test::Home() / imgflt::kBundleName).string()));
  }();
  return *bundle;
}

tagIMAGE_INFO Band(const Image& image, std::vector<std::uint8_t>& bytes, std::int64_t lines) {
  return {bytes.data(), image.width, lines, image.bytesPerLine, static_cast<std::int16_t>(image.bitsPerPixel)};
}

}  // namespace

void* Export(const char* name) { return Bundle().Symbol(name); }

fs::path ParameterFile() { return fs::path(Bundle().Path()).parent_path() / "WxDDE.bundle/Contents/Linux/WxDDE.prm"; }

// Members are initialised in the order of their declaration, so bytesPerLine may use width and
// bitsPerPixel, and bytes may use bytesPerLine. 21 pixels of 1 bit with a padding of 4 take (21 +
// 7) / 8 + 4 = 7 bytes.
Image::Image(int width, int lines, int bitsPerPixel, int padding)
    : width(width),
      lines(lines),
      bitsPerPixel(bitsPerPixel),
      bytesPerLine((bitsPerPixel == 1 ? (width + 7) / 8 : width * Channels() * (Bits() > 8 ? 2 : 1)) + padding),
      bytes(bytesPerLine * lines) {}

int Image::At(int x, int y, int channel) const {
  const std::uint8_t* const line = bytes.data() + (y < 0 ? 0 : y < lines ? y : lines - 1) * bytesPerLine;
  const int i = (x < 0 ? 0 : x < width ? x : width - 1) * Channels() + channel;
  if (bitsPerPixel == 1) return line[i / 8] >> (7 - i % 8) & 1;
  return Bits() > 8 ? reinterpret_cast<const std::uint16_t*>(line)[i] : line[i];
}

void Image::Set(int x, int y, int channel, int value) {
  std::uint8_t* const line = bytes.data() + y * bytesPerLine;
  const int i = x * Channels() + channel;
  if (bitsPerPixel == 1) {
    // The bit is ORed in, so painting 0 over a 1 leaves the 1. Bilevel images have to be painted
    // from the zeroed state the constructor gives them.
    line[i / 8] |= value << (7 - i % 8);
  } else if (Bits() > 8) {
    reinterpret_cast<std::uint16_t*>(line)[i] = value;
  } else {
    line[i] = value;
  }
}

Image Painted(Image image, const Painter& paint) {
  for (int y = 0; y < image.lines; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < image.Channels(); ++c) image.Set(x, y, c, paint(x, y, c));
    }
  }
  return image;
}

Image Speckled(Image image) {
  std::mt19937 random;
  const int top = (1 << image.Bits()) - 1;
  return Painted(std::move(image), [&](int x, int y, int c) -> int {
    // Bilevel images must leave here: their top / 40 is 0, and the modulo below would divide by
    // it.
    if (top == 1 || random() % 50 == 0) return random() % (top + 1);
    const int noise = random() % (top / 40);
    // With 8 bits, noise is 0 to 5, so the patches lie at 0 to 5, 127 to 132 and 250 to 255.
    return std::array{noise, top / 2 + noise, top - noise}[(x / 15 + y / 15 + c) % 3];
  });
}

tagIMAGE_SETTING Setting(const Image& in, const Image& out) {
  return {in.width, in.lines, in.bytesPerLine, out.width, out.lines, out.bytesPerLine, std::int16_t(in.bitsPerPixel)};
}

std::int32_t Run(const Filter& filter, const Image& in, Image& out, const Bands& bands) {
  std::int64_t sent = 0;
  for (int done = 0, turn = 0; done < out.lines; ++turn) {
    const int wanted = std::min(bands[turn % bands.size()], out.lines - done);
    const std::int64_t asked = filter.ask(wanted);
    if (asked < 0 || sent + asked > in.lines) {
      ADD_FAILURE() << "asked for " << asked << " lines after " << sent;
      return -1;
    }
    const auto first = in.bytes.begin() + sent * in.bytesPerLine;
    std::vector<std::uint8_t> input(first, first + asked * in.bytesPerLine);
    std::vector<std::uint8_t> output(wanted * out.bytesPerLine);
    tagIMAGE_INFO from = Band(in, input, asked);
    tagIMAGE_INFO to = Band(out, output, wanted);
    if (const std::int32_t result = filter.run(&from, &to)) return result;

    EXPECT_EQ(to.lines, wanted) << "at line " << done;
    EXPECT_EQ(to.data, output.data());
    // Whole lines are copied, padding included, so a later comparison of images also covers the
    // padding bytes.
    std::ranges::copy(output, out.bytes.begin() + done * out.bytesPerLine);
    sent += asked;
    done += wanted;
  }
  return 0;
}

}  // namespace kit
