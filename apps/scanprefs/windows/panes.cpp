#include "apps/scanprefs/windows/panes.h"

#include "apps/scanprefs/records.h"

namespace {

QString CaptionText(int item) { return item ? QString::fromStdString(ProgramString(kTextsList, item)) : QString(); }

}  // namespace

PaneSet::PaneSet(QWidget* view, const std::vector<PaneSpec>& panes) : view_(view) {
  for (const PaneSpec& spec : panes) {
    QWidget* pane = nullptr;
    const QString caption = CaptionText(spec.caption);
    switch (spec.kind) {
      case PaneKind::kButton: pane = new QPushButton(caption, view); break;
      case PaneKind::kRadio: pane = new QRadioButton(caption, view); break;
      case PaneKind::kPopup: {
        auto* popup = new QComboBox(view);
        // The caption stands to the left of the pop-up, as its label.
        auto* label = new QLabel(caption, view);
        label->setGeometry(spec.frame.left() - 80, spec.frame.top(), 76, spec.frame.height());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(popup);
        pane = popup;
        break;
      }
      case PaneKind::kCaption: pane = new QLabel(caption, view); break;
      case PaneKind::kSeparator: {
        auto* line = new QFrame(view);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        pane = line;
        break;
      }
      case PaneKind::kPane: pane = new QWidget(view); break;
      case PaneKind::kList: pane = new QTableWidget(view); break;
      case PaneKind::kEdit: pane = new QLineEdit(view); break;
      case PaneKind::kArrows: {
        auto* up = new QToolButton(view);
        auto* down = new QToolButton(view);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        const int half = spec.frame.height() / 2;
        up->setGeometry(spec.frame.left(), spec.frame.top(), spec.frame.width(), half);
        down->setGeometry(spec.frame.left(), spec.frame.top() + half, spec.frame.width(), half);
        up->setAccessibleName("Up");
        down->setAccessibleName("Down");
        arrows_[spec.id] = {up, down};
        continue;
      }
    }
    pane->setGeometry(spec.frame);
    pane->setObjectName(QString::number(spec.id));
    if (!caption.isEmpty()) pane->setAccessibleName(caption);
    panes_[spec.id] = pane;
  }
}
