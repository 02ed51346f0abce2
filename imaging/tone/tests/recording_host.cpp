/*
 * Plays the host's side of the plug-in interface from memory. Tests lay down byte blocks by
 * parameter id, reads copy them out, and accepted writes replace them, so a later read returns
 * what the plug-in last sent. Each interface call is logged before it is answered, so refused
 * calls appear in the log too. Zero means success and 1 a refusal.
 */
#include "imaging/tone/tests/recording_host.h"

#include <algorithm>

#include "platform/core/api/fsspec.h"

namespace tone::test {

// Answer pads or cuts a block to this size, and SetParameter reads this many bytes from the
// caller. An unlisted id gives 0, so nothing is copied for it.
std::size_t BlockSize(std::uint32_t id) {
  switch (id) {
    case kParamLevels:
    case kParamLevelsGamma: return sizeof(UILevelAdjData);
    case kParamImageControl: return sizeof(UIImageCtlData);
    case kParamGrayScale: return 4;
    case kParamFilm: return sizeof(UIFilmData);
    case kParamToneCurve: return sizeof(tab_UIToneCurve);
    case kParamUserFile: return sizeof(FSSpec);
    case kParamPaletteAvailable: return 1;
    case kParamPaletteData: return sizeof(UIColorPaletteData);
    case kParamPaletteParameter: return sizeof(UIColorPaletteParameter);
    case kParamRGBRatio: return sizeof(tag_RGBRatio);
    default: return 0;
  }
}

RecordingHost::RecordingHost() {
  Answer(kParamGrayScale, std::int32_t{0});
  Answer(kParamFilm, UIFilmData{.nFilmType = 2, .wCode = 0, .ulUnused = 0, .lScreenGamma = 22, .spare = {}});
  Answer(kParamRGBRatio, tag_RGBRatio{299, 587, 114, 1000});
  for (int image = 0; image < 2; ++image) {
    // Three identity ramps of 256 entries in a row: entry 300 holds 300 - 256 = 44.
    for (int i = 0; i < 768; ++i) lut[image][i] = static_cast<std::uint8_t>(i % 256);
  }
}

std::vector<RecordingHost::Call> RecordingHost::CallsOf(const std::string& slot) const {
  std::vector<Call> found;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&](const Call& c) { return c.slot == slot; });
  return found;
}

void RecordingHost::SetPreview(std::int32_t width, std::int32_t height, std::uint16_t order,
                               std::vector<std::uint8_t> pixel) {
  const std::int32_t rowBytes = width * static_cast<std::int32_t>(pixel.size());
  pixels.clear();
  for (std::int32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  preview = {};
  // Taken after the fill, because growing the vector can move its bytes. The pointer holds until
  // the pixels change again.
  preview.pBits = pixels.data();
  preview.lRowBytes = rowBytes;
  preview.lLeft = 0;
  preview.lTop = 0;
  // The edges are inclusive: a width of 4 gives a right edge of 3.
  preview.lRight = width - 1;
  preview.lBottom = height - 1;
  preview.wPixelOrder = order;
}

std::int32_t RecordingHost::GetParameter(std::uint32_t id, void* data) {
  calls.push_back({"GetParameter", id, {}});
  if (refused.contains(id)) return 1;
  // Succeeds without a block and without writing to data. The refusal check comes first, so a test
  // can still make this id fail.
  if (id == kParamPipettePoint) return 0;
  const auto found = blocks.find(id);
  if (found == blocks.end() || !data) return 1;
  std::memcpy(data, found->second.data(), found->second.size());
  return 0;
}

std::int32_t RecordingHost::SetParameter(std::uint32_t id, void* data) {
  const std::size_t size = BlockSize(id);
  Call call{"SetParameter", id, {}};
  if (data) call.data.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  calls.push_back(call);
  if (refused.contains(id)) return 1;
  // Both level ids share one slot, so levels sent under the gamma id come back when kParamLevels
  // is read. A refused call has returned by now and leaves the old block.
  if (data) blocks[id == kParamLevelsGamma ? kParamLevels : id] = call.data;
  return 0;
}

std::int32_t RecordingHost::GetLUT(std::uint8_t* table, std::uint32_t image) {
  calls.push_back({"GetLUT", image, {}});
  if (image > 1) return 1;
  std::memcpy(table, lut[image], sizeof lut[image]);
  return 0;
}

std::int32_t RecordingHost::DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b) {
  // Both arguments are packed into one number: 2 and 3 are logged as 23.
  calls.push_back({"DoPipette", static_cast<std::uint32_t>(a * 10 + b), {}});
  if (refusePipette) return 1;
  std::copy(pipette, pipette + 3, rgb);
  return 0;
}

std::int32_t RecordingHost::GetImageData(Glimra3_BmpInfo** info, std::uint32_t image) {
  calls.push_back({"GetImageData", image, {}});
  if (refuseImage || pixels.empty()) return 1;
  *info = &preview;
  return 0;
}

std::int32_t RecordingHost::NotifyEventToHost(std::uint32_t event, void*) {
  calls.push_back({"NotifyEventToHost", event, {}});
  return 0;
}

std::int32_t RecordingHost::ConvertPreviewRGB(const std::int32_t* in, std::int32_t* out, std::int32_t) {
  calls.push_back({"ConvertPreviewRGB", 0, {}});
  std::copy(in, in + 3, out);
  return 0;
}

std::int32_t RecordingHost::AdjustColorPaletteParam(Glimra3_PARA*, std::int32_t*, std::int32_t* rgb, std::uint8_t*,
                                                    std::uint8_t*, std::int32_t) {
  Call call{"AdjustColorPaletteParam", 0, {}};
  // Keeps the low eight bits of each component, which is exact for 0 to 255.
  for (int c = 0; c < 3; ++c) call.data.push_back(static_cast<std::uint8_t>(rgb[c]));
  calls.push_back(call);
  return 0;
}

}  // namespace tone::test
