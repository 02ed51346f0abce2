// The scan window's side of ToneStudio: it loads the plug-in from beside this bundle, keeps every block that the
// dialogs exchange, shows the adjustment on the preview at once, and applies it to the scan before it is saved.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "companions/picture/api/picture.h"
#include "imaging/tone/api/tone_studio.h"
#include "platform/core/api/bundle.h"
#include "platform/ui/api/event_record.h"

namespace scanui {

// The tables of one adjustment: 256 entries for red, green and blue.
using ToneTables = std::array<std::array<std::uint8_t, 256>, 3>;

// The window's own arithmetic of the blocks.
ToneTables LevelTables(const UILevelAdjData& levels, bool gray);
ToneTables CurveTables(const tab_UIToneCurve& curves);
ToneTables ImageControlTables(const UIImageCtlData& values);
// The colour palette's gains, as the window keeps them in the palette parameter's adjustment block.
ToneTables PaletteTables(const Glimra3_PARA& para);
ToneTables Chain(const ToneTables& first, const ToneTables& second);
// Every sample through the tables; 16-bit samples through the table of their high byte, kept to 16 bits.
picture::Picture Apply(const picture::Picture& image, const ToneTables& tables);

class ToneHost final : public CHostInterface {
 public:
  ToneHost();
  ~ToneHost() override;
  ToneHost(const ToneHost&) = delete;
  ToneHost& operator=(const ToneHost&) = delete;

  // False when the plug-in is not beside this bundle or does not start.
  bool Start();
  bool IsStarted() const { return plugIn_ != nullptr; }
  // Closes the dialogs and lets the plug-in go.
  void Stop();
  // Opens dialog 0 (tone curve), 1 (image control), 2 (levels) or 4 (colour palette).
  void Open(std::uint32_t dialog);
  // Closes every open dialog as its OK does, keeping its settings. Not while the plug-in is at work (a pipette waits
  // inside it), when the dialogs stay.
  void CloseDialogs();
  // The plug-in is handling an event or opening a dialog, and has not returned yet.
  bool InPlugIn() const { return depth_ > 0; }
  // Hands an event, or a null event for none, to the plug-in; true when it was the plug-in's.
  bool HandleEvent(const platform::EventRecord* event);
  void SetPreview(const picture::Picture& preview);
  // The whole adjustment, as the preview shows it.
  ToneTables Tables() const;
  // Told after each change of a block.
  std::function<void()> changed;
  // Where a dialog of that width opens on the screen: its top left corner.
  std::function<std::pair<int, int>(int width)> place;
  // Waits for a point of the preview, as fractions of its width and height; nothing when the person cancels.
  std::function<std::optional<std::pair<double, double>>()> pick;
  bool IsGray() const { return gray_; }
  // The blocks that make the adjustment, as one line of text: each name, an equals sign and its bytes in hex.
  std::string Describe() const;

  std::int32_t GetParameter(std::uint32_t id, void* data) override;
  std::int32_t SetParameter(std::uint32_t id, void* data) override;
  std::int32_t GetLUT(std::uint8_t* table, std::uint32_t image) override;
  std::int32_t DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b) override;
  std::int32_t GetImageData(Glimra3_BmpInfo** info, std::uint32_t image) override;
  std::int32_t NotifyEventToHost(std::uint32_t event, void* data) override;
  std::int32_t ConvertPreviewRGB(const std::int32_t* in, std::int32_t* out, std::int32_t mode) override;
  std::int32_t AdjustColorPaletteParam(Glimra3_PARA* para, std::int32_t* pointRGB, std::int32_t* rgb,
                                       std::uint8_t* area4, std::uint8_t* area5, std::int32_t reserved) override;

 private:
  void Describe(std::vector<std::uint8_t>& pixels, Glimra3_BmpInfo& info, const picture::Picture& image);

  platform::BundlePtr bundle_;
  FinalizePlugInProc finalize_ = nullptr;
  CPlugInInterface* plugIn_ = nullptr;
  UILevelAdjData levels_{};
  UIImageCtlData imageControl_{};
  tab_UIToneCurve curves_{};
  UIColorPaletteData palette_{};
  UIColorPaletteParameter paletteParameter_{};
  bool gray_ = false;
  bool pipettePoint_ = false;  // a palette point was set
  int depth_ = 0;              // calls into the plug-in under way
  picture::Picture preview_;
  std::vector<std::uint8_t> input_, output_;
  Glimra3_BmpInfo inputInfo_{}, outputInfo_{};
};

}  // namespace scanui
