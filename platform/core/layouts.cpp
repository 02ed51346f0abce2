/*
 * Turns dialog, control and menu layouts into resource bytes and back. One field list per record
 * drives both directions: Write and Read recurse through scalars, counted sequences and nested
 * records, so their order cannot drift apart. Get accepts a resource only if it decodes soundly
 * and ends exactly where the layout does.
 */
#include "platform/core/api/layouts.h"

#include <type_traits>

#include "platform/core/api/resources.h"

namespace platform {
namespace {

// Each record's fields, in the order in which they are stored. Reading and writing share these lists.
template <class Record, class Visit>
void VisitFields(Record& r, Visit visit) {
  using Plain = std::remove_const_t<Record>;
  // Write passes a const record and Read a mutable one; with const stripped, both choose the same
  // branch.
  if constexpr (std::is_same_v<Plain, Rect>) {
    visit(r.top, r.left, r.bottom, r.right);
  } else if constexpr (std::is_same_v<Plain, ControlLayout>) {
    // This order is the stored format: moving a field makes existing resources decode wrongly.
    visit(r.kind, r.bounds, r.title, r.value, r.minimum, r.maximum, r.reference, r.resourceId, r.visible, r.enabled);
  } else if constexpr (std::is_same_v<Plain, DialogLayout>) {
    visit(r.bounds, r.title, r.itemListId, r.defaultItem, r.cancelItem);
  } else if constexpr (std::is_same_v<Plain, MenuItemLayout>) {
    visit(r.text, r.key, r.command, r.enabled);
  } else {
    // Anything not matched above is taken to have a title and items, so a record with other fields
    // needs its own branch before this one.
    visit(r.title, r.items);
  }
}

// Texts and lists are a 16-bit count and their elements.
template <class T>
concept Sequence = requires(T sequence) {
  sequence.size();
};

template <class T>
void Write(ByteWriter& out, const T& value) {
  if constexpr (std::is_scalar_v<T>) {
    out.Write(value);
  } else if constexpr (Sequence<T>) {
    out.U16(static_cast<std::uint16_t>(value.size()));
    // A title "OK" is stored as the count 2 and then its two characters.
    for (const auto& element : value) Write(out, element);
  } else {
    // The comma fold runs left to right, which keeps the listed order.
    VisitFields(value, [&](const auto&... fields) { (Write(out, fields), ...); });
  }
}

// False when the bytes run out or hold a value that cannot be.
template <class T>
bool Read(ByteReader& in, T& value) {
  bool sound = true;
  if constexpr (std::is_scalar_v<T>) {
    value = in.Read<T>();
    if constexpr (std::is_same_v<T, ControlKind>) sound = value <= ControlKind::kBevelButton;
  } else if constexpr (Sequence<T>) {
    // Stops at the first bad element, so a count of 65535 in a short resource ends when the bytes
    // run out, not after 65535 elements.
    for (std::uint16_t count = in.U16(); count > 0 && sound; --count) {
      value.push_back({});
      sound = Read(in, value.back());
    }
  } else {
    // The fold stops at the first field that fails, leaving the later ones unread.
    VisitFields(value, [&](auto&... fields) { sound = (Read(in, fields) && ...); });
  }
  return sound && !in.Overran();
}

template <class Layout>
Result<Layout> Get(OSType type, std::int16_t id) {
  const Result<Bytes> data = GetResource(type, id);
  if (!data) return {.error = data.error};
  ByteReader in(*data);
  Layout layout;
  // Bytes left over are refused just like bytes that run out.
  if (!Read(in, layout) || !in.AtEnd()) return {.error = kDamagedFile};
  return {std::move(layout)};
}

template <class Layout>
Bytes Encoded(const Layout& layout) {
  ByteWriter out;
  Write(out, layout);
  return out.Take();
}

}  // namespace

Result<DialogLayout> GetDialogLayout(std::int16_t id) { return Get<DialogLayout>('DLOG', id); }
// Alerts are stored as the same record as dialogs and differ only in resource type.
Result<DialogLayout> GetAlertLayout(std::int16_t id) { return Get<DialogLayout>('ALRT', id); }
Result<std::vector<ControlLayout>> GetItemList(std::int16_t id) { return Get<std::vector<ControlLayout>>('DITL', id); }
Result<ControlLayout> GetControlLayout(std::int16_t id) { return Get<ControlLayout>('CNTL', id); }
Result<MenuLayout> GetMenuLayout(std::int16_t id) { return Get<MenuLayout>('MENU', id); }
Result<std::vector<std::int16_t>> GetMenuBar(std::int16_t id) { return Get<std::vector<std::int16_t>>('MBAR', id); }

Bytes Encode(const DialogLayout& dialog) { return Encoded(dialog); }
Bytes Encode(const std::vector<ControlLayout>& items) { return Encoded(items); }
Bytes Encode(const ControlLayout& control) { return Encoded(control); }
Bytes Encode(const MenuLayout& menu) { return Encoded(menu); }

}  // namespace platform
