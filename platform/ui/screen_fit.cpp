// Windows of a fixed size that are larger than the screen they open on.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "platform/ui/api/plain_text.h"
#include "platform/ui/windows.h"

namespace platform {
namespace {

// The size that the program gave a window that is now smaller, its content scrolling inside it.
constexpr char kAskedSize[] = "olvexAskedSize";
// The size that the screen left it.
constexpr char kBoundedSize[] = "olvexBoundedSize";
// Shown, and not yet active since.
constexpr char kFirstActivation[] = "olvexFirstActivation";
// The size that a scrolling window's content was given, before it gave up the room of a bar.
constexpr char kContentAsked[] = "olvexContentAsked";
// The content that a scrolling window made to hold what it had: its controls, placed by hand or by a layout.
constexpr char kContentName[] = "olvexScreenFitContent";

// The kinds of window that a program places and sizes; menus, tool tips and the like are placed by Qt.
bool IsPlaceable(const QWidget& window) {
  if (!window.isWindow()) return false;
  switch (window.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool: return true;
    default: return false;
  }
}

bool IsFixedWindow(const QWidget& window) {
  return IsPlaceable(window) && window.minimumSize() == window.maximumSize();
}

// The dialogs of numbered items bound themselves: their input takes another way.
bool BoundsItself(const QWidget& window) {
  for (const QObject* child : window.children()) {
    if (child->isWidgetType() && IsDialogFrame(*static_cast<const QWidget*>(child))) return true;
  }
  return false;
}

QScrollArea* ScrollerOf(const QWidget& window) {
  return window.property(kAskedSize).isValid()
             ? window.findChild<QScrollArea*>("olvexScreenFit", Qt::FindChildrenRecursively)
             : nullptr;
}

void Settle(QWidget& content);

// The arrows and paging keys go on to the window, as they did before it scrolled.
class Scroller final : public QScrollArea {
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
  // How much of its content's size a bar takes depends on the room that the window now has.
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    if (widget()) Settle(*widget());
  }
};

// A window's menu bar, which stays at its top above the scrolling content: its layout's, or one that its program
// placed there by hand.
QWidget* MenuBarOf(const QWidget& window) {
  if (window.layout() && window.layout()->menuBar()) return window.layout()->menuBar();
  return window.findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

int MenuBarHeight(const QWidget& window) {
  const QWidget* bar = MenuBarOf(window);
  return bar ? bar->height() : 0;
}

// The size of a wrapped window's content: all that the window holds but its menu bar.
QSize ContentSize(const QWidget& window, QSize size) { return size - QSize(0, MenuBarHeight(window)); }

// The widget that a scrolling window's area shows, when this is one.
QWidget* ScrolledContent(QWidget& widget) {
  QWidget* viewport = widget.parentWidget();
  auto* scroller = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
  return scroller && scroller->objectName() == "olvexScreenFit" && scroller->widget() == &widget ? &widget : nullptr;
}

// The least size of what a scrolling window holds: what its layout needs, or the room of the controls placed in it by
// hand with a layout's margin past them, or what it had if less. A widget of the program's own without a layout,
// which may draw anywhere in it, needs all the size that it was given.
QSize LeastContent(const QWidget& content, QSize asked) {
  if (const QLayout* layout = content.layout()) return layout->totalMinimumSize();
  if (content.objectName() != kContentName) return asked;
  QRect held;
  for (const QObject* child : content.children()) {
    const auto* widget = child->isWidgetType() ? static_cast<const QWidget*>(child) : nullptr;
    if (widget && !widget->isWindow()) held |= widget->geometry();
  }
  if (held.isEmpty()) return asked;
  const QStyle* style = content.style();
  const QSize margin(style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &content),
                     style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, &content));
  const QSize reach(held.right() + 1, held.bottom() + 1);
  return (reach + margin).boundedTo(asked.expandedTo(reach));
}

