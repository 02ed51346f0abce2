// The button that Escape presses in its window, in every window of a program written directly in Qt: a dialog, a
// plain window or a main window. Qt gives Escape to dialogs alone, and there it hides the dialog without a word to
// whoever runs what the dialog stands for, rather than pressing the dialog's Cancel.
#pragma once

class QAbstractButton;

namespace platform {

// From now on, Escape that the focused control leaves alone presses `button` while it is shown and may be pressed,
// and otherwise does nothing. In a window with no button marked, it presses a button box's button of the reject role.
void SetCancelButton(QAbstractButton& button);

}  // namespace platform
