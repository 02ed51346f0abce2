// The maker's capabilities up to CAP_OLDUSTREMOVALLEVEL, and the requests to the engine that depend on many of them.
#pragma once

#include "scan/twain/capabilities/twain_cap.h"

class COlTwainCap : public CTwainCap {
 public:
  bool Init(const HardwareInfo& hardware, CTriplet& proxy) override;

  // Has the engine fit the negotiated frame to the scanner and the document: at the start of a job, and for each
  // further page of the feeder.
  Condition ZudScanArea(PhysicalFrame& result, void* window) { return FitScanArea(result, window, true); }
  Condition ZudScanAreaADF(PhysicalFrame& result, void* window) { return FitScanArea(result, window, false); }

  // Holds the scanner for this host, or lets it go. Succeeds on a scanner that cannot be held.
  Condition RequestsToCaptureScanner(bool capture, void* window);

 protected:
  struct FrameRequest {
    PhysicalFrame frame;
    OptionType option = OptionType::kFlatbed;
    bool autoLayout = false;
    ScanAlignment alignment = ScanAlignment::kNone;
  };
  virtual Condition MakeScanningPhysicalFramePara(FrameRequest& request) const;

  // What descreening and grain reduction need.
  bool HasSquarePixels() const;

 private:
  void InitIdentity();
  void InitProcessing();
  void InitColor();
  void InitControls();

  bool IsUserInterface() const override { return Flag(CAP_OLUSERINTERFACE); }
  void SetCMMSourceName(TW_UINT16 lightPath) override;
  bool CanMeasureDocument() const;
  Condition FitScanArea(PhysicalFrame& result, void* window, bool firstPage);
  Condition RunAutoFocus();
  Condition AnswerTargetProfile(TW_CAPABILITY& cap);

  Condition DoICapOlDescreening(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlUIMode(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlPrintColorAccord(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlAutoLayout(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapOlStartButtonEnabled(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlAutoFocus(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlBackSideImageUpsideDown(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlCMM(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlCMMSourceName(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapOlCMMTargetName(TW_UINT16 msg, TW_CAPABILITY& cap);

  bool canCapture_ = false;
};
