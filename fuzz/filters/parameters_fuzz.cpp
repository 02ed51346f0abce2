// Any parameter file is either refused or gives filters that stay inside their bands.

#include "imaging/filters/document/color_filter.h"
#include "imaging/filters/document/tone_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace imgflt;
  const platform::Bytes file(data, data + size);
  // The choices come from the length, so every byte stays part of the file and an input always
  // repeats its run: 101 bytes give set 1, resolution 7 (707 % 700) and adjustMode 1.
  const std::uint32_t set = size % 5, resolution = size * 7 % 700, adjustMode = size % 2;

  const tagIMAGE_SETTING setting{16, 6, 48, 16, 6, 48, 24};
  // Exactly six rows of 48 bytes, 16 pixels of 3 bytes, with no slack to hide an access past the
  // end.
  std::vector<std::uint8_t> input(6 * 48), output(6 * 48);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = i * i;
  tagIMAGE_INFO in{input.data(), 16, 6, 48, 24}, out{output.data(), 16, 6, 48, 24};

  for (const auto& parameters : {CDDE_ParamKemri(file).LoadFilterParam({set, resolution, adjustMode}),
                                 CDDE_ParamHDbin(file).LoadFilterParam({set, resolution, adjustMode}),
                                 CDDE_ParamAAS(file).LoadFilterParam({set, resolution})}) {
    ToneFilter(setting, {true, kBadParameter, kBadFormat, kBadFormat}, parameters).Filter(in, out);
  }

  // Must follow the loop, whose filters write 24 bits. Rows stay 48 bytes apart, though 16 pixels
  // now need only 16.
  out.bitsPerPixel = 8;
  DDEColor(setting, {.paramId = set, .hueMask0 = 0x3F, .outputMode = 1}, CDDE_Param(file)).Filter(&in, &out);
  return 0;
}
