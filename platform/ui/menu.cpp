/*
 * Builds menu bars and pop-up menus from menu layouts. SetMenuBar loads the layouts, and
 * AttachMenuBar later gives a window a bar made from them; a choice there is posted as an event
 * that names menu and item. PopUpMenuSelect instead waits for its menu to close and returns the
 * choice itself.
 */
#include "platform/ui/api/menu.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <vector>

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/event_queue.h"

#include "platform/core/api/layouts.h"
#include "platform/ui/event_pump.h"
#include "platform/ui/qt_types.h"
#include "platform/ui/windows.h"

namespace platform {
namespace {

struct Menu {
  std::uint16_t id;
  MenuLayout layout;
};

std::vector<Menu> menuBar;

void Fill(QMenu& widget, const Menu& menu) {
  // The menu's id fills the upper half and the item's number, from 1, the lower: item 3 of menu
  // 129 is 0x00810003. Separators are counted too, so numbers match places in the layout.
  std::uint32_t choice = std::uint32_t{menu.id} << 16;
  for (const MenuItemLayout& item : menu.layout.items) {
    ++choice;
    QString caption = Caption(item.text);
    // The text after the tab is only shown beside the caption; no shortcut is registered with Qt.
    if (item.key) caption += '\t' + QKeySequence(Qt::CTRL | Qt::Key(item.key)).toString(QKeySequence::NativeText);
    QAction* action = item.text == "-" ? widget.addSeparator() : widget.addAction(caption);
    action->setEnabled(item.enabled);
    QObject::connect(action, &QAction::triggered, [choice] {
      EventRecord event = NewEvent(kMouseDown, nullptr);
      event.message = choice;
      PostEvent(event);
    });
  }
}

}  // namespace

OSErr SetMenuBar(std::span<const std::int16_t> menuIds) {
  // Gathered apart, so that a layout that fails to load leaves the present menus as they were.
  std::vector<Menu> menus;
  for (const std::int16_t id : menuIds) {
    auto layout = GetMenuLayout(id);
    if (!layout) return layout.error;
    menus.push_back({static_cast<std::uint16_t>(id), std::move(*layout)});
  }
  menuBar = std::move(menus);
  JoinWindowSystem();
  return kNoErr;
}

void AttachMenuBar(QWidget& window) {
  // Only an ordinary top-level window with a layout gets a bar. One whose layout already holds a
  // bar keeps it.
  if (menuBar.empty() || window.windowType() != Qt::Window || !window.layout()) return;
  auto* mainWindow = qobject_cast<QMainWindow*>(&window);
  if (!mainWindow && window.layout()->menuBar()) return;

  QMenuBar* bar = mainWindow ? mainWindow->menuBar() : new QMenuBar(&window);
  if (!mainWindow) window.layout()->setMenuBar(bar);
  for (const Menu& menu : menuBar) Fill(*bar->addMenu(Caption(menu.layout.title)), menu);
}

// Returns the chosen item's number, from 1 with separators counted, or 0 when nothing was chosen.
// `under` and `marked` count the same way, so 0 means no item.
std::int16_t PopUpMenuSelect(const MenuLayout& menu, Point where, std::int16_t under, std::int16_t marked) {
  if (!StartWindowSystem() || IsUnattended()) return 0;
  WatchInput();
  // The wait below lets other code run, which may destroy the menu; the pointer then turns null
  // and ends the loop.
  const QPointer<QMenu> widget = new QMenu;
  std::int16_t chosen = 0, number = 0;
  QAction* atMouse = nullptr;
  for (const MenuItemLayout& item : menu.items) {
    ++number;
    QAction* action = item.text == "-" ? widget->addSeparator() : widget->addAction(Caption(item.text));
    action->setEnabled(item.enabled);
    if (number == marked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (number == under) atMouse = action;
    QObject::connect(action, &QAction::triggered, [&chosen, number] { chosen = number; });
  }
  // Shown rather than run, so that the program's loop, and a scripted person, go on while it is open. Its closing
  // ends the wait at once, before anyone acts on what lies behind it.
  constexpr std::uint32_t kClosed = 'mclo';
  QObject::connect(widget, &QMenu::aboutToHide, [] {
    EventRecord closed = NewEvent(kNullEvent, nullptr);
    closed.message = kClosed;
    PostEvent(closed);
  });
  const auto isClosed = [](const EventRecord& event) { return event.what == kNullEvent && event.message == kClosed; };
  widget->popup(ToQt(where), atMouse);
  // The time limit has the menu's state looked at again every 50 milliseconds, should the closing
  // event have been taken elsewhere.
  while (widget && widget->isVisible() && !TakeEvent(isClosed, std::chrono::milliseconds(50))) {
  }
  FlushEvents(MaskOf(kNullEvent));  // the closing, when the loop saw it another way
  delete widget.data();
  return chosen;
}

}  // namespace platform
