/*
 * Runs a scanned image, band by band, through a chain of filters built from one IMGPROCESSINFO.
 * Initialize has Chain::Prepare append a Stage for each operation that is switched on.
 * GetSendInLine then plans a band backwards from the wanted output lines to the input lines, and
 * stores the counts in the stages; ImageProcess runs the stages forwards with those counts, so it
 * has to follow the GetSendInLine call for the same band. Each stage reads its input with its own
 * row size, so the sizes given for neighbouring stages must agree.
 */
#include "scan/imageproc/api/img_process.h"

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "scan/imageproc/api/color_sync.h"
#include "scan/imageproc/api/correction_libraries.h"
#include "scan/imageproc/api/filter_library.h"

namespace {

using Block = std::unique_ptr<std::uint8_t[]>;

// Gives null when memory is short instead of throwing, and RunBand tests for that. The bytes are
// not initialised.
Block NewBlock(std::int64_t lines, std::int64_t rowBytes) {
  return Block(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(lines * rowBytes)]);
}

// One step of the chain. `input` and `output` describe its current band.
struct Stage {
  // Sizes and depth are fixed when the stage is made. The line counts stay 0 until PlanBand sets
  // them, and the data pointers are filled in on copies while a band runs.
  tagIMAGE_INFO input, output;
  // The input lines for a number of output lines; empty for a stage that works in place.
  std::function<std::int64_t(std::int64_t)> linesNeeded;
  // Returns false on failure, and may change the line count of `out` to what it really wrote,
  // which RunBand compares with the plan. A stage that works in place gets the same data pointer
  // in both.
  std::function<bool(tagIMAGE_INFO& in, tagIMAGE_INFO& out)> run;

  bool InPlace() const { return !linesNeeded; }
};

Stage StageOf(const IMGSIZE& size) {
  // Both sides get the same depth here; a stage that changes the depth overrides it afterwards.
  const auto bits = static_cast<std::int16_t>(size.bitsPerPixel);
  return {.input = {nullptr, size.inWidth, 0, static_cast<std::uint32_t>(size.inRowBytes), bits},
          .output = {nullptr, size.outWidth, 0, static_cast<std::uint32_t>(size.outRowBytes), bits}};
}

// A stage that is one operation of a FilterKit filter.
template <class Filter, class Operation>
Stage StageOf(const IMGSIZE& size, Filter* filter, Operation operation) {
  Stage stage = StageOf(size);
  // The lambdas hold the bare filter pointer, so a stage must not outlive the library that made
  // the filter.
  stage.linesNeeded = [filter](std::int64_t wanted) { return filter->GetSendInLine(wanted); };
  stage.run = [=](tagIMAGE_INFO& in, tagIMAGE_INFO& out) { return (filter->*operation)(&in, &out) == imgflt::kDone; };
  return stage;
}

tagIMAGE_SETTING SettingOf(const IMGSIZE& size) {
  return {size.inWidth,
          size.inHeight,
          static_cast<std::uint32_t>(size.inRowBytes),
          size.outWidth,
          size.outHeight,
          static_cast<std::uint32_t>(size.outRowBytes),
          static_cast<std::int16_t>(size.bitsPerPixel)};
}

template <class Band>
Band As(const tagIMAGE_INFO& band) {
  return {band.data, static_cast<std::int32_t>(band.width), static_cast<std::int32_t>(band.lines),
          static_cast<std::int32_t>(band.bytesPerLine)};
}

std::string_view ProfileName(const std::array<char, 64>& name) {
  // A name that fills all 64 characters has no terminating zero, so the search for one is bounded.
  return {name.data(), strnlen(name.data(), name.size())};
}

// Turns grey into one bit per pixel, leftmost pixel in the highest bit. A pixel becomes 1 if its
// entry in the tone table is 128 or more. For x = 10 and a tone of 200, 200 & 0x80 is 0x80, which
// shifted right by 2 sets 0x20 in byte 1.
void Threshold(const tagIMAGE_INFO& gray, const std::array<std::uint8_t, 256>& tones, const tagIMAGE_INFO& bilevel) {
  for (std::int64_t y = 0; y < bilevel.lines; ++y) {
    const std::uint8_t* from = gray.data + y * gray.bytesPerLine;
    std::uint8_t* to = bilevel.data + y * bilevel.bytesPerLine;
    // The pixels are merged in with OR, so the row, padding included, has to start as zeros.
    std::memset(to, 0, bilevel.bytesPerLine);
    for (std::int64_t x = 0; x < bilevel.width; ++x) to[x / 8] |= (tones[from[x]] & 0x80) >> (x % 8);
  }
}

