/*
 * Reads and writes PNG through libpng, turning its long jumps into Error exceptions. Reading asks
 * libpng to convert the pixels first and then sizes the picture from the converted format, so only
 * 1 or 3 channels reach it. The encoder writes the header when it is constructed, then the rows,
 * and ends the file in Finish.
 */
#include <png.h>

#include <bit>
#include <cmath>
#include <string>

#include "companions/picture/formats.h"

namespace picture {
namespace {

// libpng's state for one file. The library reports errors by a long jump, so each group of calls runs inside Try and
// must own nothing that needs a destructor.
class Png {
 public:
  enum Mode { kRead, kWrite };

  Png(Mode mode, std::FILE* file) : mode_(mode) {
    const auto create = mode == kRead ? png_create_read_struct : png_create_write_struct;
    // libpng keeps this pointer for OnError, so the object must stay at its address; that is why
    // copying is deleted.
    png_ = create(PNG_LIBPNG_VER_STRING, this, OnError, [](png_structp, png_const_charp) {});
    info_ = png_create_info_struct(png_);
    png_init_io(png_, file);
  }
  ~Png() { mode_ == kRead ? png_destroy_read_struct(&png_, &info_, nullptr) : png_destroy_write_struct(&png_, &info_); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;

  void Try(const auto& calls) {
    // One test covers both structures: without the first, libpng gives no info structure either.
    if (!info_) throw Error("out of memory");
    // The jump target is valid only while this call is active, so it is set anew each time. An
    // error comes back here as a nonzero result and leaves as an exception.
    if (setjmp(png_jmpbuf(png_))) throw Error(message_);
    calls(png_, info_);
  }

 private:
  static void OnError(png_structp png, png_const_charp message) {
    // The message is stored in the object before the jump, since control does not return to this
    // function.
    static_cast<Png*>(png_get_error_ptr(png))->message_ = message;
    png_longjmp(png, 1);
  }

  Mode mode_;
  png_structp png_;
  png_infop info_;
  std::string message_;
};

void UseHostByteOrder(png_structp png) {
  // PNG keeps the high byte of 16-bit samples first; the swap does not touch smaller depths.
  if constexpr (std::endian::native == std::endian::little) png_set_swap(png);
}

// Palettes and small depths are widened, and what is transparent shows the white of the paper.
void AskForPlainPixels(png_structp png, png_infop info) {
  const bool transparent =
      (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  const bool bilevel = png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) == 1;
  // An opaque 1-bit grey file keeps its depth. The others become 8 or 16 bits, palettes become
  // colours, and a transparent colour becomes an alpha channel.
  if (transparent || !bilevel) png_set_expand(png);
  if (transparent) {
    // White at the depth after widening: samples below 16 bits have become 8-bit ones. Blending
    // with it also removes the alpha channel.
    const png_uint_16 full = png_get_bit_depth(png, info) == 16 ? 0xFFFF : 0xFF;
    const png_color_16 white{.index = 0, .red = full, .green = full, .blue = full, .gray = full};
    png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  UseHostByteOrder(png);
}

class PngEncoder : public Encoder {
 public:
  PngEncoder(const Format& format, std::FILE* file) : png_(Png::kWrite, file) {
    constexpr int kQuickCompression = 2;  // Scans are large and noisy: more effort gains little.
    // PNG counts pixels per metre: 300 dpi / 0.0254 is 11811.02, stored as 11811.
    const auto perMetre = [](double dpi) { return static_cast<png_uint_32>(std::lround(dpi / 0.0254)); };
    png_.Try([&](png_structp png, png_infop info) {
      png_set_IHDR(png, info, format.width, format.height, format.depth,
                   format.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      if (format.dpiX > 0) png_set_pHYs(png, info, perMetre(format.dpiX), perMetre(format.dpiY), PNG_RESOLUTION_METER);
      png_set_compression_level(png, kQuickCompression);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
      png_write_info(png, info);
      // Row conversions for writing are set after the header is out, as libpng requires.
      UseHostByteOrder(png);
    });
  }

  void WriteRow(std::span<std::uint8_t> row) override {
    png_.Try([&](png_structp png, png_infop) { png_write_row(png, row.data()); });
  }
  void Finish() override { png_.Try(png_write_end); }

 private:
  Png png_;
};

}  // namespace

Picture ReadPng(std::FILE* file) {
  // Declared outside Try, so that a long jump cannot skip its destructor.
  Picture picture;
  Png(Png::kRead, file).Try([&](png_structp png, png_infop info) {
    png_read_info(png, info);
    AskForPlainPixels(png, info);
    const int passes = png_set_interlace_handling(png);
    // Must follow the requested conversions and precede the queries below, which then describe the
    // converted rows.
    png_read_update_info(png, info);
    picture = Picture(png_get_image_width(png, info), png_get_image_height(png, info), png_get_channels(png, info),
                      png_get_bit_depth(png, info));
    // An interlaced file takes 7 passes, others 1. Every pass goes over the same rows and fills in
    // more pixels, so they must keep their contents in between.
    for (int pass = 0; pass < passes; ++pass) {
      for (std::uint32_t y = 0; y < picture.Height(); ++y) png_read_row(png, picture.Row(y).data(), nullptr);
    }
  });
  return picture;
}

std::unique_ptr<Encoder> StartPng(const Format& format, std::FILE* file) {
  return std::make_unique<PngEncoder>(format, file);
}

}  // namespace picture
