// The frame that the care plug-ins' offer windows share: the research invitation and the downloader's banner. A
// fixed window whose close box asks its owner first, the page view above a row of two buttons whose right edges stay
// where they are when they are relabelled, the "do not display again" box, and the progress panel that comes down as
// a sheet while an installer downloads.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QWidget;

namespace care {

struct OfferWindowParts {
  std::unique_ptr<QWidget> window;
  QTextBrowser* page = nullptr;
  QCheckBox* box = nullptr;
  QPushButton* defaultButton = nullptr;  // the right one
  QPushButton* secondButton = nullptr;   // left of it
  QDialog* panel = nullptr;
  QLabel* panelText = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* panelCancel = nullptr;
};

struct OfferWindowTexts {
  std::string title;
  std::string box;
  std::string defaultButton;
  std::string secondButton;
  std::string panelCancel;
  std::string panelMessage;  // what the progress panel says it is doing
};

// The buttons take the object names given; `shouldClose` answers the close box. Nothing is connected.
OfferWindowParts MakeOfferWindow(const char* windowName, const OfferWindowTexts& texts, const char* defaultName,
                                 const char* secondName, std::function<bool()> shouldClose);

// The button takes `title` and the width that fits it, its right edge staying.
void RelabelKeepingRightEdge(QPushButton* button, const std::string& title);

// Centred on the main screen, shown and raised.
void ShowCentred(QWidget* window);

}  // namespace care
