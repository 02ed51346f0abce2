// Scan areas, frames and the edges around them.
#include "scan/iif/capabilities.h"
#include "scan/iif/operations/composite.h"

namespace iif {
namespace {

using twain::ToFix32;
using twain::ToFloat;

bool GetScanArea(Session& session, TW_UINT16 msg, tag_EF_RECT& area) {
  TW_IMAGELAYOUT layout{};
  if (!session.Image(DAT_IMAGELAYOUT, msg, &layout)) return false;
  const TW_FRAME& frame = layout.Frame;
  area = {ToFloat(frame.Left), ToFloat(frame.Top), ToFloat(frame.Right), ToFloat(frame.Bottom)};
  return true;
}

// The source reports the layout in its current unit, so the unit wanted is set before the read and
// the one found at the start is put back afterwards. The chain stops at the first step that fails.
bool GetDefaultScanArea(Session& session, tag_EF_RECT& area, TW_UINT16 unit) {
  std::uint16_t before = TWUN_INCHES;
  return Negotiate(session, kUnits, CapOp::kGetCurrent, &before) && session.SetNumber(ICAP_UNITS, unit) &&
         GetScanArea(session, MSG_GETDEFAULT, area) && session.SetNumber(ICAP_UNITS, before);
}

// Only pixels are switched to, and inches follow them. Any other unit stands for the current one.
bool SetScanArea(Session& session, const tag_EF_RECT& area, TW_UINT16 unit) {
  const bool switched = unit == TWUN_PIXELS && session.SetNumber(ICAP_UNITS, TWUN_PIXELS);
  // The three ones are the document, page and frame numbers that TWAIN keeps beside the frame.
  TW_IMAGELAYOUT layout{{ToFix32(area.Left), ToFix32(area.Top), ToFix32(area.Right), ToFix32(area.Bottom)}, 1, 1, 1};
  if (!session.Image(DAT_IMAGELAYOUT, MSG_SET, &layout)) return false;
  if (switched) session.SetNumber(ICAP_UNITS, TWUN_INCHES);
  return true;
}

}  // namespace

bool CapScanArea(Session& session, CapOp op, tag_EF_RECT* area, std::int16_t unit) {
  if (!session.Admit({kAll & ~kCurrent}, op, area)) return false;
  switch (op) {
    case CapOp::kGet: return GetScanArea(session, MSG_GET, *area);
    case CapOp::kGetDefault: return GetDefaultScanArea(session, *area, unit);
    case CapOp::kSet: return SetScanArea(session, *area, unit);
    // The gate leaves kReset as the one operation for this branch. MSG_RESET answers with the
    // layout now in force, which goes into a local, so the caller's area stays as it was.
    default: {
      tag_EF_RECT ignored;
      return GetScanArea(session, MSG_RESET, ignored);
    }
  }
}

// Builds a rectangle at the origin from two separate capabilities: a width of 8.5 and a height of
// 11.7 give Left 0, Top 0, Right 8.5, Bottom 11.7. The height is read first, so Bottom and Top are
// already written if the width then fails.
bool CapPhysicalArea(Session& session, TW_UINT16 widthId, TW_UINT16 heightId, CapOp op, tag_EF_RECT* value) {
  if (!session.Admit({kGet}, op, value)) return false;
  session.SetNumber(ICAP_UNITS, TWUN_INCHES);
  if (!ReadReal(session, heightId, TWON_ONEVALUE, value->Bottom)) return false;
  value->Top = 0;
  if (!ReadReal(session, widthId, TWON_ONEVALUE, value->Right)) return false;
  value->Left = 0;
  return true;
}

bool CapSettingFrame(Session& session, CapOp op, tag_EF_SETTINGFRAME* value) {
  return session.Admit({kGet | kSet | kReset, Null::kUnreported, kIFBadProtocol}, op, value) &&
         PassRecord(session, DAT_OLSETTINGFRAME, op, value);
}

TWOL_EDGEFILLAREA ToSource(const EF_EDGEFILLAREA& area) {
  // Modes count one lower in the source's record, and 0 stays 0 rather than wrapping around: 0 and
  // 1 both become 0, 3 becomes 2.
  TWOL_EDGEFILLAREA result{.Mode = static_cast<TW_UINT16>(area.Mode ? area.Mode - 1 : 0)};
  for (std::size_t i = 0; i < std::size(result.Values); ++i) result.Values[i] = ToFix32(area.Values[i]);
  return result;
}

bool CapOlEdgeFillArea(Session& session, CapOp op, EF_EDGEFILLAREA* value) {
  if (!session.Admit({kAll & ~kCurrent, Null::kReported, kIFNoValue}, op, value)) return false;
  // The caller's values are converted for a set alone; a read or a reset starts from a zeroed
  // record.
  TWOL_EDGEFILLAREA area = op == CapOp::kSet ? ToSource(*value) : TWOL_EDGEFILLAREA{};
  if (!PassRecord(session, DAT_OLEDGEFILLAREA, op, &area)) return false;
  if (!IsRead(op)) return true;
  value->Mode = area.Mode;
  for (std::size_t i = 0; i < std::size(area.Values); ++i) value->Values[i] = ToFloat(area.Values[i]);
  return true;
}

}  // namespace iif
