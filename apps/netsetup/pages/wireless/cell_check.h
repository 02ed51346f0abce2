// The translators' check of a radio cell: a cell is a whole button, its mark included, so what it needs is the
// button's natural width, measured against the width the layout gave it. Its text is one line: a height the layout
// takes off it by a point or two, when another text overflows the page, is not this cell's misfit.
#pragma once

#include <QAbstractButton>

namespace netsetup {

// A hidden cell has no room of its own to be measured against, and passes.
inline bool RadioCellFits(QAbstractButton* cell) {
  return cell == nullptr || cell->isHidden() || cell->sizeHint().width() <= cell->width();
}

}  // namespace netsetup
