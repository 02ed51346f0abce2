// The part of CTwainCap that keeps the document source, the frame, the physical size and the paper size consistent.
// The default frame is always the whole area of the current source.
#include <cmath>

#include "scan/core/api/units.h"
#include "scan/twain/capabilities/twain_cap.h"

using twain::ToFix32;
using twain::ToFloat;

namespace {

// Lengths are whole numbers in the paper's own unit, which keeps the table exact: 85 tenths are
// 8.5 inches, 210 millimetres about 8.27.
struct PaperSize {
  enum Unit { kTenthInch, kMillimetre };

  float Inches(int length) const { return static_cast<float>(unit == kTenthInch ? length / 10.0 : length / 25.4); }
  // The edges may coincide, but the paper is not turned: a sheet that would fit only sideways does
  // not count.
  bool FitsInto(float areaWidth, float areaHeight) const {
    return Inches(width) <= areaWidth && Inches(height) <= areaHeight;
  }

  TW_UINT16 code;
  Unit unit;
  int width, height;
};

// TWSS_B4 has the size of JIS B4, as the applications for these scanners expect.
constexpr PaperSize SupportSizeList[] = {
    {TWSS_NONE, PaperSize::kTenthInch, 0, 0},          {TWSS_A4LETTER, PaperSize::kMillimetre, 210, 297},
    {TWSS_B5LETTER, PaperSize::kMillimetre, 182, 257}, {TWSS_USLETTER, PaperSize::kTenthInch, 85, 110},
    {TWSS_USLEGAL, PaperSize::kTenthInch, 85, 140},    {TWSS_A5, PaperSize::kMillimetre, 148, 210},
    {TWSS_USLEDGER, PaperSize::kTenthInch, 110, 170},  {TWSS_A3, PaperSize::kMillimetre, 297, 420},
    {TWSS_A6, PaperSize::kMillimetre, 105, 148},       {TWSS_JISB4, PaperSize::kMillimetre, 257, 364},
    {TWSS_B4, PaperSize::kMillimetre, 257, 364},
};

TW_FRAME FrameOfSize(float width, float height) { return {{}, {}, ToFix32(width), ToFix32(height)}; }

// A frame in floats, which reach further than TW_FIX32.
struct Sides {
  explicit Sides(const TW_FRAME& frame)
      : left(ToFloat(frame.Left)),
        top(ToFloat(frame.Top)),
        right(ToFloat(frame.Right)),
        bottom(ToFloat(frame.Bottom)) {}

  // Converts the four sides in place, telling the function which axis each belongs to, since
  // resolution and scaling can differ between the axes. Returning the object lets conversions and
  // clamping be chained.
  template <typename Convert>
  Sides& Map(Convert convert) {
    left = convert(left, Axis::kX);
    top = convert(top, Axis::kY);
    right = convert(right, Axis::kX);
    bottom = convert(bottom, Axis::kY);
    return *this;
  }

  // Sides that have crossed stay so; the engine refuses such a frame.
  Sides& ClampTo(const Sides& outer) {
    left = std::max(left, outer.left);
    top = std::max(top, outer.top);
    right = std::min(right, outer.right);
    bottom = std::min(bottom, outer.bottom);
    return *this;
  }

  TW_FRAME Frame() const { return {ToFix32(left), ToFix32(top), ToFix32(right), ToFix32(bottom)}; }

  float left, top, right, bottom;
};

// The sum of two 32-bit integers is exact in a double, so the addition itself cannot overflow
// before the conversion back.
std::int32_t SaturatingSum(std::int32_t a, std::int32_t b) { return TruncateToInt32(static_cast<double>(a) + b); }

}  // namespace

