// The window side of the install actions, offscreen: pictures with the key colour and a changed exposure, text
// frames, views, alerts and the save panel answered by a stand-in person, files' own icons, and script fonts.
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "install/actions/api/draw_view.h"
#include "install/script/api/file_set.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/fsspec.h"
#include "platform/ui/api/desktop.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartWindowSystem());
    root_ = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "window";
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    platform::SetOperator({});
    fs::remove_all(root_);
  }
  // Someone at the screen: `act` runs on the first modal window that shows.
  void Answer(std::function<void(QWidget*)> act) {
    platform::SetOperator([] {});
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        timer->stop();
        timer->deleteLater();
        act(modal);
      }
    });
    timer->start(20);
  }
  fs::path root_;
};

// The modal window as the kind that the case expects; any other fails the case and is closed, so that the code that
// opened it returns rather than waiting on an answer that will not come.
template <class Kind>
Kind* Expected(QWidget* modal) {
  if (auto* expected = qobject_cast<Kind*>(modal)) return expected;
  ADD_FAILURE() << "the modal window is a " << modal->metaObject()->className() << ", not a "
                << Kind::staticMetaObject.className();
  modal->close();
  return nullptr;
}

TEST_F(Window, KeyColourBecomesTransparent) {
  QImage source(3, 2, QImage::Format_RGB888);
  source.fill(QColor(10, 20, 30));
  source.setPixelColor(0, 0, QColor(128, 0, 128));
  source.setPixelColor(1, 0, QColor(128, 0, 129));
  const std::string path = (root_ / "key.png").string();
  ASSERT_TRUE(source.save(QString::fromStdString(path)));

  NCImage* image = CDrawUtil::AllocTransBmp(path, true);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->getRepBitmapData(), nullptr) << "the picture keeps the buffer made for it";
  EXPECT_EQ(image->size(), QSize(3, 2));
  EXPECT_EQ(image->pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(image->pixelColor(1, 0), QColor(128, 0, 129, 255));
  EXPECT_EQ(image->pixelColor(2, 1), QColor(10, 20, 30, 255));
  QImage* held = image;
  CDrawUtil::ReleaseTransBmp(&held, true);
  EXPECT_EQ(held, nullptr);

  NCImage* plain = CDrawUtil::AllocTransBmp(path, false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getRepBitmapData(), nullptr);
  EXPECT_EQ(plain->pixelColor(0, 0).alpha(), 255);
  held = plain;
  CDrawUtil::ReleaseTransBmp(&held, false);

  QImage other = source;
  ASSERT_TRUE(CDrawUtil::GetTransBmp(&other, {4, 2})) << "an ordinary picture owns its new pixels";
  EXPECT_EQ(other.size(), QSize(4, 2));
  EXPECT_EQ(other.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(other.pixelColor(3, 0).alpha(), 0) << "beyond the source's width";
  EXPECT_FALSE(CDrawUtil::GetTransBmp(nullptr, {1, 1}));

  std::ofstream(root_ / "text.png") << "no picture";
  EXPECT_EQ(CDrawUtil::AllocTransBmp((root_ / "text.png").string(), true), nullptr);
  QImage hiDpi = source;
  hiDpi.setDevicePixelRatio(2.0);
  const CDrawUtil::Size size = CDrawUtil::SetRealImagePixelSize(&hiDpi);
  EXPECT_EQ(size.width, 3);
  EXPECT_EQ(hiDpi.deviceIndependentSize(), QSizeF(3, 2));
  EXPECT_EQ(CDrawUtil::SetRealImagePixelSize(nullptr).width, 0);
}

TEST_F(Window, ExposureAndFlip) {
  QImage image(1, 2, QImage::Format_RGB888);
  image.setPixelColor(0, 0, QColor(64, 128, 0));
  image.setPixelColor(0, 1, QColor(255, 255, 255));
  const QImage same = CDrawUtil::GetExposureAdjustImage(image, 0, false);
  EXPECT_EQ(same.pixelColor(0, 0), QColor(64, 128, 0));
  const QImage brighter = CDrawUtil::GetExposureAdjustImage(image, 1, false);
  // Twice the light: 128 is 0.216 in linear terms, and 0.432 is 176.
  EXPECT_EQ(brighter.pixelColor(0, 0), QColor(90, 176, 0));
  EXPECT_EQ(brighter.pixelColor(0, 1), QColor(255, 255, 255)) << "white stays white";
  const QImage flipped = CDrawUtil::GetExposureAdjustImage(image, 0, true);
  EXPECT_EQ(flipped.pixelColor(0, 1), QColor(64, 128, 0));
  EXPECT_TRUE(CDrawUtil::GetExposureAdjustImage(QImage(), 1, false).isNull());

  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const QImage fromData = CDrawUtil::GetExposureAdjustImage(
      std::span(reinterpret_cast<const std::uint8_t*>(png.constData()), static_cast<std::size_t>(png.size())), -1,
      false);
  EXPECT_LT(fromData.pixelColor(0, 0).green(), 128);
  EXPECT_TRUE(CDrawUtil::GetExposureAdjustImage(std::span<const std::uint8_t>(), 1, false).isNull());

  QImage canvas(4, 4, QImage::Format_RGBA8888);
  canvas.fill(Qt::transparent);
  QImage red(4, 4, QImage::Format_RGBA8888);
  red.fill(Qt::red);
  {
    QPainter painter(&canvas);
    EXPECT_TRUE(CDrawUtil::DrawCIImage(red, {2, 2, 2, 2}, &painter));
  }
  EXPECT_EQ(canvas.pixelColor(3, 3), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(1, 1).alpha(), 0) << "only the part inside the frame";
  EXPECT_FALSE(CDrawUtil::DrawCIImage(red, {0, 0, 1, 1}, nullptr));
}

TEST_F(Window, TextFramesAndAlignment) {
  const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  const std::string text = "several words that do not fit on one narrow line";
  const CDrawUtil::Size line = CDrawUtil::GetDrawSize(text, font, false, 0);
  const CDrawUtil::Size wrapped = CDrawUtil::GetDrawSize(text, font, true, line.width / 3);
  EXPECT_EQ(wrapped.width, line.width / 3);
  EXPECT_GT(wrapped.height, 2 * line.height);
  EXPECT_EQ(CDrawUtil::GetFontLeading(nullptr), 0);

  const CDrawUtil::Frame frame{10, 20, 400, 100};
  const CDrawUtil::Size margin{2, 3};
  CDrawUtil::Frame out;
  ASSERT_TRUE(CDrawUtil::GetFrameRectWithVAlign("Hi", &font, frame, CDrawUtil::kAlignTop, margin, &out, false));
  const CDrawUtil::Size hi = CDrawUtil::GetDrawSize("Hi", font, false, 0);
  EXPECT_EQ(out.x, 10);
  EXPECT_EQ(out.y, 20);
  EXPECT_DOUBLE_EQ(out.width, hi.width + 4);
  EXPECT_DOUBLE_EQ(out.height, hi.height + 6);
  ASSERT_TRUE(CDrawUtil::GetFrameRectWithVAlign("Hi", &font, frame, CDrawUtil::kAlignBottom, margin, &out, true));
  EXPECT_DOUBLE_EQ(out.y, 20 + 100 - hi.height);
  EXPECT_DOUBLE_EQ(out.width, 404);
  EXPECT_DOUBLE_EQ(out.height, 106 - (100 - hi.height));
  ASSERT_TRUE(CDrawUtil::GetFrameRectWithVAlign("Hi", &font, frame, CDrawUtil::kAlignMiddle, margin, &out, false));
  EXPECT_DOUBLE_EQ(out.y, 20 + (100 - (hi.height + CDrawUtil::GetFontLeading(&font) / 2)) / 2);
  EXPECT_FALSE(CDrawUtil::GetFrameRectWithVAlign("Hi", nullptr, frame, CDrawUtil::kAlignTop, margin, &out, false));
  EXPECT_EQ(&CDrawUtil::ConvertSizeZudFont(font, text, frame), &font);

  QTextEdit view;
  view.resize(100, 50);
  view.setPlainText("kept");
  const CDrawUtil::Frame empty = CDrawUtil::GetTextContainerEmptyRect(&view);
  EXPECT_GT(empty.width, 700);
  EXPECT_GT(empty.height, 0);
  EXPECT_EQ(view.toPlainText(), "kept");
  EXPECT_EQ(view.size(), QSize(100, 50));
}

TEST_F(Window, ViewsAndTheirChildren) {
  QWidget top;
  auto* middle = new QWidget(&top);
  auto* inner = new QWidget(middle);
  auto* sibling = new QWidget(&top);
  top.show();
  EXPECT_EQ(CDrawUtil::GetParentWindow(inner), &top);
  EXPECT_EQ(CDrawUtil::GetParentWindow(nullptr), nullptr);

  CDrawUtil::CallMethodAllSubView(&top, "hide", nullptr, nullptr);
  EXPECT_TRUE(middle->isHidden());
  EXPECT_TRUE(sibling->isHidden());
  EXPECT_FALSE(inner->isHidden()) << "children of children are not called";
  CDrawUtil::CallMethodAllSubView(&top, "show", &top, nullptr);
  EXPECT_TRUE(middle->isHidden()) << "no show that takes an object";

  top.setMouseTracking(true);
  CDrawUtil::RemoveAllTrackingArea(&top);
  EXPECT_FALSE(top.hasMouseTracking());
  CDrawUtil::RemoveAllSubview(middle);
  EXPECT_TRUE(middle->findChildren<QWidget*>().isEmpty());
  CDrawUtil::RemoveAllSubview(&top);
  EXPECT_TRUE(top.findChildren<QWidget*>().isEmpty());
}

TEST_F(Window, AlertsAnswerByTheirButtons) {
  const std::string title = "Setup", message = "<b>Disk</b> full", first = "Retry", second = "Stop";
  EXPECT_EQ(CDrawUtil::ViewAlert(true, &title, &message, &first, &second, nullptr), CDrawUtil::kSecondButton)
      << "unattended, the last button answers";
  EXPECT_EQ(CDrawUtil::ViewAlert(false, nullptr, nullptr, nullptr, nullptr, nullptr), CDrawUtil::kFirstButton);

  QString shown;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Answer([&](QWidget* modal) {
    auto* box = Expected<QMessageBox>(modal);
    if (!box) return;
    shown = box->text();
    icon = box->icon();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == "Stop") button->click();
    }
  });
  EXPECT_EQ(CDrawUtil::ViewAlert(true, &title, &message, &first, &second, nullptr), CDrawUtil::kSecondButton);
  EXPECT_EQ(shown.toStdString(), message);
  EXPECT_EQ(icon, QMessageBox::Critical);
  Answer([](QWidget* modal) {
    auto* box = Expected<QMessageBox>(modal);
    if (!box) return;
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == "Retry") button->click();
    }
  });
  EXPECT_EQ(CDrawUtil::ViewAlert(false, &title, &message, &first, &second, nullptr), CDrawUtil::kFirstButton);
}

