// The program's alerts: a text with an icon and one or two buttons, and the out-of-memory alert.
#pragma once

#include <QString>

class QWidget;

// The icons of the alerts and the progress message: a note, a caution and a stop sign.
enum class AlertIcon { kNote, kCaution, kStop };

// The answers: the default button (Return or Enter) and the cancelling one (Escape).
constexpr int kAlertDefault = 900;
constexpr int kAlertCancel = 901;

// Shows the alert after a beep and waits for a button. `cancelItem` 0 shows the default button alone.
int RunAlert(QWidget* parent, AlertIcon icon, const QString& text, int defaultItem, int cancelItem);

// The alert for memory that ran out, or a dialog or thread that could not be made.
void DoMemoryMessageDlg();