// The width and the height that a label had before it was made to wrap to the width that its window shows.
constexpr char kUnwrappedWidth[] = "olvexUnwrappedWidth";
constexpr char kUnwrappedHeight[] = "olvexUnwrappedHeight";

// Content that cannot be as narrow as its window shows it (a picture, a row of controls, a column of a fixed width
// beside it) scrolls across; its texts that wrap still wrap to the width that is seen, where their longest word
// allows, so that a sentence does not run past the right edge: each text that a layout places gives up what lies
// beyond it, and asks for the height of its lines at that width, which the layout would not ask for itself. `shown`
// is that width, or 0 where the content does not scroll across, and the texts take back what they had. A text that its
// program placed by hand keeps its box.
void WrapTextsToShownWidth(QWidget& content, int shown) {
  if (QLayout* layout = content.layout(); layout && shown > 0) layout->activate();
  const QStyle* style = content.style();
  const int margin = style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &content);
  for (QLabel* label : content.findChildren<QLabel*>()) {
    const QWidget* parent = label->parentWidget();
    if (!label->wordWrap() || !parent || !parent->layout() || label->isWindow()) continue;
    const QVariant kept = label->property(kUnwrappedWidth);
    if (!kept.isValid() && (shown <= 0 || !label->isVisibleTo(&content))) continue;
    const int widest = kept.isValid() ? kept.toInt() : label->maximumWidth();
    const int lowest = kept.isValid() ? label->property(kUnwrappedHeight).toInt() : label->minimumHeight();
    int width = widest, height = lowest;
    if (shown > 0) {
      // A text only ever gives up more while its window scrolls across, so that one which a narrower width moves
      // (centred, or right of a stretch) comes to rest; its height follows its text, which may have been set anew.
      const int room = shown - label->mapTo(&content, QPoint()).x() - margin;
      width = std::min(widest, label->maximumWidth());
      if (room < width && room >= label->minimumSizeHint().width()) width = room;
      if (width < widest) height = std::max(lowest, label->heightForWidth(width));
    }
    if (!kept.isValid()) {
      if (width == widest) continue;
      label->setProperty(kUnwrappedWidth, widest);
      label->setProperty(kUnwrappedHeight, lowest);
    }
    if (label->maximumWidth() != width) label->setMaximumWidth(width);
    if (label->minimumHeight() != height) label->setMinimumHeight(height);
  }
}

// What a scrolling window holds takes the size that it was given, and never less than its layout needs: a text that
// grows after the window opened would otherwise be cut off, and the controls below it squeezed together. It is no
// wider than the window shows, though, where its controls can be that narrow: a text that wraps then wraps to the
// width that is seen, and only content that cannot be so narrow scrolls across. Where it scrolls one way only, it
// gives up, the other way, the room of the bar that it scrolls with, as far as its controls allow: else a second bar
// would scroll it by no more than that bar's width, to show nothing but a margin.
void Settle(QWidget& content) {
  int shown = 0;
  const QSize asked = content.property(kContentAsked).toSize();
  const QLayout* layout = content.layout();
  QSize size = layout ? asked.expandedTo(layout->totalMinimumSize()) : asked;
  // A text that wraps needs more lines at a lesser width.
  const auto leastAt = [&](int width) {
    return layout && layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(width) : 0;
  };
  const auto heightAt = [&](int width) { return std::max(size.height(), leastAt(width)); };
  QWidget* viewport = content.parentWidget();
  if (auto* scroller = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
      scroller && scroller->widget() == &content) {
    const QSize room = scroller->maximumViewportSize();
    const QSize least = LeastContent(content, asked).boundedTo(size);
    const auto widthIn = [&](int visible) { return std::max(least.width(), std::min(size.width(), visible)); };
    int width = widthIn(room.width());
    int height = heightAt(width);
    // Taller than it shows, it scrolls down, and its bar takes of the width.
    if (height > room.height()) {
      width = widthIn(room.width() - scroller->verticalScrollBar()->sizeHint().width());
      height = heightAt(width);
    }
    if (width > room.width() && height <= room.height()) {
      const int low = room.height() - scroller->horizontalScrollBar()->sizeHint().height();
      height = std::max({least.height(), leastAt(width), std::min(height, low)});
    }
    size = QSize(width, height);
    // Wider than it shows, it scrolls across; what it shows is as wide as the viewport less the bar that scrolls down.
    if (width > room.width()) {
      shown = room.width() - (height > room.height() ? scroller->verticalScrollBar()->sizeHint().width() : 0);
    }
  } else {
    size.setHeight(heightAt(size.width()));
  }
  if (content.size() != size || content.minimumSize() != size || content.maximumSize() != size)
    content.setFixedSize(size);
  WrapTextsToShownWidth(content, shown);
}

