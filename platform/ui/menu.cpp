#include "platform/ui/api/menu.h"

#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <vector>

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
  std::uint32_t choice = std::uint32_t{menu.id} << 16;
  for (const MenuItemLayout& item : menu.layout.items) {
    ++choice;
    QString caption = Caption(item.text);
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
  if (menuBar.empty() || window.windowType() != Qt::Window || !window.layout()) return;
  auto* mainWindow = qobject_cast<QMainWindow*>(&window);
  if (!mainWindow && window.layout()->menuBar()) return;

  QMenuBar* bar = mainWindow ? mainWindow->menuBar() : new QMenuBar(&window);
  if (!mainWindow) window.layout()->setMenuBar(bar);
  for (const Menu& menu : menuBar) Fill(*bar->addMenu(Caption(menu.layout.title)), menu);
}

}  // namespace platform
