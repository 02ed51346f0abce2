// The fixed part of a model's hardware description, in host order. A field that an older file lacks is 0 unless its
// comment says otherwise. HardwareInfo (scan/driver/api) says what the numbered switches and values mean.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/api/pascal_string.h"

// A model is sold under up to three names; RegInfo::wVariant chooses.
inline constexpr std::size_t kHwVariants = 3;

using HwName = platform::PascalString<32>;
using HwText = std::array<char, 33>;                                    // Always zero-terminated.
using HwAlternatives = std::array<std::array<HwText, 2>, kHwVariants>;  // The driver uses alternative 1.

struct HwFileInfo {
  std::uint16_t wVersion;
  std::array<HwName, kHwVariants> szDeviceName;
  std::uint16_t wModelCode;
  std::uint16_t wSpare1;
  std::uint16_t wDescValue2;
  std::uint16_t wCommandType;  // 0 standard, 1 and 3 extended, 2 D1.
  std::uint32_t dwDescValue1;
  std::array<HwName, kHwVariants> szProductName;
  HwAlternatives szName3;
  HwAlternatives szName4;

  // Dots per inch.
  std::uint32_t dwMaxResolution;
  std::uint32_t dwBaseResolution2;  // The lowest.
  std::uint32_t dwOpticalResolutionX;
  std::uint32_t dwOpticalResolutionY;
  std::uint32_t dwMaxMoireResolution;
  std::uint32_t dwResolution5;
  std::uint32_t dwResolution6;

  std::uint16_t wCap10;
  std::uint16_t wFeatureCheck;
  std::uint16_t wCap11, wCap12, wCap13, wCap14, wCap15, wCap16, wCap17;

  std::uint16_t wInterpreter;               // Reads as 0 while the variable WXEmulator is set.
  std::array<HwName, 3> szInterpreterName;  // Entry 2 names the plug-in, without its extension.

  std::uint16_t wDescValue3;
  std::uint16_t wCap7;
  std::uint16_t wADFAreaFlag;  // The next two replace the feeder area that the device reports.
  std::uint32_t dwADFWidth, dwADFHeight;
  std::uint32_t dwTPU2OwnWidth, dwTPU2OwnHeight;
  std::uint16_t wSpare2;
  std::uint16_t wMemoryTransferVolume;
  std::uint16_t wUIMode1, wUIMode2, wUIMode3, wUIMode4;
  std::uint16_t wCap5;

  // What the transports are opened with.
  std::uint16_t wUsbDriverFlag;
  std::uint16_t wUsbDriverIO;
  std::array<HwName, 5> szDriverName;  // Entries 2 to 4 are FireWire names.

  std::uint16_t wCap18, wCap19;
  std::uint16_t wDescValue4;
  std::uint16_t wNetworkProtocol;  // 0 NT, 1 IS.
  std::uint16_t wCap20;
  std::uint16_t wDescValue5;
  std::uint16_t wCap21, wCap22;
  std::uint16_t wHolderKind;
  std::array<HwName, kHwVariants> szDescString1;
  std::uint16_t wDescValue6;
  std::uint16_t wDraftTables;  // Draft scans have resolutions and preview weights of their own.
  std::uint16_t wUsePixelConverters;
  std::uint16_t wDescValue9;  // 22 when absent.
  std::uint16_t wCap24;
  std::array<HwName, kHwVariants> szDescString2;
  std::uint32_t dwDescValue10, dwDescValue11;
  std::uint16_t wCap26, wCap27, wCap28;
  std::uint32_t dwDDEParaID;
  std::uint16_t wCap29;
  std::uint16_t wDescValue13;
  std::uint16_t wCap30;
  std::array<HwName, kHwVariants> szDescString3;
  std::uint16_t wCap31;
  bool bDescValue14;
  std::uint32_t dwDescValue15;  // 0 without bDescValue14.
  bool bDescValue16;
  std::uint32_t dwDescValue17;  // 0 without bDescValue16.
  std::uint32_t dwDescValue18;
  std::uint16_t wDescValue19;
  std::uint16_t wSpare3;
  std::uint16_t wDescValue20;  // A 2 in the file reads as 1.
  std::uint32_t dwDescValue21;
  std::uint16_t wSpare4, wSpare5;
  bool bSpare6, bSpare7, bSpare8, bSpare9, bSpare10;
  std::uint32_t dwSpare11;
  std::uint32_t dwSpare12;  // 1 when absent.
  bool bSpare13;
  std::uint16_t wSpare14;
  std::uint32_t dwSpare15;  // 0x100000 when absent or not positive.
};
