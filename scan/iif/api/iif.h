// The application side of TWAIN, in ScanStation's layout of 176 slots. TwainUiBridge hands out an older one.
#pragma once

#include "scan/iif/api/operations.h"

namespace iif {

class ConditionErrorBlock : public FirstBlock {
 public:
  // Why the last PrepareScan or StartScan that failed did so, also when the source answered TWRC_CANCEL.
  virtual IFError GetLastConditionError() = 0;

 protected:
  ~ConditionErrorBlock() = default;
};

}  // namespace iif

class IIF : public iif::SecondBlock<iif::ConditionErrorBlock> {
 public:
  virtual bool CapAutoScan(CapOp op, bool* value) = 0;
  virtual bool CapOlLampSelection(CapOp op, void* value) = 0;  // List; 16 bits.
  virtual bool CapExtendedCaps(CapOp op, void* value) = 0;     // A tag_EF_ARRAY: got as a handle, set by address.
  virtual bool CapOlBlankPageSkip(CapOp op, void* value) = 0;  // List; 32 bits.
  virtual bool CapOlTELevel(CapOp op, void* value) = 0;        // List; 32 bits.
  virtual bool CapOlAutoColorDetection(CapOp op, bool* value) = 0;
  virtual bool GetRGBCompositeRatio(CapOp op, tag_EF_RGBRATIO* value) = 0;
  virtual bool CapOlADFPlasticCardSupport(CapOp op, bool* value) = 0;
  virtual bool CapOlEdgeFill(CapOp op, bool* value) = 0;
  virtual bool CapOlEdgeFillArea(CapOp op, EF_EDGEFILLAREA* value) = 0;
  virtual bool CapDropoutColor(CapOp op, void* value) = 0;       // List; 32 bits.
  virtual bool CapColorEnhancement2(CapOp op, void* value) = 0;  // List; 32 bits.
  virtual bool CapColorFilter(CapOp op, tag_EF_COLORFILTERARRAY* value) = 0;
  virtual bool CapOlDoubleFeedDetection(CapOp op, void* value) = 0;  // List; 32 bits.
  virtual bool CapOlHWDeskew(CapOp op, void* value) = 0;             // A tag_EF_ARRAY.
  virtual bool CapOlPunchHoleRemoval(CapOp op, bool* value) = 0;
  virtual bool CapOlOverScanMargin(CapOp op, void* value) = 0;  // Gets a tag_EF_RANGE, sets a double.
  virtual bool CapOverScan(CapOp op, std::uint16_t* value) = 0;
  virtual bool CapOlCompressxfer(CapOp op, void* value) = 0;  // List; 32 bits.
  virtual bool CapAutomaticRotate(CapOp op, bool* value) = 0;
  virtual bool CapJpegQuality(CapOp op, void* value) = 0;  // Gets a tag_EF_RANGE, sets signed 16 bits.
  virtual bool CapCompression(CapOp op, std::uint16_t* value) = 0;
  virtual bool CapOlBSC(CapOp op, bool* value) = 0;
  virtual bool CapADFMaxHeight(CapOp op, double* value) = 0;
  virtual bool CapOlDualImage(CapOp op, bool* value) = 0;
  virtual bool CapOlDualImageData(CapOp op, EF_DUALIMAGEDATA* value) = 0;
  virtual bool CapOlDDEParaID(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapFeederLever(CapOp op, bool* value) = 0;
  virtual bool CapCarrierSheet(CapOp op, void* value) = 0;  // List; 32 bits.
  virtual bool CapAutoSize(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapImageMerge(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapOlPlasticCardOrientation(CapOp op, void* value) = 0;  // List; 32 bits.

  virtual ~IIF() = default;
  // Every triplet of the object goes through here.
  virtual TW_UINT16 CallDSEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) = 0;
};

// The object last made by IFConnectIF. Deleting that object clears it.
extern IIF* g_CIF;

// Makes a CIFApp, which goes through the source manager, or a CIF, which calls the entry given to StartProc. The
// caller deletes it.
bool IFConnectIF(bool asApplication, IIF** out);
