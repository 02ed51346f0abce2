// The window system as a whole: screens, keyboard and mouse, clipboard, beeps, windows by class.
//
// Nothing in platform/ui costs anything until a call needs the window system. That call joins the host's QApplication
// or makes one, offscreen when there is no display, and from then on everything belongs to that application's thread.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/types.h"

namespace platform {

// Call before making a Qt widget. False on the wrong thread, and in a host whose Qt application has no widgets.
bool StartWindowSystem();

// For a program whose job is its window, called before anything else starts: whether that window can be seen. It can
// when a display is named, a display answers there and takes this program, and Qt has the plug-in that speaks to it
// (an X display on another host is asked as Qt would ask it), when the run names Qt's platform itself (as tests and
// unattended runs do) or when a stand-in for the person is set. Otherwise this says so on standard error, in one
// sentence, and is false: the program then ends at once with its failure status, rather than waiting for clicks in a
// window that nobody sees.
bool RequireDisplay();

// For a program that makes its own QApplication, called right after: under the address checker, what Qt keeps to
// itself in ways that the leak checker cannot follow is made known to it, as for the application that the platform
// makes. Elsewhere it does nothing.
void NoteApplicationForLeakCheck();

// Nobody can see a window or answer it. Dialogs then answer themselves: see Dialog::Poll and Dialog::RunModal.
bool IsUnattended();

// Stands in for the person at the screen, display or not: `act` is called whenever the program looks for an event
// and there is none, and, while a dialog has its own event handler, whenever the run loop is idle. An empty function
// ends that.
void SetOperator(std::function<void()> act);

std::vector<Rect> ScreenRects();  // The main screen first.
Rect MainScreenRect();
Rect DesktopRect();  // Around all screens.
int ScreenDepth();   // Bits per pixel.
// The height of what the desktop keeps for itself along the top of the main screen.
std::int16_t MenuBarHeight();

// Lists this program for events under `signature` and from then on answers the workspace's activation event by bringing
// its visible windows to the front; the program is then the front process, as it is whenever one of its windows is
// activated. For programs that run Qt's loop.
void AnswerActivation(OSType signature);

// The key map knows the modifier keys. Command is the keyboard's Ctrl, Option its Alt, and Control the key with the
// system's logo (Super).
enum class KeyMapKey : std::uint8_t { kCommand = 55, kShift = 56, kOption = 58, kControl = 59 };
bool IsKeyDown(KeyMapKey key);
bool IsMouseDown();
Point MouseLocation();  // In screen coordinates.
std::uint32_t DoubleClickTicks();

std::optional<std::string> ClipboardText();
bool SetClipboardText(std::string_view text);

void Beep();
int BeepCount();

enum class WindowClass : std::uint8_t {
  kAlert = 1,
  kModal = 3,
  kFloating = 5,
  kDocument = 6,
  kUtility = 8,
  kToolbar = 12,
};

// Any window of the program, a Dialog's or not. Using one that is gone does nothing.
enum class WindowRef : std::uintptr_t { kNone = 0 };
std::vector<WindowRef> VisibleWindows(WindowClass windowClass);  // The active one first.
bool IsValidWindow(WindowRef window);
void SetWindowVisible(WindowRef window, bool visible);
// Whether the window is collapsed to the desktop's dock or title bar, so that none of its contents shows.
bool IsWindowCollapsed(WindowRef window);

}  // namespace platform
