// The controls with which one of several things is chosen.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyleOptionMenuItem>
#include <QStyledItemDelegate>
#include <QTabWidget>

#include "platform/ui/controls/widget_control.h"
#include "platform/ui/event_pump.h"
#include "platform/ui/qt_types.h"

namespace platform {

// A pop-up or tabs.
template <class W>
class MenuControl : public ControlOf<W> {
 public:
  using ControlOf<W>::ControlOf;

  OSErr SetMenu(const MenuLayout& menu) override {
    const QSignalBlocker keepValue(this->View());
    Fill(menu);
    this->SetRange(1, static_cast<std::int32_t>(menu.items.size()));
    return kNoErr;
  }

 private:
  virtual void Fill(const MenuLayout& menu) = 0;

  void ShowValue() override {
    const QSignalBlocker keepValue(this->View());
    this->View().setCurrentIndex(this->Value() - 1);
  }
};

// Draws a pop-up's list as its menu: each row a menu item, checked where its owner marked it. A row that was never
// marked is checked when it is the pop-up's value, as the style's own list shows it.
class MarkedRowsDelegate final : public QStyledItemDelegate {
 public:
  explicit MarkedRowsDelegate(QComboBox& popUp) : QStyledItemDelegate(&popUp), popUp_(popUp) {}

  // Drawn for the list rather than the pop-up, since a style leaves out the check marks of a pop-up's own items.
  void paint(QPainter* painter, const QStyleOptionViewItem& row, const QModelIndex& index) const override {
    const QStyleOptionMenuItem item = MenuItem(row, index);
    popUp_.style()->drawControl(QStyle::CE_MenuItem, &item, painter, List(row));
  }

  QSize sizeHint(const QStyleOptionViewItem& row, const QModelIndex& index) const override {
    const QStyleOptionMenuItem item = MenuItem(row, index);
    return popUp_.style()->sizeFromContents(QStyle::CT_MenuItem, &item, row.rect.size(), List(row));
  }

 private:
  const QWidget* List(const QStyleOptionViewItem& row) const { return row.widget ? row.widget : popUp_.view(); }

  QStyleOptionMenuItem MenuItem(const QStyleOptionViewItem& row, const QModelIndex& index) const {
    QStyleOptionMenuItem item;
    item.initFrom(List(row));
    item.palette = row.palette;
    item.state = QStyle::State_None;
    if (popUp_.window()->isActiveWindow()) item.state |= QStyle::State_Active;
    if ((row.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled)) {
      item.state |= QStyle::State_Enabled;
    } else {
      item.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    if (row.state & QStyle::State_Selected) item.state |= QStyle::State_Selected;
    const QVariant mark = index.data(Qt::CheckStateRole);
    // Only the checked row is checkable, so that the others show no empty box; all keep the check's room.
    item.checked = mark.isValid() ? mark.toInt() == Qt::Checked : index.row() == popUp_.currentIndex();
    item.checkType = item.checked ? QStyleOptionMenuItem::NonExclusive : QStyleOptionMenuItem::NotCheckable;
    item.menuHasCheckableItems = true;
    item.menuItemType = index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                            ? QStyleOptionMenuItem::Separator
                            : QStyleOptionMenuItem::Normal;
    // A menu reads "&" as a mnemonic; the row's name, which may be a person's or a file's, shows as it stands.
    item.text = index.data(Qt::DisplayRole).toString().replace('&', QLatin1String("&&"));
    item.rect = row.rect;
    item.font = popUp_.font();
    item.fontMetrics = QFontMetrics(item.font);
    item.maxIconWidth = 0;
    item.reservedShortcutWidth = 0;
    return item;
  }

  QComboBox& popUp_;
};

class PopUpControl final : public MenuControl<QComboBox> {
 public:
  PopUpControl(ControlKind kind, QWidget& window) : MenuControl(kind, window) {
    QObject::connect(&View(), &QComboBox::activated, [this](int index) {
      NoteValue(index + 1);
      chosen_ = true;
    });
  }

  bool Track(const EventRecord& mouseDown) override {
    chosen_ = false;
    return TrackMouse(View(), mouseDown) && chosen_;
  }

  bool TakeKey(const EventRecord& key) override {
    chosen_ = false;
    return MenuControl::TakeKey(key);
  }

  bool IsHitBy(const EventRecord&) const override { return chosen_; }

  OSErr SetItemMark(std::int16_t item, bool checked) override {
    QStandardItem* entry = Entry(item);
    if (!entry) return kBadParameter;
    // The style's own list shows a check only beside the value, so a pop-up whose owner marks its items draws them.
    if (!marks_) marks_ = new MarkedRowsDelegate(View());
    if (View().itemDelegate() != marks_) View().setItemDelegate(marks_);
    entry->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    return kNoErr;
  }

  std::optional<bool> ItemMark(std::int16_t item) const override {
    const QStandardItem* entry = Entry(item);
    if (!entry) return std::nullopt;
    return entry->data(Qt::CheckStateRole).toInt() == Qt::Checked;
  }

 private:
  QStandardItem* Entry(std::int16_t item) const {
    if (item < 1 || item > View().count()) return nullptr;
    return static_cast<QStandardItemModel*>(View().model())->item(item - 1);
  }