void SizeContent(QWidget& content, QSize size) {
  content.setProperty(kContentAsked, size);
  Settle(content);
}

QScrollArea* NewScroller() {
  auto* scroller = new Scroller;
  scroller->setObjectName("olvexScreenFit");
  scroller->setFrameShape(QFrame::NoFrame);
  // Tab goes from control to control as before; the bars are for the mouse and the wheel.
  for (QWidget* widget :
       {static_cast<QWidget*>(scroller), scroller->viewport(), static_cast<QWidget*>(scroller->verticalScrollBar()),
        static_cast<QWidget*>(scroller->horizontalScrollBar())}) {
    widget->setFocusPolicy(Qt::NoFocus);
  }
  return scroller;
}

// Moves what the window holds into a scrolling area of the same size; the order of Tab stays, since every control
// stays in the same window.
void Wrap(QWidget& window, QSize asked) {
  window.setProperty(kAskedSize, asked);
  if (auto* main = qobject_cast<QMainWindow*>(&window)) {
    QWidget* central = main->centralWidget();
    if (!central) return;
    // What the window gives up of the size it has, or gains, its central widget does.
    const QSize size = (central->size() + asked - window.size()).expandedTo(central->minimumSize());
    QScrollArea* scroller = NewScroller();
    scroller->setParent(main);
    main->takeCentralWidget();
    central->setParent(scroller);
    scroller->setWidget(central);
    SizeContent(*central, size);
    main->setCentralWidget(scroller);
    central->show();
    return;
  }
  QScrollArea* scroller = NewScroller();
  scroller->setParent(&window);
  auto* content = new QWidget(scroller);
  content->setObjectName(kContentName);
  content->setFixedSize(ContentSize(window, asked));
  // The menu bar stays at the window's top, where the menus are found whatever the content shows.
  QWidget* bar = MenuBarOf(window);
  // Controls placed by hand below a menu bar move up with the content by its height.
  const int below = window.layout() ? 0 : MenuBarHeight(window);
  QList<QWidget*> children;
  for (QObject* child : window.children()) {
    if (child->isWidgetType() && child != scroller && child != bar) children.push_back(static_cast<QWidget*>(child));
  }
  // Qt moves a layout, with the widgets that it places, from the widget that has it to one that has none.
  if (QLayout* layout = window.layout()) {
    if (layout->menuBar()) layout->setMenuBar(nullptr);
    content->setLayout(layout);
  }
  for (QWidget* child : children) {
    if (child->parentWidget() != &window || child->isWindow()) continue;
    const bool explicitlyHidden = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
    const QRect geometry = child->geometry();
    child->setParent(content);
    child->setGeometry(geometry.translated(0, -below));
    if (!explicitlyHidden) child->show();
  }
  scroller->setWidget(content);
  SizeContent(*content, ContentSize(window, asked));
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (bar) column->setMenuBar(bar);
  column->addWidget(scroller);
  scroller->show();
  content->show();
}

void MoveTo(QWidget& window, QPoint topLeft) {
  if (topLeft != window.geometry().topLeft()) window.move(topLeft - (window.geometry().topLeft() - window.pos()));
}

