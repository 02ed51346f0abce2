// The complete capability set: the maker's capabilities from CAP_OLGRAINREDUCTION on, over the earlier ones.
#pragma once

#include "scan/twain/capabilities/ol_twain_cap.h"

// Adds the maker's later capabilities on top of COlTwainCap through one handler for each
// capability. A handler gets the host's message and its TW_CAPABILITY and returns a condition
// code, in which anything but TWCC_SUCCESS counts as failure.
class COlTwainCap22 : public COlTwainCap {
 public:
  bool Init(const HardwareInfo& hardware, CTriplet& proxy) override;

 private:
  void InitCorrections();
  void InitFilm();
  void InitFilmLoader();
  void InitFeederOptions();
  void InitApplicationOptions();

  // Depends on hardware_, which CTwainCap::Init fills, so it means nothing before that has run.
  // FilmAreaOption makes the same comparison when it picks the film loader's area.
  bool HasFilmLoader() const { return hardware_.wTPUKind == kTPUKindFilmLoader; }
  Condition MakeScanningPhysicalFramePara(FrameRequest& request) const override;
  ScanAlignment FeederAlignment() const;
  Condition ResetHalftoneIfAt(TW_UINT32 index);

  // CTwainCap::InitScanArea registers this handler by a pointer to the virtual member, so
  // ICAP_LIGHTPATH messages arrive at this override without a second registration. The signature
  // therefore has to stay the same as the base's.
  Condition DoICapLightPath(TW_UINT16 msg, TW_CAPABILITY& cap) override;
  Condition DoICapOlDustRemoval(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlDigitalICE(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlDigitalICELevel(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlGrainReduction(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlKemri(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlAAS(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapExposureLevel(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapHolderType(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlVartoResolution(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlLidFilmType(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlAFLLoaded(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlAFLPhysicalValue(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlFeederType(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlFeederAlignment(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlADFSupportedMinSize(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlPossibleMaxFrame(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapUIModeResRef(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlOCRParameterSearch(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlIndicatorString(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlCaptureScanner(TW_UINT16 msg, TW_CAPABILITY& cap);

  // Unlike ToUnits, this does not round to whole pixels.
  double ToExactUnits(double inches, Axis axis) const;
};
