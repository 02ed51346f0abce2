// The page buffer alone: a page filled band by band comes back turned and mirrored, pixel for pixel.

#include "scan/core/scanner/page_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/api/pixels.h"

namespace test {
namespace {

// A page of one-bit or eight-bit pixels, rows padded to whole bytes.
struct Page {
  std::uint32_t width, height;
  std::uint16_t bits;
  std::vector<std::uint8_t> bytes;

  // The members are initialised in the order they are declared, so width and bits are already set
  // when RowBytes() sizes the bytes. Moving bytes above them would size it from indeterminate
  // values.
  Page(std::uint32_t w, std::uint32_t h, std::uint16_t b)
      : width(w), height(h), bits(b), bytes(std::size_t{h} * RowBytes()) {}
  std::uint32_t RowBytes() const { return static_cast<std::uint32_t>(imaging::RowBytes(width, bits)); }
  unsigned At(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* row = bytes.data() + std::size_t{y} * RowBytes();
    // The leftmost pixel of a one-bit row is the highest bit of its byte: x = 10 is in byte 1,
    // shifted down by 5.
    return bits == 8 ? row[x] : row[x / 8] >> (7 - x % 8) & 1;
  }
  // A one-bit pixel is cleared before it is set, so its seven neighbours in the byte keep their
  // values and a pixel can be written twice.
  void Set(std::uint32_t x, std::uint32_t y, unsigned value) {
    std::uint8_t* row = bytes.data() + std::size_t{y} * RowBytes();
    if (bits == 8)
      row[x] = static_cast<std::uint8_t>(value);
    else
      row[x / 8] = static_cast<std::uint8_t>((row[x / 8] & ~(0x80 >> x % 8)) | (value & 1) << (7 - x % 8));
  }
};

// Eight-bit values differ at each pixel as long as neither side exceeds 16, so a misplaced pixel
// shows up: at 11 by 5 they run from 0 to 74. One bit cannot do that, so a lopsided pattern stands
// in.
Page Pattern(std::uint32_t width, std::uint32_t height, std::uint16_t bits) {
  Page page(width, height, bits);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) page.Set(x, y, bits == 8 ? y * 16 + x : (x * 7 + y * 3) % 5 < 2);
  return page;
}

// The turn that the caller sees: each quarter takes the left column, read from the bottom up, as the top row.
Page Expected(const Page& in, RotateType turn, bool mirror) {
  // The mirror comes before the turn; the other order would give a different page at 90 and 270
  // degrees. Pixels are read from the untouched input, as a swap within one page would overwrite
  // its own source.
  Page page = in;
  if (mirror)
    for (std::uint32_t y = 0; y < in.height; ++y)
      for (std::uint32_t x = 0; x < in.width; ++x) page.Set(x, y, in.At(in.width - 1 - x, y));
  // The enumerator's number is used as the count of quarter turns, so RotateType has to run from 0
  // for none to 3 for 270 degrees.
  for (int quarters = static_cast<int>(turn); quarters > 0; --quarters) {
    Page turned(page.height, page.width, page.bits);
    // Each quarter swaps the sides. An 11 by 5 page becomes 5 by 11, and its new top left pixel is
    // the old (0, 4), the bottom of the left column.
    for (std::uint32_t y = 0; y < turned.height; ++y)
      for (std::uint32_t x = 0; x < turned.width; ++x) turned.Set(x, y, page.At(y, page.height - 1 - x));
    page = turned;
  }
  return page;
}

// Hands out the page at most two rows at a time, and counts the calls.
struct Source {
  const Page& page;
  std::uint32_t next = 0, calls = 0;
  ScErrCode failure = kScOk;
  bool cancelAfterFirst = false;

