// A host that answers ToneStudio from blocks a test sets, and records every call it receives.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "imaging/tone/api/tone_studio.h"

namespace tone::test {

// The bytes of a parameter block, by id.
std::size_t BlockSize(std::uint32_t id);

class RecordingHost : public CHostInterface {
 public:
  struct Call {
    std::string slot;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;
  };

  RecordingHost();

  template <class Block>
  void Answer(std::uint32_t id, const Block& block) {
    std::vector<std::uint8_t>& bytes = blocks[id];
    bytes.assign(BlockSize(id), 0);
    std::memcpy(bytes.data(), &block, std::min(sizeof block, bytes.size()));
  }
  template <class Block>
  Block Stored(std::uint32_t id) const {
    Block block{};
    const auto found = blocks.find(id);
    if (found != blocks.end()) std::memcpy(&block, found->second.data(), std::min(sizeof block, found->second.size()));
    return block;
  }
  // The calls of one slot, in order.
  std::vector<Call> CallsOf(const std::string& slot) const;
  // A preview of `width` x `height` pixels in an order, every pixel from `pixel`.
  void SetPreview(std::int32_t width, std::int32_t height, std::uint16_t order, std::vector<std::uint8_t> pixel);

  std::int32_t GetParameter(std::uint32_t id, void* data) override;
  std::int32_t SetParameter(std::uint32_t id, void* data) override;
  std::int32_t GetLUT(std::uint8_t* table, std::uint32_t image) override;
  std::int32_t DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b) override;
  std::int32_t GetImageData(Glimra3_BmpInfo** info, std::uint32_t image) override;
  std::int32_t NotifyEventToHost(std::uint32_t event, void* data) override;
  std::int32_t ConvertPreviewRGB(const std::int32_t* in, std::int32_t* out, std::int32_t mode) override;
  std::int32_t AdjustColorPaletteParam(Glimra3_PARA* para, std::int32_t* pointRGB, std::int32_t* rgb,
                                       std::uint8_t* area4, std::uint8_t* area5, std::int32_t reserved) override;

  std::vector<Call> calls;
  std::map<std::uint32_t, std::vector<std::uint8_t>> blocks;
  std::set<std::uint32_t> refused;  // parameter ids answered with a failure
  bool refuseImage = false;
  bool refusePipette = false;
  std::int32_t pipette[3] = {0, 0, 0};
  std::uint8_t lut[2][768] = {};
  std::vector<std::uint8_t> pixels;
  Glimra3_BmpInfo preview{};
};

}  // namespace tone::test
