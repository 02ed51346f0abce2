/*
 * Runs the whole processing chain on small made-up pages. Helpers such as Resize and Sharpen each
 * switch one stage on in an IMGPROCESSINFO, and Process feeds the page through a fresh chain in
 * bands, asking before each band how many source lines it wants. The usual form of Process repeats
 * this with three ways of cutting the page, which must agree. GrowingChain then compares stages
 * that run together with the same stages run one by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scan/imageproc/api/correction_libraries.h"
#include "scan/imageproc/tests/support.h"

namespace {

using test::Image;

// Sharpen stores the address of this table in the info, so it has to outlive the chains that use
// it.
constexpr GammaStruct kIdentity = GammaStruct::Identity();

// Feeds the chain as the engine does, each band in blocks of exactly its size, which the sanitizers guard.
Image Process(const IMGPROCESSINFO& info, const Image& in, Image out, const std::vector<int>& bands) {
  IImgProcess* chain = CreateImgPrcs();
  EXPECT_TRUE(chain->Initialize(&info, false));
  EXPECT_TRUE(chain->IsImgProcess());
  int read = 0;
  for (int written = 0, band = 0; written < out.height; ++band) {
    // The list of bands is used over and over: 40 lines by {7, 1, 23, 2} go as 7, 1, 23, 2 and 7
    // again.
    const int lines = std::min(bands[band % bands.size()], out.height - written);
    // Has to come before ImageProcess, which gets just this many lines. The count need not equal
    // the lines given: a stage that looks ahead or scales asks for more or fewer.
    const int needed = chain->GetSendInLine(lines);
    // Stops before the copy below would run past the end of the page.
    if (needed < 0 || read + needed > in.height) {
      ADD_FAILURE() << "asks for " << needed << " lines after " << read;
      break;
    }
    const auto first = in.bytes.begin() + read * in.RowBytes();
    // What the chain fails to write keeps 0xA5 and spoils the comparisons.
    std::vector<std::uint8_t> from(first, first + needed * in.RowBytes()), to(lines * out.RowBytes(), 0xA5);
    EXPECT_TRUE(chain->ImageProcess(from.data(), to.data())) << "at line " << written;
    std::ranges::copy(to, out.At(0, written));
    read += needed;
    written += lines;
  }
  // By the last band the chain must have taken the whole page, no line less.
  EXPECT_EQ(read, in.height);
  chain->Release();
  return out;
}

// The result, which must not depend on the bands.
Image Process(const IMGPROCESSINFO& info, const Image& in, const Image& shape) {
  // The whole page at once is the measure for single lines and for uneven bands.
  const Image whole = Process(info, in, shape, {shape.height});
  EXPECT_TRUE(whole == Process(info, in, shape, {1}));
  EXPECT_TRUE(whole == Process(info, in, shape, {7, 1, 23, 2}));
  return whole;
}

Image Process(const IMGPROCESSINFO& info, const Image& in) { return Process(info, in, in); }

// The mean difference between a byte and the same byte of the pixel before it, three bytes back at
// 24 bits. It is 0 for a flat page and is meant for depths of whole bytes, in rows without padding
// to speak of.
double Roughness(const Image& image) {
  double sum = 0;
  for (std::size_t i = image.bits / 8; i < image.bytes.size(); ++i) {
    sum += std::abs(image.bytes[i] - image.bytes[i - image.bits / 8]);
  }
  return sum / static_cast<double>(image.bytes.size());
}

// Like the helpers after it, touches only its own stage and leaves the others in the info as they
// are, so that stages can be piled up in one info.
void Resize(IMGPROCESSINFO& info, const Image& in, const Image& out) {
  info.resizeOn = true;
  info.resize = {in.To(out)};
}

void ReduceGrain(IMGPROCESSINFO& info, const Image& in, std::uint32_t strength = 9) {
  info.grainReductionOn = true;
  info.moire = {in.Same(), 300, 1200, {strength}};
}

// The angle is in radians. The frame is the page that comes in, and the actual size is the piece
// to be cut out of it.
void Straighten(IMGPROCESSINFO& info, const Image& in, const Image& out, double theta) {
  info.skewOn = true;
  info.skew = {in.To(out)};
  info.skew.location = {.theta = theta,
                        .frameWidth = in.width,
                        .frameHeight = in.height,
                        .actualWidth = out.width,
                        .actualHeight = out.height};
}

void MatchColors(IMGPROCESSINFO& info, const Image& in) {
  info.cmmOn = true;
  info.cmm = {in.Same(), {"OW-RGB18"}, {"OW-sRGB"}};
}

void EnhanceText(IMGPROCESSINFO& info, const Image& in) {
  info.textEnhanceType = 1;
  info.textEnhance = {in.Same(), 300};
}

void Sharpen(IMGPROCESSINFO& info, const Image& in) {
  info.usmOn = true;
  info.focus = {in.Same(), 200, 5, 1, 1};
  info.revise = {{{0, 1, 254, 255}, {0, 1, 254, 255}, {0, 1, 254, 255}}, 100};
  info.clipCtl = {10000, 10000, {{{3, 10000}, {17, 6000}, {0, 6000}}}};
  info.usmGamma = &kIdentity;
}

template <class Stage, class... Arguments>
IMGPROCESSINFO Only(Stage stage, const Arguments&... arguments) {
  IMGPROCESSINFO info;
  stage(info, arguments...);
  return info;
}

// A chain built one stage at a time: after each stage it must give what its stages give run one after the other, each
// told the lines of the stage before it.
class GrowingChain {
 public:
  explicit GrowingChain(const Image& in) : in_(in), expected_(in) {}

  template <class Stage, class... Arguments>
  void Add(const Image& shape, Stage stage, const Arguments&... arguments) {
    // The new stage joins the earlier ones in all_, but runs alone on what they gave for
    // expected_. `shape` has the size and depth that this stage puts out.
    stage(all_, arguments...);
    expected_ = Process(Only(stage, arguments...), expected_, shape, {shape.height});
    EXPECT_TRUE(Process(all_, in_, shape) == expected_);
  }
  const Image& Expected() const { return expected_; }

 private:
  // Held by reference, so the page has to outlive the chain.
  const Image& in_;
  IMGPROCESSINFO all_;
  Image expected_;
};

TEST(Chain, RefusesWhatItCannotPrepare) {
  const Image page(8, 8, 24);
  IImgProcess* chain = CreateImgPrcs();
  // A refused chain must stay harmless: it asks for no lines, and it turns down a band before it
  // looks at the null pointers.
  const auto refuses = [&](const IMGPROCESSINFO& info) {
    return !chain->Initialize(&info, false) && !chain->IsImgProcess() && chain->GetSendInLine(4) == 0 &&
           !chain->ImageProcess(nullptr, nullptr);
  };
  IMGPROCESSINFO info;
  // An info with no stage on is accepted, but then there is nothing to process.
  EXPECT_TRUE(chain->Initialize(&info, false));
  EXPECT_FALSE(chain->IsImgProcess());

  // No stage is on yet, so the replaced library alone is the reason for the refusal.
  for (const char* library : {"FilterKit.bundle", "Varto.bundle"}) {
    test::replacedLibraries = {{library, ""}};
    EXPECT_TRUE(refuses(info)) << library;
  }
  // The table is shared with the other tests and has to be put back.
  test::replacedLibraries = {};

  // The moire stage scales by itself, as DescreensAndScales shows, so it cannot go together with
  // resizing.
  info.moireOn = info.resizeOn = true;
  EXPECT_TRUE(refuses(info));
  info = Only(MatchColors, page);
  // Fills the name to its last byte, which leaves no room for a terminating zero.
  info.cmm.targetProfile.fill('x');
  EXPECT_TRUE(refuses(info));
  chain->Release();
}

TEST(Chain, ResizesEveryDepth) {
  for (const int bits : {1, 8, 48}) {
    Image in(41, 37, bits), shape(82, 74, bits);
    // Doubling moves the edge from column 20 to 40. Columns 8 and 64 begin a byte at one bit per
    // pixel, and the eight pixels from each lie wholly on one side of the edge.
    in.Fill(0, 0, 20, 37, 255);
    const Image out = Process(Only(Resize, in, shape), in, shape);
    EXPECT_EQ(*out.At(8, 73), 255) << bits;
    EXPECT_EQ(*out.At(64, 73), 0) << bits;
  }
}

TEST(Chain, DescreensAndScales) {
  const Image in = test::Noise(80, 60, 24), shape(60, 45, 24);
  const IMGPROCESSINFO info{.moireOn = true, .moire = {in.To(shape), 300, 600, {imgflt::kSmoothing, 0, 9, 0}}};
  // Scaling smooths a little already, so the same size without descreening is the measure.
  EXPECT_LT(Roughness(Process(info, in, shape)), Roughness(Process(Only(Resize, in, shape), in, shape)) * 0.8);
}

TEST(Chain, GrainStrengthIsTheSizeOfASmoothingFilter) {
  const Image in = test::Noise(50, 40, 8);
  EXPECT_LT(Roughness(Process(Only(ReduceGrain, in, 9), in)), Roughness(in) * 0.7);
  // A filter of size 2 leaves the page as it was.
  EXPECT_TRUE(Process(Only(ReduceGrain, in, 2), in) == in);
}

TEST(Chain, SkewCutsOutAndTurns) {
  for (const int bits : {1, 8, 16, 24, 48}) {
    const Image in = test::Noise(48, 48, bits), shape(32, 40, bits);
    const Image cut = Process(Only(Straighten, in, shape, 0.0), in, shape);
    // The piece is cut from the middle: (48 - 32) / 2 = 8 and (48 - 40) / 2 = 4, so its row 39 is
    // row 43 of the page. Column 8 begins a byte even at one bit.
    EXPECT_EQ(std::memcmp(cut.At(0, 39), in.At(8, 43), cut.RowBytes()), 0) << bits;
    // The results are dropped, as Process itself checks that they do not depend on the bands.
    for (const double theta : {-0.3, 0.05, 3.0}) Process(Only(Straighten, in, shape, theta), in, shape);
  }
  Image tilted(120, 80, 8, 255);
  // A black stripe six pixels high with the slope of the angle, at rows 37 to 42 in the middle of
  // the page. Once level and cut out 20 rows lower, it lies at about 17 to 22, so row 20 is black
  // and row 26 white.
  for (int x = 0; x < 120; ++x) tilted.Fill(x, 37 + std::lround((x - 59.5) * std::tan(0.2)), 1, 6, 0);
  const Image straight = Process(Only(Straighten, tilted, Image(100, 40, 8), 0.2), tilted, Image(100, 40, 8));
  for (int x = 0; x < 100; ++x) EXPECT_TRUE(*straight.At(x, 20) == 0 && *straight.At(x, 26) == 255) << x;
}

TEST(Chain, MatchesColorsInBothDepths) {
  for (const int bits : {24, 48}) {
    const Image in(5, 9, bits, 100);
    // The page is flat, so its last byte speaks for all of it.
    EXPECT_NEAR(Process(Only(MatchColors, in), in).bytes.back(), 119, 1) << bits;
  }
}

TEST(Chain, SmoothsColorsBeforeMatchingThem) {
  Image in = test::Noise(40, 30, 24, 96, 104);
  CWxExtVarto varto;
  IColReduction* reducer = nullptr;
  ASSERT_TRUE(varto.LoadWxVarto());
  ASSERT_EQ(varto.IPC_CRInit(0, 0, 0, 0, 0, &reducer), 0);
  const ColR_Image preview{in.bytes.data(), in.width, in.height, in.RowBytes(), 24};
  // The reducer learns the colors from the page before the chain gets it.
  ASSERT_EQ(reducer->Analyze(&preview, 2, {}), 0);

  IMGPROCESSINFO info{.colorReductionOn = true, .colorReduction = {40, 30, 120, 30, 24, reducer}};
  const Image smooth = Process(info, in);
  // The noise between 96 and 104 has become a single color near its middle.
  EXPECT_EQ(Roughness(smooth), 0);
  EXPECT_NEAR(smooth.bytes[0], 100, 1);
  MatchColors(info, in);
  // With both stages on, the result is that of matching the smoothed page, which proves their
  // order.
  EXPECT_TRUE(Process(info, in) == Process(Only(MatchColors, in), smooth));
}

TEST(Chain, ColorFilterDropsAHueOut) {
  Image in(19, 12, 24, 255);
  in.Fill(0, 0, 8, 12, 0);
  for (int y = 0; y < 12; ++y) *in.At(1, y) = 255;  // Red beside black.
  for (const int bits : {1, 8}) {
    const Image shape(19, 12, bits);
    IMGPROCESSINFO info{.colorFilterType = 0x20};
    info.colorFilter = {in.To(shape), ProcessingMethod::kDropOut, 0, 0x20, 300, 128, bits == 8};
    info.colorFilter.bitsPerPixel = bits;
    const Image out = Process(info, in, shape);
    // In the first byte of the bilevel row only pixel 1 is set: red has turned white, and its
    // black neighbours stay black.
    EXPECT_EQ(*out.At(0, 11), bits == 1 ? 0x40 : 0);
    EXPECT_GE(*out.At(1, 11), bits == 1 ? 0x40 : 250);
  }
}

TEST(Chain, BinarisationTakesThePlaceOfTextEnhancement) {
  const Image in = test::Noise(30, 30, 8, 200, 222);
  const Image enhanced = Process(Only(EnhanceText, in), in);
  EXPECT_GT(std::ranges::min(enhanced.bytes), 225);

  IMGPROCESSINFO info{.binarizeOn = true, .binalize = {in.Same(), 300}};
  const Image prepared = Process(info, in);
  EXPECT_FALSE(prepared == in || prepared == enhanced);
  EnhanceText(info, in);
  // With both stages on, the text enhancement leaves no trace.
  EXPECT_TRUE(Process(info, in) == prepared);
}

TEST(Chain, SegmentationGivesOneBitByTheUsersTones) {
  Image in(43, 30, 8, 170), expected(43, 30, 1);
  in.Fill(0, 0, 43, 10, 60);
  expected.Fill(0, 10, 43, 20, 1);
  IMGPROCESSINFO info{.aasMode = 2, .aas = {in.To(expected), 150, 1, kIdentity.channel[1]}};
  // The ten rows of tone 60 become 0, and those of 170 become 1.
  EXPECT_TRUE(Process(info, in, expected) == expected);
  // Halves the copy of the table in the info. Tone 170 now counts as 85, and no pixel is set any
  // more.
  for (std::uint8_t& tone : info.aas.gamma) tone /= 2;
  EXPECT_TRUE(Process(info, in, expected) == Image(43, 30, 1));
}

TEST(Chain, SharpensAnEdge) {
  Image in(30, 20, 24, 160);
  in.Fill(0, 0, 15, 20, 90);
  const Image out = Process(Only(Sharpen, in), in);
  // Sharpening overshoots on both sides: the last dark column gets darker than 90 and the first
  // light one lighter than 160, while column 2, far from the edge, keeps its tone.
  EXPECT_LT(*out.At(14, 19), 90);
  EXPECT_GT(*out.At(15, 19), 160);
  EXPECT_EQ(*out.At(2, 19), 90);
}

// Matching sits between stages that take more lines than they give, so it has to be told the count at its own place.
TEST(Chain, StagesTogetherEqualOneAfterTheOther) {
  const Image in = test::Noise(61, 57, 24), scaled(90, 85, 24), cut(70, 60, 24);
  GrowingChain chain(in);
  // Each stage is given the shape that the one before it put out, here from 61 by 57 up to 90 by
  // 85 and then down to 70 by 60.
  chain.Add(scaled, Resize, in, scaled);
  chain.Add(scaled, ReduceGrain, scaled, 5);
  chain.Add(cut, Straighten, scaled, cut, -0.1);
  chain.Add(cut, MatchColors, cut);
  chain.Add(cut, EnhanceText, cut);
  chain.Add(cut, Sharpen, cut);
}

// The document stages take what the stage before them made, and each of them may want lines of its own.
TEST(Chain, DocumentStagesTogetherEqualOneAfterTheOther) {
  const Image in = test::TextPage(90, 80, 24, 2), small(60, 54, 24), cut(50, 44, 24), gray(50, 44, 8);
  const auto descreen = [](IMGPROCESSINFO& info, const Image& from, const Image& to) {
    info.moireOn = true;
    info.moire = {from.To(to), 300, 600, {imgflt::kSmoothing, 0, 5, 0}};
  };
  const auto filter = [](IMGPROCESSINFO& info, const Image& from, const Image& to) {
    info.colorFilterType = 0x20;
    info.colorFilter = {from.To(to), ProcessingMethod::kDropOut, 0, 0x20, 300, 128, 1};
    info.colorFilter.bitsPerPixel = 8;
  };
  const auto prepare = [](IMGPROCESSINFO& info, const Image& page) {
    info.binarizeOn = true;
    info.binalize = {page.Same(), 300};
  };
  GrowingChain chain(in);
  chain.Add(small, descreen, in, small);
  chain.Add(cut, Straighten, small, cut, 0.05);
  chain.Add(cut, MatchColors, cut);
  // The filter turns three bytes per pixel into one, so the stages after it work on the gray
  // shape.
  chain.Add(gray, filter, cut, gray);
  chain.Add(gray, prepare, gray);
  chain.Add(gray, Sharpen, gray);
  // Two blank pages would be equal as well, and the comparisons in Add would then prove nothing.
  EXPECT_FALSE(chain.Expected() == Image(50, 44, 8)) << "the page went blank on the way";
}

TEST(Chain, AFailingFilterFailsTheBand) {
  Image page(16, 16, 8), out = page;
  IMGPROCESSINFO info = Only(EnhanceText, page);
  info.ddeParaId = 999;
  IImgProcess* chain = CreateImgPrcs();
  // The unusual id does not keep the chain from starting; the failure shows only when a band is
  // processed.
  ASSERT_TRUE(chain->Initialize(&info, false));
  // Announces the band that ImageProcess is to make; the count is not needed, as the whole page is
  // handed over.
  chain->GetSendInLine(16);
  EXPECT_FALSE(chain->ImageProcess(page.bytes.data(), out.bytes.data()));
  chain->Release();
}

}  // namespace
