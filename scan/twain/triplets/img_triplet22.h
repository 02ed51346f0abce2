// The complete object: runs of film frames, and the maker's requests from DAT_OLSETTINGFRAME on.
#pragma once

#include "scan/twain/triplets/img_triplet.h"

class CImgTriplet22 : public CImgTriplet {
 private:
  TW_UINT16 ImageEntry(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override;

  // frame_run.cpp
  Condition CloseDS() override;
  TW_UINT16 PendingXferMsg(TW_UINT16 msg, TW_PENDINGXFERS* pending) override;
  Condition BuildScanParameter() override;
  TW_UINT16 InitTransfer() override;
  void ImageDone() override { ++currentFrame_; }
  Condition BuildDICEPara();
  bool FirstFeedInPageTypeADF();
  bool EndFrame(OptionType option);
  Condition ImageSettingFrameMsg(TW_UINT16 msg, TWOL_SETTINGFRAME* setting);
  Condition SetSettingFrame(TWOL_SETTINGFRAME setting);
  void ResetSettingFrame();
  Condition SaveFrameInformation(TWOL_SETTINGFRAME setting);
  Condition BuildAllFrameInformation();
  Condition ModifyScanParameter();

  // img_triplet22.cpp
  Condition GetUSMInfoParm(TWOL_USMINFO& info);
  Condition GetUSMInfoParmEx(TWOL_USMINFOEX& info);
  Condition GetVartoPreviewInfo(TWOL_VARTOPREVIEWINFO& info);
  Condition DetectFilmHolderInfo(TWOL_DETECTFILMHOLDER& request);
  Condition DetectImageInfo(TWOL_DETECTIMAGEINFO& request);
  Condition CalcMarginInfo(TWOL_CALCMARGIN& request);
  Condition GetSetupExtractInfo(TWOL_SETUPEXTRACTIMAGE& request);
  Condition ExtractImageInfo(TWOL_EXTRACTIMAGE& request) { return EngineResult(ExtractImage(&request)); }
  Condition GetAutoLocateInfo(TWOL_AUTOLOCATE& request) { return EngineResult(GetAutoLocate(&request)); }
  Condition GetRGBCompositeParm(TWOL_RGBCOMPOSITERATIO& ratio);
  Condition EngineResult(bool succeeded);
  TW_UINT16 GetConnectedUnitType() const;

  // The frames of the run in the order in which they were set, from the last to the first.
  std::unique_ptr<CScanPara> frames_;
  TWOL_SETTINGFRAME lastSet_{};  // both 0 while no run has been set
  TW_UINT16 currentFrame_ = 1;
  bool framesSet_ = false;  // the engine has yet to hear of the run
};