  // The callbacks hold a pointer to this Source, which in turn refers to the page, so both must
  // outlive the BandIo.
  BandIo Io() {
    return {.read =
                [this](std::uint8_t* target, std::uint32_t rowBytes, std::uint32_t& rows) {
                  ++calls;
                  // A failure leaves rows and the target untouched.
                  if (failure) return failure;
                  EXPECT_EQ(rowBytes, page.RowBytes());
                  // On entry rows is what the caller wants, on return what it got. A request for 3
                  // gets 2, so Fill has to go by the count returned.
                  rows = std::min({rows, 2u, page.height - next});
                  std::copy_n(page.bytes.data() + std::size_t{next} * rowBytes, std::size_t{rows} * rowBytes, target);
                  next += rows;
                  return kScOk;
                },
            .allocate = [](std::size_t size) { return BandIo::Memory(new std::uint8_t[size]); },
            .aborted = [this] { return cancelAfterFirst && calls > 0; }};
  }
};

TEST(PageBuffer, GivesThePageTurnedAndMirroredInBandsOfAnyHeight) {
  for (const std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{1}})
    for (const RotateType turn : {RotateType::kNone, RotateType::k90, RotateType::k180, RotateType::k270})
      for (const bool mirror : {false, true}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, turn " << static_cast<int>(turn) << ", mirror " << mirror);
        // Unequal odd sides catch swapped dimensions, and at one bit 11 pixels leave five padding
        // bits in the second byte.
        const Page page = Pattern(11, 5, bits);
        Source source{page};
        PageBuffer buffer;
        ASSERT_EQ(buffer.Allocate({page.width, page.height, bits, turn}, bits, 0), kScOk);
        ASSERT_EQ(buffer.Fill(3, bits, mirror, source.Io()), kScOk);
        // The size is that of the page before its turn: at one bit 5 rows of 2 bytes make 10,
        // where the turned page would take 11 rows of 1 byte.
        EXPECT_EQ(buffer.GetGeometry().Size(), std::int64_t{page.height} * page.RowBytes());

        const Page want = Expected(page, turn, mirror);
        Page got(want.width, want.height, bits);
        for (std::uint32_t row = 0; row < got.height; row += 2) {
          // Both possible heights, 5 and 11, are odd, so the last band is a single row.
          const std::uint32_t rows = std::min(2u, got.height - row);
          ASSERT_EQ(buffer.ReadTurned(got.bytes.data() + std::size_t{row} * got.RowBytes(), rows, row), kScOk);
        }
        for (std::uint32_t y = 0; y < want.height; ++y)
          for (std::uint32_t x = 0; x < want.width; ++x) ASSERT_EQ(got.At(x, y), want.At(x, y)) << x << "," << y;
      }
}

TEST(PageBuffer, StopsAtAFailedReadOrACancel) {
  const Page page = Pattern(8, 6, 8);
  {
    Source source{.page = page, .failure = kScCommError};
    PageBuffer buffer;
    ASSERT_EQ(buffer.Allocate({8, 6, 8, RotateType::kNone}, 8, 0), kScOk);
    EXPECT_EQ(buffer.Fill(3, 8, false, source.Io()), kScCommError);
  }
  Source source{.page = page, .cancelAfterFirst = true};
  PageBuffer buffer;
  ASSERT_EQ(buffer.Allocate({8, 6, 8, RotateType::kNone}, 8, 0), kScOk);
  EXPECT_EQ(buffer.Fill(3, 8, false, source.Io()), kScCancelled);
  // One call means that Fill asked about the cancel again before a second read.
  EXPECT_EQ(source.calls, 1u);
}

TEST(PageBuffer, CopiesThePageIntoMemory) {
  const Page page = Pattern(9, 4, 8);
  Source source{page};
  PageBuffer buffer;
  ASSERT_EQ(buffer.Allocate({9, 4, 8, RotateType::k90}, 8, 0), kScOk);
  ASSERT_EQ(buffer.Fill(4, 8, false, source.Io()), kScOk);
  CFileMapping copy;
  ASSERT_EQ(buffer.CopyToMemory(copy, 0), kScOk);
  // The copy holds the rows as they were read, although the geometry asks for 90 degrees: the turn
  // is applied by ReadTurned, not in the stored page.
  EXPECT_EQ(std::vector(copy.GetMemory(), copy.GetMemory() + page.bytes.size()), page.bytes);
}

}  // namespace
}  // namespace test
