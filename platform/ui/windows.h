// What the parts of this library know of one another's windows.
#pragma once

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/event_record.h"

class QObject;
class QWidget;

namespace platform {

// StartWindowSystem, but false where that would have to make the application.
bool JoinWindowSystem();

WindowRef RefOf(const QWidget& window);
// Before the window is first shown.
void SetWindowClass(QWidget& window, WindowClass windowClass);

// The dialog that a native window (a QWindow) shows, or null.
DialogRef DialogOfWindow(const QObject& window);

// Gives a main window that is about to appear the program's menus.
void AttachMenuBar(QWidget& window);

}  // namespace platform
