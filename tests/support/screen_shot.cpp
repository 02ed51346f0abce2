// A picture of the whole X screen as a PNG file, for window tests.
//
// xwd reads a screen where several windows with a colormap of their own are stacked by regions of each visual, and
// that way gives black for the top window wherever it lies over two others, although the screen shows it. Qt's
// windows all bring their own colormap. This copies the root window with everything on it in one request, which is
// what the screen shows.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen_shot FILE.png\n");
    return 2;
  }
  // Qt remarks on a missing runtime folder, which makes no difference here.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!message.contains("XDG_RUNTIME_DIR")) std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  int count = 1;
  char* arguments[] = {argv[0], nullptr};
  qputenv("QT_QPA_PLATFORM", "xcb");
  const QGuiApplication application(count, arguments);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  const QImage image = screen->grabWindow(0).toImage();
  if (image.isNull() || !image.save(argv[1], "PNG")) {
    std::fprintf(stderr, "screen_shot: could not read the screen into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
