// The controls of a dialog, which owns them. Rectangles are in the dialog's coordinates; texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/layouts.h"
#include "platform/ui/api/event_record.h"
#include "platform/ui/api/port.h"

namespace platform {

// One column of texts, of which one at most is selected. Rows count from 0.
class List {
 public:
  virtual int RowCount() const = 0;
  virtual void SetRowCount(int rows) = 0;
  virtual std::string Cell(int row) const = 0;  // Empty outside the list.
  virtual void SetCell(int row, std::string_view text) = 0;

  virtual std::optional<int> SelectedRow() const = 0;
  virtual void Select(int row) = 0;  // A row outside the list clears the selection.
  virtual void ScrollToSelection() = 0;

  // Acts on a mouse-down at once: selects the row under it, or nothing below the last row. One that is not on the
  // cells changes nothing. True when it is the second of a double click on a row.
  virtual bool Click(const EventRecord& mouseDown) = 0;

 protected:
  ~List() = default;
};
using ListHandle = List*;

enum class Justification : std::int16_t { kDefault = 0, kCenter = 1, kRight = -1, kLeft = -2 };

// What is not given stays as it is.
struct FontStyle {
  std::optional<Font> font;
  std::optional<Justification> justification;
  std::optional<RGBColor> color;
};

// Offsets into the bytes of the text.
struct TextSelection {
  std::int16_t start = 0, end = 0;
};

struct LongDateRec {
  std::int16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const LongDateRec&) const = default;
};

class Control;
using ControlRef = Control*;

// Sees each key before the control does, and answers whether it may pass.
using KeyFilter =
    std::function<bool(ControlRef, std::uint8_t keyCode, std::uint8_t character, std::uint16_t modifiers)>;

// The parts of a slider that move it, and the part of a button.
constexpr std::int16_t kPageUpPart = 22, kPageDownPart = 23, kIndicatorPart = 129, kButtonPart = 10;
using ActionProc = std::function<void(ControlRef, std::int16_t part)>;

// The result of asking a control for data that its kind does not have.
constexpr OSErr kDataNotSupported = -30581;

class Control {
 public:
  static constexpr std::uint8_t kNoHighlight = 0, kInactiveHighlight = 255;  // Any other shows a button pressed.

  virtual ControlKind Kind() const = 0;

  // A click toggles a check box's value and sets a radio button's; clearing the others of the group is the owner's
  // business. A bevel button's value is the owner's to toggle: a click leaves it, and 1 shows the button pressed in.
  // The value of a pop-up or of tabs is the chosen one, from 1; that of an icon or a picture, its id.
  virtual std::int32_t Value() const = 0;
  virtual void SetValue(std::int32_t value) = 0;  // Kept within the range.
  virtual std::int32_t Minimum() const = 0;
  virtual std::int32_t Maximum() const = 0;
  virtual void SetRange(std::int32_t minimum, std::int32_t maximum) = 0;

  virtual std::string Title() const = 0;
  virtual void SetTitle(std::string_view title) = 0;
  virtual void SetFontStyle(const FontStyle& style) = 0;

  virtual Rect Bounds() const = 0;
  virtual void SetBounds(const Rect& bounds) = 0;  // What is embedded moves along.
  // The rectangle with the same top left corner that just fits the contents, for the kinds that know one.
  virtual std::optional<Rect> BestRect() const = 0;

  // A control is visible, or active, only while all those around it are.
  virtual bool IsVisible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsActive() const = 0;
  virtual void SetActive(bool active) = 0;
  virtual std::uint8_t Highlight() const = 0;
  virtual void SetHighlight(std::uint8_t highlight) = 0;

  virtual ControlRef Container() const = 0;  // Null for the root.
  virtual std::vector<ControlRef> Embedded() const = 0;
  // Moves another control of the dialog into this one; -50 when that would make a ring.
  virtual OSErr Embed(Control& control) = 0;

