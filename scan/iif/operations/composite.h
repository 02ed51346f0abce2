// The operations of IIF that take more than a row of the capability table.
#pragma once

#include "scan/iif/session.h"

namespace iif {

// Relies on the order of CapOp: the operations that read stand before kSet. An enumerator put in
// front of kSet counts as a read here, and PassRecord then copies the source's answer over the
// caller's record.
constexpr bool IsRead(CapOp op) { return op < CapOp::kSet; }

// Gets, sets or resets a record of DG_IMAGE. The source works on a copy, so a refusal leaves the caller's as it was.
template <class Record>
bool PassRecord(Session& session, TW_UINT16 dat, CapOp op, Record* record) {
  // A reset carries no record, so `record` is not touched and its content does not matter.
  if (op == CapOp::kReset) return session.ResetTriplet(dat);
  // Only a set sends the caller's content. For a read the source gets a value-initialised record,
  // so fields that it needs as input cannot travel this way; such operations fill a request and
  // call Session::Image themselves.
  Record copy = op == CapOp::kSet ? *record : Record{};
  // Everything but kSet and kGetDefault is sent as MSG_GET, kGetCurrent included. Callers that do
  // not want that keep kCurrent out of their gate.
  const TW_UINT16 msg = op == CapOp::kSet ? MSG_SET : op == CapOp::kGetDefault ? MSG_GETDEFAULT : MSG_GET;
  if (!session.Image(dat, msg, &copy)) return false;
  // After a set, whatever the source changed in the copy is dropped.
  if (IsRead(op)) *record = copy;
  return true;
}

// selections.cpp
bool CapDocumentSource(Session& session, CapOp op, void* value);
// As with CapDocumentSource, `value` has two meanings: for kGet it points at the Handle that
// receives the list, for kSet the pointer itself is the code.
bool CapImageType(Session& session, CapOp op, void* value);
bool CapSetLightPath(Session& session, std::uint32_t sourceClass);

// settings.cpp
bool CapStartButtonEnabled(Session& session, CapOp op, bool* value);
bool CapAFLEnabled(Session& session, CapOp op, bool* value);
bool CapOlPreviewRotationCCW(Session& session, CapOp op, bool checkFeeder, bool* value);
bool CapXNativeResolution(Session& session, CapOp op, double* value, std::uint16_t lightPath);
bool CapProgress(Session& session, CapOp op, std::uint32_t* value);
bool CapUIMode(Session& session, CapOp op, tag_EF_UIMODE* value);
bool CapHolderType(Session& session, CapOp op, std::uint16_t* value);
bool CapFilmSize(Session& session, CapOp op, std::uint16_t* value, void* list);
bool CapOlOverScanMargin(Session& session, CapOp op, void* value);
bool CapJpegQuality(Session& session, CapOp op, void* value);
bool CapHardwareInfo(Session& session, CapOp op, tag_EF_HARDWAREINFO* value);

// areas.cpp
bool CapScanArea(Session& session, CapOp op, tag_EF_RECT* area, std::int16_t unit);
bool CapPhysicalArea(Session& session, TW_UINT16 widthId, TW_UINT16 heightId, CapOp op, tag_EF_RECT* value);
bool CapSettingFrame(Session& session, CapOp op, tag_EF_SETTINGFRAME* value);
bool CapOlEdgeFillArea(Session& session, CapOp op, EF_EDGEFILLAREA* value);
// Declared here because corrections.cpp also needs it, for the edge area inside EF_DUALIMAGEDATA.
TWOL_EDGEFILLAREA ToSource(const EF_EDGEFILLAREA& area);

// corrections.cpp
bool CapUnsharpMaskParam(Session& session, CapOp op, tag_EF_USMPARAM* value);
bool GetUSMInfo(Session& session, CapOp op, std::uint16_t resolution, std::uint16_t level, std::uint16_t filmType,
                tag_EF_USMPARAM* usm, tag_EF_EF_REVISEBASEPARM* base);
bool GetUSMInfoEx(Session& session, CapOp op, std::uint16_t resolution, std::uint16_t level, std::uint16_t filmType,
                  tag_EF_USMPARAM* usm, tag_EF_EF_REVISEBASEPARM* base, EF_CLIPPINGPARM* clip);
bool GetRGBCompositeRatio(Session& session, CapOp op, tag_EF_RGBRATIO* value);
// `value` spans 768 bytes: three curves of 256 levels, one after the other.
bool CapRgbResponse(Session& session, CapOp op, std::uint8_t* value);
bool CapRgbMatrix(Session& session, CapOp op, double* value);
// Read only. kGet and kGetDefault give the same matrix.
bool CapRedCorrectionMatrix(Session& session, CapOp op, double* value);
bool CapAutoExposure(Session& session, CapOp op, EF_AUTOEXPOSURE* value);
bool CapColorSmoothingInfo(Session& session, CapOp op, tag_EF_COLORSMOOTHING* value);
// `value` may be null for a reset. For a set, its Entries may be null as long as NumEntries is not
// above 0.
bool CapColorFilter(Session& session, CapOp op, tag_EF_COLORFILTERARRAY* value);
bool CapOlDualImageData(Session& session, CapOp op, EF_DUALIMAGEDATA* value);

// detection.cpp
bool CapSkewInfo(Session& session, CapOp op, tag_EF_LOCATIONDATA* value);
bool CapVartoPreviewInfo(Session& session, CapOp op, tag_EF_VARTOPREVIEWINFO* value);
bool CapDetectFilmHolder(Session& session, CapOp op, tag_EF_DETECTFILMHOLDER* value);
bool CapDetectImageInfo(Session& session, CapOp op, tag_EF_DETECTIMAGEINFO* value);
bool CapCalcMargin(Session& session, CapOp op, tag_EF_CALCMARGIN* value);
bool CapSetupExtractImage(Session& session, CapOp op, tag_EF_SETUPEXTRACTIMAGE* value);
bool CapExtractImage(Session& session, CapOp op, tag_EF_EXTRACTIMAGE* value);
bool CapAutoLocation(Session& session, CapOp op, tag_EF_AUTOLOCATION* value);

// events.cpp
TW_UINT16 CapEvent(Session& session, TW_UINT16 msg, CapOp op, tag_EF_EVENT* event);
// Unlike CapEvent it takes no operation and does not look at the session's state. The event is
// written back only when the call succeeds.
bool CapProcessEvent(Session& session, tag_EF_EVENT* event);

}  // namespace iif
