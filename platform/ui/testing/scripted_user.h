// A person at the screen, for tests. The input takes the way that a display's does. Target: platform_ui_testing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/api/dialog.h"

namespace test {

// While one lives, dialogs count as attended. Each step runs once, when a dialog is visible and the program has
// handled all earlier input and looks for more:
//
//   ScriptedUser user;
//   user.Type("12").Then([](Dialog& dialog) { EXPECT_EQ(dialog.Item(4)->Text(), "12"); }).Click(1);
//   EXPECT_EQ(ShowMyDialog(), 1);
class ScriptedUser {
 public:
  using Step = std::function<void(platform::Dialog& front)>;

  ScriptedUser();
  ~ScriptedUser();

  ScriptedUser& Then(Step step);
  // A character, or a KeyCharacter such as kReturnChar.
  ScriptedUser& Press(std::uint8_t character, std::uint16_t modifiers = 0);
  ScriptedUser& Type(std::string_view text);
  // On a check box or radio button, its mark; on any other item, its middle. An item that the dialog does not have
  // fails the case, naming it, and the dialog is cancelled with Escape rather than left waiting.
  ScriptedUser& Click(std::int16_t item);
  // These are in the dialog's coordinates.
  ScriptedUser& ClickAt(Point where);
  ScriptedUser& DoubleClickAt(Point where);
  ScriptedUser& Drag(Point from, Point to);
  // The button pressed and held, and let go: a click in two steps, with others between them.
  ScriptedUser& PressAt(Point where);
  ScriptedUser& ReleaseAt(Point where);
  // The mouse moved there with no button held.
  ScriptedUser& Hover(Point where);
  // Opens a pop-up and picks its item `choice`, counted from 1. No pop-up, or no such choice, fails the case.
  ScriptedUser& Choose(std::int16_t item, int choice);
  // In a menu that is popped up, a click on its item `choice`, from 1; 0 dismisses it with Escape. With no menu up,
  // or no such item, the case fails.
  ScriptedUser& ChooseFromMenu(int choice);
  ScriptedUser& CloseWindow();
  // Collapses the window to the desktop's dock, or opens it out again.
  ScriptedUser& CollapseWindow(bool collapsed = true);

  bool IsDone() const { return steps_.empty(); }

 private:
  std::deque<Step> steps_;
};

// The menu that is popped up: each item's text and whether it is marked. Nothing when none is.
struct MenuItemShown {
  std::string text;
  bool marked = false;
  bool operator==(const MenuItemShown&) const = default;
};
std::optional<std::vector<MenuItemShown>> PoppedUpMenu();

// What the dialog looks like, controls and all.
platform::RGBColor PixelOf(platform::Dialog& dialog, Point where);
bool SaveScreenshot(platform::Dialog& dialog, const std::string& pngFile);

}  // namespace test
