/*
 * Carries requests to the data source and turns its refusals into the errors that the interface
 * reports. Admit vets an operation, after which Ask, SetContainer and ResetCapability exchange
 * containers with the source through Control. SetLastError translates a return code and may ask
 * the source for its condition. A scan runs through PrepareScan, StartScan and EndScan, which
 * share the window, the callback and the state.
 */
#include "scan/iif/session.h"

#include <algorithm>

#include "scan/iif/memory_transfer.h"

namespace iif {

// Only the bytes that belong to the type count. A raw 0xFFFF becomes 0xFFFFFFFF as TWTY_INT16, by
// its sign, and stays 0xFFFF as TWTY_UINT16.
std::optional<std::uint32_t> GetItem(TW_UINT16 itemType, std::uint32_t raw) {
  switch (itemType) {
    case TWTY_INT8: return static_cast<std::int8_t>(raw);
    case TWTY_INT16: return static_cast<std::int16_t>(raw);
    case TWTY_UINT8: return static_cast<std::uint8_t>(raw);
    case TWTY_UINT16:
    case TWTY_BOOL: return static_cast<std::uint16_t>(raw);
    case TWTY_FIX32:
    case TWTY_FRAME: return std::nullopt;
    default: return itemType <= TWTY_STR255 ? std::optional(raw) : std::nullopt;
  }
}

std::optional<std::uint32_t> Answer::Getvalue(TW_UINT16 msg) const {
  if (conType_ == TWON_ONEVALUE) {
    const auto raw = At<TW_UINT32>(offsetof(TW_ONEVALUE, Item));
    return raw ? GetItem(ItemType(), *raw) : std::nullopt;
  }
  const auto items = conType_ == TWON_ENUMERATION ? Items<TW_UINT16>(conType_) : std::nullopt;
  if (!items) return std::nullopt;
  // The index may be read only after Items has succeeded, which proves that the container reaches
  // past its head.
  const TW_UINT32 index = msg == MSG_GETDEFAULT ? DefaultIndex() : CurrentIndex();
  if (index >= items->size()) return std::nullopt;
  return (*items)[index];
}

TW_UINT16 Session::SetLastError(TW_UINT16 result) {
  // The question in GetConditionCode may itself end up here; without the flag a refused one would
  // ask again without end.
  if (result == TWRC_SUCCESS || askingStatus_) return result;
  if (result == TWRC_FAILURE) {
    // Once kIFUnknown is recorded it stays, and the source is not asked again until the error is
    // cleared.
    if (lastError_ != kIFUnknown) lastError_ = condition_ = GetConditionCode();
    return result;
  }
  if (result == TWRC_CANCEL && !IsBridge()) condition_ = GetConditionCode();
  lastError_ = result <= TWRC_DATANOTAVAILABLE ? result : kIFRefused;
  return result;
}

IFError Session::GetConditionCode() {
  TW_STATUS status{};
  askingStatus_ = true;
  const bool answered = Control(DAT_STATUS, MSG_GET, &status);
  askingStatus_ = false;
  if (!answered) return kIFUnknown;

  const TW_UINT16 code = status.ConditionCode;
  if (code == TWCC_SUCCESS) return kIFNoError;
  // Codes between the two ranges fall through and end as kIFUnknown.
  if (code <= TWCC_BADCAP || (code >= TWCC_BADPROTOCOL && code <= TWCC_CHECKDEVICEONLINE)) return ConditionError(code);
  if (IsBridge()) return kIFUnknown;
  return code == 0x8002 ? kIFMakerCondition8002 : code == 0x8003 ? kIFMakerCondition8003 : kIFUnknown;
}

// The order decides which error wins: kReported comes before an unaccepted operation,
// kReportedLast after it.
bool Session::Admit(const Gate& gate, CapOp op, bool hasValue) {
  if (gate.clearsError) ClearError();
  if (!hasValue && gate.null == Null::kRefused) return false;
  if (!hasValue && gate.null == Null::kReported) return Fail(kIFNoValue);
  // Bit n of `ops` stands for operation n. For a set, kReads is 7, and 7 >> 3 is 0, so it is
  // refused. The first test keeps the shift within the known operations.
  if (op > CapOp::kReset || !(gate.ops >> static_cast<int>(op) & 1)) return Fail(gate.refusal);
  if (!hasValue && gate.null == Null::kReportedLast) return Fail(kIFNoValue);
  return hasValue || op == CapOp::kReset;
}

std::optional<Answer> Session::Ask(TW_UINT16 id, TW_UINT16 msg, TW_UINT16 conType, IFError missing) {
  TW_CAPABILITY cap{id, conType, nullptr};
  const bool answered = Control(DAT_CAPABILITY, msg, &cap);
  // Ownership is taken before the result is looked at, so a container that comes with a refusal is
  // freed too.
  platform::OwnedHandle container(cap.hContainer);
  if (!answered) return std::nullopt;
  if (container.Bytes().empty()) {
    Fail(missing);
    return std::nullopt;
  }
  return Answer(cap.ConType, std::move(container));
}

bool Session::SetContainer(TW_UINT16 id, TW_UINT16 conType, std::span<const std::byte> head,
                           std::span<const std::byte> items, std::size_t minimumSize) {
  const platform::OwnedHandle container(platform::NewHandle(std::max(head.size() + items.size(), minimumSize)));
  if (!container) return Fail(kIFNoMemory);
  // The second copy starts where the first one ended, so the items follow the head without a gap.
  std::ranges::copy(items, std::ranges::copy(head, std::as_writable_bytes(container.Bytes()).begin()).out);
  TW_CAPABILITY cap{id, conType, container.Get()};
  return Control(DAT_CAPABILITY, MSG_SET, &cap);
}

bool Session::SetBytes(TW_UINT16 id, TW_UINT16 itemType, std::span<const std::byte> item, std::size_t itemSize) {
  // Two words put the item at byte 4. A 16-bit number needs 4 + 2 = 6 bytes, and the minimum
  // raises that to a whole TW_ONEVALUE.
  const TW_UINT16 head[] = {itemType, 0};
  return SetContainer(id, TWON_ONEVALUE, std::as_bytes(std::span(head)), item,
                      std::max(sizeof head + itemSize, sizeof(TW_ONEVALUE)));
}

bool Session::ResetCapability(TW_UINT16 id) {
  TW_CAPABILITY cap{id, TWON_ONEVALUE, nullptr};
  const bool done = Control(DAT_CAPABILITY, MSG_RESET, &cap);
  // A reset can answer with a container, which nobody reads.
  platform::DisposeHandle(cap.hContainer);
  return done;
}

bool Session::PrepareScan(void* window, StripCallback callback) {
  ClearError();
  window_ = window;
  TW_USERINTERFACE request{.ShowUI = false, .ModalUI = false, .hParent = window};
  if (!Control(DAT_USERINTERFACE, MSG_ENABLEDS, &request)) {
    // This is copied before EndScan runs, and KeepingErrors restores the other two errors, so the
    // caller sees why enabling failed.
    reportedCondition_ = condition_;
    KeepingErrors([this] { EndScan(); });
    return false;
  }
  callback_ = callback;
  state = State::kSourceEnabled;
  return true;
}

bool Session::StartScan() {
  ClearError();
  if (!callback_) return Fail(kIFNoValue);
  if (DoMemTransfer(*this, callback_)) return true;
  reportedCondition_ = condition_;
  return false;
}

bool Session::EndScan() {
  ClearError();
  TW_USERINTERFACE request{.ShowUI = 255, .ModalUI = false, .hParent = window_};
  // If the source refuses, window and state stay as they are, and EndScan can be called again.
  if (!Control(DAT_USERINTERFACE, MSG_DISABLEDS, &request)) return false;
  window_ = nullptr;
  state = State::kSourceOpen;
  return true;
}

}  // namespace iif
