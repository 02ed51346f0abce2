// Alerts and save panels shown as sheets: window-modal dialogs over the wizard's window, opened without a nested
// loop. The end handler hears the button by its number: 1000 for the first, 1001 for the second, 1002 for the third.
#pragma once

#include <QEvent>
#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace netsetup {

enum class AlertStyle { kWarning, kInformational, kCritical };

inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;
inline constexpr int kAlertThirdButtonReturn = 1002;
inline constexpr int kSavePanelOK = 1;
inline constexpr int kSavePanelCancel = 0;

using AlertEnd = std::function<void(int returnCode)>;
using SavePanelEnd = std::function<void(int returnCode, const std::string& path)>;

// Shows the alert over `window`; nothing happens without a window. The first button is "OK" when none is given; the
// second and third only when given. Escape presses the last button, Return the first.
void CallerStartAlertSheet(AlertStyle style, const std::string& message, const std::string& informativeText,
                           const std::string& firstButton, const std::string& secondButton,
                           const std::string& thirdButton, QWidget* window, AlertEnd end);

// 1 for the first button's number, else 0.
int ConvertReturnCodeStartAlertSheet(int returnCode);

// A save panel over `window` that proposes `fileName` and allows only names ending in `fileType`; `end` hears 1 and
// the chosen path, or 0. -1 without a window, else 0.
int CallerRunSavePanelSheet(QWidget* window, const std::string& fileType, SavePanelEnd end,
                            const std::string& fileName);

// Opens a sheet of the caller's own making over `window`, which takes it: window-modal, known to HasAttachedSheet,
// and deleted once it has finished and `end` has heard its result. Nothing happens without a window.
void CallerStartSheet(QDialog* sheet, QWidget* window, std::function<void(int result)> end);

// Whether an alert or save panel is open over the window.
bool HasAttachedSheet(const QWidget* window);

// The event that a window receives after one of its sheets has ended and its end handler has run.
QEvent::Type SheetEndedEventType();

}  // namespace netsetup
