/*
 * Moves capability values between a source and the application, with one Negotiate overload for
 * each form of value. Most of them go through Dispatch, which asks the gate first and then resets,
 * writes or reads. A read asks the session for an answer in the expected container, takes the
 * value out and, for coded values, translates it by the capability's own rule; a write goes the
 * other way. Lists are put into a new handle, which passes to the caller. An answer of the wrong
 * form fails with kIFBadValue.
 */
#include "scan/iif/negotiation.h"

#include <algorithm>

namespace iif {
namespace {

constexpr std::size_t kItem = offsetof(TW_ONEVALUE, Item);

// Room for callers that read the last item of a list as 32 bits, whatever its size.
constexpr std::size_t kListSlack = 3;

// The beginning of a TW_ARRAY, without the first of its items.
struct ArrayHead {
  TW_UINT16 itemType, padding;
  TW_UINT32 numItems;
};

// Indexed by the operation's number, so the order of CapOp and that of `reads` must agree. Only
// the reading operations get here.
TW_UINT16 ReadMessage(const Capability& cap, CapOp op) { return cap.reads[static_cast<std::size_t>(op)]; }
TW_UINT16 Expected(const Capability& cap, TW_UINT16 usual) { return cap.conType ? cap.conType : usual; }
std::size_t TextSize(const Capability& cap) {
  return cap.itemType == TWTY_STR128 ? sizeof(TW_STR128) : sizeof(TW_STR32);
}

// The read and write steps dereference the caller's pointer unchecked, so they are passed as
// callables that run only after Admit, which is told whether there is a value. A reset runs
// neither.
template <class Read, class Write>
bool Dispatch(Session& session, const Capability& cap, CapOp op, bool hasValue, Read read, Write write) {
  if (!session.Admit(cap.gate, op, hasValue)) return false;
  if (op == CapOp::kReset) return session.ResetCapability(cap.id);
  return op == CapOp::kSet ? write() : read();
}

bool ReadItem(Session& session, const Capability& cap, CapOp op, IFError noAnswer, std::uint32_t& item) {
  const TW_UINT16 msg = ReadMessage(cap, op);
  const auto answer = session.Ask(cap.id, msg, Expected(cap, TWON_ONEVALUE), cap.noAnswer.value_or(noAnswer));
  if (!answer) return false;
  std::optional<std::uint32_t> value = answer->Getvalue(msg);
  // Takes 16 bits of the item whatever type the source declared, replacing what Getvalue made of
  // it. Containers other than TWON_ONEVALUE keep the value from Getvalue.
  if (cap.anyItemType && answer->ConType() == TWON_ONEVALUE) value = answer->At<TW_UINT16>(kItem);
  if (!value) return session.Fail(kIFBadValue);
  item = *value;
  return true;
}

template <class Number>
bool ReadNumber(Session& session, const Capability& cap, CapOp op, Number& number) {
  std::uint32_t item = 0;
  if (!ReadItem(session, cap, op, kIFNoMemory, item)) return false;
  const auto translated = cap.read(item);
  // A code without a translation still counts as success. It gives 0 with Stranger::kZero;
  // otherwise the caller's number keeps its old value, and kReported also records kIFUnknown.
  if (translated || cap.stranger == Stranger::kZero) {
    number = static_cast<Number>(translated.value_or(0));
  } else if (cap.stranger == Stranger::kReported) {
    session.Fail(kIFUnknown);
  }
  return true;
}

// A number without a translation goes out as 0, and a translated one is cut to 16 bits: 0x10002
// would be sent as 2.
bool WriteNumber(Session& session, const Capability& cap, std::uint32_t number) {
  return session.Set(cap.id, cap.itemType, static_cast<TW_UINT16>(cap.write(number).value_or(0)));
}

template <class Number>
bool NegotiateNumber(Session& session, const Capability& cap, CapOp op, Number* value) {
  return Dispatch(
      session, cap, op, value, [&] { return ReadNumber(session, cap, op, *value); },
      [&] { return WriteNumber(session, cap, *value); });
}

bool WriteReal(Session& session, TW_UINT16 id, double value) {
  return session.Set(id, TWTY_FIX32, twain::ToFix32(value));
}

bool ReadRange(Session& session, const Capability& cap, tag_EF_RANGE& range) {
  const auto answer = session.Ask(cap.id, MSG_GET, TWON_RANGE);
  if (!answer) return false;
  // `field` dereferences unchecked and relies on this test that a whole TW_RANGE can be read.
  if (answer->ConType() != TWON_RANGE || !answer->At<TW_RANGE>(0)) return session.Fail(kIFBadValue);
  const auto field = [&](std::size_t offset) -> double {
    return cap.itemType == TWTY_INT16 ? *answer->At<TW_INT16>(offset) : twain::ToFloat(*answer->At<TW_FIX32>(offset));
  };
  range = {.MinValue = field(offsetof(TW_RANGE, MinValue)),
           .MaxValue = field(offsetof(TW_RANGE, MaxValue)),
           .StepSize = field(offsetof(TW_RANGE, StepSize)),
           .CurrentValue = field(offsetof(TW_RANGE, CurrentValue)),
           .DefaultValue = field(offsetof(TW_RANGE, DefaultValue))};
  return true;
}

// An item that runs on past the end of a TW_ONEVALUE.
template <class Item>
bool ReadLongItem(Session& session, const Capability& cap, void* out) {
  const auto answer = session.Ask(cap.id, MSG_GET, TWON_ONEVALUE);
  if (!answer) return false;
  const auto item = answer->At<Item>(kItem);
  if (!item) return session.Fail(kIFBadValue);
  // The bytes go out as they are, so `out` must have room for all of Item: 34 bytes for a
  // TW_STR32, 130 for a TW_STR128.
  std::memcpy(out, &*item, sizeof(Item));
  return true;
}

template <class Item>
bool HandOutItems(Session& session, const Answer& answer, TW_UINT16 conType, Handle& list) {
  const auto items = answer.Items<Item>(conType);
  if (!items) return session.Fail(kIFBadValue);
  const auto count = static_cast<TW_UINT32>(items->size());
  // The head depends on the container: an enumeration hands on its current and default index, an
  // array only its item type and count. With 16-bit items, a 32-bit read of the last one runs 2
  // bytes past the list, into the slack.
  if (conType == TWON_ENUMERATION) {
    const tag_EF_ENUMUINT32 head[] = {{count, answer.CurrentIndex(), answer.DefaultIndex()}};
    return HandOut(session, std::as_bytes(std::span(head)), std::as_bytes(*items), kListSlack, list);
  }
  const ArrayHead head[] = {{answer.ItemType(), 0, count}};
  return HandOut(session, std::as_bytes(std::span(head)), std::as_bytes(*items), kListSlack, list);
}

// The lists whose items are not 32-bit codes, and pass as they are.
bool CopyList(Session& session, const Capability& cap, CapOp op, Handle& list) {
  const TW_UINT16 conType = Expected(cap, TWON_ENUMERATION);
  const auto answer = session.Ask(cap.id, ReadMessage(cap, op), conType);
  if (!answer) return false;
  switch (cap.itemType) {
    case TWTY_STR32: return HandOutItems<TW_STR32>(session, *answer, conType, list);
    case TWTY_FIX32: return HandOutItems<TW_FIX32>(session, *answer, conType, list);
    default: return HandOutItems<TW_UINT16>(session, *answer, conType, list);
  }
}

bool WriteArray(Session& session, const Capability& cap, const ArrayHead* array) {
  // The caller's item type is not used: the items are read as 16-bit ones and declared as
  // TWTY_UINT16. As many as numItems says must follow the caller's head.
  const ArrayHead head[] = {{TWTY_UINT16, 0, array->numItems}};
  const std::span items(reinterpret_cast<const TW_UINT16*>(array + 1), array->numItems);
  return session.SetContainer(cap.id, TWON_ARRAY, std::as_bytes(std::span(head)), std::as_bytes(items),
                              sizeof(TW_ARRAY));
}

}  // namespace

bool Negotiate(Session& session, const Capability& cap, CapOp op, bool* value) {
  const auto read = [&] {
    // Starts at 0 because the flag is written even when the read fails, and is then false.
    std::uint32_t item = 0;
    const bool done = ReadItem(session, cap, op, kIFBadValue, item);
    *value = item != 0;
    return done;
  };
  return Dispatch(session, cap, op, value, read, [&] { return session.SetFlag(cap.id, *value); });
}

bool Negotiate(Session& session, const Capability& cap, CapOp op, std::uint16_t* value) {
  return NegotiateNumber(session, cap, op, value);
}

bool Negotiate(Session& session, const Capability& cap, CapOp op, std::uint32_t* value) {
  return NegotiateNumber(session, cap, op, value);
}

bool Negotiate(Session& session, const Capability& cap, CapOp op, std::int32_t* value) {
  return NegotiateNumber(session, cap, op, value);
}

bool Negotiate(Session& session, const Capability& cap, CapOp op, double* value) {
  return Dispatch(
      session, cap, op, value, [&] { return ReadReal(session, cap.id, Expected(cap, TWON_ONEVALUE), *value); },
      [&] { return WriteReal(session, cap.id, *value); });
}

// Setting sends only CurrentValue; the other fields are ignored.
bool Negotiate(Session& session, const Capability& cap, CapOp op, tag_EF_RANGE* value) {
  return Dispatch(
      session, cap, op, value, [&] { return ReadRange(session, cap, *value); },
      [&] { return WriteReal(session, cap.id, value->CurrentValue); });
}

// There is no Dispatch here: whichever operation the gate admits, the frame is read. The caller's
// record receives the TW_FRAME's bytes without conversion.
bool Negotiate(Session& session, const Capability& cap, CapOp op, tag_EF_FRECT* value) {
  return session.Admit(cap.gate, op, value) && ReadLongItem<TW_FRAME>(session, cap, value);
}

bool Negotiate(Session& session, const Capability& cap, CapOp op, char* value) {
  const auto read = cap.itemType == TWTY_STR128 ? ReadLongItem<std::array<char, sizeof(TW_STR128)>>
                                                : ReadLongItem<std::array<char, sizeof(TW_STR32)>>;
  return Dispatch(
      session, cap, op, value, [&] { return read(session, cap, value); },
      [&] { return WriteText(session, cap, value); });
}

// What `value` points to depends on the capability and the operation: a Handle that receives a
// list, the text or array to send, or one number. With setByValue, kSet takes the number from the
// pointer itself.
bool Negotiate(Session& session, const Capability& cap, CapOp op, void* value) {
  const bool names = cap.itemType == TWTY_STR32;
  if (names || (cap.conType == TWON_ARRAY && !cap.setByValue)) {
    const auto write = [&] {
      return names ? WriteText(session, cap, static_cast<const char*>(value))
                   : WriteArray(session, cap, static_cast<const ArrayHead*>(value));
    };
    return Dispatch(
        session, cap, op, value, [&] { return CopyList(session, cap, op, *static_cast<Handle*>(value)); }, write);
  }
  if (op == CapOp::kGet)
    return session.Admit(cap.gate, op, value) && ReadList(session, cap, *static_cast<Handle*>(value));
  if (op == CapOp::kSet && cap.setByValue) {
    // The code gets a variable of its own, so that a code of 0, which arrives as a null pointer,
    // still counts as a value.
    auto code = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    return Negotiate(session, cap, op, &code);
  }
  // The width must match the caller's variable; storing 32 bits into a 16-bit one would overwrite
  // what lies behind it.
  return cap.narrow ? Negotiate(session, cap, op, static_cast<std::uint16_t*>(value))
                    : Negotiate(session, cap, op, static_cast<std::uint32_t*>(value));
}

// A source may answer with a range where one value is expected, and the other way round.
bool ReadReal(Session& session, TW_UINT16 id, TW_UINT16 conType, double& value) {
  const auto answer = session.Ask(id, MSG_GET, conType);
  if (!answer) return false;
  std::optional<TW_FIX32> item;
  if (answer->ConType() == TWON_ONEVALUE) item = answer->At<TW_FIX32>(kItem);
  if (answer->ConType() == TWON_RANGE) item = answer->At<TW_FIX32>(offsetof(TW_RANGE, CurrentValue));
  if (!item) return session.Fail(kIFBadValue);
  value = twain::ToFloat(*item);
  return true;
}

bool ReadList(Session& session, const Capability& cap, Handle& list, std::size_t slack) {
  const TW_UINT16 conType = Expected(cap, TWON_ENUMERATION);
  const auto answer = session.Ask(cap.id, MSG_GET, conType, cap.noAnswer.value_or(kIFNoMemory));
  if (!answer) return false;
  const auto items = answer->Items<TW_UINT16>(conType);
  if (!items) return session.Fail(kIFBadValue);

  ListBuilder builder;
  // An item without a translation stays in the list as 0. Leaving it out would shift the later
  // items, and the current and default indexes could point to the wrong ones.
  for (const TW_UINT16 item : *items) builder.Add(cap.read(item).value_or(0));
  if (conType == TWON_ARRAY) return builder.HandOut(session, list);
  return builder.HandOut(session, list, answer->CurrentIndex(), answer->DefaultIndex(), slack);
}

bool WriteText(Session& session, const Capability& cap, const char* text) {
  const std::size_t size = TextSize(cap);
  // strnlen keeps the read inside the field: a TW_STR32 text without a terminator stops at 34
  // bytes.
  return session.SetBytes(cap.id, cap.itemType, std::as_bytes(std::span(text, strnlen(text, size))), size);
}

bool HandOut(Session& session, std::span<const std::byte> head, std::span<const std::byte> items, std::size_t slack,
             Handle& result) {
  // The caller owns the new handle, and `result` is touched only when it was made. The slack bytes
  // are allotted but not filled here.
  const Handle made = platform::NewHandle(head.size() + items.size() + slack);
  if (!made) return session.Fail(kIFNoMemory);
  std::ranges::copy(items, std::ranges::copy(head, reinterpret_cast<std::byte*>(*made)).out);
  result = made;
  return true;
}

void ListBuilder::Add(std::uint32_t item) {
  const std::size_t end = items_.Bytes().size();
  if (items_ && platform::SetHandleSize(items_.Get(), end + sizeof item)) {
    // Asks for Bytes() again because resizing may move the block; `end` still marks the old end,
    // where the new item goes.
    std::memcpy(items_.Bytes().data() + end, &item, sizeof item);
  } else {
    // Dropping the handle makes the failure last: later calls also end up here, and HandOut then
    // reports kIFNoMemory.
    items_ = {};
  }
  ++size_;
}

bool ListBuilder::HandOut(Session& session, Handle& list, std::uint32_t current, std::uint32_t byDefault,
                          std::size_t slack) {
  if (!items_) return session.Fail(kIFNoMemory);
  const tag_EF_ENUMUINT32 head[] = {{size_, current, byDefault}};
  return iif::HandOut(session, std::as_bytes(std::span(head)), std::as_bytes(items_.Bytes()), slack, list);
}

}  // namespace iif