TEST_F(Window, TheSavePanelStartsInTheDeepestFolderThere) {
  fs::create_directories(root_ / "docs");
  const std::string wanted = (root_ / "docs/missing/deeper").string(), name = "report.txt", title = "Save as";
  EXPECT_FALSE(CFileUtil::OpenFileSavePanel(&wanted, &name, &title)) << "unattended, it cancels";
  EXPECT_EQ(NCMethodUtil::callNSSavePanelRunModal(nullptr, &wanted, &name), 0);

  QString titleShown;
  Answer([&](QWidget* modal) {
    auto* panel = Expected<QFileDialog>(modal);
    if (!panel) return;
    titleShown = panel->windowTitle();
    static_cast<QDialog*>(panel)->accept();
  });
  EXPECT_EQ(CFileUtil::OpenFileSavePanel(&wanted, &name, &title), (root_ / "docs/report.txt").string());
  EXPECT_EQ(titleShown.toStdString(), title);
  Answer([](QWidget* modal) {
    if (auto* panel = Expected<QDialog>(modal)) panel->reject();
  });
  EXPECT_FALSE(CFileUtil::OpenFileSavePanel(&wanted, &name, nullptr));
}

TEST_F(Window, FilesKeepTheirOwnIcon) {
  QImage picture(64, 48, QImage::Format_RGB888);
  picture.fill(Qt::blue);
  const std::string icon = (root_ / "icon.png").string(), file = (root_ / "file.url").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(icon)));
  std::ofstream(file) << "x";
  ASSERT_TRUE(CFileUtil::AddIconImage(file, icon));
  std::vector<char> bytes(65536);
  const ssize_t size = ::getxattr(file.c_str(), "user.olvex.icon", bytes.data(), bytes.size());
  ASSERT_GT(size, 0);
  QImage kept;
  ASSERT_TRUE(kept.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(size)));
  EXPECT_EQ(kept.size(), QSize(32, 24));
  EXPECT_EQ(platform::GetFinderInfo(platform::FileRef(file)).value.flags & 0x0400, 0x0400);

  std::ofstream(root_ / "bad.png") << "no picture";
  EXPECT_FALSE(CFileUtil::AddIconImage(file, (root_ / "bad.png").string()));
  EXPECT_FALSE(CFileUtil::AddIconImage((root_ / "absent").string(), icon));
}

