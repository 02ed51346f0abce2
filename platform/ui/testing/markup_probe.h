// What a window draws of a hostile name. Tests feed programs a name such as kHostileName (from a file, a device or a
// server) and then walk the windows: a finding is a widget that draws that name as markup (a heading, a link, a
// picture) instead of the text as it stands. Target: platform_ui_testing.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace test {

// A name that means harm when it is read as markup: a red heading, a bold telephone number, a link and a local picture.
inline constexpr char kHostileName[] =
    "<h1 style=\"color:red\">SECURITY ALERT</h1><b>Call +1 555 0100</b> <a href=\"https://example.invalid/\">fix</a>"
    "<img src=\"/usr/share/pixmaps/logo.png\">";
// The words of the heading, which every widget that shows the name shows.
inline constexpr char kHostileWords[] = "SECURITY ALERT";

struct MarkupSighting {
  std::vector<std::string> findings;  // DescribeWidget of each that draws the name as markup, each drawn as markup.
  int shown = 0;                      // Visible widgets that show the hostile words at all.
};

// For one widget: nothing when it does not show the hostile words, else whether it draws them as markup.
std::optional<bool> DrawsHostileMarkup(const QWidget& widget);
std::string DescribeWidget(const QWidget& widget);

// Walks every visible widget of the application: labels (message boxes and tool tips among them) and text views.
MarkupSighting WalkForMarkup();

}  // namespace test
