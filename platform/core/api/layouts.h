// The resources that describe dialogs, alerts, controls and menus. ../../rescomp/README.md shows how they are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/types.h"

namespace platform {

enum class ControlKind : std::uint8_t {
  kUserItem,
  kButton,
  kCheckBox,
  kRadioButton,
  kStaticText,
  kEditText,
  kPasswordText,
  kPopUp,  // `resourceId` is a 'MENU'.
  kTabs,   // `resourceId` is the 'STR#' of the tabs' titles.
  kGroupBox,
  kProgressBar,
  kSlider,
  kSeparator,
  kIcon,     // `resourceId` is an 'ICON', or 0, 1 or 2 for the stop, note or caution sign.
  kPicture,  // `resourceId` is a 'PICT'.
  kClock,
  kList,
  kScrollBar,    // Vertical.
  kBevelButton,  // `resourceId` is the 'ICON' shown before the title, or 0 for none.
};

// 'CNTL', and each item of a 'DITL'.
struct ControlLayout {
  ControlKind kind = ControlKind::kUserItem;
  Rect bounds{};
  std::string title;
  std::int32_t value = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 1;
  std::int32_t reference = 0;
  std::int16_t resourceId = 0;
  bool visible = true;
  bool enabled = true;  // Whether a dialog reports a click on the item.

  bool operator==(const ControlLayout&) const = default;
};

// 'DLOG' and 'ALRT'.
struct DialogLayout {
  Rect bounds{};
  std::string title;
  std::int16_t itemListId = 0;
  std::int16_t defaultItem = 0;  // Items count from 1; 0 is none.
  std::int16_t cancelItem = 0;

  bool operator==(const DialogLayout&) const = default;
};

struct MenuItemLayout {
  std::string text;  // "-" is a separator.
  char key = 0;
  OSType command = 0;
  bool enabled = true;

  bool operator==(const MenuItemLayout&) const = default;
};

// 'MENU'. An 'MBAR' is a 16-bit count and that many 16-bit menu ids.
struct MenuLayout {
  std::string title;
  std::vector<MenuItemLayout> items;

  bool operator==(const MenuLayout&) const = default;
};

// Each looks along the chain of resource files, and gives kResourceNotFound or kDamagedFile on failure.
Result<DialogLayout> GetDialogLayout(std::int16_t id);
Result<DialogLayout> GetAlertLayout(std::int16_t id);
Result<std::vector<ControlLayout>> GetItemList(std::int16_t id);
Result<ControlLayout> GetControlLayout(std::int16_t id);
Result<MenuLayout> GetMenuLayout(std::int16_t id);
Result<std::vector<std::int16_t>> GetMenuBar(std::int16_t id);

// The data of those resources.
Bytes Encode(const DialogLayout& dialog);
Bytes Encode(const std::vector<ControlLayout>& items);
Bytes Encode(const ControlLayout& control);
Bytes Encode(const MenuLayout& menu);

}  // namespace platform
