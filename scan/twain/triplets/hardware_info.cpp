// The driver's description of the scanner, in the form in which applications get it.
#include "scan/twain/triplets/ctrl_triplet.h"

// Every element of the matrix is converted to TWAIN's fixed-point form. The transform takes its
// length from the source and does not check the target, so Matrix must have room for all elements
// of a ColorStruct.
TWOL_RGBMATRIX ToTwainMatrix(const ColorStruct& matrix) {
  TWOL_RGBMATRIX result;
  std::ranges::transform(matrix, result.Matrix, twain::ToFix32);
  return result;
}

// Overwrites info completely, so nothing that the host had put there survives. All values come
// from the hardware description except PrintColorAccord, which is true for every model.
void CopyHardwareInfo(const HardwareInfo& hardware, TWOL_HARDWAREINFO& info) {
  const HardwareInfo& h = hardware;
  info = {
      .ModelID = h.dwModelCode,
      .XNativeResolution = h.dwOpticalResolutionX,
      .YNativeResolution = h.dwOpticalResolutionY,
      .MinResolution = h.dwMinResolution,
      .MaxResolution = h.dwMaxResolution,
      .MaxResForDescreening = h.dwMaxMoireResolution,
      .MaxLinePixels = h.dwMaxBufferSize,
      .FlatbedWidth = h.dwFlatbedWidth,
      .FlatbedHeight = h.dwFlatbedHeight,
      .ADFWidth = h.dwADFWidth,
      .ADFHeight = h.dwADFHeight,
      .TPUWidth = h.dwTPUWidth,
      .TPUHeight = h.dwTPUHeight,
      .BitDepths = h.dwBitDepths,
      .DescValue = h.wDescValue2,
      .CommandLevel = h.dwCommandType,
      .InterfaceType = h.dwInterfaceType,
      .Reserved1 = h.bReserved1,
      .Reserved2 = h.dwReserved2,
      .UIModes = {h.bUIMode1, h.bUIMode2, h.bUIMode3, h.bUIMode4},
      .PrintColorAccord = true,
      .Reserved3 = h.bReserved6,
      .FlatbedAutoLayout = h.bFlatbedSizeSensors,
      .FeederAutoLayout = h.bFeederSizeSensors,
      .Halftones = {h.bHalftones, h.bHalftoneGroupOfThree, h.bHalftoneGroupOfFour, h.bTenthHalftone, h.bNinthHalftone},
      .TableArrangement = h.wTableArrangement,
      .OptionFlags = h.wOptionFlags,
      .FocusKind = h.wFocusMin,
      .FocusMin = h.lFocusMin,
      .FocusMax = h.lFocusMax,
      .NegativeMode = h.bNegativeMode,
      .HolderCheck = h.bHolderCheck,
      .FilmSize = h.wFilmSize};
  // The arrays must be filled after the assignment above, which zeroes every member that it does
  // not name. Each copy runs over the whole source array, so the target must be at least as long.
  std::ranges::copy(h.szProductName, info.ProductName);
  std::ranges::copy(h.szDeviceName, info.ModelName);
  std::ranges::copy(h.szReflectiveProfile, info.ReflectiveProfile);
  std::ranges::copy(h.szFilmProfile, info.FilmProfile);
  std::ranges::copy(h.szFirmwareVersion, info.FirmwareVersion);
  // ToTwainMatrix is applied to one matrix at a time, so the order of the matrices stays the same
  // on both sides.
  std::ranges::transform(h.dProfileMatrix, info.ColorMatrix, ToTwainMatrix);
  std::ranges::transform(h.dRedProfileMatrix, info.RedCorrectionMatrix, ToTwainMatrix);
}