// The stages for one image, in the order in which they run, and the libraries that own their filters.
class Chain {
 public:
  bool Prepare(const IMGPROCESSINFO& info);
  bool IsEmpty() const { return stages_.empty(); }
  std::int64_t PlanBand(std::int64_t lines);
  bool RunBand(std::uint8_t* in, std::uint8_t* out);

 private:
  bool Add(Stage stage) {
    stages_.push_back(std::move(stage));
    return true;
  }

  bool AddResize(const ResizeInfo& info);
  bool AddSmoothing(const MoireInfo& info, std::uint32_t mode, const tagFILTER_SETTING& filter);
  bool AddSkew(const SkewInfo& info);
  bool AddColorReduction(const ColR_Info& info);
  bool AddColorMatching(const ColorMachingInfo& info);
  bool AddDocumentFilters(const IMGPROCESSINFO& info);
  bool AddColorFilter(const ColorFilterInfo& info, std::uint32_t paramId);
  bool AddSegmentation(const AasInfo& info, std::uint32_t paramId);
  bool AddUnsharpMask(const IMGPROCESSINFO& info);

  // Declared before the stages and therefore destroyed after them, since the stages point into
  // these three.
  CWxImFl filters_;
  CWxExtVarto varto_;
  CColorSync colors_;
  std::vector<Stage> stages_;
};

bool Chain::Prepare(const IMGPROCESSINFO& info) {
  // Both libraries must load even if no filter of theirs is going to be used.
  if (!filters_.Init(g_MyRefNum) || !varto_.VARTO_Init(g_MyRefNum)) return false;
  // Descreening resizes by itself, and shares its record with grain reduction.
  if (info.moireOn && (info.resizeOn || info.grainReductionOn)) return false;

  // Descreening takes its mode from param[0] and its filter from the next three, while grain
  // reduction takes its filter size from param[0]. One record cannot mean both, hence the refusal
  // above.
  const auto& param = info.moire.param;
  if (info.moireOn && !AddSmoothing(info.moire, param[0], {param[1], param[2], param[3]})) return false;
  if (info.resizeOn && !AddResize(info.resize)) return false;
  if (info.grainReductionOn && !AddSmoothing(info.moire, imgflt::kSmoothing, {0, param[0], 0})) return false;
  if (info.skewOn && !AddSkew(info.skew)) return false;
  if (info.colorReductionOn && !AddColorReduction(info.colorReduction)) return false;
  if (info.cmmOn && !AddColorMatching(info.cmm)) return false;
  // Segmentation does not read what the other document filters make, and sharpening does not read what it makes.
  if (info.aasMode != 0 && !info.usmOn) return AddSegmentation(info.aas, info.ddeParaId);
  // Binarizing, text enhancement and the colour filter come before sharpening. If both
  // segmentation and sharpening are asked for, this path is taken and no segmentation stage is
  // added.
  return AddDocumentFilters(info) && (!info.usmOn || AddUnsharpMask(info));
}

bool Chain::AddResize(const ResizeInfo& info) {
  const tagIMAGE_SETTING setting = SettingOf(info);
  // InitResize fills the pointer in, and && makes sure that this has happened before StageOf
  // captures it. The other Add methods rely on the same order.
  vResize* resize = nullptr;
  return filters_.InitResize(&setting, info.bitsPerPixel == 1 ? imgflt::kNearest : imgflt::kCubic, &resize) == 0 &&
         Add(StageOf(info, resize, &vResize::Zoom));
}

