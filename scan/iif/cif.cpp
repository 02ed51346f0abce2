// ScanStation's interface object.
#include "scan/iif/api/iif.h"
#include "scan/iif/application_side.h"
#include "scan/iif/common_cif.h"

IIF* g_CIF = nullptr;

namespace iif {
namespace {

class CIF : public CommonCIF<IIF> {
 public:
  CIF() : CommonCIF(Dialect::kStation) {}
  ~CIF() override {
    if (g_CIF == this) g_CIF = nullptr;
  }

  IFError GetLastConditionError() override { return session_.ReportedConditionError(); }

  bool CapAutoScan(CapOp op, bool* value) override { return Use(kAutoScan, op, value); }
  bool CapOlLampSelection(CapOp op, void* value) override { return Use(kOlLampSelection, op, value); }
  bool CapExtendedCaps(CapOp op, void* value) override { return Use(kExtendedCaps, op, value); }
  bool CapOlBlankPageSkip(CapOp op, void* value) override { return Use(kOlBlankPageSkip, op, value); }
  bool CapOlTELevel(CapOp op, void* value) override { return Use(kOlTELevel, op, value); }
  bool CapOlAutoColorDetection(CapOp op, bool* value) override { return Use(kOlAutoColorDetection, op, value); }
  bool CapOlADFPlasticCardSupport(CapOp op, bool* value) override { return Use(kOlADFPlasticCardSupport, op, value); }
  bool CapOlEdgeFill(CapOp op, bool* value) override { return Use(kOlEdgeFill, op, value); }
  bool CapOlEdgeFillArea(CapOp op, EF_EDGEFILLAREA* value) override {
    return iif::CapOlEdgeFillArea(session_, op, value);
  }
  bool CapDropoutColor(CapOp op, void* value) override { return Use(kDropoutColor, op, value); }
  bool CapColorEnhancement2(CapOp op, void* value) override { return Use(kColorEnhancement2, op, value); }
  bool CapColorFilter(CapOp op, tag_EF_COLORFILTERARRAY* value) override {
    return iif::CapColorFilter(session_, op, value);
  }
  bool CapOlDoubleFeedDetection(CapOp op, void* value) override { return Use(kOlDoubleFeedDetection, op, value); }
  bool CapOlHWDeskew(CapOp op, void* value) override { return Use(kOlHWDeskew, op, value); }
  bool CapOlPunchHoleRemoval(CapOp op, bool* value) override { return Use(kOlPunchHoleRemoval, op, value); }
  bool CapOlOverScanMargin(CapOp op, void* value) override { return iif::CapOlOverScanMargin(session_, op, value); }
  bool CapOverScan(CapOp op, std::uint16_t* value) override { return Use(kOverScan, op, value); }
  bool CapOlCompressxfer(CapOp op, void* value) override { return Use(kOlCompressxfer, op, value); }
  bool CapAutomaticRotate(CapOp op, bool* value) override { return Use(kAutomaticRotate, op, value); }
  bool CapJpegQuality(CapOp op, void* value) override { return iif::CapJpegQuality(session_, op, value); }
  bool CapCompression(CapOp op, std::uint16_t* value) override { return Use(kCompression, op, value); }
  bool CapOlBSC(CapOp op, bool* value) override { return Use(kOlBSC, op, value); }
  bool CapADFMaxHeight(CapOp op, double* value) override { return Use(kADFMaxHeight, op, value); }
  bool CapOlDualImage(CapOp op, bool* value) override { return Use(kOlDualImage, op, value); }
  bool CapOlDualImageData(CapOp op, EF_DUALIMAGEDATA* value) override {
    return iif::CapOlDualImageData(session_, op, value);
  }
  bool CapFeederLever(CapOp op, bool* value) override { return Use(kFeederLever, op, value); }
  bool CapCarrierSheet(CapOp op, void* value) override { return Use(kCarrierSheet, op, value); }
  bool CapAutoSize(CapOp op, std::uint32_t* value) override { return Use(kAutoSize, op, value); }
  bool CapImageMerge(CapOp op, std::uint32_t* value) override { return Use(kImageMerge, op, value); }
  bool CapOlPlasticCardOrientation(CapOp op, void* value) override { return Use(kOlPlasticCardOrientation, op, value); }
};

}  // namespace
}  // namespace iif

bool IFConnectIF(bool asApplication, IIF** out) { return iif::Connect<iif::CIF>(asApplication, g_CIF, out); }
