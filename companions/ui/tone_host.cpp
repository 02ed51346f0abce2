/*
 * Turns the settings of the adjustment dialogs into three tables of 256 entries, one a channel,
 * and serves the plug-in that shows those dialogs. Start loads the plug-in and hands it this host;
 * the plug-in then reads and writes the settings blocks through GetParameter and SetParameter and
 * reports its buttons through NotifyEventToHost. A change to the tones rebuilds the adjusted copy
 * of the preview first and calls changed afterwards. The image descriptions point into buffers
 * that the host owns, and GetImageData has nothing to give before SetPreview has filled them.
 */
#include "companions/ui/tone_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

#include "companions/ui/help_page.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/fsspec.h"
#include "scan/shared/api/bundle_location.h"

namespace scanui {
namespace {

constexpr char kCurveFileName[] = "Olvex Tone Curves";
constexpr std::int16_t kScreenGamma = 22;

UILevelChannel FullRange() { return {65535, 0, 65535, 0, 100}; }

UILevelAdjData InitialLevels() {
  UILevelAdjData levels{};
  levels.wCurveSelect1 = 0;
  levels.wCurveSelect2 = 3;
  levels.Red = levels.Green = levels.Blue = levels.Master = FullRange();
  levels.lGrayBalance = -1;
  return levels;
}

// Two points leave the spline no bend, so each curve starts as the straight line from 0 to 255.
tab_UIToneCurve InitialCurves() {
  tab_UIToneCurve curves{};
  curves.Master = curves.Red = curves.Green = curves.Blue = {2, {{0, 0}, {255, 255}}};
  return curves;
}

// Rounds halves away from zero, so 127.5 gives 128, and clamps before narrowing, so that 300
// becomes 255 instead of wrapping round.
std::uint8_t Byte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// The curve through a channel's points: a natural cubic spline, level with its end points beyond them.
std::array<std::uint8_t, 256> Spline(const Glimra3_TONE& tone) {
  std::array<std::uint8_t, 256> table{};
  // The count comes from a block that the plug-in can write, so it is held to 16 before it sizes
  // or indexes anything.
  const int n = std::clamp<int>(tone.nCount, 0, 16);
  // The identity is the answer for fewer than two points and for points whose x does not strictly
  // rise. That rule also keeps the divisions by x differences below away from zero.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
  if (n < 2) return table;
  std::vector<double> x(n), y(n), second(n, 0.0), c(n, 0.0), d(n, 0.0);
  for (int i = 0; i < n; ++i) {
    x[i] = tone.Point[i].x;
    y[i] = tone.Point[i].y;
    if (i > 0 && x[i] <= x[i - 1]) return table;
  }
  // Second derivatives from the tridiagonal system, zero at both ends.
  for (int i = 1; i < n - 1; ++i) {
    // Forward sweep of the elimination: c and d carry each row's reduced coefficients to the next.
    // Their zeros at index 0 stand for the zero second derivative at the first point.
    const double a = (x[i] - x[i - 1]) / 6, b = (x[i + 1] - x[i - 1]) / 3;
    const double r = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    const double m = b - a * c[i - 1];
    c[i] = ((x[i + 1] - x[i]) / 6) / m;
    d[i] = (r - a * d[i - 1]) / m;
  }
  // Back substitution runs from the right because each value needs its right neighbour; second[n -
  // 1] stays 0. For the points (0,0), (128,64), (255,255) the middle value is about 0.0118.
  for (int i = n - 2; i >= 1; --i) second[i] = d[i] - c[i] * second[i + 1];
  for (int level = 0; level < 256; ++level) {
    if (level <= x[0]) {
      table[level] = Byte(y[0]);
      continue;
    }
    if (level >= x[n - 1]) {
      table[level] = Byte(y[n - 1]);
      continue;
    }
    // The level now lies strictly between the end points. The bound n - 2 keeps k + 1 a valid
    // index.
    int k = 0;
    while (k < n - 2 && level > x[k + 1]) ++k;
    // a and b are the weights of the segment's two ends and add up to 1. The cubic terms vanish at
    // either end, so the curve meets its points exactly. With the three points above, level 64 has
    // a = b = 0.5: the line gives 32, the bend takes off about 12.1, and the entry is 20.
    const double h = x[k + 1] - x[k], a = (x[k + 1] - level) / h, b = (level - x[k]) / h;
    table[level] =
        Byte(a * y[k] + b * y[k + 1] + ((a * a * a - a) * second[k] + (b * b * b - b) * second[k + 1]) * h * h / 6);
  }
  return table;
}

}  // namespace

ToneTables LevelTables(const UILevelAdjData& levels, bool gray) {
  ToneTables tables{};
  const UILevelChannel* channels[] = {&levels.Red, &levels.Green, &levels.Blue};
  for (int c = 0; c < 3; ++c) {
    const UILevelChannel& channel = gray ? levels.Green : *channels[c];
    // A highlight at or below the shadow would make the span zero or negative; a span of 1 turns
    // the channel into a hard step at the shadow instead.
    const double span = std::max(channel.lInHighlight - channel.lInShadow, 1);
    // Gamma is in hundredths: 200 gives the exponent 0.5, which lifts byte 64 to 128. The clamp
    // keeps a zero from being divided by.
    const double exponent = 100.0 / std::clamp(channel.lGamma, 10, 999);
    for (int i = 0; i < 256; ++i) {
      // Multiplying by 257 spreads 0 to 255 over exactly 0 to 65535, the unit of the levels. The
      // clamp must come before pow, which has no real result for a negative base and a fractional
      // exponent.
      const double t = std::clamp((i * 257.0 - channel.lInShadow) / span, 0.0, 1.0);
      tables[c][i] =
          Byte((channel.lOutShadow + std::pow(t, exponent) * (channel.lOutHighlight - channel.lOutShadow)) / 257);
    }
  }
  return tables;
}

// The master curve is applied first and the channel's own curve to its result, so a channel's
// points refer to levels that the master has already moved.
ToneTables CurveTables(const tab_UIToneCurve& curves) {
  const std::array<std::uint8_t, 256> master = Spline(curves.Master);
  const Glimra3_TONE* channels[] = {&curves.Red, &curves.Green, &curves.Blue};
  ToneTables tables{};
  for (int c = 0; c < 3; ++c) {
    const std::array<std::uint8_t, 256> own = Spline(*channels[c]);
    for (int i = 0; i < 256; ++i) tables[c][i] = own[master[i]];
  }
  return tables;
}

ToneTables ImageControlTables(const UIImageCtlData& values) {
  ToneTables tables{};
  // The setting of -100 to 100 becomes a shift of -128 to 128 levels.
  const double brightness = std::clamp(values.lValue[0], -100, 100) * 1.28;
  // The factor runs from 0 to 2 and works about level 128, which contrast alone never moves; at
  // -100 all levels fall together on 128 plus the brightness.
  const double contrast = 1.0 + std::clamp(values.lValue[1], -100, 100) / 100.0;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) tables[c][i] = Byte((i - 128) * contrast + 128 + brightness);
  }
  return tables;
}

