// Group captions with a separator line: the caption is fitted to its text, and the line runs from a few pixels after
// the text, on its baseline, to a reference edge. Panes are found in the window by their ids; frames are in the
// window's coordinates. With the program's language Japanese the line lies one pixel lower.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Results: 0 laid out (also without a window); the other values leave what they have not reached as it was.
constexpr short kLayoutDone = 0;
constexpr short kLayoutPaneMissing = -109;
constexpr short kLayoutBadFrame = -50;
constexpr short kLayoutInvertedRight = -30583;

// The line ends at the right edge of `refPane` (with `useRef`; else the window's width less the caption's left), or
// 2 pixels right of `leftPane` (with `useLeft`), or 8 pixels left of `rightPane` (with `useRight`), the later rules
// overriding the earlier.
short LocateSeparateLine(QWidget* window, short refPane, short leftPane, short rightPane, short captionPane,
                         short linePane, const QString& text, bool useRef, bool useLeft, bool useRight, short gap);
// The same, handing back the line's frame, which the caller may place anew.
short LocateSeparateLineSecond(QWidget* window, short refPane, short leftPane, short rightPane, short captionPane,
                               short linePane, const QString& text, bool useRef, bool useLeft, bool useRight, short gap,
                               QRect* lineFrame);
// Sets a pane's frame, given in the window's coordinates.
void SetFrameInWindow(QWidget* window, QWidget* pane, const QRect& frame);
