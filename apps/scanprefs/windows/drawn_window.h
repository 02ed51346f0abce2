// A window that stands on the screen before the program waits without drawing.
#pragma once

#include <memory>

class QObject;
class QWidget;

// Shows the window and lets its first drawing reach the screen. Opening a local scanner holds its data source, which
// opens the scanner on the main thread: until that open returns, nothing of the program is drawn, so what tells the
// person to wait, the window and its watch, must be there first.
void ShowDrawn(QWidget& window);

// Lets what the program has changed on the screen so far, such as greyed controls and the watch, reach it.
void DrawPending();

// While it lives, the window takes no input: its controls are greyed, its close box does nothing, and the watch
// stands over it and over every other window of the program. The window system shows no cursor of a window's own over
// a window that takes no input, so the watch is the program's, and a dialog that vanished by its close box while its
// test still ran would come back when the test ended. At its end the window takes input again.
class StandsUnusable {
 public:
  explicit StandsUnusable(QWidget& window);
  ~StandsUnusable();
  StandsUnusable(const StandsUnusable&) = delete;
  StandsUnusable& operator=(const StandsUnusable&) = delete;

 private:
  QWidget& window_;
  std::unique_ptr<QObject> closeBox_;
};
