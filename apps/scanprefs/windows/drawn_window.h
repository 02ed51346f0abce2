// A window that stands on the screen before the program waits without drawing.
#pragma once

class QWidget;

// Shows the window and lets its first drawing reach the screen. Opening a local scanner holds its data source, which
// opens the scanner on the main thread: until that open returns, nothing of the program is drawn, so what tells the
// person to wait, the window and its watch, must be there first.
void ShowDrawn(QWidget& window);
