// The parameters of the image corrections, which travel as records.
#include <algorithm>

#include "scan/iif/capabilities.h"
#include "scan/iif/operations/composite.h"

namespace iif {
namespace {

using twain::ToFix32;

// Shared by both USM queries, which allow nothing but kGet. They hand Admit a single condition
// that covers all their output pointers.
constexpr Gate kUSMInfoGate{kGet, Null::kReportedLast, kIFBadProtocol};
constexpr std::size_t kLevels = 256;

// The copy takes its length from ReviseBase and does not check the target, so base.Values must
// have at least as many elements.
void CopyUSMInfo(const TWOL_USMINFO& info, tag_EF_USMPARAM& usm, tag_EF_EF_REVISEBASEPARM& base) {
  usm = info.Param;
  std::ranges::copy(info.ReviseBase, base.Values);
}

// Carries a matrix of doubles through a record of TW_FIX32. The record's own size sets the number
// of elements, so `values` must have room for as many. If the source refuses, they keep their old
// content.
bool PassMatrix(Session& session, TW_UINT16 dat, CapOp op, double* values) {
  TWOL_RGBMATRIX matrix{};
  if (op == CapOp::kSet) std::transform(values, values + std::size(matrix.Matrix), matrix.Matrix, ToFix32);
  if (!PassRecord(session, dat, op, &matrix)) return false;
  if (IsRead(op)) std::ranges::transform(matrix.Matrix, values, twain::ToFloat);
  return true;
}

// Cuts the list to what the fixed array of the record can hold; further entries are dropped. A
// negative count stays negative in the record, but the copy then takes 0 elements.
TWOL_COLORFILTER ToSource(const tag_EF_COLORFILTERARRAY& filters) {
  TWOL_COLORFILTER result{};
  result.NumEntries = std::min<std::int32_t>(filters.NumEntries, std::size(result.Entries));
  std::copy_n(filters.Entries, std::max(result.NumEntries, 0), result.Entries);
  return result;
}

TWOL_DUALIMAGEDATA ToSource(const EF_DUALIMAGEDATA& data) {
  // A colour without a counterpart is sent as TWFT_NONE and does not make the operation fail.
  const auto orNone = [](Translated code) { return static_cast<TW_UINT16>(code.value_or(TWFT_NONE)); };
  // The entries are read only when there is a pointer and a positive count; otherwise a zeroed
  // filter record goes out.
  const bool filtered = data.ColorFilter.Entries && data.ColorFilter.NumEntries > 0;
  return {.Kind = static_cast<TW_UINT8>(data.Kind),
          .PixelType = static_cast<TW_UINT16>(CountFromZero<TWPT_RGB + 1>(data.ImageType >> 16).value_or(TWPT_RGB)),
          .Resolution = ToFix32(data.Resolution),
          .Switches = {data.Switches[0] == 1, data.Switches[1] == 1, data.Switches[2] == 1},
          .Filter = orNone(UpTo<TWFT_MAGENTA>(data.Filter)),
          .Colors = {orNone(ColorCode(data.Colors[0])), orNone(ColorCode(data.Colors[1]))},
          .Levels = {ToFix32(data.Levels[0]), ToFix32(data.Levels[1]), ToFix32(data.Levels[2])},
          .EdgeFill = data.EdgeFill,
          .EdgeFillArea = iif::ToSource(data.EdgeFillArea),
          .ColorFilter = filtered ? ToSource(data.ColorFilter) : TWOL_COLORFILTER{},
          .Options = {data.Options[1], data.Options[0]}};
}

}  // namespace

bool CapUnsharpMaskParam(Session& session, CapOp op, tag_EF_USMPARAM* value) {
  return session.Admit({kGet | kSet | kReset}, op, value) && PassRecord(session, DAT_OLUSMPARAM, op, value);
}

bool GetUSMInfo(Session& session, CapOp op, std::uint16_t resolution, std::uint16_t level, std::uint16_t filmType,
                tag_EF_USMPARAM* usm, tag_EF_EF_REVISEBASEPARM* base) {
  TWOL_USMINFO info{resolution, level, filmType};
  // The gate comes first, so an operation that is not admitted never reaches the source. Both
  // outputs are written only after the source has answered.
  if (!session.Admit(kUSMInfoGate, op, usm && base) || !session.Image(DAT_OLUSMINFO, MSG_GET, &info)) return false;
  CopyUSMInfo(info, *usm, *base);
  return true;
}

bool GetUSMInfoEx(Session& session, CapOp op, std::uint16_t resolution, std::uint16_t level, std::uint16_t filmType,
                  tag_EF_USMPARAM* usm, tag_EF_EF_REVISEBASEPARM* base, EF_CLIPPINGPARM* clip) {
  // The inner braces fill the plain TWOL_USMINFO at the start of the larger record, which lets
  // CopyUSMInfo serve both queries.
  TWOL_USMINFOEX info{{resolution, level, filmType}};
  if (!session.Admit(kUSMInfoGate, op, usm && base && clip) || !session.Image(DAT_OLUSMINFOEX, MSG_GET, &info))
    return false;
  CopyUSMInfo(info.Info, *usm, *base);
  *clip = {info.ClipCtl, info.ClipRev};
  // The size is that of the target, so both Pairs must keep the same layout and info.Pairs must
  // not become the smaller one.
  std::memcpy(clip->Pairs, info.Pairs, sizeof clip->Pairs);
  return true;
}

bool GetRGBCompositeRatio(Session& session, CapOp op, tag_EF_RGBRATIO* value) {
  return session.Admit({kGet, Null::kReported, kIFBadProtocol}, op, value) &&
         PassRecord(session, DAT_OLRGBCOMPOSITERATIO, op, value);
}

bool CapRgbResponse(Session& session, CapOp op, std::uint8_t* value) {
  if (!session.Admit({kAll & ~kCurrent}, op, value)) return false;
  TW_RGBRESPONSE curves{};
  for (std::size_t i = 0; op == CapOp::kSet && i < kLevels; ++i) {
    // The caller keeps one whole curve after another, the record keeps the three channels of a
    // level together. Level 5 takes value[5], value[261] and value[517]. The cast loses nothing,
    // since the last level is 255.
    curves.Response[i] = {static_cast<TW_UINT8>(i), value[i], value[kLevels + i], value[2 * kLevels + i]};
  }
  if (!PassRecord(session, DAT_RGBRESPONSE, op, &curves)) return false;
  for (std::size_t i = 0; IsRead(op) && i < kLevels; ++i) {
    value[i] = curves.Response[i].Channel1;
    value[kLevels + i] = curves.Response[i].Channel2;
    value[2 * kLevels + i] = curves.Response[i].Channel3;
  }
  return true;
}

bool CapRgbMatrix(Session& session, CapOp op, double* value) {
  return session.Admit({kAll & ~kCurrent}, op, value) && PassMatrix(session, DAT_OLRGBMATRIX, op, value);
}

bool CapRedCorrectionMatrix(Session& session, CapOp op, double* value) {
  // The operation is fixed to kGet once the gate has let it through, so a request for the default
  // is answered with MSG_GET as well.
  return session.Admit({kGet | kDefault}, op, value) &&
         PassMatrix(session, DAT_OLREDCORRECTIONMATRIX, CapOp::kGet, value);
}

bool CapAutoExposure(Session& session, CapOp op, EF_AUTOEXPOSURE* value) {
  if (!session.Admit({kSet}, op, value)) return false;
  TWOL_AUTOEXPOSURE request{.Preview = value->Preview,
                            .FilmKind = value->FilmKind,
                            .GammaEncoded = value->GammaEncoded,
                            .ScreenGamma = ToFix32(value->ScreenGamma),
                            .Extra = value->Extra,
                            .Reserved = value->Reserved};
  std::ranges::copy(value->Area, request.Area);
  return session.Image(DAT_OLAUTOEXPOSURE, MSG_SET, &request);
}

bool CapColorSmoothingInfo(Session& session, CapOp op, tag_EF_COLORSMOOTHING* value) {
  return session.Admit({kSet}, op, value) && PassRecord(session, DAT_OLCOLORSMOOTHING, op, value);
}

bool CapColorFilter(Session& session, CapOp op, tag_EF_COLORFILTERARRAY* value) {
  // A null list is acceptable when it claims no entries: null with a count of 0 passes and sends
  // an empty list, null with a count of 3 does not.
  const bool complete = value && (value->Entries || value->NumEntries <= 0);
  if (!session.Admit({kSet | kReset, Null::kReportedLast}, op, complete || op == CapOp::kReset)) return false;
  // Has to come before the conversion, because a reset is admitted with a null `value`.
  if (op == CapOp::kReset) return session.ResetTriplet(DAT_OLCOLORFILTER);
  TWOL_COLORFILTER filters = ToSource(*value);
  return session.Image(DAT_OLCOLORFILTER, MSG_SET, &filters);
}

bool CapOlDualImageData(Session& session, CapOp op, EF_DUALIMAGEDATA* value) {
  if (!session.Admit({kSet, Null::kReported, kIFNoValue}, op, value)) return false;
  TWOL_DUALIMAGEDATA data = ToSource(*value);
  return session.Image(DAT_OLDUALIMAGEDATA, MSG_SET, &data);
}

}  // namespace iif
