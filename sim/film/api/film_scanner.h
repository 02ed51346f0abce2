// A flatbed scanner with a film unit, driven at register level. sim/film/README.md says how it behaves.
//
// The record and the reply filter name commands by prefix and hexadecimal code: "ESC 03", "RS A8".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/datasource/models/api/usb_products.h"
#include "sim/common/api/model.h"
#include "sim/wire/api/usb_device.h"

namespace sim {

struct FilmScannerConfig {
  enum class Option : std::uint8_t { kNone, kFilmUnit, kFeeder };  // a feeder is only reported

  std::uint16_t usbProduct = models::kFilmUsbProduct;
  std::string product = "Sim Film";
  Option option = Option::kFilmUnit;
  // After power-up the device knows nothing but the status request until it has been given firmware.
  bool needsFirmware = false;
  // Offers the preview scan that needs no calibration.
  bool fastPreview = false;
  // How far to the right of its nominal place the sensor finds everything, in 1/6400 inch. The origin record says so.
  std::int16_t originShift = 0;
  // Infrared light shows the holder and the film larger, each reference hole this far out, in 1/6400 inch,
  int infraredSpread = 40;
  // and this many motor steps (1/1600 inch) later.
  int infraredLag = 8;
};

// It lies at the top left corner of the film area, and all around it is clear.
struct Film {
  Page picture;
  // White but for specks, which darken the picture and are all that infrared light sees.
  Page dust{};
  // The base of a colour negative, which passes half the green and a third of the blue. The calibration for negatives
  // makes up for exactly that, so a scan as a negative returns `picture`.
  bool orangeBase = false;
};

// What lies between the film unit's lamp and the sensor.
enum class FilmHolder {
  kInPlace,
  kWithoutHoles,  // the reference holes are covered
  kObstructed,    // something lies across a part of the calibration window
  kMat,           // the document mat was left in: no light at all
};

// One start of the sensor, for calibration or for a picture.
struct FilmPass {
  bool picture = false;
  // 0 to 5: 6400, 3200, 1600, 800, 533 and 400 dpi.
  int sensorMode = 0;
  std::uint32_t firstElement = 0, elements = 0;
  // As sent, after reduction.
  std::uint32_t pixels = 0, lines = 0;
  int depth = 16;
  // The carriage's place at the first line, in steps. The glass starts at 1052 and the film at 1901.
  std::uint32_t startStep = 0;
  bool shaded = false, dualLight = false, preview = false;
  bool mainLamp = false, frontLamp = false, filmLamp = false, infrared = false;
  std::array<std::uint16_t, 3> offsets{};
  std::array<std::uint8_t, 3> gains{};
  // The host has read all of it.
  bool completed = false;
};

struct FilmRecord {
  std::vector<std::string> commands;
  std::vector<FilmPass> passes;
  // The last firmware with a good checksum, which is its last byte.
  Bytes firmware;
  // What the host reported with RS 45, and the six-byte counter settings of RS E1.
  Bytes fatalCodes;
  std::vector<Bytes> counterSettings;
  // Every light code of RS A2, in order.
  Bytes lampCodes;
};

class FilmScanner : public UsbDevice {
 public:
  explicit FilmScanner(const FilmScannerConfig& config = {});

  // The page lies at the top left corner, and all around it is white.
  void PlaceOnGlass(Page page);
  // A page that looks different by the light of the main lamp and of the front lamp, as one with a crease does.
  void PlaceOnGlass(Page byMainLamp, Page byFrontLamp);
  void PlaceFilm(Film film);
  void SetHolder(FilmHolder holder);
  // 1 to 4. It is reported once.
  void PressButton(std::uint8_t button);

  // These last for so many status requests, or kForever; 0 ends them.
  void WarmUp(int statusRequests);
  void StayBusy(int statusRequests);
  // A dark streak on the white strip that the flatbed is calibrated on.
  void SoilWhiteStrip(bool soiled = true);
  // Sets the fatal bit of the status, as RS 45 does. ESC 40 clears it.
  void RaiseFatalError();
  void SetFrontEndStatus(std::uint8_t status);

  FilmRecord Recorded() const;
  void ClearRecord();
  bool Scanning() const;
  // Steps from home.
  std::uint32_t CarriagePosition() const;
  // The tone table of a channel, 0 to 2.
  std::array<std::uint8_t, 256> ToneTable(int channel) const;
};

// The first page lies on the glass, and is in the film holder too, cut to the film area.
Model FilmModel();

}  // namespace sim