// The adjustment block holds three gains, doubles at its start; zero bytes mean no adjustment.
std::array<double, 3> Gains(const Glimra3_PARA& para) {
  std::array<double, 3> gains{};
  // The block is raw bytes, so the doubles are copied out, which needs no particular alignment.
  std::memcpy(gains.data(), para.bytes, sizeof gains);
  for (double& gain : gains) {
    // The test is written as a negation so that a NaN, for which both comparisons are false, also
    // becomes 1.
    if (!(gain > 0.0 && gain < 100.0)) gain = 1.0;
  }
  return gains;
}

ToneTables PaletteTables(const Glimra3_PARA& para) {
  const std::array<double, 3> gains = Gains(para);
  ToneTables tables{};
  for (int c = 0; c < 3; ++c) {
    // Results beyond 255 are clipped: with a gain of 1.5, levels from 170 upward all become 255.
    for (int i = 0; i < 256; ++i) tables[c][i] = Byte(i * gains[c]);
  }
  return tables;
}

// Folds two steps into one lookup, first and then second. The order matters, and each step has
// already been rounded to a byte.
ToneTables Chain(const ToneTables& first, const ToneTables& second) {
  ToneTables tables{};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) tables[c][i] = second[c][first[c][i]];
  }
  return tables;
}

picture::Picture Apply(const picture::Picture& image, const ToneTables& tables) {
  picture::Picture out = image;
  // A picture of 1 bit a sample has no tones between black and white for a table to move, so it is
  // returned as it came.
  if (image.Depth() == 1) return out;
  for (std::uint32_t y = 0; y < image.Height(); ++y) {
    for (std::uint32_t x = 0; x < image.Width(); ++x) {
      for (int c = 0; c < image.Channels(); ++c) {
        // A picture without three channels uses the green table, the one whose levels LevelTables
        // takes for grey.
        const std::array<std::uint8_t, 256>& table = tables[image.Channels() == 3 ? c : 1];
        const std::uint16_t sample = image.At(x, y, c);
        // At 16 bits the high byte picks the entry and the times 257 widens it again, so 255
        // becomes 65535. The result holds at most 256 different values.
        out.Set(x, y, c, image.Depth() == 16 ? static_cast<std::uint16_t>(table[sample >> 8] * 257) : table[sample]);
      }
    }
  }
  return out;
}

