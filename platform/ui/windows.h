// What the parts of this library know of one another's windows.
#pragma once

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/event_record.h"

#include <QMargins>
#include <QRect>

class QCoreApplication;
class QObject;
class QString;
class QWheelEvent;
class QWidget;

namespace platform {

// StartWindowSystem, but false where that would have to make the application.
bool JoinWindowSystem();

WindowRef RefOf(const QWidget& window);
// Before the window is first shown.
void SetWindowClass(QWidget& window, WindowClass windowClass);

// The dialog that a native window (a QWindow) shows, or null.
DialogRef DialogOfWindow(const QObject& window);
// The scroll area that holds a dialog's face inside its window.
bool IsDialogFrame(const QWidget& widget);
// Scrolls the face of the dialog that a native window shows, where the window is smaller than the dialog.
void ScrollDialog(const QObject& window, QWheelEvent& wheel);

// What a window manager's frame takes around a window, as this window's or another's shows it; none before any is
// shown.
QMargins FrameOf(const QWidget& window);
// The available area of the screen that a window would stand on at `wanted`, less its frame.
QRect ScreenRoom(const QWidget& window, const QRect& wanted);
// Where a window of `wanted`'s size goes, moved no further than it must to lie inside `room`.
QPoint MovedInside(const QRect& wanted, const QRect& room);
// Where a window that asks for `wanted` goes, and how large it is, so that it lies inside `room`.
QRect BoundedPlace(const QRect& wanted, const QRect& room);
// The size of a window whose content of the `asked` size scrolls inside `room` one way only: wider, or taller, by the
// bar that it scrolls with, where the room allows, so that the bar takes none of what the content shows and the
// content need not scroll the other way as well.
QSize WithRoomForBar(const QWidget& window, QSize asked, const QRect& room);

// The text without the characters that change the direction in which what follows them is drawn (embeddings,
// overrides, isolates and the direction marks): in a name from outside they only serve to make it look like another
// name, "evil\u202egpj.exe" drawn as "evilexe.jpg". Every text that a label, a table's cell, a button or a text
// view draws goes through this first.
QString WithoutDirectionControls(const QString& text);
bool HoldsDirectionControls(const QString& text);

// Gives a main window that is about to appear the program's menus.
void AttachMenuBar(QWidget& window);

// Makes a filter of every event of the application with `make`, which gets the application as the filter's parent,
// so that the filter lives as long as the application. A bundle that brings this library in may be loaded on another
// thread than the application's: the filter is then made and installed on the application's thread, soon after.
void FilterApplicationEvents(QCoreApplication& application, QObject* (*make)(QObject* parent));

}  // namespace platform
