// The direction in which a wireless page lays out its view: that of the layout it is given, or else that of the
// program language's layout of the page's name, so that a page in a language written right to left reads mirrored.
#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <string_view>

namespace netsetup {

class OVBaseViewController;

void LayInPageDirection(QWidget* view, const std::string& layout, std::string_view name);

// The page's view laid in its direction, as a column that begins with the message line, which `message` is given.
QVBoxLayout* MessageColumn(OVBaseViewController& page, const std::string& layout, std::string_view name,
                           QLabel*& message);

}  // namespace netsetup