bool Chain::AddSmoothing(const MoireInfo& info, std::uint32_t mode, const tagFILTER_SETTING& filter) {
  constexpr std::uint32_t kSmallestFilter = 3;
  // Both conditions are needed: a small filter that also has to scale still goes to the library.
  if (filter.filterSize < kSmallestFilter && info.inWidth == info.outWidth && info.inHeight == info.outHeight) {
    // With nothing to smooth or scale, the filter would leave its output unwritten.
    Stage stage = StageOf(info);
    // The stage has no linesNeeded and so counts as in place: the line count and the image pass
    // through unchanged.
    stage.run = [](tagIMAGE_INFO&, tagIMAGE_INFO&) { return true; };
    return Add(std::move(stage));
  }
  const tagIMAGE_SETTING setting = SettingOf(info);
  vUMOIRE* moire = nullptr;
  return filters_.InitMoire(&setting, &filter, static_cast<std::uint8_t>(mode), info.effectiveResolution,
                            info.maxResolution, &moire) == 0 &&
         Add(StageOf(info, moire, &vUMOIRE::RemoveMoire));
}

bool Chain::AddSkew(const SkewInfo& info) {
  ISkew* skew = nullptr;
  if (varto_.IPC_SKInit(info.dataType, static_cast<std::uint8_t>(info.bitsPerPixel), &info.location, &skew) != 0) {
    return false;
  }
  Stage stage = StageOf(info);
  stage.linesNeeded = [skew](std::int64_t wanted) { return skew->GetSendInLine(static_cast<std::int32_t>(wanted)); };
  stage.run = [skew](tagIMAGE_INFO& in, tagIMAGE_INFO& out) {
    // The skew library has its own band type with 32-bit fields, so the bands are copied over. Its
    // changes to these copies do not reach `out`, and success rests on the returned status alone.
    const auto from = As<tagIMAGE_SKEW_INFO>(in), to = As<tagIMAGE_SKEW_INFO>(out);
    return skew->Correct(&from, &to) == kSkDone;
  };
  return Add(std::move(stage));
}

bool Chain::AddColorReduction(const ColR_Info& info) {
  // Without a reducer the whole chain is refused, rather than the step being left out.
  if (!info.reducer) return false;
  // Input and output sizes are made equal because the stage works in place.
  Stage stage = StageOf(IMGSIZE{info.inWidth, info.inHeight, info.inRowBytes, info.inWidth, info.inHeight,
                                info.inRowBytes, info.bitsPerPixel});
  stage.run = [info](tagIMAGE_INFO& band, tagIMAGE_INFO&) {
    auto image = As<ColR_Image>(band);
    image.bitsPerPixel = info.bitsPerPixel;
    info.reducer->Reduce(&image, info.option);  // A band that it refuses is still a good band.
    return true;
  };
  return Add(std::move(stage));
}

bool Chain::AddColorMatching(const ColorMachingInfo& info) {
  if (!colors_.InitTransform(ProfileName(info.sourceProfile), ProfileName(info.targetProfile), false)) return false;
  Stage stage = StageOf(info);
  // Holds the address of this Chain, so a Chain must not be moved or copied once it is prepared;
  // CImgProcessMgr keeps it behind a pointer.
  stage.run = [this](tagIMAGE_INFO& in, tagIMAGE_INFO&) {
    const auto band = As<ColR_Image>(in);
    return colors_.TransformBits(band.data, band.width, band.lines, band.bytesPerLine, in.bitsPerPixel,
                                 in.bitsPerPixel == 48 ? CColorSync::kRgb48 : CColorSync::kRgb24);
  };
  return Add(std::move(stage));
}

bool Chain::AddDocumentFilters(const IMGPROCESSINFO& info) {
  if (info.colorFilterType != 0 && !AddColorFilter(info.colorFilter, info.ddeParaId)) return false;
  // Binarizing takes precedence: when it is on, text enhancement is not added, whatever its type
  // says.
  if (info.binarizeOn) {
    const tagIMAGE_SETTING setting = SettingOf(info.binalize);
    const tagDDEBININFO parameters{info.ddeParaId, info.binalize.effectiveResolution, 0};
    vDDEBin* bin = nullptr;
    return filters_.InitDDEBin(&setting, &parameters, &bin) == 0 && Add(StageOf(info.binalize, bin, &vDDEBin::Filter));
  }
  if (info.textEnhanceType == 0) return true;
  const tagIMAGE_SETTING setting = SettingOf(info.textEnhance);
  const tagTXTENHSINFO parameters{info.ddeParaId, info.textEnhance.effectiveResolution, 0};
  vDDEEnhance* enhance = nullptr;
  return filters_.InitDDEEnhance(&setting, &parameters, &enhance) == 0 &&
         Add(StageOf(info.textEnhance, enhance, &vDDEEnhance::Filter));
}

