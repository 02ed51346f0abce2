// The fixed part of a model's hardware description, in host order, and what each field means: this is the one place
// that says so. scan/shared/hrd_layout.cpp gives the order in which a file holds the fields and from which version on;
// a field that an older file lacks is 0 unless its comment says otherwise. The driver turns the fields into its
// HardwareInfo (scan/driver/api), whose comments only name the field that each value comes from.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/api/pascal_string.h"

// A model is sold under up to three names; RegInfo::wVariant chooses.
inline constexpr std::size_t kHwVariants = 3;

using HwName = platform::PascalString<32>;
using HwText = std::array<char, 33>;                                    // Always zero-terminated.
using HwAlternatives = std::array<std::array<HwText, 2>, kHwVariants>;  // The driver uses alternative 1.

// The bits of each wUIMode word.
inline constexpr std::uint16_t kUIModeOffered = 0x1;
inline constexpr std::uint16_t kUIModeReferenceResolution = 0x2;  // the mode's resolutions are the reference ones
inline constexpr std::uint16_t kUIModeDependsOnFeeder = 0x4;      // offered by whether a document feeder is there

// Values of wHolderKind.
inline constexpr std::uint16_t kHolderKindLid = 2;  // the second film area is a lid unit, else a film loader

// Values of wSpare4.
enum NetworkCapability : std::uint16_t { kLocalOnly = 0, kNetworkToo = 2 };

// The wFeatureCheck with which a description turns dust removal on for its model.
constexpr std::uint16_t FeatureCheckWord(std::uint16_t modelCode) { return static_cast<std::uint16_t>(~modelCode); }

struct HwFileInfo {
  std::uint16_t wVersion;                        // of the file's layout: the later fields come with the later versions
  std::array<HwName, kHwVariants> szDeviceName;  // what the scanner calls itself, also on the network
  std::uint16_t wModelCode;                      // names the model's preferences and work area
  std::uint16_t wSpare1;                         // not used
  std::uint16_t wDescValue2;                     // passed on to the driver's record as it stands
  std::uint16_t wCommandType;  // the command set: 0 standard, 1 and 3 extended (3 for a device behind an
                               // interpreter), 2 D1; the scan engine counts 2 and 3 as threaded
  std::uint32_t dwDescValue1;  // the bit depths beside 8: 0x04 12 bits, 0x08 14, 0x10 16, which multi-pass needs
  // The model's names, also the data source's; the scanner's identity must name one of them, "SCANNER " aside.
  std::array<HwName, kHwVariants> szProductName;
  HwAlternatives szName3;  // the colour profile for reflective originals
  HwAlternatives szName4;  // the colour profile for film

  // Dots per inch.
  std::uint32_t dwMaxResolution;
  std::uint32_t dwBaseResolution2;     // the lowest
  std::uint32_t dwOpticalResolutionX;  // 0 makes the description unusable
  std::uint32_t dwOpticalResolutionY;
  std::uint32_t dwMaxMoireResolution;  // the highest at which descreening runs
  std::uint32_t dwResolution5;         // the highest for infrared cleaning of reflective originals
  std::uint32_t dwResolution6;         // the highest for infrared cleaning of film

  std::uint16_t wCap10;         // colour restoration
  std::uint16_t wFeatureCheck;  // dust removal, when it is FeatureCheckWord(wModelCode)
  std::uint16_t wCap11;         // infrared cleaning
  std::uint16_t wCap12;         // halftones; without it the next four are off
  std::uint16_t wCap13;         // the group of three halftone patterns
  std::uint16_t wCap14;         // the group of four halftone patterns
  std::uint16_t wCap15;         // the tenth halftone
  std::uint16_t wCap16;         // the ninth halftone
  std::uint16_t wCap17;         // colour drop-out

  std::uint16_t wInterpreter;               // 1: the model is driven through an interpreter plug-in. Reads as 0
                                            // while the variable WXEmulator is set.
  std::array<HwName, 3> szInterpreterName;  // Entry 2 names the plug-in, without its extension.

