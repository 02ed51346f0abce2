/*
 * Builds the wizard's fixed-size window in code: a coloured band of steps beside a column with the
 * title, the room for a page and the button row. Clicks, menu items, close requests and the end of
 * a sheet become calls to the delegate, which decides what happens. Pages are lent to the window:
 * ShowPageView takes a root view in, and RemovePageView hands it back without a parent. Closing
 * takes two rounds: an ordinary close event is refused and passed on, and only CloseForGood lets
 * one through.
 */
#include "apps/netsetup/window/main_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "apps/netsetup/window/sheets.h"

namespace netsetup {
namespace {

constexpr int kBandWidth = 190;
constexpr int kStepImageSize = 20;
constexpr QSize kWindowSize(780, 560);

// Drops each ampersand that no other follows, which takes out the mnemonic mark and halves an
// escaped pair: "&Next" gives "Next", and "A && B" gives "A & B".
QString Plain(const QString& title) {
  QString plain = title;
  return plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

}  // namespace

void SetControlTitle(QPushButton* button, const std::string& title) {
  button->setText(QString::fromStdString(title));
  button->setAccessibleName(Plain(button->text()));
}

// A label without a buddy shows ampersands as they stand, so its accessible name needs no
// stripping.
void SetControlTitle(QLabel* label, const std::string& title) {
  label->setText(QString::fromStdString(title));
  label->setAccessibleName(label->text());
}

// The text that an item holds now serves as the lookup key, so a second run would look up the
// translations instead. Separators have no text and are passed over.
void LocalizeMenu(const platform::Bundle* bundle, QMenu* menu, std::string_view table) {
  if (bundle == nullptr || menu == nullptr) return;
  const auto localized = [&](const QString& text) {
    return QString::fromStdString(bundle->LocalizedString(text.toStdString(), table));
  };
  menu->setTitle(localized(menu->title()));
  for (QAction* item : menu->actions()) {
    // A submenu's item is its title, which the submenu gives itself.
    if (item->menu() != nullptr)
      LocalizeMenu(bundle, item->menu(), table);
    else if (!item->text().isEmpty())
      item->setText(localized(item->text()));
  }
}

void LocalizeMenu(const platform::Bundle* bundle, QMenuBar* menuBar, std::string_view table) {
  if (bundle == nullptr || menuBar == nullptr) return;
  // An entry without a submenu yields null here, which the other overload ignores.
  for (QAction* item : menuBar->actions()) LocalizeMenu(bundle, item->menu(), table);
}

void OVMainWindow::SetStepPaneImage(const QString& path) {
  QImage image;
  // A path that is empty or cannot be loaded leaves the former image in place.
  if (!path.isEmpty() && image.load(path)) m_ibStepPaneView->SetImage(image);
}

OVMainWindow::OVMainWindow(OVMainWindowDelegate& delegate, bool rightToLeft) : m_delegate(delegate) {
  // Child widgets inherit the direction, so right to left puts the band on the right and mirrors
  // the button row without further code.
  setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout(central);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  m_ibStepPaneView = new OVBackgroundView(central);
  m_ibStepPaneView->SetColor(StepPaneFill());
  m_ibStepPaneView->setFixedWidth(kBandWidth);
  auto* steps = new QVBoxLayout(m_ibStepPaneView);
  steps->setContentsMargins(14, 24, 14, 24);
  steps->setSpacing(14);
  QPalette white = m_ibStepPaneView->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  for (int k = 0; k < kSteps; ++k) {
    auto* row = new QHBoxLayout;
    m_ibStepImageView[k] = new QLabel(m_ibStepPaneView);
    m_ibStepImageView[k]->setFixedSize(kStepImageSize, kStepImageSize);
    m_ibStepImageView[k]->setScaledContents(true);
    m_ibStepPaneTF[k] = new QLabel(m_ibStepPaneView);
    m_ibStepPaneTF[k]->setWordWrap(true);
    m_ibStepPaneTF[k]->setPalette(white);
    QFont font = m_ibStepPaneTF[k]->font();
    font.setBold(true);
    m_ibStepPaneTF[k]->setFont(font);
    row->addWidget(m_ibStepImageView[k], 0, Qt::AlignTop);
    // The title takes what the image leaves: 190 less margins of 28 and an image of 20 is 142
    // pixels, less the row's spacing. Longer titles wrap there.
    row->addWidget(m_ibStepPaneTF[k], 1);
    steps->addLayout(row);
  }
  steps->addStretch(1);
  columns->addWidget(m_ibStepPaneView);

  auto* page = new QVBoxLayout;
  page->setContentsMargins(20, 16, 20, 14);
  page->setSpacing(12);
  m_ibTitlePaneTF = new QLabel(central);
  QFont titleFont = m_ibTitlePaneTF->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  m_ibTitlePaneTF->setFont(titleFont);
  m_ibTitlePaneTF->setWordWrap(true);
  page->addWidget(m_ibTitlePaneTF);

  m_ibContentView = new QWidget(central);
  auto* content = new QVBoxLayout(m_ibContentView);
  content->setContentsMargins(0, 0, 0, 0);
  // The only stretch in this column, so the page gets all the height that the title and the bottom
  // row do not need.
  page->addWidget(m_ibContentView, 1);

  auto* bottom = new QHBoxLayout;
  m_ibWaitProgressIndicator = new QProgressBar(central);
  // An empty range makes the bar a busy indicator that shows no amount of progress.
  m_ibWaitProgressIndicator->setRange(0, 0);
  m_ibWaitProgressIndicator->setTextVisible(false);
  m_ibWaitProgressIndicator->setMaximumWidth(120);
  m_ibWaitProgressIndicator->setAccessibleName(QStringLiteral("Working"));
  m_ibWaitProgressIndicator->hide();
  bottom->addWidget(m_ibWaitProgressIndicator);
  // One row, in the order of the desktop's wizards: Back, then Next or Finish, then Cancel at the end; Help keeps
  // the left edge, and Edit and Skip stand before Back. The row is laid out here rather than by the toolkit's
  // button box, whose order follows the desktop's dialogs and put Next before Back.
  auto* buttons = new QWidget(central);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  // Appends to the row, so the order of the calls below is the order on screen, and by default the
  // Tab order too.
  const auto add = [&](const char* title) {
    auto* button = new QPushButton(QString::fromUtf8(title), buttons);
    row->addWidget(button);
    return button;
  };
  m_ibHelpBtn = add("Help");
  row->addStretch(1);
  m_ibEditBtn = add("Edit");
  m_ibSkipBtn = add("Skip");
  m_ibBackBtn = add("Back");
  m_ibNextBtn = add("Next");
  m_ibCancelBtn = add("Cancel");
  // This window is not a dialog, so the default mark alone does not bring Return here from a
  // field; keyPressEvent does that.
  m_ibNextBtn->setDefault(true);
  for (QPushButton* button : {m_ibHelpBtn, m_ibBackBtn, m_ibEditBtn, m_ibSkipBtn, m_ibCancelBtn, m_ibNextBtn}) {
    button->setAutoDefault(false);
    button->setAccessibleName(Plain(button->text()));
  }
  connect(m_ibNextBtn, &QPushButton::clicked, this, [this] { m_delegate.ActNextBtn(); });
  connect(m_ibBackBtn, &QPushButton::clicked, this, [this] { m_delegate.ActBackBtn(); });
  connect(m_ibEditBtn, &QPushButton::clicked, this, [this] { m_delegate.ActEditBtn(); });
  connect(m_ibSkipBtn, &QPushButton::clicked, this, [this] { m_delegate.ActSkipBtn(); });
  connect(m_ibCancelBtn, &QPushButton::clicked, this, [this] { m_delegate.ActCancelBtn(); });
  connect(m_ibHelpBtn, &QPushButton::clicked, this, [this] { m_delegate.ActHelpBtn(); });
  bottom->addWidget(buttons, 1);
  page->addLayout(bottom);
  columns->addLayout(page, 1);

  setCentralWidget(central);
  // With the band and the side margins taken off, a page has 780 - 190 - 40 = 550 pixels of width,
  // whatever the length of its texts.
  setFixedSize(kWindowSize);
  BuildMenu();
}

void OVMainWindow::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  m_closeAction = file->addAction(QStringLiteral("&Close"));
  m_closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  m_quitAction = file->addAction(QStringLiteral("&Quit"));
  m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  for (QAction* action : {m_closeAction, m_quitAction}) action->setShortcutContext(Qt::ApplicationShortcut);
  connect(file, &QMenu::aboutToShow, this, [this] { RefreshMenu(); });
  // A shortcut fires whatever the item showed last, so the question is asked again.
  connect(m_closeAction, &QAction::triggered, this, [this] {
    if (m_delegate.ShouldClose()) m_delegate.WindowShouldClose();
  });
  connect(m_quitAction, &QAction::triggered, this, [this] {
    if (m_delegate.ShouldClose()) m_delegate.QuitRequested();
  });
}

void OVMainWindow::RefreshMenu() {
  const bool allowed = m_delegate.ShouldClose();
  m_closeAction->setEnabled(allowed);
  m_quitAction->setEnabled(allowed);
}

void OVMainWindow::ShowPageView(QWidget* root) {
  if (root == nullptr) return;
  // Adding the root also makes it a child of the content view, and having a parent is what the
  // page's IsVisible tests. A former page has to be removed first, or both would share the column.
  m_ibContentView->layout()->addWidget(root);
  root->show();
  Relayout();
}

void OVMainWindow::Relayout() {
  // Sizes now, not at the next turn of the loop: what is measured next must see them.
  if (QLayout* layout = centralWidget()->layout()) layout->activate();
  // Comes second because the outer layout must first give the content view its size, which this
  // one then divides.
  m_ibContentView->layout()->activate();
}

void OVMainWindow::RemovePageView(QWidget* root) {
  if (root == nullptr || root->parentWidget() == nullptr) return;
  m_ibContentView->layout()->removeWidget(root);
  root->hide();
  // Without a parent the root no longer dies with the window; the page that made it deletes it. A
  // repeated call ends at the parent test above.
  root->setParent(nullptr);
}

void OVMainWindow::CloseForGood() {
  // Set before close(), which delivers its event at once; otherwise closeEvent would refuse it and
  // ask the delegate again.
  m_closingForGood = true;
  close();
}

void OVMainWindow::closeEvent(QCloseEvent* event) {
  if (m_closingForGood) {
    m_delegate.WindowWillClose();
    event->accept();
    return;
  }
  // The window closes only once the framework has ended; the delegate decides whether to begin that.
  event->ignore();
  if (m_closeButtonEnabled) m_delegate.WindowShouldClose();
}

void OVMainWindow::keyPressEvent(QKeyEvent* event) {
  // Visibility counts as well, because click() itself stops only for a disabled button and would
  // still press a hidden one.
  const auto usable = [](const QPushButton* button) { return button->isVisible() && button->isEnabled(); };
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // A focused button of the row goes ahead itself; anywhere else Return is Next.
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      // The buttons of the row share one parent, which tells them from a page's own buttons. With
      // the focus on Back, Return goes back; in a text field or on a button inside a page, it
      // presses Next.
      QPushButton* target = focused && focused->parentWidget() == m_ibNextBtn->parentWidget() ? focused : m_ibNextBtn;
      if (usable(target)) target->click();
      event->accept();
      return;
    }
    case Qt::Key_Escape:
      if (usable(m_ibCancelBtn)) m_ibCancelBtn->click();
      // Taken even when Cancel is hidden or disabled, so that the key has no other effect.
      event->accept();
      return;
    default: QMainWindow::keyPressEvent(event);
  }
}

bool OVMainWindow::event(QEvent* event) {
  if (event->type() == SheetEndedEventType()) {
    m_delegate.WindowDidEndSheet();
    return true;
  }
  return QMainWindow::event(event);
}

}  // namespace netsetup