// The palette colours are only kept for the plug-in to read and write back; no tone table depends
// on them.
ToneHost::ToneHost() : levels_(InitialLevels()), curves_(InitialCurves()) {
  palette_.lCount = 9;
  for (int c = 0; c < 3; ++c) palette_.lCurrent[c] = 192;
  for (auto& stored : palette_.lStored) stored[0] = stored[1] = stored[2] = 192;
}

ToneHost::~ToneHost() { Stop(); }

// Finalizes only a plug-in that was started, and clears the pointer so that a second call, such as
// the destructor's after an explicit Stop, does nothing.
void ToneHost::Stop() {
  if (plugIn_ && finalize_) finalize_();
  plugIn_ = nullptr;
}

// Does its work once: later calls return at the first line. After a failure plugIn_ is still null,
// so the next Open tries again.
bool ToneHost::Start() {
  if (plugIn_) return true;
  bundle_ = SiblingBundle(tone::kBundleName);
  InitializePlugInProc initialize = nullptr;
  if (!bundle_ || !bundle_->Bind("InitializePlugIn", initialize) || !bundle_->Bind("FinalizePlugIn", finalize_)) {
    return false;
  }
  // Whatever pointer a failed initialization left behind is dropped, so Stop will not finalize it.
  if (initialize(this, &plugIn_, 0, 1) != tone::kOk) plugIn_ = nullptr;
  return plugIn_ != nullptr;
}