bool Chain::AddColorFilter(const ColorFilterInfo& info, std::uint32_t paramId) {
  const tagIMAGE_SETTING setting = SettingOf(info);
  const tagCOLOR_SETTING parameters{.paramId = paramId,
                                    .colorMode = static_cast<std::uint8_t>(info.method),
                                    .grayWeightSet = info.speed,
                                    .hueMask0 = info.filterType,
                                    .hueMask1 = info.filterType,
                                    .reserved = info.effectiveResolution,
                                    .threshold = info.threshold,
                                    .outputMode = info.grayOutput != 0};
  vDDEColor* color = nullptr;
  if (filters_.InitDDEColor(&setting, &parameters, &color) != 0) return false;
  Stage stage = StageOf(info, color, &vDDEColor::Filter);
  // The depths are set by hand, since the filter takes 24-bit colour and gives 8-bit grey or 1-bit
  // black and white, whatever bitsPerPixel says.
  stage.input.bitsPerPixel = 24;
  stage.output.bitsPerPixel = info.grayOutput != 0 ? 8 : 1;
  return Add(std::move(stage));
}

// The filter gives grey, which a second stage then cuts into black and white.
bool Chain::AddSegmentation(const AasInfo& info, std::uint32_t paramId) {
  IMGSIZE gray = info;
  // The caller's output row size is that of the final bilevel image. The grey image in between has
  // rows as long as the input's.
  gray.outRowBytes = info.inRowBytes;
  const tagIMAGE_SETTING setting = SettingOf(gray);
  const tagDDEAASINFO parameters{paramId, info.effectiveResolution};
  vDDEAas* aas = nullptr;
  if (filters_.InitDDEAas(&setting, &parameters, &aas) != 0) return false;
  Add(StageOf(gray, aas, &vDDEAas::Filter));

  Stage cut = StageOf(info);
  cut.output.bitsPerPixel = 1;
  // One line in for one line out. Having this function also marks the stage as one that writes to
  // a buffer of its own, which it needs because its rows shrink from grey to bits.
  cut.linesNeeded = [](std::int64_t wanted) { return wanted; };
  // The table is copied into the lambda, as `info` belongs to the caller of Initialize.
  cut.run = [tones = info.gamma](tagIMAGE_INFO& in, tagIMAGE_INFO& out) {
    Threshold(in, tones, out);
    return true;
  };
  return Add(std::move(cut));
}

bool Chain::AddUnsharpMask(const IMGPROCESSINFO& info) {
  const tagIMAGE_SETTING setting = SettingOf(info.focus);
  const tagFILTER_SETTING filter{info.focus.amount, info.focus.radius, info.focus.threshold};
  const PM_ClipCtlParm& clip = info.clipCtl;
  // Three pairs laid out in a row, in the order that MakeLimitParam is given them.
  const std::uint32_t limits[] = {clip.dwRevParms[0][0], clip.dwRevParms[0][1], clip.dwRevParms[1][0],
                                  clip.dwRevParms[1][1], clip.dwRevParms[2][0], clip.dwRevParms[2][1]};
  vFocus* focus = nullptr;
  // The gamma table is dereferenced below, so its absence ends the setup before a filter is made.
  if (!info.usmGamma) return false;
  if (filters_.InitFocus(&setting, &filter, static_cast<std::uint8_t>(info.focus.valid), &focus) != 0) return false;
  focus->ReviseUSM(&info.revise);
  return focus->MakeClippingTable(info.usmGamma->data(), clip.dwClipCtl, clip.dwClipRev, filter.threshold) == 0 &&
         focus->MakeLimitParam(limits, filter.filterSize) == 0 && Add(StageOf(info.focus, focus, &vFocus::FocusFilter));
}