  void Fill(const MenuLayout& menu) override {
    View().clear();
    for (const MenuItemLayout& item : menu.items) {
      if (item.text == "-") {
        View().insertSeparator(View().count());
        continue;
      }
      View().addItem(ToQt(item.text));
      static_cast<QStandardItemModel*>(View().model())->item(View().count() - 1)->setEnabled(item.enabled);
    }
  }

  bool chosen_ = false;
  MarkedRowsDelegate* marks_ = nullptr;  // the pop-up's child
};

// The pages stay empty: what they seem to hold are other items, which the owner shows and hides.
class TabsControl final : public MenuControl<QTabWidget> {
 public:
  TabsControl(ControlKind kind, QWidget& window) : MenuControl(kind, window) {
    QObject::connect(&View(), &QTabWidget::currentChanged, [this](int index) { NoteValue(index + 1); });
  }

  bool Track(const EventRecord& mouseDown) override {
    const std::int32_t before = Value();
    return MenuControl::Track(mouseDown) && Value() != before;
  }

 private:
  void Fill(const MenuLayout& menu) override {
    while (View().count() > 0) delete View().widget(0);
    for (const MenuItemLayout& item : menu.items) View().addTab(new QWidget, Caption(item.text));
  }
};

// A slider, or a scroll bar: the value follows the thumb, and the parts tell a page's step from a drag.
template <class Bar, Qt::Orientation kOrientation>
class SliderControl final : public ControlOf<Bar> {
 public:
  SliderControl(ControlKind kind, QWidget& window) : ControlOf<Bar>(kind, window) {
    View().setOrientation(kOrientation);
    QObject::connect(&View(), &QAbstractSlider::valueChanged, [this](int value) {
      this->NoteValue(value);
      if (tracking_ && action_) action_(this, part_);
    });
    QObject::connect(&View(), &QAbstractSlider::actionTriggered, [this](int action) {
      part_ = action == QAbstractSlider::SliderPageStepSub || action == QAbstractSlider::SliderSingleStepSub
                  ? kPageUpPart
              : action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderSingleStepAdd
                  ? kPageDownPart
                  : kIndicatorPart;
    });
  }

  using ControlOf<Bar>::View;

  // A drag counts wherever it ends.
  bool Track(const EventRecord& mouseDown) override {
    tracking_ = true;
    part_ = kIndicatorPart;
    const bool hit = TrackMouse(View(), mouseDown).has_value();
    tracking_ = false;
    return hit;
  }

  OSErr SetActionProc(ActionProc action) override {
    action_ = std::move(action);
    return kNoErr;
  }

 private:
  void ShowValue() override {
    const QSignalBlocker keepValue(View());
    View().setRange(this->Minimum(), this->Maximum());
    View().setValue(this->Value());
  }

  ActionProc action_;
  bool tracking_ = false;
  std::int16_t part_ = kIndicatorPart;
};

class ListControl final : public FilteredControlOf<QListWidget>, public List {
 public:
  ListControl(ControlKind kind, QWidget& window) : FilteredControlOf(kind, window) {
    View().setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    View().setUniformItemSizes(true);
  }

  // Leaves the cells to an owner who calls Click itself, and may have chosen otherwise since.
  void LeaveToOwner() {
    ownerClicks_ = true;
    View().setFocusPolicy(Qt::NoFocus);
  }

  bool Track(const EventRecord& mouseDown) override {
    if (!CellPoint(mouseDown)) {
      FilteredControlOf::Track(mouseDown);
      return false;
    }
    if (ownerClicks_) return false;
    Focus();
    Click(mouseDown);
    return true;
  }

  ListHandle GetList() override { return this; }

  int RowCount() const override { return View().count(); }

  void SetRowCount(int rows) override {
    while (RowCount() > std::max(rows, 0)) delete View().takeItem(RowCount() - 1);
    while (RowCount() < rows) View().addItem(QString());
  }

  std::string Cell(int row) const override {
    const QListWidgetItem* cell = View().item(row);
    return cell ? cell->text().toStdString() : std::string();
  }

  void SetCell(int row, std::string_view text) override {
    if (QListWidgetItem* cell = View().item(row)) cell->setText(ToQt(text));
  }

  std::optional<int> SelectedRow() const override {
    const QList<QListWidgetItem*> selected = View().selectedItems();
    return selected.isEmpty() ? std::nullopt : std::optional(View().row(selected.front()));
  }

  void Select(int row) override {
    View().clearSelection();
    if (QListWidgetItem* cell = View().item(row)) View().setCurrentItem(cell, QItemSelectionModel::ClearAndSelect);
  }

  void ScrollToSelection() override {
    if (const auto row = SelectedRow()) View().scrollToItem(View().item(*row));
  }

  bool Click(const EventRecord& mouseDown) override {
    const auto point = CellPoint(mouseDown);
    if (!point) return false;
    const int row = View().indexAt(*point).row();
    const bool again = row >= 0 && SelectedRow() == row;
    Select(row);
    return again && (mouseDown.modifiers & kDoubleClickFlag);
  }

 private:
  std::optional<QPoint> CellPoint(const EventRecord& mouseDown) const {
    const QWidget& cells = *View().viewport();
    const QPoint point = cells.mapFromGlobal(ToQt(mouseDown.where));
    return cells.rect().contains(point) ? std::optional(point) : std::nullopt;
  }

  bool ownerClicks_ = false;
};

}  // namespace platform