namespace {

// Counts the calls into the plug-in that are under way. The destructor takes the count back on
// every way out of the scope, and nested calls add up.
struct Depth {
  explicit Depth(int& depth) : depth_(depth) { ++depth_; }
  ~Depth() { --depth_; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;
  int& depth_;
};

// How wide each of the plug-in's dialogs opens, so that a narrow one finds room beside the scan window where the
// widest would not; a dialog not listed is taken as wide as the widest.
int DialogWidth(std::uint32_t dialog) {
  switch (dialog) {
    case tone::kToneCorrectionDialog: return 460;
    case tone::kImageControlDialog: return 420;
    default: return 560;
  }
}

}  // namespace

void ToneHost::Open(std::uint32_t dialog) {
  if (!Start()) return;
  // This corner is used when no place callback is set; otherwise the callback picks one to suit
  // the dialog's width.
  tagPOINT where{60, 80};
  if (place) std::tie(where.x, where.y) = place(DialogWidth(dialog));
  void* opened = nullptr;
  const Depth inside(depth_);
  // The dialogs take their own events from the run loop: a host that loads the data source may never pass its
  // events on, and the dialogs must answer in any host. What a routing host passes on as well finds nothing more.
  plugIn_->ShowDialog(dialog, nullptr, &opened, &where, 1);
}

void ToneHost::CloseDialogs() {
  // Does nothing while a call into the plug-in is under way, so a dialog is not closed from
  // beneath its own running code.
  if (!plugIn_ || InPlugIn()) return;
  const Depth inside(depth_);
  for (const std::uint32_t dialog : {tone::kLevelAdjustmentDialog, tone::kToneCorrectionDialog,
                                     tone::kImageControlDialog, tone::kColorPaletteDialog}) {
    plugIn_->CloseDialog(dialog);
  }
}

bool ToneHost::HandleEvent(const platform::EventRecord* event) {
  if (!plugIn_) return false;
  // The plug-in gets a writable copy, so the caller's event stays unchanged, and a null event
  // becomes an empty record.
  platform::EventRecord record = event ? *event : platform::EventRecord{};
  const Depth inside(depth_);
  return plugIn_->IsPlugInMessage(&record) == 1;
}

void ToneHost::Describe(std::vector<std::uint8_t>& pixels, Glimra3_BmpInfo& info, const picture::Picture& image) {
  const std::uint32_t width = image.Width(), height = image.Height();
  // Four bytes a pixel, the first left at 0 and the other three red, green and blue. Widening to
  // size_t comes first, so the product is not cut to 32 bits.
  pixels.assign(std::size_t(width) * height * 4, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::uint16_t sample = image.At(x, y, image.Channels() == 3 ? c : 0);
        // In a picture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36 and its samples
        // fill 37 to 39. A one-channel sample is written three times.
        pixels[(std::size_t(y) * width + x) * 4 + 1 + c] = static_cast<std::uint8_t>(image.Depth() == 16  ? sample >> 8
                                                                                     : image.Depth() == 1 ? sample * 255
                                                                                                          : sample);
      }
    }
  }
  info = {};
  // The description borrows the buffer, so pixels must outlive info, and refilling the buffer
  // means describing it again.
  info.pBits = pixels.empty() ? nullptr : pixels.data();
  info.lRowBytes = static_cast<std::int32_t>(width * 4);
  // Right and bottom are the last column and row, not the size: a width of 4 gives 3.
  info.lRight = static_cast<std::int32_t>(width) - 1;
  info.lBottom = static_cast<std::int32_t>(height) - 1;
  info.wPixelOrder = 2;
}

void ToneHost::SetPreview(const picture::Picture& preview) {
  preview_ = preview;
  // Set before Tables is called, because it decides which levels and which steps the output gets.
  gray_ = preview.Channels() == 1;
  Describe(input_, inputInfo_, preview_);
  Describe(output_, outputInfo_, Apply(preview_, Tables()));
  // Comes last, when both images and their descriptions already show the new preview.
  if (plugIn_) plugIn_->UpdateData();
}

// Writes the settings as one line of text, each block as the hexadecimal digits of its bytes in
// memory order, high digit first: a byte of 47 becomes 2f.
std::string ToneHost::Describe() const {
  std::string line = gray_ ? "gray=1" : "gray=0";
  const auto add = [&line](const char* name, const auto& block) {
    static constexpr char kDigits[] = "0123456789abcdef";
    line += std::string(" ") + name + "=";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    for (std::size_t i = 0; i < sizeof block; ++i) {
      line += kDigits[bytes[i] >> 4];
      line += kDigits[bytes[i] & 15];
    }
  };
  add("levels", levels_);
  add("curves", curves_);
  add("control", imageControl_);
  add("palette", paletteParameter_.Para);
  return line;
}

// The order is levels, curves, image control, then the palette's gains. A grey preview skips the
// gains, which would treat its channels differently.
ToneTables ToneHost::Tables() const {
  const ToneTables tone =
      Chain(Chain(LevelTables(levels_, gray_), CurveTables(curves_)), ImageControlTables(imageControl_));
  return gray_ ? tone : Chain(tone, PaletteTables(paletteParameter_.Para));
}

