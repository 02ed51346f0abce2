#include "apps/scanprefs/windows/separator_layout.h"

#include <QFontMetrics>
#include <QLocale>
#include <QWidget>

namespace {

QWidget* FindPane(QWidget* window, short id) {
  return window->findChild<QWidget*>(QString::number(id), Qt::FindChildrenRecursively);
}

// Japanese text sits higher in its box than Latin text: its line goes one pixel lower to meet it.
int BaselineNudge() { return QLocale().language() == QLocale::Japanese ? 1 : 0; }

QRect FrameInWindow(QWidget* window, const QWidget* pane) {
  return QRect(pane->mapTo(window, QPoint(0, 0)), pane->size());
}

short Locate(QWidget* window, short refPane, short leftPane, short rightPane, short captionPane, short linePane,
             const QString& text, bool useRef, bool useLeft, bool useRight, short gap, QRect* lineFrame) {
  if (!window) return kLayoutDone;
  QWidget* caption = FindPane(window, captionPane);
  if (!caption) return kLayoutPaneMissing;

  // The caption's box, as edges: it ends where its text ends, and is as high as the text.
  const QRect frame = FrameInWindow(window, caption);
  if (frame.width() < 0 || frame.height() < 0) return kLayoutBadFrame;
  int top = frame.top();
  int leftEdge = frame.left();
  int rightEdge = leftEdge + frame.width();
  int bottom = top + frame.height();
  const QFontMetrics metrics(caption->font());
  const int baseline = top + metrics.ascent() + BaselineNudge();
  if (!text.isEmpty()) {
    const int width = metrics.horizontalAdvance(text);
    if (width > 0) rightEdge = leftEdge + width;
    if (metrics.ascent() + metrics.descent() > 0) bottom = top + metrics.ascent() + metrics.descent();
  }
  SetFrameInWindow(window, caption, QRect(leftEdge, top, rightEdge - leftEdge, bottom - top));

  QWidget* line = FindPane(window, linePane);
  QWidget* ref = useRef ? FindPane(window, refPane) : nullptr;
  QWidget* left = useLeft ? FindPane(window, leftPane) : nullptr;
  QWidget* right = useRight ? FindPane(window, rightPane) : nullptr;
  if (!line || (useRef && !ref) || (useLeft && !left) || (useRight && !right)) return kLayoutPaneMissing;

  int lineRight = window->width() - leftEdge;
  if (useRef) {
    const QRect refFrame = FrameInWindow(window, ref);
    if (refFrame.width() < 0 || refFrame.height() < 0) return kLayoutBadFrame;
    lineRight = refFrame.left() + refFrame.width();
  }
  if (useLeft) {
    const QRect leftFrame = FrameInWindow(window, left);
    lineRight = leftFrame.left() + leftFrame.width() + 2;
  }
  if (useRight) {
    const QRect rightFrame = FrameInWindow(window, right);
    if (rightFrame.width() < 0 || rightFrame.height() < 0) return kLayoutInvertedRight;
    lineRight = rightFrame.left() - 8;
  }
  const QRect lineBox(rightEdge + gap, baseline, lineRight - (rightEdge + gap), 1);
  if (lineBox.width() < 0) return kLayoutBadFrame;
  SetFrameInWindow(window, line, lineBox);
  if (lineFrame) *lineFrame = lineBox;
  return kLayoutDone;
}

}  // namespace

void SetFrameInWindow(QWidget* window, QWidget* pane, const QRect& frame) {
  QWidget* parent = pane->parentWidget();
  const QPoint origin = parent && parent != window ? parent->mapTo(window, QPoint(0, 0)) : QPoint(0, 0);
  pane->setGeometry(frame.translated(-origin));
}

short LocateSeparateLine(QWidget* window, short refPane, short leftPane, short rightPane, short captionPane,
                         short linePane, const QString& text, bool useRef, bool useLeft, bool useRight, short gap) {
  return Locate(window, refPane, leftPane, rightPane, captionPane, linePane, text, useRef, useLeft, useRight, gap,
                nullptr);
}

short LocateSeparateLineSecond(QWidget* window, short refPane, short leftPane, short rightPane, short captionPane,
                               short linePane, const QString& text, bool useRef, bool useLeft, bool useRight, short gap,
                               QRect* lineFrame) {
  return Locate(window, refPane, leftPane, rightPane, captionPane, linePane, text, useRef, useLeft, useRight, gap,
                lineFrame);
}