  virtual bool HasFocus() const = 0;
  virtual void Focus() = 0;

  // The tag that the desktop shows while the pointer rests on the control; empty for none.
  virtual void SetHelpTag(std::string_view text) = 0;

  std::int32_t reference = 0;  // For the owner's use.
  void* owner = nullptr;       // The same, wide enough for an object.

  // Data that only some kinds have.

  // Static and edit text. A password field gives one asterisk for each byte, and the text itself as Password.
  virtual std::optional<std::string> Text() const { return std::nullopt; }
  virtual OSErr SetText(std::string_view) { return kDataNotSupported; }
  virtual std::optional<std::string> Password() const { return std::nullopt; }
  // Static text: its height when wrapped to the control's width.
  virtual std::optional<std::int16_t> TextHeight() const { return std::nullopt; }
  // Edit text.
  virtual std::optional<TextSelection> Selection() const { return std::nullopt; }
  virtual OSErr SetSelection(TextSelection) { return kDataNotSupported; }
  // Edit text and lists.
  // Tab, which moves the focus, passes by the filter unless it `seesTab`.
  virtual OSErr SetKeyFilter(KeyFilter, bool /*seesTab*/ = false) { return kDataNotSupported; }
  // Sliders: called while one is followed, with the part that moved it (kPageUpPart, kPageDownPart or
  // kIndicatorPart) and its value already changed. Buttons: called once at the press, with kButtonPart, before the
  // button is followed; what it does may take the release, as a menu that it pops up does.
  virtual OSErr SetActionProc(ActionProc) { return kDataNotSupported; }
  // Progress bars.
  virtual std::optional<bool> IsIndeterminate() const { return std::nullopt; }
  virtual OSErr SetIndeterminate(bool) { return kDataNotSupported; }
  // Buttons.
  virtual std::optional<bool> IsDefault() const { return std::nullopt; }
  virtual OSErr SetDefault(bool) { return kDataNotSupported; }
  // Push buttons: shows the picture, at its own size, in place of the title; none brings the title back. Pictures:
  // shows it in place of the one of their value, until the value is set again.
  virtual OSErr SetPicture(const Picture*) { return kDataNotSupported; }
  virtual std::optional<Rect> PictureFrame() const { return std::nullopt; }  // Of the picture shown, if any.
  // Bevel buttons: the 'ICON' shown with the title, 0 for none. An icon that cannot be had leaves the one shown.
  virtual std::optional<std::int16_t> IconId() const { return std::nullopt; }
  virtual OSErr SetIconId(std::int16_t) { return kDataNotSupported; }
  // Pop-ups and tabs. The range becomes 1 to the number of items.
  virtual OSErr SetMenu(const MenuLayout&) { return kDataNotSupported; }
  // Pop-ups: a check mark beside an item, counted from 1, as a menu shows one; a new menu has none. -50 for an item
  // that the menu does not have.
  virtual OSErr SetItemMark(std::int16_t /*item*/, bool /*checked*/) { return kDataNotSupported; }
  virtual std::optional<bool> ItemMark(std::int16_t /*item*/) const { return std::nullopt; }
  // Lists.
  virtual ListHandle GetList() { return nullptr; }
  // Icons and pictures. Transform: 0 plain, 1 dimmed, 0x4000 selected. Alignment: 0 fills the control; otherwise bits
  // 0-1 are middle (1), top (2) or bottom (3), and bits 2-3 centre (1), left (2) or right (3).
  virtual OSErr SetIconTransform(std::int16_t) { return kDataNotSupported; }
  virtual OSErr SetIconAlignment(std::int16_t) { return kDataNotSupported; }
  // Clocks.
  virtual std::optional<LongDateRec> Date() const { return std::nullopt; }
  virtual OSErr SetDate(const LongDateRec&) { return kDataNotSupported; }

 protected:
  ~Control() = default;
};

}  // namespace platform