// Sizes are in pixels at the scanner's maximum resolution; Inches turns them into lengths. Any
// option without a case of its own gets the flatbed's area.
CTwainCap::Area CTwainCap::AreaOf(const HardwareInfo& hardware, OptionType option) {
  switch (option) {
    case OptionType::kFeeder:
    case OptionType::kFeederDuplex: return {hardware.dwADFWidth, hardware.dwADFHeight};
    case OptionType::kFilm: return {hardware.dwTPUWidth, hardware.dwTPUHeight};
    case OptionType::kFilmLoader: return {hardware.dwTPU2Width, hardware.dwTPU2Height};
    case OptionType::kFilmLidArea: return {hardware.dwTPUHolderWidth, hardware.dwTPUHolderHeight};
    default: return {hardware.dwFlatbedWidth, hardware.dwFlatbedHeight};
  }
}

// At a maximum of 300 dpi, 2550 pixels are 8.5 inches. Init refuses hardware with a maximum
// resolution of zero, which keeps this division valid.
float CTwainCap::Inches(std::uint32_t pixels) const {
  return static_cast<float>(pixels) / static_cast<float>(hardware_.dwMaxResolution);
}

float CTwainCap::DuplexLengthLimit() const {
  // The limit counts 254 to the inch and is rounded to the nearest tenth of an inch: 2970 is
  // 11.693 inches and becomes 11.7.
  return static_cast<float>(std::floor(0.5 + 10.0 * (static_cast<float>(hardware_.dwDuplexLengthLimit) / 254)) / 10);
}

void CTwainCap::InitScanArea() {
  std::vector<TW_UINT16> lightPaths = {TWLP_REFLECTIVE};
  if (HasFilmUnit()) lightPaths.push_back(TWLP_TRANSMISSIVE);

  Add(CAP_FEEDERENABLED, COneValueBool(false)).Accepts(kReadsAndWrites).HandledBy(&CTwainCap::DoCapFeederEnabled);
  Add(ICAP_LIGHTPATH, CEnumUint16(lightPaths)).Accepts(kReadsAndWrites).HandledBy(&CTwainCap::DoICapLightPath);
  Add(ICAP_UNITS, CEnumUint16({TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS}));
  Add(ICAP_FRAMES, COneValueFrame()).Accepts(kReadsAndWrites).HandledBy(&CTwainCap::DoICapFrame);
  Add(ICAP_PHYSICALWIDTH, COneValueFix32()).Accepts(kReads).HandledBy(&CTwainCap::DoICapPhysicalWidth);
  Add(ICAP_PHYSICALHEIGHT, COneValueFix32()).Accepts(kReads).HandledBy(&CTwainCap::DoICapPhysicalHeight);
  InitSupportedSizes();
  // Has to follow the lines that add the frame and the physical sizes, because it writes into
  // those containers. SetMaxImageSize then makes the new default frame the current one.
  SelectArea(OptionType::kFlatbed);
  SetMaxImageSize();
}

void CTwainCap::InitSupportedSizes() {
  constexpr OptionType kSources[] = {OptionType::kFlatbed, OptionType::kFeeder, OptionType::kFilm,
                                     OptionType::kFilmLidArea};
  std::vector<TW_UINT16> sizes;
  for (const PaperSize& paper : SupportSizeList) {
    const auto takesIt = [&](OptionType source) {
      return paper.FitsInto(Inches(AreaOf(source).width), Inches(AreaOf(source).height));
    };
    // One source that takes the paper is enough for it to be listed; whether the current source
    // takes it is decided in SetFixedImageSize. TWSS_NONE has no extent, so it fits everywhere and
    // always comes first.
    if (std::ranges::any_of(kSources, takesIt)) sizes.push_back(paper.code);
  }
  Add(ICAP_SUPPORTEDSIZES, CEnumUint16(std::move(sizes)))
      .Accepts(kReadsAndWrites)
      .HandledBy(&CTwainCap::DoICapSupportedSizes);
}

// Units