// What a stage needs is what the one before it must give, so the count goes through them backwards. A stage of which
// nothing is wanted sits the band out.
std::int64_t Chain::PlanBand(std::int64_t lines) {
  // Say the last of two stages needs 104 lines to give 100, and the first needs 52 to give 104.
  // The last then gets output 100 and input 104, the first output 104 and input 52, and the caller
  // is told to send 52.
  for (auto stage = stages_.rbegin(); stage != stages_.rend(); ++stage) {
    stage->output.lines = lines;
    if (lines > 0 && !stage->InPlace()) lines = stage->linesNeeded(lines);
    stage->input.lines = lines;
  }
  return lines;
}

bool Chain::RunBand(std::uint8_t* in, std::uint8_t* out) {
  if (stages_.empty()) return true;
  // A null input is accepted when the first stage needs no lines for this band.
  if (!out || (!in && stages_.front().input.lines > 0)) return false;

  // The last stage that is not in place can write straight into the caller's buffer, and the
  // in-place stages after it go on working there. This spares a block and a final copy.
  const Stage* lastWriter = nullptr;
  for (const Stage& stage : stages_) {
    if (!stage.InPlace()) lastWriter = &stage;
  }

  std::uint8_t* image = in;
  // Owns the block that `image` points into, if it is one of ours. It must live until the next
  // stage has read it.
  Block held;
  for (const Stage& stage : stages_) {
    if (stage.output.lines <= 0) continue;
    // Copies, so that a filter that changes its arguments does not spoil the plan.
    tagIMAGE_INFO from = stage.input, to = stage.output;
    Block fresh;
    if (!stage.InPlace() && &stage != lastWriter) {
      fresh = NewBlock(to.lines, to.bytesPerLine);
      if (!fresh) return false;
    }
    from.data = image;
    to.data = image = stage.InPlace() ? image : fresh ? fresh.get() : out;
    // Nobody downstream could tell a short band from a whole one.
    if (!stage.run(from, to) || to.lines != stage.output.lines) return false;
    // The input of the stage that has just run is freed here, not earlier. After the last writer
    // `fresh` is empty, and the image lies in `out`.
    if (!stage.InPlace()) held = std::move(fresh);
  }

  const tagIMAGE_INFO& result = stages_.back().output;
  // Happens when each stage is in place: the work was done in the caller's input buffer, and the
  // result still has to reach `out`.
  if (image != out && result.lines > 0) std::memcpy(out, image, result.lines * result.bytesPerLine);
  return true;
}

class CImgProcessMgr final : public IImgProcess {
 public:
  // Gives the one shared object, made on first use and again after a Release; null if memory is
  // short.
  static CImgProcessMgr* CreateInstance() {
    if (!instance_) instance_.reset(new (std::nothrow) CImgProcessMgr);
    return instance_.get();
  }

  bool IsImgProcess() override { return chain_ && !chain_->IsEmpty(); }

  bool Initialize(const IMGPROCESSINFO* info, bool) override {
    // The old chain goes first, so that a failed call leaves no chain at all rather than stale
    // settings. With nothing switched on the call still succeeds, and IsImgProcess then answers
    // false.
    chain_.reset();
    try {
      auto chain = std::make_unique<Chain>();
      if (info && chain->Prepare(*info)) chain_ = std::move(chain);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return chain_ != nullptr;
  }

  std::int32_t GetSendInLine(std::int32_t wanted) override {
    return chain_ ? static_cast<std::int32_t>(chain_->PlanBand(wanted)) : 0;
  }

  bool ImageProcess(std::uint8_t* in, std::uint8_t* out) override { return chain_ && chain_->RunBand(in, out); }

  // Destroys this very object. Pointers obtained from CreateImgPrcs are dangling afterwards.
  void Release() override { instance_.reset(); }

 private:
  static inline std::unique_ptr<CImgProcessMgr> instance_;

  std::unique_ptr<Chain> chain_;
};

}  // namespace

IImgProcess* CreateImgPrcs() { return CImgProcessMgr::CreateInstance(); }
