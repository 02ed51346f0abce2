// The capabilities that go beyond their rows in some way, and the hardware information.
#include <algorithm>

#include "scan/iif/capabilities.h"
#include "scan/iif/operations/composite.h"

namespace iif {
namespace {

// Copies up to the first zero character, and at most kSize - 1 characters. string_view::copy
// writes no terminator, so the field must be zeroed beforehand. Into a zeroed field of 4, "ABCDEF"
// becomes "ABC" and the last byte stays zero.
template <std::size_t kSize>
void CopyText(std::string_view text, char (&field)[kSize]) {
  // Without a zero character find gives npos, and substr then keeps the whole text.
  text.substr(0, text.find('\0')).copy(field, kSize - 1);
}

// Spans the whole field, including what follows its terminator, so a field without one is not read
// past its end. CopyText makes the cut.
std::string_view Characters(const TW_STR32& field) { return {reinterpret_cast<const char*>(field), sizeof field}; }

// The list ends in a zero word. `current` stays as it is when the source names no item as current.
bool ReadListAndCurrent(Session& session, const Capability& cap, std::uint16_t* current, Handle& list) {
  if (!session.Admit(cap.gate, CapOp::kGet, current) || !ReadList(session, cap, list, sizeof(std::uint32_t)))
    return false;
  const tag_EF_ENUMUINT32& head = ListHead(list);
  // With the items 0 and 3, index 1 gives 3, while index 2 is out of range and leaves `current`
  // alone. Items are 32 bits wide here and are narrowed to 16.
  if (head.CurrentIndex < head.NumItems) *current = static_cast<std::uint16_t>(ListItems(list)[head.CurrentIndex]);
  return true;
}

}  // namespace

bool CapStartButtonEnabled(Session& session, CapOp op, bool* value) {
  if (session.state >= State::kSourceEnabled) return session.Fail(kIFCheckStatus);
  return Negotiate(session, kStartButtonEnabled, op, value);
}

// The first answer holds for all objects, for as long as this code stays loaded.
bool CapAFLEnabled(Session& session, CapOp op, bool* value) {
  // A failed question leaves bCalled false, so the next call asks again. After a success `op`
  // matters to Admit alone, and the source is not asked any more.
  static bool bCalled = false, bAFL = false;
  if (!session.Admit(kAFLEnabled.gate, op, value)) return false;
  if (!bCalled) bCalled = Negotiate(session, kAFLEnabled, op, &bAFL);
  *value = bAFL;
  return bCalled;
}

bool CapOlPreviewRotationCCW(Session& session, CapOp op, bool checkFeeder, bool* value) {
  if (!session.Admit(kOlPreviewRotationCCW.gate, op, value)) return false;
  // The feeder's state passes through *value. If the feeder is off, the call succeeds with false
  // and the rotation is never asked for; otherwise the second answer overwrites the first.
  if (checkFeeder) {
    if (!Negotiate(session, kFeederEnable, CapOp::kGet, value)) return false;
    if (!*value) return true;
  }
  return Negotiate(session, kOlPreviewRotationCCW, op, value);
}

// Asks for the resolution under a given light path. With 0 in force and 1 wanted, it sets 1, asks,
// and sets 0 again, and the result is true only if all three steps succeed. When the wanted path
// is already in force, nothing is set.
bool CapXNativeResolution(Session& session, CapOp op, double* value, std::uint16_t lightPath) {
  std::uint16_t current = 0;
  if (!session.Admit(kXNativeResolution.gate, op, value) ||
      !Negotiate(session, kLightPath, CapOp::kGetCurrent, &current))
    return false;
  if (current == lightPath) return Negotiate(session, kXNativeResolution, op, value);
  return session.SetNumber(ICAP_LIGHTPATH, lightPath) && Negotiate(session, kXNativeResolution, op, value) &&
         session.SetNumber(ICAP_LIGHTPATH, current);
}

bool CapProgress(Session& session, CapOp op, std::uint32_t* value) {
  // For a set, `value` is itself the item, a callback cast to the field's type, and is not read
  // through. This branch has no Admit, so it clears the error itself and lets null pass.
  if (op != CapOp::kSet) return Negotiate(session, kProgress, op, value);
  session.ClearError();
  return session.Set(CAP_OLPROGRESS, TWTY_UINT32, reinterpret_cast<decltype(TWOL_PROGRESS::Callback)>(value));
}

bool CapUIMode(Session& session, CapOp op, tag_EF_UIMODE* value) {
  if (!session.Admit(kUIMode.gate, op, value) || !ReadList(session, kUIMode, value->Modes)) return false;
  value->Valid[0] = value->Valid[1] = true;
  return true;
}

// A plain get hands out just the current item, so the list is read for its index and disposed of
// here. *value keeps its old content when the source names no current item, yet the call still
// succeeds.
bool CapHolderType(Session& session, CapOp op, std::uint16_t* value) {
  if (op != CapOp::kGet) return Negotiate(session, kHolderType, op, value);
  Handle list = nullptr;
  if (!ReadListAndCurrent(session, kHolderType, value, list)) return false;
  platform::DisposeHandle(list);
  return true;
}

bool CapFilmSize(Session& session, CapOp op, std::uint16_t* value, void* list) {
  if (op != CapOp::kGet) return Negotiate(session, kFilmSize, op, value);
  // Two pointers need checking: Admit tests `list` here, and ReadListAndCurrent tests `value`.
  // Unlike in CapHolderType, the list stays with the caller.
  return session.Admit(kFilmSize.gate, op, list) &&
         ReadListAndCurrent(session, kFilmSize.WithoutAnswer(kIFNoError), value, *static_cast<Handle*>(list));
}

// `value` must point to a double for a set and to a tag_EF_RANGE for the other operations; nothing
// here can check that.
bool CapOlOverScanMargin(Session& session, CapOp op, void* value) {
  return op == CapOp::kSet ? Negotiate(session, kOlOverScanMargin, op, static_cast<double*>(value))
                           : Negotiate(session, kOlOverScanMargin, op, static_cast<tag_EF_RANGE*>(value));
}

bool CapJpegQuality(Session& session, CapOp op, void* value) {
  if (op != CapOp::kSet) return Negotiate(session, kJpegQuality, op, static_cast<tag_EF_RANGE*>(value));
  // Admit has refused null by now, since only a reset may go on without a value. The number is
  // widened to 32 bits with its sign, so -1 fills the item with ones, though its type says 16
  // bits.
  return session.Admit(kJpegQuality.gate, op, value) &&
         session.Set(ICAP_JPEGQUALITY, TWTY_INT16, TW_INT32{*static_cast<const std::int16_t*>(value)});
}

bool CapHardwareInfo(Session& session, CapOp op, tag_EF_HARDWAREINFO* value) {
  TWOL_HARDWAREINFO info{};
  // The answer is collected in `info`, so *value stays untouched if the source refuses.
  if (!session.Admit({kGet}, op, value) || !session.Control(DAT_OLHARDWAREINFO, MSG_GET, &info)) return false;

  *value = {.ModelID = info.ModelID,
            .XNativeResolution = info.XNativeResolution,
            .YNativeResolution = info.YNativeResolution,
            .MinResolution = info.MinResolution,
            .MaxResolution = info.MaxResolution,
            .FlatbedWidth = info.FlatbedWidth,
            .FlatbedHeight = info.FlatbedHeight,
            .ADFWidth = info.ADFWidth,
            .ADFHeight = info.ADFHeight,
            .TPUWidth = info.TPUWidth,
            .TPUHeight = info.TPUHeight,
            .BitDepths = info.BitDepths,
            .OptionFlags = info.OptionFlags,
            .FocusKind = info.FocusKind,
            .FocusMin = static_cast<float>(info.FocusMin),
            .FocusMax = static_cast<float>(info.FocusMax)};
  CopyText(twain::Text(info.ProductName), value->ProductName);
  CopyText(Characters(info.ReflectiveProfile), value->ReflectiveProfile);
  CopyText(Characters(info.FilmProfile), value->FilmProfile);
  CopyText({info.FirmwareVersion, sizeof info.FirmwareVersion}, value->FirmwareVersion);
  // The matrices hold fixed-point numbers, a whole part and 65536ths: 1 and 16384 become 1.25.
  for (std::size_t film = 0; film < std::size(info.ColorMatrix); ++film) {
    for (std::size_t i = 0; i < 9; ++i) value->ColorMatrix[film][i] = twain::ToFloat(info.ColorMatrix[film].Matrix[i]);
  }
  return true;
}

}  // namespace iif
