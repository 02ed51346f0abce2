// What a scanner is and can do: its hardware description merged with its own
// identity reply.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

using ColorMatrix = std::array<double, 9>;  // 3 x 3, row by row

// wOptionFlags. The low bits describe whichever unit is present.
inline constexpr std::uint16_t kOptionFeeder = 0x4000;
inline constexpr std::uint16_t kOptionFilmUnit = 0x8000;
inline constexpr std::uint16_t kOptionLidUnit = 0x2000;
inline constexpr std::uint16_t kFeederPageFed = 0x0001;
inline constexpr std::uint16_t kFeederDuplex = 0x0002;
inline constexpr std::uint16_t kFeederFirstPageFirst = 0x0004;
inline constexpr std::uint16_t kFilmUnitSecondArea = 0x0001;
inline constexpr std::uint16_t kFilmUnitInfrared = 0x0002;

// wFeederType
inline constexpr std::uint16_t kFeederTypeDocument = 1;
inline constexpr std::uint16_t kFeederTypePhoto = 2;

// wTPUKind
inline constexpr std::uint16_t kTPUKindPlain = 1;
inline constexpr std::uint16_t kTPUKindFilmLoader = 2;
inline constexpr std::uint16_t kTPUKindLid = 4;

// dwBitDepths
inline constexpr std::uint32_t kDepth12Bit = 0x04;
inline constexpr std::uint32_t kDepth14Bit = 0x08;
inline constexpr std::uint32_t kDepth16Bit = 0x10;

// dwInterfaceType
inline constexpr std::uint32_t kHwInterfaceUsb = 2;
inline constexpr std::uint32_t kHwInterfaceFireWire = 3;
inline constexpr std::uint32_t kHwInterfaceNetwork = 4;

// A name in brackets is the field of the hardware description that the value
// comes from; what that field means is written once, beside its layout, in
// scan/shared/api/hw_file_info.h.
struct HardwareInfo {
  using PascalName = std::array<unsigned char, 33>;  // a length byte, then the characters
  using CName = std::array<char, 33>;                // zero-terminated

  static std::string_view Text(const PascalName& name) {
    return {reinterpret_cast<const char*>(name.data()) + 1, std::min<std::size_t>(name[0], 32)};
  }

  std::uint32_t dwModelCode = 0;
  PascalName szProductName{};
  PascalName szDeviceName{};

  // Dots per inch.
  std::uint32_t dwOpticalResolutionX = 0;
  std::uint32_t dwOpticalResolutionY = 0;
  std::uint32_t dwMinResolution = 0;  // [dwBaseResolution2]
  std::uint32_t dwMaxResolution = 0;
  std::uint32_t dwMaxMoireResolution = 0;
  std::uint32_t dwMaxInfraredResolutionReflective = 0;  // [dwResolution5]
  std::uint32_t dwMaxInfraredResolutionFilm = 0;        // [dwResolution6]

  std::uint32_t dwMaxBufferSize = 0;  // pixels in the longest scan line

  // Areas, in pixels at dwMaxResolution.
  std::uint32_t dwFlatbedWidth = 0, dwFlatbedHeight = 0;
  std::uint32_t dwADFWidth = 0, dwADFHeight = 0;
  std::uint32_t dwTPUWidth = 0, dwTPUHeight = 0;
  std::uint32_t dwTPU2Width = 0, dwTPU2Height = 0;    // film loader, preview
  std::uint32_t dwTPU2Width2 = 0, dwTPU2Height2 = 0;  // film loader, scan
  std::uint32_t dwTPUHolderWidth = 0,
                dwTPUHolderHeight = 0;  // second area of the lid unit

  std::uint32_t dwBitDepths = 0;  // [dwDescValue1]
  std::uint16_t wDescValue2 = 0;
  std::uint32_t dwCommandType = 0;
  std::uint32_t dwInterfaceType = 0;
  bool bReserved1 = false;
  std::uint32_t dwReserved2 = 0;

  // The user-interface modes 2, 3, 5 and 1 are offered, in that order.
  bool bUIMode1 = false, bUIMode2 = false, bUIMode3 = false, bUIMode4 = false;