double CTwainCap::ToUnits(float inches, Axis axis) const {
  // Lengths are kept in inches and converted only when they are answered, so a change of
  // ICAP_UNITS needs no update of the containers: 8.5 inches are answered as 21.59 centimetres. In
  // pixels the answer also follows the current resolution and scaling.
  switch (Number(ICAP_UNITS)) {
    case TWUN_CENTIMETERS: return inches * 254.0 / 100;
    case TWUN_PIXELS:
      return InchesToPixels(inches, TruncateToInt32(Resolution(axis)), std::trunc(ScalingPercent(axis)));
    default: return inches;
  }
}

TW_FRAME CTwainCap::ToUnits(const TW_FRAME& inches) const {
  return Sides(inches).Map([&](float side, Axis axis) { return ToUnits(side, axis); }).Frame();
}

// Document source

void CTwainCap::SelectArea(OptionType option) {
  const float width = Inches(AreaOf(option).width), height = Inches(AreaOf(option).height);
  // This sets the default frame. Callers that want the current frame to follow call
  // SetMaxImageSize afterwards.
  Frame().SetDefaultValue(FrameOfSize(width, height));
  GetContainer<COneValueFix32>(ICAP_PHYSICALWIDTH).Init(ToFix32(width));
  GetContainer<COneValueFix32>(ICAP_PHYSICALHEIGHT).Init(ToFix32(height));
}

void CTwainCap::SetDplexADFHeight() {
  // Without a duplex limit, or with the feeder off, the area that SelectArea chose stands.
  if (hardware_.dwDuplexLengthLimit == 0 || !Flag(CAP_FEEDERENABLED)) return;
  const float height = duplexState_ ? DuplexLengthLimit() : Inches(hardware_.dwADFHeight);
  Frame().SetDefaultValue(FrameOfSize(Inches(hardware_.dwADFWidth), height));
  GetContainer<COneValueFix32>(ICAP_PHYSICALHEIGHT).Init(ToFix32(height));
}

Condition CTwainCap::DoCapFeederEnabled(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // A scanner without a feeder still accepts switching it off, so a host that always clears the
  // flag does not fail; switching it on is a bad value.
  if (!HasFeeder()) {
    if (msg == MSG_GET || msg == MSG_GETCURRENT) return TWCC_BADCAP;
    return TurnsOn(msg, cap) ? TWCC_BADVALUE : DoCapOperation(msg, cap);
  }

  // Read before DoCapOperation, which may change the flag; the comparison below decides whether
  // the current frame has to be replaced.
  const bool before = Flag(CAP_FEEDERENABLED);
  if (const Condition failed = DoCapOperation(msg, cap); failed || !IsWrite(msg)) return failed;
  const bool enabled = Flag(CAP_FEEDERENABLED);
  // A reset that changes nothing leaves the area alone. Setting the value it already has renews
  // the defaults below but keeps the host's current frame.
  if (msg == MSG_RESET && enabled == before) return TWCC_SUCCESS;

  SelectArea(enabled ? OptionType::kFeeder : OptionType::kFlatbed);
  if (enabled != before) SetMaxImageSize();
  SetDplexADFHeight();
  // Comes last because it measures the paper against the physical size, which SelectArea and
  // SetDplexADFHeight may both have changed.
  if (enabled != before) TryToSetSupportedSizes();
  return TWCC_SUCCESS;
}

OptionType CTwainCap::FilmAreaOption() const {
  if (hardware_.wTPUKind == kTPUKindFilmLoader) return OptionType::kFilmLoader;
  // CAP_OLLIDFILMTYPE is read only for a lid unit; the order of the two tests keeps other scanners
  // from asking for it.
  if (hardware_.wTPUKind == kTPUKindLid && Number(CAP_OLLIDFILMTYPE) == 1) return OptionType::kFilmLidArea;
  return OptionType::kFilm;
}