// The least size that a window's layout or its program allows it, at that width. Qt leaves the lines of a text that
// wraps out of a window's least size, and bounds a window that it sizes itself to two thirds of the screen: on a
// small screen, or at a large scale, the text was cut off where the screen had room for it.
QSize LeastSize(const QWidget& window, int width) {
  QSize least = window.minimumSize();
  if (const QLayout* layout = window.layout(); layout && layout->sizeConstraint() != QLayout::SetNoConstraint) {
    least = least.expandedTo(layout->totalMinimumSize());
    if (layout->hasHeightForWidth())
      least.setHeight(std::max(least.height(), layout->totalMinimumHeightForWidth(std::max(width, least.width()))));
  }
  return least;
}

// The width that a window has in the room.
int WidthIn(const QWidget& window, const QRect& room) { return std::min(window.width(), room.width()); }

// A window that may be resized, but not as small as the room: it scrolls as a fixed one does.
bool LeastExceeds(const QWidget& window, const QRect& room) {
  const QSize least = LeastSize(window, WidthIn(window, room));
  return least.width() > room.width() || least.height() > room.height();
}

// A window that can be resized as small as the room: kept on this screen, and no larger than it. One that its
// program placed itself, at a place saved on another screen perhaps, is moved inside; one that it did not place is
// moved only when it is too large, Qt placing the others later, a dialog over its parent.
// A window smaller than its least size grows to it, and is moved only where it then goes past the room.
void FitResizable(QWidget& window, const QRect& room) {
  const QRect wanted = window.geometry();
  const QSize least = LeastSize(window, WidthIn(window, room));
  const bool tooSmall = wanted.width() < least.width() || wanted.height() < least.height();
  if (room.contains(wanted) && !tooSmall) return;
  const bool tooLarge = wanted.width() > room.width() || wanted.height() > room.height();
  if (!tooLarge && !tooSmall && !window.testAttribute(Qt::WA_Moved)) return;
  const QSize size = wanted.size().boundedTo(room.size()).expandedTo(least);
  if (size != wanted.size()) window.resize(size);
  const QRect grown(wanted.topLeft(), size);
  if (tooLarge || window.testAttribute(Qt::WA_Moved) || !room.contains(grown)) MoveTo(window, MovedInside(grown, room));
}

// A window whose frame goes past the room of its screen.
bool Exceeds(const QWidget& window) {
  if (!IsPlaceable(window) || BoundsItself(window)) return false;
  const QRect room = ScreenRoom(window, window.geometry());
  return !room.isEmpty() && (window.width() > room.width() || window.height() > room.height());
}

void Fit(QWidget& window) {
  const bool wrapped = window.property(kAskedSize).isValid();
  if (!wrapped && BoundsItself(window)) return;
  if (!wrapped && !IsPlaceable(window)) return;
  if (!wrapped && !IsFixedWindow(window)) {
    const QRect room = ScreenRoom(window, window.geometry());
    if (room.isEmpty()) return;
    if (!LeastExceeds(window, room)) return FitResizable(window, room);
  }
  // A window that may be resized keeps, of the size its program gave it, what the room has space for, and no less
  // than its least size: its content scrolls only the way that the least size does not fit.
  const QSize asked = wrapped ? window.property(kAskedSize).toSize()
                      : IsFixedWindow(window)
                          ? window.size()
                          : window.size()
                                .boundedTo(ScreenRoom(window, window.geometry()).size())
                                .expandedTo(LeastSize(window, WidthIn(window, ScreenRoom(window, window.geometry()))));
  const QRect wanted(window.geometry().topLeft(), asked);
  const QRect room = ScreenRoom(window, wanted);
  if (room.isEmpty()) return;
  const QSize bounded = asked.boundedTo(room.size());
  if (bounded == asked) {
    // Shown whole, as it would be without this.
    if (wrapped && window.size() != asked) {
      window.setProperty(kBoundedSize, asked);
      window.setFixedSize(asked);
    }
    // Where its program put it, unless that is partly off this screen: a place saved on a larger one, say. One that
    // its program did not place, Qt places later, a dialog over its parent.
    if (window.testAttribute(Qt::WA_Moved)) MoveTo(window, MovedInside(wanted, room));
    return;
  }
  if (!wrapped) Wrap(window, asked);
  const QRect place = BoundedPlace(QRect(wanted.topLeft(), WithRoomForBar(window, asked, room)), room);
  window.setProperty(kBoundedSize, place.size());
  window.setFixedSize(place.size());
  MoveTo(window, place.topLeft());
}