// Answers 0 when the block was given and 1 when it was not. No size is passed, so data must have
// room for the whole block that the id stands for.
std::int32_t ToneHost::GetParameter(std::uint32_t id, void* data) {
  const auto give = [&](const auto& block) {
    if (!data) return 1;
    std::memcpy(data, &block, sizeof block);
    return 0;
  };
  switch (id) {
    case tone::kParamLevels: return give(levels_);
    case tone::kParamImageControl: return give(imageControl_);
    case tone::kParamGrayScale: return give(std::int32_t{gray_ ? 1 : 0});
    case tone::kParamFilm: {
      UIFilmData film{};
      film.nFilmType = 2;
      film.wCode = 0;
      film.lScreenGamma = kScreenGamma;
      return give(film);
    }
    case tone::kParamToneCurve: return give(curves_);
    case tone::kParamUserFile: {
      const platform::Result<FSSpec> file =
          platform::FSSpecFromPosixPath(platform::FolderPath(platform::Folder::kPreferences) + "/" + kCurveFileName);
      // A curve file that does not exist yet is no failure: its place is still given.
      if (file.error != platform::kNoErr && file.error != platform::kFileNotFound) return 1;
      return give(file.value);
    }
    case tone::kParamPaletteAvailable: return give(static_cast<std::uint8_t>(gray_ ? 0 : 1));
    case tone::kParamPaletteData: return give(palette_);
    case tone::kParamPaletteParameter: return give(paletteParameter_);
    // Tells only whether a point has been picked; data is not touched and may be null.
    case tone::kParamPipettePoint: return pipettePoint_ ? 0 : 1;
    case tone::kParamRGBRatio: return give(tag_RGBRatio{299, 587, 114, 1000});
    default: return 1;
  }
}

// Copies a whole block, so data must hold all of it, even for the gamma id, which replaces all the
// levels.
std::int32_t ToneHost::SetParameter(std::uint32_t id, void* data) {
  if (!data) return 1;
  switch (id) {
    case tone::kParamLevels:
    case tone::kParamLevelsGamma: std::memcpy(&levels_, data, sizeof levels_); break;
    case tone::kParamImageControl: std::memcpy(&imageControl_, data, sizeof imageControl_); break;
    case tone::kParamToneCurve: std::memcpy(&curves_, data, sizeof curves_); break;
    // Returns early because these colours change no table, so there is nothing to redraw or
    // report.
    case tone::kParamPaletteData: std::memcpy(&palette_, data, sizeof palette_); return 0;
    case tone::kParamPaletteParameter: std::memcpy(&paletteParameter_, data, sizeof paletteParameter_); break;
    default: return 1;
  }
  // Rebuilt before the callback, so that whoever changed calls sees the new output.
  Describe(output_, outputInfo_, Apply(preview_, Tables()));
  if (changed) changed();
  return 0;
}

std::int32_t ToneHost::GetLUT(std::uint8_t* table, std::uint32_t image) {
  if (!table || image > tone::kOutputImage) return 1;
  // The input image's table holds the levels alone, while the output image's holds all the steps.
  const ToneTables tables = image == tone::kInputImage ? LevelTables(levels_, gray_) : Tables();
  // The caller provides 768 bytes: red's 256 entries, then green's, then blue's.
  for (int c = 0; c < 3; ++c) std::copy(tables[c].begin(), tables[c].end(), table + 256 * c);
  return 0;
}

std::int32_t ToneHost::DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b) {
  if (!rgb || !pick || preview_.Width() == 0) return 1;
  const std::optional<std::pair<double, double>> point = pick();
  if (!point) return 1;
  // A fraction of 1.0 would land one past the last column; in a preview 40 wide it gives 40, which
  // is held to 39.
  const auto x = static_cast<std::uint32_t>(std::clamp(point->first * preview_.Width(), 0.0, preview_.Width() - 1.0));
  const auto y =
      static_cast<std::uint32_t>(std::clamp(point->second * preview_.Height(), 0.0, preview_.Height() - 1.0));
  for (int c = 0; c < 3; ++c) {
    const std::uint16_t sample = preview_.At(x, y, preview_.Channels() == 3 ? c : 0);
    // The colour is read from the unadjusted preview and given in 16 bits whatever the depth: an
    // 8-bit 200 becomes 51400.
    rgb[c] = preview_.Depth() == 16 ? sample : preview_.Depth() == 1 ? sample * 65535 : sample * 257;
  }
  if (a == tone::kPipettePalette && b == tone::kPipetteSet) {
    pipettePoint_ = true;
    // Dividing by 257 brings the 16-bit colour back to the 0 to 255 in which the palette block
    // keeps its point.
    for (int c = 0; c < 3; ++c) paletteParameter_.lPointRGB[c] = rgb[c] / 257;
  }
  return 0;
}

