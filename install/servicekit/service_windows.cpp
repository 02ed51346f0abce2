/*
 * Draws the service views as Qt widgets inside the navigator's container and carries the user's
 * clicks back to the views' logic. `MakeView` starts the window system, hands a new window to its
 * logic object, then gives the window a pointer back to that logic as its owner. From there the
 * logic calls `Show` or its like to build a page, the page's buttons and radio buttons call the
 * owner, and the logic answers through `EnableNext`, `MakeSheet` or `Remove`. Pages are children
 * of the container and are held through `QPointer`, so a page that Qt destroys first leaves a null
 * pointer rather than a stale one. The wait view stands apart, being controller and window in one,
 * and `ResponderLink` passes key events from the whole application to the framework controller.
 */
#include "install/servicekit/service_windows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "install/servicekit/banner_fetch.h"
#include "install/servicekit/install_procedure.h"
#include "install/servicekit/portal_view.h"
#include "install/servicekit/reminder_view.h"
#include "install/servicekit/research_view.h"
#include "install/servicekit/updater_view.h"
#include "install/servicekit/view_support.h"
#include "platform/core/api/files.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/page_view.h"
#include "platform/ui/api/sheet.h"

namespace servicekit {
namespace {

// A page that the portal leaves in /tmp: some tens of kilobytes of HTML.
constexpr std::uint64_t kPageMostBytes = 4 << 20;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The root of every service view: white, framed in black, filling the container.
class CustomView : public QWidget {
 public:
  // The size is taken from the container once, here, and the callers compute their layout from it.
  // The page stays hidden until its builder calls `show()`, so it appears complete.
  explicit CustomView(QWidget* container) : QWidget(container) {
    setAutoFillBackground(false);
    if (container) setGeometry(container->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    // A one-pixel outline drawn by QPainter reaches one pixel past the rectangle's width and
    // height. Without the adjustment the right and bottom edges of the frame would fall outside
    // the widget and be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// A `pointSize` of 0 keeps the font's own size. The text is forced to black because the page is
// painted white whatever the desktop's palette, and a dark theme's light text would vanish on it.
QLabel* Label(QWidget* parent, const char* name, const std::string& text, int pointSize = 0, bool bold = false) {
  auto* label = new QLabel(Q(text), parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setAccessibleName(Q(text));
  QFont font = label->font();
  if (pointSize > 0) font.setPointSize(pointSize);
  font.setBold(bold);
  label->setFont(font);
  label->setStyleSheet("color: black");
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, const std::string& text) {
  auto* button = new QPushButton(Q(text), parent);
  button->setObjectName(name);
  button->setAccessibleName(Q(text));
  return button;
}

// The views' layout, in points.
constexpr int kMargin = 24;

// Qt reports -1 as the point size of a font that was set in pixels; 10 stands in for it then, so
// that a heading comes out at 15 points instead of 4.
int SystemSize() { return QApplication::font().pointSize() > 0 ? QApplication::font().pointSize() : 10; }

// A new page for a view, filling the navigator's container; nothing without a container.
QWidget* NewPage(FrameworkController& controller, const char* name) {
  // The container comes as an untyped pointer, so it must really be a `QWidget`; the cast does not
  // check. The callers have to handle the null return before they lay anything out.
  auto* container = static_cast<QWidget*>(controller.CustomView());
  if (!container) return nullptr;
  QWidget* page = new CustomView(container);
  page->setObjectName(name);
  return page;
}

// A title across the page's top, a little larger than the system's text.
QLabel* Heading(QWidget* page, const char* name, const std::string& text, int top = kMargin) {
  QLabel* title = Label(page, name, text, SystemSize() + 5);
  title->setGeometry(kMargin, top, page->width() - 2 * kMargin, 28);
  return title;
}

// Two radio buttons, one above the other, neither chosen at first. `chose` hears 0 for the first, 1 for the second.
struct Choice {
  const char* name;
  // A reference, not a copy: the title has to outlive the call of `ChoicePair`, which copies the
  // text into the radio button and keeps nothing of the `Choice`.
  const std::string& title;
  int top;
};
void ChoicePair(QWidget* page, const Choice& first, const Choice& second, std::function<void(int)> chose) {
  auto* group = new QButtonGroup(page);
  // Exclusivity is kept by hand in the click handler below. As members of a non-exclusive group
  // the radio buttons are not switched by Qt, and a second click on the chosen one would turn it
  // off.
  group->setExclusive(false);
  int tag = 0;
  for (const Choice* choice : {&first, &second}) {
    auto* radio = new QRadioButton(Q(choice->title), page);
    radio->setObjectName(choice->name);
    radio->setGeometry(kMargin, choice->top, page->width() - 2 * kMargin, 24);
    group->addButton(radio, tag++);
  }
  // Sets both buttons from the clicked id, so after a click on tag 1 button 0 is off and button 1
  // is on, even when 1 was on before. `idClicked` comes from clicks and not from `setChecked`, so
  // the loop does not call itself. A repeated click on the same choice is reported again.
  QObject::connect(group, &QButtonGroup::idClicked, page, [group, chose = std::move(chose)](int tag) {
    for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == tag);
    chose(tag);
  });
}

// The narrow layout's own Back and Next along the page's foot; Next starts off, for the view to turn on.
QPushButton* OwnButtons(QWidget* page, const std::string& backTitle, const std::string& nextTitle, bool backShown,
                        std::function<void()> onNext, std::function<void()> onBack = {}) {
  // The row leaves 14 pixels under the 30-pixel buttons: on a page 400 high they run from 356 to
  // 386.
  const int row = page->height() - 44;
  QPushButton* back = Button(page, "backButton", backTitle);
  back->setGeometry(kMargin, row, 100, 30);
  // Back is disabled as well as hidden when the page has nothing to go back to; the button still
  // exists under its object name.
  back->setEnabled(backShown);
  back->setVisible(backShown);
  if (onBack) QObject::connect(back, &QPushButton::clicked, page, std::move(onBack));
  QPushButton* next = Button(page, "nextButton", nextTitle);
  next->setGeometry(page->width() - kMargin - 100, row, 100, 30);
  next->setEnabled(false);
  QObject::connect(next, &QPushButton::clicked, page, std::move(onNext));
  return next;
}

// What the window of every offering view holds: the navigator's controller, the view's logic that hears its clicks,
// and the page that it shows in the navigator's container.
template <typename Face, typename Owner>
class PageWindow : public Face {
 public:
  explicit PageWindow(FrameworkController& controller) : controller_(controller) {}
  // Deleting the page here also ends its click handlers, which capture this window. If the
  // container went first, `view_` is already null and the delete does nothing.
  ~PageWindow() override { delete view_; }
  void SetOwner(Owner* owner) { owner_ = owner; }
  void Remove() override {
    // Removal can be asked for from within a click on one of the page's own buttons, so the widget
    // is destroyed later, from the event loop. `view_` is cleared at once, so that from here on
    // the window counts as having no page.
    if (view_) view_->deleteLater();
    view_ = nullptr;
  }

 protected:
  // A new page in place of the one shown; false, with the old one kept, without a container.
  bool ShowPage(const char* name) {
    // The new page is made before the old one is deleted; that order is what keeps the old page
    // when there is no container. The old page goes immediately, so this must not run inside a
    // signal from one of its widgets.
    QWidget* page = NewPage(controller_, name);
    if (!page) return false;
    delete view_;
    view_ = page;
    return true;
  }

  FrameworkController& controller_;
  // Not owned, and null until `SetOwner` is called. The handlers test it because a page may be
  // shown while the logic is still being constructed.
  Owner* owner_ = nullptr;
  QPointer<QWidget> view_;
};

class WaitWindow : public GdsWaitController {
 public:
  explicit WaitWindow(FrameworkController& controller) : controller_(controller) {}
  ~WaitWindow() override { delete view_; }

  void ShowInvitationView() override {
    auto* container = static_cast<QWidget*>(controller_.CustomView());
    // A second call while the wait view is up leaves it as it is; after `StopWaitView` a call
    // builds a new one.
    if (!container || view_) return;
    view_ = new CustomView(container);
    view_->setObjectName(controller_.IsWideLayout() ? "WaitView_wide" : "WaitView");
    QLabel* message = Label(view_, "waitMessage", LocalizedStringForKey("Localize_Key_Wait_Message"));
    message->setAlignment(Qt::AlignCenter);
    message->setGeometry(20, view_->height() / 2 - 40, view_->width() - 40, 40);
    auto* spinner = new QProgressBar(view_);
    spinner->setObjectName("waitIndicator");
    spinner->setAccessibleName(message->text());
    spinner->setRange(0, 0);  // busy, with no end
    spinner->setGeometry(view_->width() / 2 - 60, view_->height() / 2 + 10, 120, 16);
    view_->show();
  }
  void StopWaitView() override {
    delete view_;
    view_ = nullptr;
  }

 private:
  FrameworkController& controller_;
  QPointer<QWidget> view_;
};

class RegistrationWindow : public PageWindow<RegistrationFace, GdsORegController> {
 public:
  using PageWindow::PageWindow;

  void Show(const Texts& texts, bool narrow) override {
    if (!ShowPage(narrow ? "ORegView" : "ORegView_wide")) return;
    const int width = view_->width();
    QLabel* finish = Label(view_, "finishMessage", texts.finishMessage, 15, true);
    finish->setGeometry(kMargin, kMargin, width - 2 * kMargin, 28);
    Heading(view_, "registTitle", texts.title, 72);
    QLabel* model = Label(view_, "modelName", texts.modelCaption);
    // The caption stays on one line, as its box is 22 pixels high and the guidance starts 30
    // pixels below its top.
    model->setWordWrap(false);
    model->setGeometry(kMargin, 108, width - 2 * kMargin, 22);
    QLabel* guidance = Label(view_, "guidanceMessage", texts.guidance);
    guidance->setGeometry(kMargin, 138, width - 2 * kMargin, 60);

    // The register button fits its title and keeps its centre.
    QPushButton* regist = Button(view_, "registButton", texts.registButton);
    // The place the button would have at its standard width. On a page 600 wide it starts at 220
    // and is 160 wide; a title needing 200 gives 220 + (160 - 200) / 2 = 200, so the centre stays
    // at 300.
    const QRect old(width / 2 - 80, 210, 160, 30);
    const int fitted = regist->sizeHint().width();
    regist->setGeometry(old.x() + (old.width() - fitted) / 2, old.y(), fitted, old.height());
    regist->setDefault(true);
    QObject::connect(regist, &QPushButton::clicked, view_, [this] {
      if (owner_) owner_->PushRegistButton();
    });

    if (narrow) {
      const int row = view_->height() - 44;
      QPushButton* back = Button(view_, "backButton", texts.backButton);
      back->setGeometry(kMargin, row, 100, 30);
      back->setEnabled(false);
      back->hide();
      QPushButton* done = Button(view_, "finishButton", texts.finishButton);
      done->setGeometry(width - kMargin - 100, row, 100, 30);
      QObject::connect(done, &QPushButton::clicked, view_, [this] {
        if (owner_) owner_->PushFinishButton();
      });
    }
    view_->show();
    regist->setFocus();
  }
};

// The page of `url` comes into `view` when it has arrived, while the view shows meanwhile; `failed` is called when it
// does not come. A view that goes first hears nothing more: the fetch goes with it.
struct BannerLoad : QObject {
  using QObject::QObject;
  std::unique_ptr<BannerFetch> fetch;
};
// The fetch is owned by a child object of `view`, which is why the callback can hold `view` as a
// plain pointer. `failed` may be empty; then a page that does not come leaves the view blank.
void LoadBanner(QTextBrowser* view, const std::string& url, std::function<void()> failed) {
  auto* load = new BannerLoad(view);
  load->fetch = std::make_unique<BannerFetch>(url, [view, failed](const std::optional<std::string>& page) {
    if (!page) {
      if (failed) failed();
      return;
    }
    view->setHtml(QString::fromUtf8(page->data(), static_cast<qsizetype>(page->size())));
  });
}

class Indicator : public care::ProgressIndicator {
 public:
  explicit Indicator(QProgressBar* bar) : bar_(bar) {}
  // Progress arrives as a fraction and the bar counts whole steps, so 0.256 becomes step 256. The
  // value is truncated, and QProgressBar ignores one outside its range.
  static constexpr int kSteps = 1000;
  void SetIndeterminate(bool indeterminate) override {
    // A range of 0 to 0 is Qt's way to show a busy bar. Going back to determinate restores the
    // 1000 steps that `SetDoubleValue` counts in.
    if (bar_) bar_->setRange(0, indeterminate ? 0 : kSteps);
  }
  void SetDoubleValue(double value) override {
    if (bar_) bar_->setValue(static_cast<int>(value * kSteps));
  }
  // Starting and stopping need no action: Qt moves a busy bar by itself for as long as its range
  // is 0 to 0.
  void StartAnimation() override {}
  void StopAnimation() override {}

 private:
  QPointer<QProgressBar> bar_;
};

// The window-modal progress sheet on the navigator's window.
class ProgressSheetWindow : public GdsProgressSheet {
 public:
  ~ProgressSheetWindow() override { delete dialog_; }
  // Returns as soon as the sheet is open; the outcome comes later through `didEnd`. When it
  // returns false, `didEnd` has not been taken and will not be called, so the caller must deal
  // with that case itself.
  bool BeginSheetModalForWindow(void* window, std::function<void(int)> didEnd) override {
    auto* parent = static_cast<QWidget*>(window);
    if (!parent) return false;
    didEnd_ = std::move(didEnd);
    auto* sheet = new platform::Sheet(parent);
    dialog_ = sheet;
    dialog_->setObjectName("ProgressBar");
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAccessibleName(Q(LocalizedStringForKey("Localize_Key_Progress_Title")));
    dialog_->setWindowTitle(dialog_->accessibleName());
    auto* layout = new QVBoxLayout(dialog_);
    // What goes on, in words: the download first, the install once the download has ended.
    text_ = new QLabel(Q(LocalizedStringForKey("Localize_Key_Progress_Downloading")), dialog_);
    text_->setObjectName("progressMessage");
    text_->setWordWrap(true);
    layout->addWidget(text_);
    bar_ = new QProgressBar(dialog_);
    bar_->setObjectName("downloadIndicator");
    bar_->setAccessibleName(dialog_->accessibleName());
    bar_->setRange(0, 0);
    bar_->setMinimumWidth(320);
    // Replaces an indicator handed out earlier by `ProgressIndicator`, which dies here. A pointer
    // meant to drive the bar has to be fetched after the sheet has begun.
    indicator_ = std::make_unique<Indicator>(bar_);
    cancel_ = Button(dialog_, "cancelButton", LocalizedStringForKey("Localize_Key_Progress_Cancel_Button"));
    // Code 0 is what `didEnd` hears when the user cancels.
    QObject::connect(cancel_, &QPushButton::clicked, dialog_, [this] { EndSheetModal(0); });
    sheet->SetCancelButton(cancel_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    dialog_->open();
    return true;
  }
  void EndSheetModal(int code) override {
    // Lets the first ending win, be it the cancel button or the program, so `didEnd` runs at most
    // once. The flag is not reset, so an object serves for one sheet; `MakeSheet` returns a new
    // one per call.
    if (!dialog_ || ended_) return;
    ended_ = true;
    // Hidden and not deleted, because this can run inside the click of the sheet's own cancel
    // button. The destructor deletes the dialog.
    dialog_->hide();
    // Comes last, after the state is settled and the sheet is out of sight; nothing of this object
    // is touched once the callback has run.
    if (didEnd_) didEnd_(code);
  }
  care::ProgressIndicator* ProgressIndicator() override {
    // Before a sheet has begun, the caller still gets a usable object: an indicator without a bar,
    // whose calls do nothing.
    if (!indicator_) indicator_ = std::make_unique<Indicator>(nullptr);
    return indicator_.get();
  }
  void EndDownloadInstaller() override {
    // Cancelling ends with the download. The bar goes back to busy, since its steps counted the
    // download.
    SetCancelButtonEnabled(false);
    if (text_) text_->setText(Q(LocalizedStringForKey("Localize_Key_Progress_Installing")));
    if (bar_) {
      bar_->setRange(0, 0);
      bar_->setValue(0);
    }
  }
  void SetCancelButtonEnabled(bool enabled) override {
    if (cancel_) cancel_->setEnabled(enabled);
  }

 private:
  QPointer<QDialog> dialog_;
  QPointer<QLabel> text_;
  QPointer<QProgressBar> bar_;
  QPointer<QPushButton> cancel_;
  std::unique_ptr<Indicator> indicator_;
  std::function<void(int)> didEnd_;
  bool ended_ = false;
};

class PortalWindow : public PageWindow<PortalFace, GdsMXPController> {
 public:
  using PageWindow::PageWindow;

  void Show(const Texts& texts, bool narrow, const std::optional<std::string>& banner) override {
    if (!ShowPage(narrow ? "MXPView" : "MXPView_wide")) return;
    QLabel* title = Heading(view_, "title", texts.title);
    QTextBrowser* web = platform::NewPageView(view_);
    web->setObjectName("guidanceMessage");
    web->setAccessibleName(title->text());
    // Space kept below the banner for the two radio buttons and, in the narrow layout, the button
    // row. On a page 400 high, narrow gives 280: the banner runs from 64 to 280, the radios from
    // 288 to 338, and the buttons start at 356. Wide gives 320, with the radios ending at 378.
    const int bottom = view_->height() - (narrow ? 120 : 80);
    web->setGeometry(kMargin, 64, view_->width() - 2 * kMargin, bottom - 64);
    ChoicePair(view_, {"installRadio", texts.install, bottom + 8}, {"notInstallRadio", texts.notInstall, bottom + 34},
               [this](int tag) {
                 if (owner_) owner_->SelectInstallMatrix(tag);
               });
    if (narrow) {
      next_ = OwnButtons(view_, texts.backButton, texts.nextButton, false, [this] {
        if (owner_) owner_->PushNextButton();
      });
    }
    view_->show();
    // The fetch starts after the page is shown, so the choice can be made while the banner is
    // still on its way.
    if (banner) {
      LoadBanner(web, *banner, [this] {
        if (owner_) owner_->BannerDidFail();
      });
    }
  }
  void EnableNext(bool enabled) override {
    // `next_` is null in the wide layout, which has no Next of its own on the page, and the call
    // then does nothing.
    if (next_) next_->setEnabled(enabled);
  }
  std::unique_ptr<GdsProgressSheet> MakeSheet() override { return std::make_unique<ProgressSheetWindow>(); }

 private:
  QPointer<QPushButton> next_;
};

class UpdaterWindow : public PageWindow<UpdaterFace, GdsFetchwiseController> {
 public:
  using PageWindow::PageWindow;

  void Show(bool appeal, const std::string& title, const std::string& text, const std::string& install,
            const std::string& notInstall) override {
    if (!ShowPage(appeal ? "AppealView" : "GuidanceView")) return;
    Heading(view_, "title", title);
    QLabel* body = Label(view_, "message", text);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text gives way to the choices when there are any. On a page 400 high, the appeal's text
    // is 308 high, down to the margin; otherwise it is 242 high and ends at 310, above the first
    // radio button at 320.
    body->setGeometry(kMargin, 68, view_->width() - 2 * kMargin, view_->height() - 68 - (appeal ? kMargin : 90));
    if (!appeal) {
      const int height = view_->height();
      ChoicePair(view_, {"installRadio", install, height - 80}, {"notInstallRadio", notInstall, height - 52},
                 [this](int tag) {
                   if (owner_) owner_->SelectInstallMatrix(tag);
                 });
    }
    view_->show();
  }
  std::unique_ptr<GdsProgressSheet> MakeSheet() override { return std::make_unique<ProgressSheetWindow>(); }
};

class ReminderWindow : public PageWindow<ReminderFace, GdsRemainderController> {
 public:
  using PageWindow::PageWindow;

  void Show(const Texts& texts, bool narrow) override {
    if (!ShowPage(narrow ? "RemainderView" : "RemainderView_wide")) return;
    Heading(view_, "title", texts.title);
    QLabel* message = Label(view_, "remainderMessage", texts.message);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setGeometry(kMargin, 68, view_->width() - 2 * kMargin, 120);
    ChoicePair(view_, {"installRadio", texts.install, 200}, {"notInstallRadio", texts.notInstall, 228},
               [this](int tag) {
                 if (owner_) owner_->SelectInstallMatrix(tag);
               });
    if (narrow) {
      next_ = OwnButtons(view_, texts.backButton, texts.nextButton, false, [this] {
        if (owner_) owner_->PushNextButton();
      });
    }
    view_->show();
  }
  void EnableNext(bool enabled) override {
    if (next_) next_->setEnabled(enabled);
  }
  std::unique_ptr<GdsProgressSheet> MakeSheet() override { return std::make_unique<ProgressSheetWindow>(); }

 private:
  QPointer<QPushButton> next_;
};

// A pop-up that asks to be filled when it is about to open.
class LazyPopup : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> willPop;
  void showPopup() override {
    // Runs before the base class opens the list, so the items put in by the hook are the ones the
    // user sees in this same opening.
    if (willPop) willPop();
    QComboBox::showPopup();
  }
};

// Pages are changed through its own `NewView` rather than `ShowPage`, since the guidance and the
// questionnaire replace each other from their own buttons.
class ResearchWindow : public PageWindow<ResearchFace, GdsAppletController> {
 public:
  using PageWindow::PageWindow;

  void ShowGuidance(const Texts& texts, bool narrow, const std::optional<std::string>& banner) override {
    QWidget* view = NewView(narrow ? "AppletView" : "AppletView_wide");
    if (!view) return;
    QLabel* title = Heading(view, "guidanceTitle", texts.title);
    QTextBrowser* web = platform::NewPageView(view);
    web->setObjectName("guidanceMessage");
    web->setAccessibleName(title->text());
    const int bottom = view->height() - (narrow ? 120 : 80);
    web->setGeometry(kMargin, 64, view->width() - 2 * kMargin, bottom - 64);
    ChoicePair(view, {"agreeRadio", texts.agree, bottom + 8}, {"disagreeRadio", texts.disagree, bottom + 34},
               [this](int tag) {
                 if (owner_) owner_->SelectAgreementMatrix(tag);
               });
    if (narrow) {
      next_ = OwnButtons(view, texts.backButton, texts.nextButton, false, [this] {
        if (owner_) owner_->PushGuidanceNext();
      });
    }
    view->show();
    if (!banner) return;
    const QUrl url(Q(*banner));
    // A banner address is either fetched or, when it is a file URL, read at once from disk. Both
    // ways report failure through the same call, but for a file it comes before `ShowGuidance`
    // returns.
    if (!url.isLocalFile()) {
      LoadBanner(web, *banner, [this] {
        if (owner_) owner_->WebViewDidFailLoadError();
      });
      return;
    }
    // The page lies in /tmp: only one of root or of this user that nobody else may write is shown.
    const auto page = platform::ReadTrustedFile(url.toLocalFile().toStdString(), kPageMostBytes);
    if (page.error != platform::kNoErr) {
      if (owner_) owner_->WebViewDidFailLoadError();
      return;
    }
    web->setHtml(
        QString::fromUtf8(reinterpret_cast<const char*>(page.value.data()), static_cast<qsizetype>(page.value.size())));
  }

  void ShowQuestionnaire(bool narrow) override {
    QWidget* view = NewView(narrow ? "QuestionnaireView" : "QuestionnaireView_wide");
    if (!view) return;
    const int width = view->width();
    Heading(view, "questionnaireTitle", LocalizedStringForKey("Localize_Key_Applet_Questionair_Title"));
    QLabel* message =
        Label(view, "questionnaireMessage", LocalizedStringForKey("Localize_Key_Applet_Questionair_Message"));
    message->setGeometry(kMargin, 60, width - 2 * kMargin, 40);
    const std::pair<Question, const char*> questions[] = {
        {Question::kSex, "Localize_Key_Applet_Questionair_Sex_Title"},
        {Question::kYearOfBirth, "Localize_Key_Applet_Questionair_BirthOfYear_Title"},
        {Question::kPrinterUsage, "Localize_Key_Applet_Questionair_Printer_Usage_Title"},
        {Question::kPurchaseRoute, "Localize_Key_Applet_Questionair_Printer_Product_Title"},
    };
    // The old entries belong to the page just replaced, which may still be alive until the event
    // loop deletes it; left in the list, they would be found by `Fill`.
    popups_.clear();
    int y = 112;
    for (const auto& [question, caption] : questions) {
      QLabel* label = Label(view, "questionCaption", LocalizedStringForKey(caption));
      label->setGeometry(kMargin, y, 260, 24);
      auto* popup = new LazyPopup(view);
      popup->setObjectName(QString("question%1").arg(static_cast<int>(question)));
      popup->setAccessibleName(label->text());
      // The placeholder takes index 0 until `Fill` replaces the whole list with the logic's items.
      popup->addItem(Q(LocalizedStringForKey("Localize_Key_Applet_Questionair_Select")));
      popup->setGeometry(kMargin + 270, y, width - 2 * kMargin - 270, 26);
      // A plain copy for the lambdas to capture, as a structured binding cannot be captured before
      // C++20.
      const Question asked = question;
      popup->willPop = [this, asked] { Fill(asked); };
      // `activated` is sent for the user's choice and not for changes made by code, so clearing
      // and refilling the list in `Fill` does not reach the logic as an answer.
      QObject::connect(popup, &QComboBox::activated, view, [this, asked](int index) {
        if (owner_) owner_->SelectAnswer(asked, index);
      });
      popups_.emplace_back(question, popup);
      y += 40;
    }
    if (narrow) {
      next_ = OwnButtons(
          view, LocalizedStringForKey("Localize_Key_View_Back_Button"),
          LocalizedStringForKey("Localize_Key_View_Next_Button"), true,
          [this] {
            if (owner_) owner_->PushQuestionnaireNext();
          },
          [this] {
            if (owner_) owner_->PushQuestionnaireBack();
          });
    }
    view->show();
  }

  void EnableNext(bool enabled) override {
    if (next_) next_->setEnabled(enabled);
  }
  std::unique_ptr<GdsProgressSheet> MakeSheet() override { return std::make_unique<ProgressSheetWindow>(); }

 private:
  // A page can give way to the next from a click on one of its own buttons, so it goes once that click is over.
  QWidget* NewView(const char* name) {
    // The old page is given up only once the new one exists, so without a container it stays on
    // show and usable.
    QWidget* page = NewPage(controller_, name);
    if (!page) return nullptr;
    if (view_) view_->deleteLater();
    view_ = page;
    // Cleared by hand because the old page, and its Next button with it, lives on until the event
    // loop deletes it. Otherwise `EnableNext` in the wide layout would go on switching the old
    // button.
    next_ = nullptr;
    return view_;
  }

  // The pop-up that opens is filled the first time it opens.
  void Fill(Question opened) {
    if (!owner_) return;
    const auto fill = owner_->PopUpWillOpen(opened);
    // Without a fill from the logic the pop-up opens with the items it already has.
    if (!fill) return;
    for (auto& [question, popup] : popups_) {
      // The match is on the question named in the fill, and entries whose widget has gone are
      // passed over.
      if (question != fill->question || !popup) continue;
      popup->clear();
      for (const std::string& item : fill->items) popup->addItem(Q(item));
      // Clearing the list lost the selection, so it is set again from the fill, as an index into
      // the items just added.
      popup->setCurrentIndex(fill->selected);
    }
  }

  QPointer<QPushButton> next_;
  std::vector<std::pair<Question, QPointer<LazyPopup>>> popups_;
};

// A view's logic over its window, which tells the logic of each choice and click.
template <typename Window, typename View>
std::unique_ptr<GdsInstallBaseController> MakeView(FrameworkController& controller) {
  // Must succeed before a widget is built, as Qt needs its application object first. The caller
  // gets null when there is no window system.
  if (!platform::StartWindowSystem()) return nullptr;
  auto window = std::make_unique<Window>(controller);
  // Kept because the `unique_ptr` is moved into the logic on the next line. The logic needs its
  // window to be constructed and the window needs the finished logic, so the link back is set
  // last.
  Window* face = window.get();
  auto view = std::make_unique<View>(controller, std::move(window));
  face->SetOwner(view.get());
  return view;
}

}  // namespace

std::unique_ptr<GdsInstallBaseController> MakeResearchView(FrameworkController& controller) {
  return MakeView<ResearchWindow, GdsAppletController>(controller);
}

std::unique_ptr<GdsInstallBaseController> MakeReminderView(FrameworkController& controller) {
  return MakeView<ReminderWindow, GdsRemainderController>(controller);
}

std::unique_ptr<GdsInstallBaseController> MakeUpdaterView(FrameworkController& controller) {
  return MakeView<UpdaterWindow, GdsFetchwiseController>(controller);
}

std::unique_ptr<GdsInstallBaseController> MakePortalView(FrameworkController& controller) {
  return MakeView<PortalWindow, GdsMXPController>(controller);
}

std::unique_ptr<GdsWaitController> MakeWaitWindow(FrameworkController& controller) {
  // Does not go through `MakeView`, as the wait window is itself the controller and has no
  // separate logic to be linked to.
  if (!platform::StartWindowSystem()) return nullptr;
  return std::make_unique<WaitWindow>(controller);
}

std::unique_ptr<GdsInstallBaseController> MakeRegistrationView(FrameworkController& controller) {
  return MakeView<RegistrationWindow, GdsORegController>(controller);
}

std::uint32_t CurrentModifierFlags() {
  if (!platform::StartWindowSystem()) return 0;
  // Asks the window system which keys are down now, rather than relying on the last event Qt
  // handled. Held keys are combined: Control with Shift gives `kControlKeyMask | kShiftKeyMask`.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  std::uint32_t flags = 0;
  if (held & Qt::ControlModifier) flags |= kControlKeyMask;
  if (held & Qt::AltModifier) flags |= kOptionKeyMask;
  if (held & Qt::ShiftModifier) flags |= kShiftKeyMask;
  if (held & Qt::MetaModifier) flags |= kCommandKeyMask;
  return flags;
}

struct ResponderLink::Filter : QObject {
  GdsFrameworkController& controller;
  QPointer<QWidget> window;
  explicit Filter(GdsFrameworkController& owner) : controller(owner) {}
  // A modifier reports on both press and release, with the whole set of held keys read afresh;
  // another key reports on its press alone. The event is then passed on, so the widget with the
  // focus still receives it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool modifier = key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift ||
                            key->key() == Qt::Key_Meta;
      if (modifier) {
        controller.flagsChanged(CurrentModifierFlags());
      } else if (event->type() == QEvent::KeyPress) {
        controller.keyDown();
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

ResponderLink::ResponderLink(void* view, GdsFrameworkController& controller)
    : filter_(std::make_unique<Filter>(controller)) {
  auto* container = static_cast<QWidget*>(view);
  // Without a container or a window system the filter exists but is not installed, and no key
  // reaches the controller.
  if (!container || !platform::StartWindowSystem()) return;
  filter_->window = container->window();
  // The navigator's whole application: the key events go to whichever of its widgets has the focus.
  qApp->installEventFilter(filter_.get());
}

ResponderLink::~ResponderLink() {
  // The application may be gone before the link is. Removing a filter that was never installed
  // does nothing, so the early return in the constructor needs no flag.
  if (qApp) qApp->removeEventFilter(filter_.get());
}

}  // namespace servicekit
