// What a simulated scanner is built with. The defaults are the office model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "companions/datasource/models/api/usb_products.h"

namespace sim {

enum class Level {
  kEsc,  // the standard commands only
  kD1,   // fewer standard commands, and a sensor whose colour rows lie apart
  kFs,   // the standard and the extended commands
};

// In pixels at the base resolution.
struct Extent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct FeederConfig {
  Extent area{5100, 8400};
  bool duplex = true;
  // The host must feed each page before it starts the scan; otherwise the start draws it in.
  bool pageFed = false;
  // Tells the host that it need not eject after each page.
  bool ejectsByItself = false;
  // Reports itself as the second kind of feeder, a multi-purpose tray.
  bool secondKind = false;
  // Reports the standard size of the next page.
  bool sizeSensors = false;
  // Flags the block in which a page ends. The size sensors then feel only the width, and report the
  // longest standard size that has it.
  bool detectsPageEnd = false;
  // Pages run through the middle of the area; otherwise along its left edge.
  bool centred = false;
};

struct FilmUnitConfig {
  Extent area{1620, 5580};
  std::optional<Extent> secondArea{};
  // The second area is an automatic film loader.
  bool loader = false;
  bool infrared = true;
  // 1 to 5; 0 when no holder is in place.
  std::uint8_t holder = 0;
};

struct FocusConfig {
  int nearest = -20;
  int farthest = 60;
  // Where automatic focusing ends up; it fails without a value.
  std::optional<int> sharpest = 25;
};

struct ScannerConfig {
  Level level = Level::kFs;
  std::string product = "Sim Office";  // also its name on FireWire
  // Older models also name themselves in the reply of ESC f, in its data bytes 26 to 41; most send no name there.
  std::optional<std::string> statusName{};
  std::string firmware = "1.00";
  std::uint16_t usbProduct = models::kOfficeUsbProduct;

  std::uint32_t baseResolution = 600;
  std::uint32_t minResolution = 50;
  std::uint32_t maxResolution = 1200;
  std::uint32_t maxLinePixels = 32752;

  Extent glass{5100, 7020};
  bool glassSizeSensors = false;
  // One connector serves both: with a feeder on it, a film unit cannot be selected.
  std::optional<FeederConfig> feeder = FeederConfig{};
  std::optional<FilmUnitConfig> filmUnit{};
  std::optional<FocusConfig> focus{};

  // Level::kD1: lines between the colour rows at the base resolution, and their order (0 to 5).
  std::uint8_t lineGap = 8;
  std::uint8_t rowOrder = 0;

  bool buttons = true;
  // On USB: in configuration 0, as after a reset, with no interface to claim until the host sets configuration 1.
  bool startsUnconfigured = false;
  bool capture = true;
  bool cancellableWarmUp = true;
  bool quietMode = false;
  // Whether gamma modes 3 and 4 put the downloaded tone tables to use. Off, they are only recorded: the hosts of
  // today's tests send their screen-gamma tables in mode 3 and expect the page's own samples back.
  bool appliesToneTables = false;

  // The pace of image data in real time; 0 is as fast as the host reads.
  std::uint64_t bytesPerSecond = 0;
};

}  // namespace sim