  std::uint16_t wDescValue3;              // how the scanner's tables are arranged
  std::uint16_t wCap7;                    // the feeder has size sensors
  std::uint16_t wADFAreaFlag;             // dwADFWidth and dwADFHeight replace the feeder area that the device reports
  std::uint32_t dwADFWidth, dwADFHeight;  // at the device's base resolution
  std::uint32_t dwTPU2OwnWidth, dwTPU2OwnHeight;         // the film loader's scan area, at the base resolution
  std::uint16_t wSpare2;                                 // not used
  std::uint16_t wMemoryTransferVolume;                   // the driver asks only whether it is 0
  std::uint16_t wUIMode1, wUIMode2, wUIMode3, wUIMode4;  // kUIMode bits; modes 2 and 4 are offered when not 0
  std::uint16_t wCap5;                                   // colour matching of prints

  // What the transports are opened with.
  std::uint16_t wUsbDriverFlag;        // handed to the USB transport as 0 or 1
  std::uint16_t wUsbDriverIO;          // the USB product id, given by the table of models
  std::array<HwName, 5> szDriverName;  // Entries 2 to 4 are FireWire names, whose first character is not sent.

  std::uint16_t wCap18;                           // negative film
  std::uint16_t wCap19;                           // the scanner reports film-holder errors
  std::uint16_t wDescValue4;                      // the film size
  std::uint16_t wNetworkProtocol;                 // 0 NT, 1 IS
  std::uint16_t wCap20;                           // feeder thumbnails
  std::uint16_t wDescValue5;                      // how a page lies in the feeder
  std::uint16_t wCap21;                           // the infrared cleaning level can be chosen for reflective originals
  std::uint16_t wCap22;                           // and for film
  std::uint16_t wHolderKind;                      // of the second film area: kHolderKindLid, or a film loader
  std::array<HwName, kHwVariants> szDescString1;  // the driver takes entry 0
  std::uint16_t wDescValue6;                      // the exposure level, 1 to 7, and its default
  std::uint16_t wDraftTables;                     // draft scans have resolutions and preview weights of their own
  std::uint16_t wUsePixelConverters;  // the byte multiple of the model's lines, the excess dropped by the pixel
                                      // converters; 0 for a model without them, whose pixels come in order
  std::uint16_t wDescValue9;          // the screen gamma, in tenths; 22 when absent
  std::uint16_t wCap24;               // fringe correction
  std::array<HwName, kHwVariants> szDescString2;  // the driver takes entry 2
  std::uint32_t dwDescValue10, dwDescValue11;     // the feeder's smallest sheet, height and width, in 1/254 inch
  std::uint16_t wCap26;                           // previews can be turned
  std::uint16_t wCap27;                           // 1: draft scans
  std::uint16_t wCap28;                           // 1: encrypted PDF files
  std::uint32_t dwDDEParaID;                      // the binarisation library's set of parameters
  std::uint16_t wCap29;                           // 1: a stopped feeder scan has a message of its own
  std::uint16_t wDescValue13;                     // how a page lies on the flatbed
  std::uint16_t wCap30;                           // MBC, the multi-pass correction
  std::array<HwName, kHwVariants> szDescString3;  // the driver takes entry 2
  std::uint16_t wCap31;                           // passed on to the driver's record as a flag
  bool bDescValue14;                              // the settings utility counts the pick roller
  std::uint32_t dwDescValue15;                    // which lasts this many sheets; 0 without bDescValue14
  bool bDescValue16;                              // the settings utility offers cleaning and calibration runs
  std::uint32_t dwDescValue17;                    // and this is their value; 0 without bDescValue16
  std::uint32_t dwDescValue18;                    // passed on to the driver's record as it stands
  std::uint16_t wDescValue19;                     // passed on to the driver's record as it stands
  std::uint16_t wSpare3;                          // not used
  std::uint16_t wDescValue20;                     // the capture support; a 2 in the file reads as 1
  std::uint32_t dwDescValue21;                    // the longest duplex page, in 1/254 inch; 0 for no limit
  std::uint16_t wSpare4;    // NetworkCapability: whether the settings utility offers a network connection
  std::uint16_t wSpare5;    // the maintenance level: below 4 the counters are known here, 4 asks the scanner,
                            // above 4 there are none
  bool bSpare6;             // a power-off timer
  bool bSpare7;             // a sleep timer
  bool bSpare8;             // the scanner is searched for over IPv6 too
  bool bSpare9, bSpare10;   // not used
  std::uint32_t dwSpare11;  // not used
  std::uint32_t dwSpare12;  // not used; 1 when absent
  bool bSpare13;            // not used
  std::uint16_t wSpare14;   // not used
  std::uint32_t dwSpare15;  // not used; 0x100000 when absent or not positive
};
