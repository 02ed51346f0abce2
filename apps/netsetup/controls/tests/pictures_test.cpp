// Every picture and movie that the framework's resource map names is there as the build laid it out, and the
// pictures draw, the program's icon too. With NETSETUP_SHOTS set, a sheet of them all is kept for a person to see.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Picks names out of the map by pattern, not with an XML parser, so an entry spelled otherwise,
// say with its attributes swapped, is passed over silently. A map that cannot be read gives an
// empty list. The caller's check of the count catches both.
QStringList MappedFiles() {
  std::ifstream map(RESOURCE_MAP);
  std::stringstream text;
  text << map.rdbuf();
  QStringList names;
  const QRegularExpression file(R"re(<File id="[A-Z_]+" name="([^"]+)"/>)re");
  for (const auto& match : file.globalMatch(QString::fromStdString(text.str()))) names << match.captured(1);
  return names;
}

TEST(Pictures, EveryMappedFileIsThereAndDraws) {
  // Qt chooses its platform plugin while the application is constructed, so this must come first.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "netsetup_pictures_test";
  static char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);

  const QStringList names = MappedFiles();
  ASSERT_EQ(names.size(), 21) << "16 pictures and 5 movies";
  const fs::path folder = fs::path(WIZARD_SETTINGS) / "UI/00/Default";
  // Four columns and five rows of 330 by 210 cells make 1320 by 1050. The 16 pictures fill four
  // rows, and the last row is left for the icon.
  QImage sheet(4 * 330, 5 * 210, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  int drawn = 0;
  for (const QString& file : names) {
    SCOPED_TRACE(file.toStdString());
    const fs::path path = folder / file.toStdString();
    ASSERT_TRUE(fs::is_regular_file(path));
    if (file.endsWith(".ogv")) {
      EXPECT_GT(fs::file_size(path), 1000u) << "a movie of some frames";
      // German and Arabic have each movie with its own caption.
      for (const char* language : {"de", "ar"}) {
        const fs::path captioned = fs::path(WIZARD_SETTINGS) / "UI/00" / language / file.toStdString();
        ASSERT_TRUE(fs::is_regular_file(captioned)) << language;
        EXPECT_GT(fs::file_size(captioned), 1000u) << language;
      }
      // A movie does not raise `drawn`, so it leaves no gap in the sheet.
      continue;
    }
    QSvgRenderer picture(QString::fromStdString(path.string()));
    ASSERT_TRUE(picture.isValid());
    const QSize size = picture.defaultSize();
    EXPECT_TRUE(size.width() >= 16 && size.height() >= 16);
    // With 5 pictures drawn, the next goes to column 1, row 1, and its cell starts at (335, 215),
    // 5 pixels inside the grid.
    const QRect cell(330 * (drawn % 4) + 5, 210 * (drawn / 4) + 5, 320, 200);
    // The picture grows or shrinks to fit the cell in its own proportions: a square one becomes
    // 200 by 200 at the cell's top left.
    picture.render(&painter, QRectF(cell.topLeft(), QSizeF(size.scaled(cell.size(), Qt::KeepAspectRatio))));
    ++drawn;
  }
  EXPECT_EQ(drawn, 16);
  const QString mirrored = QString::fromStdString((fs::path(WIZARD_SETTINGS) / "UI/00/ar/background.svg").string());
  EXPECT_TRUE(QSvgRenderer(mirrored).isValid());
  QSvgRenderer icon(QString(WIZARD_ARTWORK) + "/NetSetupWizard.svg");
  ASSERT_TRUE(icon.isValid());
  // The icon takes the last cell of the fifth row, at (995, 845).
  icon.render(&painter, QRectF(330 * 3 + 5, 210 * 4 + 5, 200, 200));
  // Painting must be over before the image is saved.
  painter.end();
  if (const char* shots = std::getenv("NETSETUP_SHOTS")) sheet.save(QString(shots) + "/wizard_pictures.png");
}

}  // namespace