Condition CTwainCap::DoICapLightPath(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // Without a film unit the capability can still be read, but every write is refused, even one
  // that asks for the reflective path.
  if (IsWrite(msg) && !HasFilmUnit()) return TWCC_BADCAP;

  const bool before = IsTransmissive();
  if (const Condition failed = DoCapOperation(msg, cap); failed || !IsWrite(msg)) return failed;
  if (msg == MSG_RESET && IsTransmissive() == before) return TWCC_SUCCESS;

  SetCMMSourceName(Number(ICAP_LIGHTPATH));
  SelectArea(IsTransmissive() ? FilmAreaOption() : OptionType::kFlatbed);
  // The current frame is replaced only when the source really changes. The whole area is set
  // first, then the paper size the host had chosen is tried again on the new source.
  if (IsTransmissive() != before) {
    SetMaxImageSize();
    TryToSetSupportedSizes();
  }
  return TWCC_SUCCESS;
}

Condition CTwainCap::DoICapPhysicalSize(TW_UINT16, TW_CAPABILITY& cap, Axis axis) {
  // The container's default holds the size in inches, put there by SelectArea. The message does
  // not matter, as only reads are accepted for these two capabilities.
  return AnswerReal(cap, ToUnits(DefaultReal(cap.Cap), axis));
}

// Frames

Condition CTwainCap::DoICapFrame(TW_UINT16 msg, TW_CAPABILITY& cap) {
  switch (msg) {
    case MSG_GETDEFAULT: return AnswerOneValue(cap, TWTY_FRAME, ToUnits(Frame().GetDefaultValue()));
    case MSG_RESET: return ResetFrame();
    case MSG_SET: {
      TW_FRAME frame{};
      const Condition failed = COneValueFrame::GetValue(cap, frame);
      return failed ? failed : SetFrame(frame);
    }
    default: return AnswerOneValue(cap, TWTY_FRAME, GetCurrentFrame());
  }
}

TW_FRAME CTwainCap::GetCurrentFrame() const {
  const PixelFrame pixels = Frame().GetCurrentValuePixel();
  // A frame that was set in pixels is given back from the stored pixels, so the host gets its
  // whole numbers again and not values rounded on the way through inches. In other units, or with
  // no pixels stored, the inches are converted.
  if (Number(ICAP_UNITS) != TWUN_PIXELS || !pixels.IsSet()) return ToUnits(Frame().GetCurrentValue());
  return {ToFix32(pixels.left), ToFix32(pixels.top), ToFix32(pixels.right), ToFix32(pixels.bottom)};
}

Condition CTwainCap::ResetFrame() {
  SetMaxImageSize();
  return GetContainer<CEnumUint16>(ICAP_SUPPORTEDSIZES).CapReset();
}

Condition CTwainCap::SetFrame(const TW_FRAME& inUnits) {
  // The default frame is the whole area of the current source in inches, and serves as the outer
  // limit for every unit.
  const Sides area(Frame().GetDefaultValue());
  Sides sides(inUnits);
  PixelFrame pixels;
  if (Number(ICAP_UNITS) == TWUN_CENTIMETERS) {
    // 21.59 centimetres become 8.5 inches.
    sides.Map([](float side, Axis) { return side * 100.0 / 254; });
  } else if (Number(ICAP_UNITS) == TWUN_PIXELS) {
    // The area is converted to pixels and the request clamped to it before the pixels are stored,
    // so that the stored pixel frame respects the limit too. Only then are the sides turned into
    // inches.
    sides.ClampTo(Sides(area).Map([&](float side, Axis axis) {
      return InchesToPixels(side, TruncateToInt32(Resolution(axis)), ScalingPercent(axis));
    }));
    // A deskewed picture takes its size from the skew information instead.
    if (!Flag(CAP_OLSKEW)) {
      pixels = {TruncateToInt32(sides.left), TruncateToInt32(sides.top), TruncateToInt32(sides.right),
                TruncateToInt32(sides.bottom)};
    }
    sides.Map([&](float side, Axis axis) {
      return lPixelsTodInches(TruncateToInt32(side), Resolution(axis), ScalingPercent(axis));
    });
  }
  // This second clamp is the only one for inches and centimetres. For pixels it catches what the
  // conversion back may have added at the edges.
  Frame().SetCurrentValue(sides.ClampTo(area).Frame());
  // Written even when no pixels were set, so that the pixels of an earlier frame do not outlive
  // it.
  Frame().SetCurrentValuePixel(pixels);
  // A frame of the host's own replaces the paper size. The container is reset directly, because
  // DoICapSupportedSizes would answer a reset with SetMaxImageSize and wipe out the frame just
  // set.
  return GetContainer<CEnumUint16>(ICAP_SUPPORTEDSIZES).CapReset();
}

