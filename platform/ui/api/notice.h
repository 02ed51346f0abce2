// Telling the person at the screen about something while the program is not in front: a notice of the desktop's
// notification service, and a request for attention on the program's windows.
#pragma once

#include <string_view>

namespace platform {

// Shows a notice with a title and a text, under the program's name. False when the session has no notification
// service or it refused. Call on the window system's thread; it waits at most a few seconds for the service.
bool PostDesktopNotice(std::string_view title, std::string_view text);

// Takes back every notice that this program posted and the service may still show: what they told is seen to.
void WithdrawDesktopNotices();

// Asks for attention on the program's visible windows until one is activated; the desktop shows that its own way
// (a blinking task-bar entry, a badge). False when there is no window to mark.
bool RequestAttention();

}  // namespace platform
