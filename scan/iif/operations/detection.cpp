// Finding pictures in a preview, and cutting them out. The work is done behind the data source.
#include <algorithm>

#include "scan/iif/negotiation.h"
#include "scan/iif/operations/composite.h"
#include "scan/imageproc/api/libraries/varto2.h"

namespace iif {
namespace {

// The members are filled by position, so the order must follow TWOL_LOCATIONDATA. Its second
// member has no counterpart in the interface and is sent as 0; Twol_ToEf_Locationdata leaves it
// out on the way back. BitsPerPixel travels in `kind`.
TWOL_LOCATIONDATA Ef_ToTwol_Locationdata(const tag_EF_LOCATIONDATA& from) {
  return {from.BitsPerPixel,
          0,
          from.TopPoint,
          from.LeftPoint,
          from.FrameWidth,
          from.FrameHeight,
          from.ActualWidth,
          from.ActualHeight,
          from.TangentX,
          from.TangentY,
          twain::ToFix32(from.Theta)};
}

tag_EF_LOCATIONDATA Twol_ToEf_Locationdata(const TWOL_LOCATIONDATA& from) {
  return {from.kind,        from.topPoint,     from.leftPoint, from.frameWidth, from.frameHeight,
          from.actualWidth, from.actualHeight, from.tangentX,  from.tangentY,   twain::ToFloat(from.theta)};
}

// Tells whether `selected` takes part in the exchange. With a selector of 2 or more the request
// carries 0 there.
bool Selects(std::uint16_t selector) { return selector <= 1; }

// Turns a 32-bit count followed by TWOL_DETECTIONINFO entries into a new handle of the same shape
// with entries of the interface. The data is not trusted to be as long as its count says.
bool ConvertDetections(Session& session, std::span<const std::uint8_t> found, Handle& list) {
  std::uint32_t count = 0;
  // No bytes at all is reported as a lack of memory; 1 to 3 bytes, too few for the count, are a
  // bad value.
  if (found.empty()) return session.Fail(kIFNoMemory);
  if (found.size() < sizeof count) return session.Fail(kIFBadValue);
  std::memcpy(&count, found.data(), sizeof count);
  found = found.subspan(sizeof count);
  // Dividing the bytes that are left avoids the overflow that multiplying a huge count could
  // cause. If an entry took 40 bytes, 100 bytes would allow a count of 2 and refuse 3.
  if (count > found.size() / sizeof(TWOL_DETECTIONINFO)) return session.Fail(kIFBadValue);

  // The count is the head, and the room for the entries is asked for as slack: it arrives zeroed
  // and is filled below.
  if (!HandOut(session, std::as_bytes(std::span(&count, 1)), {}, count * sizeof(tag_EF_DETECTIONINFO), list))
    return false;
  // A Handle points at the pointer to its block, hence the dereference before stepping over the
  // count.
  auto* next = reinterpret_cast<tag_EF_DETECTIONINFO*>(*list + sizeof count);
  for (const auto& entry : std::span(reinterpret_cast<const TWOL_DETECTIONINFO*>(found.data()), count)) {
    *next++ = {Twol_ToEf_Locationdata(entry.location), entry.left, entry.top, entry.value};
  }
  return true;
}

}  // namespace

bool CapSkewInfo(Session& session, CapOp op, tag_EF_LOCATIONDATA* value) {
  if (!session.Admit({kSet | kReset}, op, value)) return false;
  if (op == CapOp::kReset) return session.ResetTriplet(DAT_OLSKEWINFO);
  TWOL_LOCATIONDATA location = Ef_ToTwol_Locationdata(*value);
  // Replaces what the conversion took from BitsPerPixel, so the caller's value there has no
  // effect.
  location.kind = 24;
  return session.Image(DAT_OLSKEWINFO, MSG_SET, &location);
}

bool CapVartoPreviewInfo(Session& session, CapOp op, tag_EF_VARTOPREVIEWINFO* value) {
  TWOL_VARTOPREVIEWINFO info{};
  if (!session.Admit({kGet}, op, value) || !session.Image(DAT_OLVARTOPREVIEWINFO, MSG_GET, &info)) return false;
  *value = {info.ModelID,    info.ConnectedUnit, info.ScannedUnit, info.DocumentSource,
            info.HolderType, info.LightPath,     info.AutoLayout,  info.Status};
  return true;
}

bool CapDetectFilmHolder(Session& session, CapOp op, tag_EF_DETECTFILMHOLDER* value) {
  if (!session.Admit({kGet}, op, value)) return false;
  TWOL_DETECTFILMHOLDER request{value->Preview, value->Parameter, value->HolderKind};
  if (!session.Image(DAT_OLDETECTFILMHOLDER, MSG_GET, &request)) return false;
  value->Detected = request.detected != 0;
  value->Result = request.result;
  return true;
}

bool CapDetectImageInfo(Session& session, CapOp op, tag_EF_DETECTIMAGEINFO* value) {
  if (!session.Admit({kGet}, op, value)) return false;
  TWOL_DETECTIMAGEINFO request{.preview = value->Preview,
                               .parameter = value->Parameter,
                               .feedback = value->Feedback,
                               .selector = value->Selector};
  std::ranges::copy(value->Options, request.options);
  std::ranges::copy(value->MoreOptions, request.moreOptions);
  if (Selects(request.selector)) request.selected = value->Selected;

  const bool answered = session.Image(DAT_OLDETECTION, MSG_GET, &request);
  // Takes over the handle before the answer is tested, so that it is owned on the path of a
  // refusal too.
  const platform::OwnedHandle found(request.detections);
  if (!answered) return false;
  value->Result = request.result;
  // Still a success, but Result is then the only field written. Callers must look at it before
  // they use Detections.
  if (request.result == varto2::kNotAnalysed) return true;

  value->Preview = request.preview;
  value->Feedback = request.feedback;
  if (Selects(request.selector)) value->Selected = request.selected;
  // The other fields are already updated at this point, even if the conversion fails.
  return ConvertDetections(session, found.Bytes(), value->Detections);
}

bool CapCalcMargin(Session& session, CapOp op, tag_EF_CALCMARGIN* value) {
  if (!session.Admit({kGet}, op, value)) return false;
  TWOL_CALCMARGIN request{.parameter = value->Parameter,
                          .selector = value->Selector,
                          .mode = value->Mode,
                          .wanted = value->Wanted,
                          .location = Ef_ToTwol_Locationdata(value->Location)};
  std::ranges::copy(value->Options, request.options);
  std::ranges::copy(value->Position, request.position);
  if (Selects(request.selector)) request.selected = value->Selected;
  if (!session.Image(DAT_OLCALCMARGIN, MSG_GET, &request)) return false;
  value->Margins = request.margins;
  // The location goes both ways: the one sent in is overwritten with the source's version.
  value->Location = Twol_ToEf_Locationdata(request.location);
  value->Result = request.result;
  return true;
}

bool CapSetupExtractImage(Session& session, CapOp op, tag_EF_SETUPEXTRACTIMAGE* value) {
  if (!session.Admit({kGet}, op, value)) return false;
  TWOL_SETUPEXTRACTIMAGE request{Ef_ToTwol_Locationdata(value->Location), value->BytesPerRow};
  if (!session.Image(DAT_OLSETUPEXTRACT, MSG_GET, &request)) return false;
  // BytesPerRow is input and output alike; the caller has to go on with the value returned here,
  // not with the one it passed.
  value->BytesPerRow = request.BytesPerRow;
  value->BufferSize = request.BufferSize;
  value->Status = request.Status;
  return true;
}

bool CapExtractImage(Session& session, CapOp op, tag_EF_EXTRACTIMAGE* value) {
  if (!session.Admit({kGet}, op, value)) return false;
  TWOL_EXTRACTIMAGE request{Ef_ToTwol_Locationdata(value->Location), value->Source, value->TargetRowBytes,
                            value->TargetSize, value->Target};
  if (!session.Image(DAT_OLEXTRACT, MSG_GET, &request)) return false;
  // The target pointer is taken back from the request, so it may differ from the one the caller
  // supplied.
  value->Target = request.target;
  value->Status = request.status;
  return true;
}

bool CapAutoLocation(Session& session, CapOp op, tag_EF_AUTOLOCATION* value) {
  if (!session.Admit({kGet}, op, value)) return false;
  TWOL_AUTOLOCATE request{.preview = value->Preview, .parameter = value->Parameter, .mode = value->Mode};
  std::ranges::copy(value->Switches, request.switches);
  std::ranges::copy(value->Options, request.options);
  if (!session.Image(DAT_OLAUTOLOCATE, MSG_GET, &request)) return false;
  value->Result = request.result;
  // Finding nothing is a success as well. Area keeps its old content in both cases, so Result
  // decides whether it may be read.
  if (request.result == varto2::kNothingFound || request.result == varto2::kNotAnalysed) return true;
  const auto [left, top, width, height] = request.area;
  std::ranges::copy(std::array{left, top, width, height}, value->Area);
  return true;
}

}  // namespace iif
