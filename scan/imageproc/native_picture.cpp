/*
 * Writes and reads a TIFF header of one fixed shape: file header, a directory of twelve fields,
 * the values too long for it, then padding up to the rows at byte 192. NativePictureHeader makes
 * the bytes before the rows. ReadNativePicture picks the values out of such bytes, builds the
 * header again from them and accepts the picture if both are identical, so a change to the writer
 * also changes what the reader accepts.
 */
#include "scan/imageproc/api/native_picture.h"

#include <algorithm>
#include <map>

#include "platform/core/api/bytes.h"

namespace {

enum Tag : std::uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kResolutionUnit = 296,
};

enum FieldType : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// Both characters are the same, so the mark comes out right in either byte order.
constexpr std::uint16_t kByteOrderMark = std::endian::native == std::endian::little ? 'II' : 'MM';
constexpr std::uint16_t kTiffMagic = 42, kUncompressed = 1, kInch = 2;
constexpr std::uint16_t kWhiteIsZero = 0, kBlackIsZero = 1, kRgb = 2;

// The directory follows the file header. Then come the values that are too long for it, and the rows.
constexpr std::uint32_t kDirectoryOffset = 8, kFieldCount = 12;
// 8 + 2 + 12 * 12 + 4 = 158: the field count takes 2 bytes, each field 12 and the link to a next
// directory 4. The two resolutions fill 16 bytes, which puts the depths at 174.
constexpr std::uint32_t kResolutionsOffset = kDirectoryOffset + 2 + kFieldCount * 12 + 4;
constexpr std::uint32_t kDepthsOffset = kResolutionsOffset + 16;
// The depths end at 180, and the gap up to here is filled. One more field of 12 bytes would just
// fit.
constexpr std::uint32_t kRowsOffset = 192;

}  // namespace

std::vector<std::uint8_t> NativePictureHeader(const NativePicture& picture) {
  platform::ByteWriter out(std::endian::native);
  const auto field = [&](Tag tag, FieldType type, std::uint32_t value, std::uint32_t count = 1) {
    out.U16(tag).U16(type).U32(count);
    // TIFF puts a short value in the first two of the four value bytes, which matters in
    // big-endian order.
    if (type == kShort && count == 1) {
      out.U16(static_cast<std::uint16_t>(value)).U16(0);
    } else {
      out.U32(value);
    }
  };
  const bool color = picture.samplesPerPixel == 3;

  out.U16(kByteOrderMark).U16(kTiffMagic).U32(kDirectoryOffset).U16(kFieldCount);
  // TIFF wants the fields in ascending order of their tags.
  field(kImageWidth, kLong, picture.width);
  field(kImageLength, kLong, picture.height);
  // Three depths take 6 bytes and do not fit in the field, so for colour it holds their offset
  // instead.
  field(kBitsPerSample, kShort, color ? kDepthsOffset : picture.bitsPerSample, picture.samplesPerPixel);
  field(kCompression, kShort, kUncompressed);
  field(kPhotometric, kShort, color ? kRgb : picture.zeroIsWhite ? kWhiteIsZero : kBlackIsZero);
  field(kStripOffsets, kLong, kRowsOffset);
  field(kSamplesPerPixel, kShort, picture.samplesPerPixel);
  field(kRowsPerStrip, kLong, picture.height);
  field(kStripByteCounts, kLong, static_cast<std::uint32_t>(picture.RowBytes() * picture.height));
  field(kXResolution, kRational, kResolutionsOffset);
  field(kYResolution, kRational, kResolutionsOffset + 8);
  field(kResolutionUnit, kShort, kInch);
  out.U32(0);  // No further directory.
  out.U32(picture.xResolution).U32(1).U32(picture.yResolution).U32(1);
  // Written three times for grey too, so that the layout stays the same and the reader finds the
  // depth in one place.
  out.U16(picture.bitsPerSample).U16(picture.bitsPerSample).U16(picture.bitsPerSample);
  return out.Fill(kRowsOffset - out.Position()).Take();
}

std::optional<NativePicture> ReadNativePicture(std::span<const std::uint8_t> bytes) {
  platform::ByteReader in(bytes, std::endian::native);
  in.Seek(kDirectoryOffset + 2);
  std::map<std::uint16_t, std::uint32_t> values;
  for (std::uint32_t i = 0; i < kFieldCount; ++i) {
    const std::uint16_t tag = in.U16(), type = in.U16();
    in.Skip(4);
    platform::ByteReader value(in.Take(4), std::endian::native);
    // A tag that does not occur reads as 0 later on.
    values[tag] = type == kShort ? value.U16() : value.U32();
  }

  NativePicture picture{.width = values[kImageWidth],
                        .height = values[kImageLength],
                        .samplesPerPixel = static_cast<std::uint16_t>(values[kSamplesPerPixel] == 3 ? 3 : 1),
                        .zeroIsWhite = values[kPhotometric] == kWhiteIsZero};
  in.Seek(kResolutionsOffset);
  picture.xResolution = in.U32();
  in.Skip(4);
  picture.yResolution = in.U32();
  in.Seek(kDepthsOffset);
  picture.bitsPerSample = in.U16();
  in.Seek(kRowsOffset);
  // The division below lets a remainder through, but the comparison does not: 10 rows of 100 bytes
  // with a stated count of 1005 pass the first test, and the rebuilt header says 1000.
  picture.rows = in.Take(values[kStripByteCounts]);

  // Whatever else the header says must be what we would have written.
  if (in.Overran() || picture.height == 0 || picture.rows.size() / picture.height != picture.RowBytes() ||
      !std::ranges::equal(NativePictureHeader(picture), bytes.first(kRowsOffset))) {
    return std::nullopt;
  }
  return picture;
}
