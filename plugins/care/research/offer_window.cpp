#include "plugins/care/research/api/offer_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/page_view.h"
#include "platform/ui/api/sheet.h"

namespace care {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The window's fixed layout, in points.
constexpr int kWidth = 560;
constexpr int kHeight = 440;
constexpr int kMargin = 20;
constexpr int kButtonRow = kHeight - 52;
constexpr int kDefaultRight = kWidth - kMargin;
constexpr int kSecondRight = kDefaultRight - 110;
// Room that a button keeps beside its title.
constexpr int kTitleRoom = 20;

class OfferWindow final : public QWidget {
 public:
  explicit OfferWindow(std::function<bool()> shouldClose) : shouldClose_(std::move(shouldClose)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!shouldClose_ || shouldClose_()) {
      event->accept();
    } else {
      event->ignore();
    }
  }

 private:
  std::function<bool()> shouldClose_;
};

QPushButton* Button(QWidget* window, const std::string& title, const char* name, int right) {
  auto* button = new QPushButton(Q(title), window);
  button->setObjectName(name);
  const QSize fitted = button->sizeHint();
  button->setGeometry(right - fitted.width() - kTitleRoom, kButtonRow, fitted.width() + kTitleRoom, fitted.height());
  return button;
}

}  // namespace

OfferWindowParts MakeOfferWindow(const char* windowName, const OfferWindowTexts& texts, const char* defaultName,
                                 const char* secondName, std::function<bool()> shouldClose) {
  OfferWindowParts parts;
  parts.window = std::make_unique<OfferWindow>(std::move(shouldClose));
  QWidget* window = parts.window.get();
  window->setObjectName(windowName);
  window->setFixedSize(kWidth, kHeight);
  window->setWindowTitle(Q(texts.title));

  parts.page = platform::NewPageView(window);
  parts.page->setObjectName("bannerPage");
  parts.page->setAccessibleName(Q(texts.title));
  parts.page->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, kButtonRow - 2 * kMargin - 28);

  parts.box = new QCheckBox(Q(texts.box), window);
  parts.box->setObjectName("doNotDisplayAgain");
  parts.box->adjustSize();
  parts.box->move(kMargin, kButtonRow - 34);

  parts.defaultButton = Button(window, texts.defaultButton, defaultName, kDefaultRight);
  parts.defaultButton->setDefault(true);
  parts.secondButton = Button(window, texts.secondButton, secondName, kSecondRight);

  auto* panel = new platform::Sheet(window);
  parts.panel = panel;
  parts.panel->setObjectName("downloadPanel");
  parts.panel->setWindowTitle(Q(texts.title));
  parts.panel->setWindowModality(Qt::WindowModal);
  auto* panelLayout = new QVBoxLayout(parts.panel);
  parts.panelText = new QLabel(Q(texts.panelMessage), parts.panel);
  parts.panelText->setObjectName("downloadMessage");
  parts.panelText->setWordWrap(true);
  panelLayout->addWidget(parts.panelText);
  parts.progress = new QProgressBar(parts.panel);
  parts.progress->setObjectName("downloadProgress");
  parts.progress->setAccessibleName(Q(texts.title));
  parts.panelCancel = new QPushButton(Q(texts.panelCancel), parts.panel);
  parts.panelCancel->setObjectName("downloadCancel");
  panel->SetCancelButton(parts.panelCancel);
  panelLayout->addWidget(parts.progress);
  panelLayout->addWidget(parts.panelCancel, 0, Qt::AlignRight);
  return parts;
}

void RelabelKeepingRightEdge(QPushButton* button, const std::string& title) {
  const QRect old = button->geometry();
  button->hide();
  button->setText(Q(title));
  const QSize fitted = button->sizeHint();
  const int width = fitted.width() + kTitleRoom;
  button->setGeometry(old.x() + old.width() - width, old.y(), width, fitted.height());
  button->show();
}

void ShowCentred(QWidget* window) {
  const platform::Rect screen = platform::MainScreenRect();
  window->move(screen.left + (screen.right - screen.left - window->width()) / 2,
               screen.top + (screen.bottom - screen.top - window->height()) / 2);
  window->show();
  window->raise();
}

}  // namespace care