// Of the room of its screen, what a label's least width may take, the rest left for the window's margins and frame.
constexpr int kLabelShareOfRoom = 7;  // eighths

// A label that a layout places, and whose least width would make its window wider than its screen, since its text
// does not wrap or holds a word longer than the screen is wide (a name from a server, a file's path): it wraps, and
// breaks such a word where it must. Else its window would open, or grow, as wide as the text and scroll sideways for
// every line. Looked at as it is first polished, before its window is first laid out, and whenever the layout that
// places it is to be done again, as after its text was set anew.
void KeepWithinRoom(QLabel& label) {
  const QWidget* parent = label.parentWidget();
  if (!parent || !parent->layout() || label.isWindow() || label.textFormat() == Qt::RichText || label.text().isEmpty())
    return;
  const QWidget* window = label.window();
  if (!window || BoundsItself(*window)) return;
  const QRect room = ScreenRoom(*window, window->geometry());
  if (room.isEmpty()) return;
  const int most = room.width() * kLabelShareOfRoom / 8;
  if (label.minimumSizeHint().width() <= most) return;
  if (!label.wordWrap()) label.setWordWrap(true);
  if (label.minimumSizeHint().width() > most) label.setText(WithBreaksInLongWords(label.text()));
}

void KeepLabelsWithinRoom(const QWidget& parent) {
  if (!parent.layout()) return;
  for (QObject* child : parent.children()) {
    if (auto* label = qobject_cast<QLabel*>(child)) KeepWithinRoom(*label);
  }
}

// Lives as long as the application it filters.
class ScreenFit final : public QObject {
 public:
  explicit ScreenFit(QApplication* application) : QObject(application) {
    // A control that takes the focus is brought into view, however the focus came to it.
    // Only a move within the window: one that opens or comes to the front shows its content from the top left.
    connect(application, &QApplication::focusChanged, this, [](QWidget* before, QWidget* now) {
      if (!now || !before || before->window() != now->window()) return;
      if (QScrollArea* scroller = ScrollerOf(*now->window());
          scroller && scroller->widget() && scroller->widget()->isAncestorOf(now)) {
        scroller->ensureWidgetVisible(now, 0, 0);
      }
    });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest && watched->isWidgetType()) {
      KeepLabelsWithinRoom(*static_cast<QWidget*>(watched));
      // What a scrolling window holds grows with its layout, its text set anew or a control shown.
      if (QWidget* content = ScrolledContent(*static_cast<QWidget*>(watched))) Settle(*content);
      return false;
    }
    if (type == QEvent::Polish) {
      if (auto* label = qobject_cast<QLabel*>(watched)) KeepWithinRoom(*label);
      return false;
    }
    const bool placing = type == QEvent::Show || type == QEvent::WindowActivate;
    if ((!placing && type != QEvent::Resize) || !watched->isWidgetType()) return false;
    auto& window = *static_cast<QWidget*>(watched);
    if (!window.isWindow()) return false;
    if (type == QEvent::Show) {
      Fit(window);
      window.setProperty(kFirstActivation, true);
    } else if (type == QEvent::WindowActivate) {
      // Only once it is shown does a window manager's frame show how much room the window really has. Its place is
      // looked at once more then; afterwards it is where the person put it.
      const bool first = window.property(kFirstActivation).toBool();
      window.setProperty(kFirstActivation, QVariant());
      if (first || window.property(kAskedSize).isValid()) Fit(window);
    } else if (!window.property(kAskedSize).isValid()) {
      // A window that was shown whole and grows afterwards, given a new size by its program or by a layout whose
      // content grew, is bounded again. One that fills its screen by the person's choice is left as it is.
      if (window.isVisible() && !window.isFullScreen() && !window.isMaximized() && Exceeds(window)) Fit(window);
    } else if (window.size() == window.property(kBoundedSize).toSize()) {
      return false;
    } else if (qobject_cast<QMessageBox*>(&window)) {
      // A message box sizes itself from its layout whenever it is shown or its text is set, and its layout now holds
      // only the scrolling area: what it asks then is not its content's size, and would leave its text unseen.
      window.setFixedSize(window.property(kBoundedSize).toSize());
    } else {
      // The program gave its window a new size: that is what the content now asks for.
      window.setProperty(kAskedSize, window.size());
      if (!qobject_cast<QMainWindow*>(&window)) {
        if (QScrollArea* scroller = ScrollerOf(window); scroller && scroller->widget())
          SizeContent(*scroller->widget(), ContentSize(window, window.size()));
      }
      Fit(window);
    }
    return false;
  }
};