  bool bPrintColorAccord = false;  // [wCap5]
  bool bReserved6 = false;
  bool bFeederSizeSensors = false;      // [wCap7], or the feeder reports a size
  bool bFlatbedSizeSensors = false;     // the document table reports a size
  bool bDustRemoval = false;            // [wFeatureCheck]
  bool bColorRestoration = false;       // [wCap10]
  bool bInfraredCleaning = false;       // [wCap11]
  bool bHalftones = false;              // [wCap12]
  bool bHalftoneGroupOfThree = false;   // [wCap13]
  bool bHalftoneGroupOfFour = false;    // [wCap14]
  bool bTenthHalftone = false;          // [wCap15]
  bool bNinthHalftone = false;          // [wCap16]
  std::uint16_t wTableArrangement = 0;  // [wDescValue3]
  std::uint16_t wOptionFlags = 0;

  // The first row of the description's focus range, whose first value tells
  // the kind of focus: 0 none, 1 automatic, 2 positions in steps of 25.
  std::uint16_t wFocusMin = 0;
  std::int32_t lFocusMin = 0, lFocusMax = 0;

  bool bDropOut = false;  // [wCap17]
  std::uint16_t wTPUKind = 0;
  std::uint16_t wFeederType = 0;
  CName szReflectiveProfile{};  // [szName3]
  CName szFilmProfile{};        // [szName4]

  // Each for reflective originals, positive film and colour negatives.
  std::array<ColorMatrix, 3> dProfileMatrix{};
  std::array<ColorMatrix, 3> dRedProfileMatrix{};

  std::array<char, 4> szFirmwareVersion{};  // not terminated
  bool bNegativeMode = false;               // [wCap18]
  bool bHolderCheck = false;                // [wCap19]
  std::uint16_t wFilmSize = 0;              // [wDescValue4]
  bool bFeederThumbnail = false;            // [wCap20]
  std::uint16_t wFeederAlignment = 0;       // [wDescValue5]
  bool bInfraredLevelReflective = false;    // [wCap21]
  bool bInfraredLevelFilm = false;          // [wCap22]
  std::uint16_t wHolderKind = 0;
  PascalName szDescString1{};
  std::uint16_t wExposureLevel = 0;         // [wDescValue6]
  std::uint16_t wDefaultExposureLevel = 0;  // [wDescValue6]
  std::uint16_t wDraftMode = 0;             // [wDraftTables]
  std::uint16_t wScreenGamma = 0;           // [wDescValue9]
  bool bPushButtons = false;                // from the identity
  bool bFringeCorrection = false;           // [wCap24]
  PascalName szDescString2{};
  std::uint32_t dwFeederMinHeight = 0;  // [dwDescValue10]
  std::uint32_t dwFeederMinWidth = 0;   // [dwDescValue11]
  bool bDetectsDocumentEnd = false;     // from the identity: the feeder measures a page's length
  bool bPreviewRotation = false;        // [wCap26]
  bool bDraftScan = false;              // [wCap27]
  bool bPdfEncryption = false;          // [wCap28]
  std::uint32_t dwDDEParaID = 0;
  bool bFeederCancelMessage = false;    // [wCap29]
  std::uint16_t wFlatbedAlignment = 0;  // [wDescValue13]
  bool bMultiPassCorrection = false;    // [wCap30]
  PascalName szDescString3{};
  std::uint16_t wExtCapFlags = 0;  // the resolution reference: one bit per user-interface mode
  bool bOCRPaper = false;          // kept up to date by the paper-size queries
  bool bCap31 = false;
  bool bRollerCounter = false;      // [bDescValue14]
  std::uint32_t dwRollerLimit = 0;  // [dwDescValue15]
  bool bPadCounter = false;         // [bDescValue16]
  std::uint32_t dwPadLimit = 0;     // [dwDescValue17]
  std::uint32_t dwDescValue18 = 0;
  std::uint16_t wDescValue19 = 0;
  std::uint16_t wCaptureSupport = 0;      // [wDescValue20]
  std::uint32_t dwDuplexLengthLimit = 0;  // [dwDescValue21]
  bool bQuietMode = false;                // from the identity
};