std::int32_t ToneHost::GetImageData(Glimra3_BmpInfo** info, std::uint32_t image) {
  // Refuses until a preview with pixels is set. What it gives stays the host's, and its contents
  // change with the next rebuild.
  if (!info || input_.empty()) return 1;
  *info = image == tone::kOutputImage ? &outputInfo_ : &inputInfo_;
  return 0;
}

// Opening, OK and reset all go on to the rebuild after the switch; help and unknown events return
// before it, since they change no setting.
std::int32_t ToneHost::NotifyEventToHost(std::uint32_t event, void*) {
  switch (event) {
    case tone::kEventOpenLevels: Open(tone::kLevelAdjustmentDialog); break;
    case tone::kEventOpenToneCurve: Open(tone::kToneCorrectionDialog); break;
    case tone::kEventOpenImageControl: Open(tone::kImageControlDialog); break;
    case tone::kEventOpenPalette: Open(tone::kColorPaletteDialog); break;
    case tone::kEventOkLevels: plugIn_->CloseDialog(tone::kLevelAdjustmentDialog); break;
    case tone::kEventOkToneCurve: plugIn_->CloseDialog(tone::kToneCorrectionDialog); break;
    case tone::kEventOkImageControl: plugIn_->CloseDialog(tone::kImageControlDialog); break;
    case tone::kEventOkPalette: plugIn_->CloseDialog(tone::kColorPaletteDialog); break;
    // Each dialog's Help opens its part of the help book's page on the adjustments.
    case tone::kEventHelpLevels: OpenHelpPage("levels.html"); return 0;
    case tone::kEventHelpToneCurve: OpenHelpPage("tone-curve.html"); return 0;
    case tone::kEventHelpImageControl: OpenHelpPage("image-control.html"); return 0;
    case tone::kEventHelpPalette: OpenHelpPage("colour-palette.html"); return 0;
    case tone::kEventResetLevels: levels_ = InitialLevels(); break;
    case tone::kEventResetToneCurve: curves_ = InitialCurves(); break;
    case tone::kEventResetImageControl: imageControl_ = {}; break;
    default: return 0;
  }
  Describe(output_, outputInfo_, Apply(preview_, Tables()));
  if (changed) changed();
  return 0;
}

std::int32_t ToneHost::ConvertPreviewRGB(const std::int32_t* in, std::int32_t* out, std::int32_t) {
  std::copy(in, in + 3, out);
  return 0;
}

std::int32_t ToneHost::AdjustColorPaletteParam(Glimra3_PARA* para, std::int32_t* pointRGB, std::int32_t* rgb,
                                               std::uint8_t*, std::uint8_t*, std::int32_t) {
  if (!para || !pointRGB || !rgb) return 1;
  // The point's colour, as the window shows it, is to become rgb: a gain for each channel.
  std::array<double, 3> gains{};
  // A target of 150 for a point of 100 gives a gain of 1.5. A point of 0 counts as 1, which avoids
  // a division by zero.
  for (int c = 0; c < 3; ++c) gains[c] = std::clamp(rgb[c], 0, 255) / static_cast<double>(std::max(pointRGB[c], 1));
  // The gains go into the host's own block, from which Tables works, and into the caller's, so
  // that both hold the same adjustment.
  std::memcpy(paletteParameter_.Para.bytes, gains.data(), sizeof gains);
  std::memcpy(para->bytes, gains.data(), sizeof gains);
  Describe(output_, outputInfo_, Apply(preview_, Tables()));
  if (changed) changed();
  return 0;
}

}  // namespace scanui
