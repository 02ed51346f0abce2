// The user's tone curve file as the plug-in reads it: the input is the file, and also one record on its own.
#include <cstdlib>
#include <cstring>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/core/tone_curve_file.h"
#include "platform/core/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using namespace tone;

// Feeds each input to the tone curve code by two routes: flipped and read as a single record in
// memory, then saved to disk and loaded as the user's curve file. The loader learns the path from
// the host interface, which FileHost answers. Controller, host and plug-in data are set up once
// and shared by all later inputs. A broken expectation aborts, which the fuzzer sees as a crash.
void Require(bool condition) {
  if (!condition) std::abort();
}

// Answers only the file's name.
class FileHost : public CHostInterface {
 public:
  explicit FileHost(FSSpec file) : file_(file) {}
  // Returns 0 when answered and 1 when refused. The caller's buffer must have room for a whole
  // FSSpec, as no size is passed to check.
  std::int32_t GetParameter(std::uint32_t id, void* data) override {
    if (id != kParamUserFile || !data) return 1;
    std::memcpy(data, &file_, sizeof file_);
    return 0;
  }
  std::int32_t SetParameter(std::uint32_t, void*) override { return 1; }
  std::int32_t GetLUT(std::uint8_t*, std::uint32_t) override { return 1; }
  std::int32_t DoPipette(std::int32_t*, std::int32_t, std::int32_t) override { return 1; }
  std::int32_t GetImageData(Glimra3_BmpInfo**, std::uint32_t) override { return 1; }
  std::int32_t NotifyEventToHost(std::uint32_t, void*) override { return 1; }
  std::int32_t ConvertPreviewRGB(const std::int32_t*, std::int32_t*, std::int32_t) override { return 1; }
  std::int32_t AdjustColorPaletteParam(Glimra3_PARA*, std::int32_t*, std::int32_t*, std::uint8_t*, std::uint8_t*,
                                       std::int32_t) override {
    return 1;
  }

 private:
  FSSpec file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = (test::Home() / "curves").string();
  // Static because the controller is handed its address once, and later inputs still use it.
  static FileHost host(*platform::FSSpecFromPosixPath(path));
  static const bool ready = [] {
    InstallUIPlugInFlippers();
    g_lpPlugInControler = new CPlugInControler({});
    g_lpPlugInControler->SetHostInterface(&host);
    g_lpPlugInData = new CPlugInData();
    return true;
  }();
  (void)ready;

  // A copy, because the flipper gets a writable pointer and the fuzzer's data must stay unchanged
  // for the save below.
  platform::Bytes record(data, data + size);
  if (OLFlipToneCurvePrefRecord(platform::kResourceDomain, kToneCurveType, 0, record.data(), record.size(), false,
                                nullptr) == 0) {
    (void)ReadToneCurveRecord(record);
  }
  // The file gets the original bytes, not the flipped record, and must be written before the load
  // that reads it.
  Require(platform::SaveFile(path, {data, size}) == platform::kNoErr);
  CToneCurve& curves = g_lpPlugInData->ToneCurve();
  curves.LoadUserToneCurve();
  // Whatever was read back is sound: the spline takes every table.
  for (int i = 0; i < curves.GetUserToneCurveCount(); ++i) {
    ToneCurveInfo* info = curves.GetUserToneCurveInfo(i);
    // The name needs its terminating zero within the first 33 bytes, so at most 32 characters.
    Require(std::memchr(info->szName, 0, 33) != nullptr);
    double values[256];
    for (int channel = 0; channel < 4; ++channel) Require(CToneCurve::CurveOf(*TableOf(*info, channel), values));
  }
  return 0;
}
