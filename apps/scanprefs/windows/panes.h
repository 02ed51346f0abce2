// Windows laid out from a table of panes: each pane has an id, a kind, a frame in its view and a caption, an item of
// the program's texts list.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

enum class PaneKind { kButton, kRadio, kPopup, kCaption, kSeparator, kList, kEdit, kArrows, kPane };

struct PaneSpec {
  int id;
  PaneKind kind;
  QRect frame;
  int caption;  // 0 for none
};

class PaneSet {
 public:
  PaneSet(QWidget* view, const std::vector<PaneSpec>& panes);

  QWidget* Widget() const { return view_; }
  QPushButton* Button(int id) const { return Find<QPushButton>(id); }
  QRadioButton* Radio(int id) const { return Find<QRadioButton>(id); }
  QComboBox* Popup(int id) const { return Find<QComboBox>(id); }
  QLabel* Caption(int id) const { return Find<QLabel>(id); }
  QTableWidget* List(int id) const { return Find<QTableWidget>(id); }
  QLineEdit* Edit(int id) const { return Find<QLineEdit>(id); }
  QFrame* Separator(int id) const { return Find<QFrame>(id); }
  QToolButton* Arrow(int id, bool up) const { return up ? arrows_.at(id).first : arrows_.at(id).second; }

 private:
  template <class Pane>
  Pane* Find(int id) const {
    auto* pane = qobject_cast<Pane*>(panes_.at(id));
    Q_ASSERT(pane);
    return pane;
  }

  QWidget* view_;
  std::map<int, QWidget*> panes_;
  std::map<int, std::pair<QToolButton*, QToolButton*>> arrows_;
};