void InstallScreenFit() {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!application) return;
  // The parent is the application that was given.
  FilterApplicationEvents(
      *application, [](QObject* parent) -> QObject* { return new ScreenFit(static_cast<QApplication*>(parent)); });
}

}  // namespace

QMargins FrameOf(const QWidget& window) {
  const auto frame = [](const QWidget& each) {
    const QRect outer = each.frameGeometry(), inner = each.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
  };
  if (window.isVisible() && !frame(window).isNull()) return frame(window);
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other->isVisible() && !other->isMinimized() && !frame(*other).isNull()) return frame(*other);
  }
  return {};
}

QRect BoundedPlace(const QRect& wanted, const QRect& room) {
  // Along each side that the room cannot hold whole: where the program put the window, when that leaves it at least
  // half the room, else as far in as the room allows.
  const auto along = [](int start, int length, int roomStart, int roomLength) {
    const int roomEnd = roomStart + roomLength;
    // A side that the room holds whole keeps its length, moved in as far as it must: cut short, it would scroll
    // that way too, for nothing.
    if (length <= roomLength) return std::pair(std::clamp(start, roomStart, roomEnd - length), length);
    if (start >= roomStart && roomEnd - start >= roomLength / 2)
      return std::pair(start, std::min(length, roomEnd - start));
    length = std::min(length, roomLength);
    return std::pair(std::clamp(start, roomStart, roomEnd - length), length);
  };
  const auto [left, width] = along(wanted.left(), wanted.width(), room.left(), room.width());
  const auto [top, height] = along(wanted.top(), wanted.height(), room.top(), room.height());
  return {left, top, width, height};
}

QSize WithRoomForBar(const QWidget& window, QSize asked, const QRect& room) {
  const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
  QSize size = asked;
  if (asked.height() > room.height() && asked.width() + bar <= room.width()) size.rwidth() += bar;
  if (asked.width() > room.width() && asked.height() + bar <= room.height()) size.rheight() += bar;
  return size;
}

QPoint MovedInside(const QRect& wanted, const QRect& room) {
  // A window larger than the room keeps its left or top edge at the room's.
  const auto along = [](int start, int length, int roomStart, int roomLength) {
    return std::max(roomStart, std::min(start, roomStart + roomLength - length));
  };
  return {along(wanted.left(), wanted.width(), room.left(), room.width()),
          along(wanted.top(), wanted.height(), room.top(), room.height())};
}

QRect ScreenRoom(const QWidget& window, const QRect& wanted) {
  const QScreen* screen = QGuiApplication::screenAt(wanted.center());
  if (!screen) screen = window.isVisible() ? window.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().marginsRemoved(FrameOf(window)) : QRect();
}

}  // namespace platform

namespace {
void InstallScreenFitAtStart() { platform::InstallScreenFit(); }
}  // namespace

// Runs as each QCoreApplication is made, or at once where one is there when this library is loaded.
Q_COREAPP_STARTUP_FUNCTION(InstallScreenFitAtStart)
