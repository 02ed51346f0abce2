// A person at the screen, for tests. The input takes the way that a display's does. Target: platform_ui_testing.
#pragma once

#include <chrono>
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
//
// A dialog still waiting for input `kUnendedDialogBound` after the last step ran was not ended by the script (a step
// that no longer does what it did): the case fails, saying so, and the dialog is cancelled with Escape, as a person
// giving up would do. One that is still waiting as long after that ends the program with a failure, since nothing
// else would end it.
inline constexpr std::chrono::milliseconds kUnendedDialogBound{std::chrono::seconds(20)};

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
  // The script ran out of steps while a dialog went on waiting, and was given up.
  bool GaveUp() const { return givenUp_ > 0; }
  // A bound other than kUnendedDialogBound, for the case that shows the bound at work.
  ScriptedUser& GiveUpAfter(std::chrono::milliseconds bound);

 private:
  void Act();

  std::deque<Step> steps_;
  std::chrono::milliseconds bound_ = kUnendedDialogBound;
  // Since when the dialog in front has waited with no step left to run, on the wall clock: the bound guards the test
  // itself, whatever speed the platform's clock is given.
  std::optional<std::chrono::steady_clock::time_point> idleSince_;
  int givenUp_ = 0;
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