PhysicalFrame CTwainCap::GetCurrentPhysicalFrame() const {
  const Sides inches(Frame().GetCurrentValue());
  PhysicalFrame frame{.offsetX = inches.left,
                      .offsetY = inches.top,
                      .width = inches.right - inches.left,
                      .height = inches.bottom - inches.top};
  // The pixel fields count only when pixelValid is 1; otherwise the reader has to work from the
  // inches.
  if (const PixelFrame pixels = Frame().GetCurrentValuePixel(); pixels.IsSet()) {
    frame.offsetXPixel = pixels.left;
    frame.offsetYPixel = pixels.top;
    frame.widthPixel = pixels.right - pixels.left;
    frame.heightPixel = pixels.bottom - pixels.top;
    frame.pixelValid = 1;
  }
  return frame;
}

void CTwainCap::SetPixelFrame(const PhysicalFrame& frame) {
  // The reverse of GetCurrentPhysicalFrame for the pixels: offset and size become edges, so an
  // offset of 100 and a width of 500 give a right edge of 600. The frame in inches is not touched.
  Frame().SetCurrentValuePixel({frame.offsetXPixel, frame.offsetYPixel,
                                SaturatingSum(frame.offsetXPixel, frame.widthPixel),
                                SaturatingSum(frame.offsetYPixel, frame.heightPixel)});
}

// Paper sizes

Condition CTwainCap::DoICapSupportedSizes(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // The frame is changed here and the code itself is stored by DoCapOperation below. A reset
  // leaves size at TWSS_NONE and so gives the whole area, as does setting TWSS_NONE.
  if (IsWrite(msg)) {
    TW_UINT16 size = TWSS_NONE;
    if (msg == MSG_SET)
      if (const Condition failed = CEnumUint16::GetValue(cap, size)) return failed;
    if (size == TWSS_NONE)
      SetMaxImageSize();
    else if (const Condition failed = SetFixedImageSize(size))
      return failed;
  }
  return DoCapOperation(msg, cap);
}

void CTwainCap::TryToSetSupportedSizes() {
  if (Number(ICAP_SUPPORTEDSIZES) != TWSS_NONE) SetFixedImageSize(Number(ICAP_SUPPORTEDSIZES));
}

void CTwainCap::SetMaxImageSize() {
  // Resetting makes the default frame current, so the default has to be right for the source
  // before this is called. The pixels are cleared with it, or GetCurrentFrame would go on
  // answering the old ones.
  Frame().CapReset();
  Frame().SetCurrentValuePixel({});
}

// A size that only another source takes gives the whole area of this one.
Condition CTwainCap::SetFixedImageSize(TW_UINT16 size) {
  const auto* paper = std::ranges::find(SupportSizeList, size, &PaperSize::code);
  if (paper == std::end(SupportSizeList)) return TWCC_BADVALUE;
  // Set first as the fallback, then narrowed if the paper fits. An unknown code has already
  // returned by now and leaves the frame as it was.
  SetMaxImageSize();
  if (paper->FitsInto(DefaultReal(ICAP_PHYSICALWIDTH), DefaultReal(ICAP_PHYSICALHEIGHT)))
    Frame().SetCurrentValue(FrameOfSize(paper->Inches(paper->width), paper->Inches(paper->height)));
  return TWCC_SUCCESS;
}