TEST_F(Window, ScriptStylesTakeTheDesktopsFonts) {
  const QStringList families = QFontDatabase::families();
  ASSERT_FALSE(families.isEmpty());
  const std::string family = families.front().toStdString();
  const fs::path old = fs::current_path();
  fs::current_path(root_);
  std::ofstream(root_ / "Setup.oif") << "[FontSpec]\nTitle=\"No Such Font," << family
                                     << "\",18,5\nBody=\"No Such Font\"\n";
  std::ofstream(root_ / "Setup.csv") << "[Strings]\n";
  {
    script::CInfWalkList list;
    script::FontSpecStyle style;
    script::CInfWalkList::SetFontAvailableFunc(nullptr);
    ASSERT_TRUE(list.GetFontSpec("title", style));
    EXPECT_NE(style.font, family) << "without the desktop's fonts no family is taken";
    UseDesktopFontsForScripts();
    ASSERT_TRUE(list.GetFontSpec("title", style));
    EXPECT_EQ(style.font, family);
    EXPECT_EQ(style.size, 18);
    EXPECT_EQ(style.traits, 2U) << "bold";
    EXPECT_TRUE(style.underline);
    ASSERT_TRUE(list.GetFontSpec("Body", style));
    EXPECT_NE(style.font, family) << "an unknown family gives the system font";
  }
  fs::current_path(old);
}

}  // namespace
}  // namespace install::actions
