#include "platform/ui/api/desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFontDatabase>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/events/api/apple_event.h"
#include "platform/events/api/workspace.h"
#include "platform/ui/event_pump.h"
#include "platform/ui/qt_types.h"
#include "platform/ui/windows.h"

namespace platform {
namespace {

constexpr char kClassProperty[] = "olvexWindowClass";

std::atomic<int> beeps = 0;

// Qt aborts the process when no plug-in of this list starts, so it always ends with one that cannot fail.
QByteArray PlatformPlugins() {
  QByteArray plugins = qgetenv("QT_QPA_PLATFORM");
  if (!plugins.isEmpty()) return plugins + ";offscreen";
  // X comes first because it lets a program place its windows.
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) plugins += "xcb;";
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) plugins += "wayland;";
  return plugins + "offscreen";
}

// Qt remarks on a missing runtime folder, which is usual in a container or a cron job and makes no difference here.
void ReportWhileStarting(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (!message.contains("XDG_RUNTIME_DIR")) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The application lives to the end of the process: bundles come and go, and none could say when the last is done.
void MakeApplication() {
  static char option[] = "-platform";
  static QByteArray plugins = PlatformPlugins();
  static char* arguments[] = {program_invocation_short_name, option, plugins.data(), nullptr};
  static int count = 3;

  // Qt adopts the user's locale, which would change how the host reads and prints numbers.
  const std::string locale = std::setlocale(LC_ALL, nullptr);
  const QtMessageHandler handler = qInstallMessageHandler(ReportWhileStarting);
  new QApplication(count, arguments);
  qInstallMessageHandler(handler);
  std::setlocale(LC_ALL, locale.c_str());
  QApplication::setQuitOnLastWindowClosed(false);
  NoteApplicationForLeakCheck();
}

WindowClass ClassOf(const QWidget& window) {
  if (const QVariant given = window.property(kClassProperty); given.isValid()) return WindowClass(given.toInt());
  if (window.inherits("QToolBar")) return WindowClass::kToolbar;
  if (window.inherits("QDockWidget")) return WindowClass::kUtility;
  if (window.windowType() == Qt::Tool) return WindowClass::kFloating;
  return window.isModal() ? WindowClass::kModal : WindowClass::kDocument;
}

QWidgetList TopLevelWidgets() { return JoinWindowSystem() ? QApplication::topLevelWidgets() : QWidgetList(); }

QWidget* FindWindow(WindowRef window) {
  for (QWidget* widget : TopLevelWidgets()) {
    if (RefOf(*widget) == window) return widget;
  }
  return nullptr;
}

QScreen* MainScreen() { return StartWindowSystem() ? QApplication::primaryScreen() : nullptr; }

// Whether a stream socket at this local name (abstract when it starts with '@') or this host and port takes a
// connection. Only a clear refusal or a missing socket counts as no; anything else is left to Qt.
bool Answers(const std::string& local, const char* host = nullptr, const char* port = nullptr) {
  const auto refused = [] { return errno == ECONNREFUSED || errno == ENOENT; };
  if (host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, port, &hints, &found) != 0) return false;
    bool answers = false;
    for (const addrinfo* at = found; at && !answers; at = at->ai_next) {
      const int socket = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
      if (socket < 0) continue;
      answers = ::connect(socket, at->ai_addr, at->ai_addrlen) == 0 || !refused();
      ::close(socket);
    }
    freeaddrinfo(found);
    return answers;
  }
  sockaddr_un address{.sun_family = AF_UNIX};
  if (local.size() >= sizeof address.sun_path) return true;
  std::memcpy(address.sun_path, local.data(), local.size());
  socklen_t size = sizeof address.sun_family + local.size();
  if (local.front() == '@') {
    address.sun_path[0] = '\0';
  } else {
    ++size;
  }
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return true;
  const bool answers = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), size) == 0 || !refused();
  ::close(socket);
  return answers;
}

// DISPLAY as X reads it, [HOST]:NUMBER[.SCREEN]: a server of this machine listens on a socket named by the number,
// one reached over TCP (as a forwarded one is, on localhost) on port 6000 and the number. Only this machine is asked,
// where a refusal comes at once; a form this does not know, or another host, is taken to answer.
bool XServerAnswers(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos || colon + 1 == display.size() || display.find('/') != std::string::npos) return true;
  const std::string host = display.substr(0, colon);
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) return true;
  if (host.empty() || host == "unix") {
    const std::string socket = "/tmp/.X11-unix/X" + number;
    return Answers("@" + socket) || Answers(socket);
  }
  if (host != "localhost" && host != "127.0.0.1" && host != "::1") return true;
  return Answers({}, host.c_str(), std::to_string(6000 + std::stoi(number)).c_str());
}

// A name that is no path lies in the runtime folder, and without one the Wayland library finds no display at all.
bool WaylandAnswers(const std::string& display) {
  if (display.front() == '/') return Answers(display);
  const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
  return !folder.isEmpty() && Answers(folder.toStdString() + "/" + display);
}

// Whether Qt has a platform plug-in whose file begins so (libqxcb, libqwayland) where it looks for them; without one,
// a display that answers still gets no window from Qt.
bool HasPlatformPlugin(const char* prefix) {
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    if (!QDir(folder + "/platforms").entryList({QString(prefix) + "*.so"}, QDir::Files).isEmpty()) return true;
  }
  return false;
}

// A connection to the X server that the check made, kept open until Qt has made its own. A server that resets when
// its last client leaves (a bare server, Xvfb) drops the connections that arrive while it resets: had the check's
// connection gone first, Qt's would often arrive then on a busy machine, and the window would go offscreen unseen.
struct HeldConnection {
  void* library = nullptr;
  void* connection = nullptr;
  void (*disconnect)(void*) = nullptr;
};
HeldConnection held;

void ReleaseHeldConnection() {
  if (held.connection) held.disconnect(held.connection);
  if (held.library) dlclose(held.library);
  held = {};
}

// Whether the X server takes this program, asked through the same library that Qt's plug-in uses: a server that
// answers can still refuse a client it does not know (no key to it, another user's session), and a name that this
// file does not read is read there. A host elsewhere is asked as Qt would ask it. The connection that it took is held.
bool XServerTakesUs(const std::string& display) {
  ReleaseHeldConnection();
  void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
  if (!connect || !hasError || !disconnect) {
    dlclose(library);
    return false;
  }
  // The server's reason for a refusal goes to standard error, ahead of the one sentence that says it.
  std::fflush(stderr);
  const int kept = ::dup(STDERR_FILENO);
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (kept >= 0 && quiet >= 0) ::dup2(quiet, STDERR_FILENO);
  void* connection = connect(display.c_str(), nullptr);
  const bool takes = connection && hasError(connection) == 0;
  if (kept >= 0 && quiet >= 0) ::dup2(kept, STDERR_FILENO);
  if (quiet >= 0) ::close(quiet);
  if (kept >= 0) ::close(kept);
  held = {.library = library, .connection = connection, .disconnect = disconnect};
  if (!takes) ReleaseHeldConnection();
  return takes;
}

}  // namespace

void FilterApplicationEvents(QCoreApplication& application, QObject* (*make)(QObject* parent)) {
  const auto install = [&application, make] { application.installEventFilter(make(&application)); };
  if (application.thread() == QThread::currentThread()) {
    install();
  } else {
    QMetaObject::invokeMethod(&application, install, Qt::QueuedConnection);
  }
}

bool JoinWindowSystem() {
  const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!application || application->thread() != QThread::currentThread()) return false;
  WatchInput();
  return true;
}

bool StartWindowSystem() {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  if (!QCoreApplication::instance()) MakeApplication();
  ReleaseHeldConnection();
  return JoinWindowSystem();
}

void NoteApplicationForLeakCheck() {
#ifdef __SANITIZE_ADDRESS__
  const __lsan::ScopedDisabler notLeaks;
  // Fontconfig reaches parts of its configuration by offsets, which the leak checker cannot follow.
  QFontDatabase::families();
  // On a display, Qt's accessibility bridge joins the desktop bus with the first widget, which starts Qt's own thread
  // of the bus. What Qt keeps for that thread was now and then reported lost as the process ended, about one run in
  // ten of UpdateCenter's firmware window test on a loaded machine, failing a program that had ended well. The bus is
  // joined here instead, a moment earlier, where the leak checker is told that those records are no leak of ours.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) QDBusConnection::sessionBus();
#endif
}

bool RequireDisplay() {
  if (HasOperator() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
  const std::string x = qEnvironmentVariable("DISPLAY").toStdString();
  const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  if (x.empty() && wayland.empty()) {
    std::fprintf(stderr,
                 "%s shows its work in a window and needs a display: run it on the desktop, or set DISPLAY or "
                 "WAYLAND_DISPLAY.\n",
                 program_invocation_short_name);
    return false;
  }
  // A display that is named but gone (a server that has ended, a session left behind) would send the window
  // offscreen just the same, and so would one that answers but that Qt cannot use. X is asked first with a whole
  // connection, which stays open until Qt's own is made; a bare knock at its socket before it would be a client that
  // leaves, and could set the server resetting just as the check or Qt connects. Only a display that did not take
  // this program is knocked at, for the sentence that says why.
  if (!x.empty() && HasPlatformPlugin("libqxcb") && XServerTakesUs(x)) return true;
  const bool xAnswers = !x.empty() && XServerAnswers(x);
  const bool waylandAnswers = !wayland.empty() && WaylandAnswers(wayland);
  if (waylandAnswers && HasPlatformPlugin("libqwayland")) return true;
  if (xAnswers || waylandAnswers) {
    std::fprintf(stderr,
                 "%s shows its work in a window and needs a display, but cannot open one at %s: run it on the "
                 "desktop, or set DISPLAY or WAYLAND_DISPLAY to a display that takes it.\n",
                 program_invocation_short_name, (xAnswers ? x : wayland).c_str());
    return false;
  }
  std::fprintf(stderr,
               "%s shows its work in a window and needs a display, but nothing answers at %s: run it on the desktop, "
               "or set DISPLAY or WAYLAND_DISPLAY to a display that is running.\n",
               program_invocation_short_name, (x.empty() ? wayland : x).c_str());
  return false;
}

bool IsUnattended() {
  if (HasOperator()) return false;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return PlatformPlugins().startsWith("offscreen");
  return QApplication::platformName() == "offscreen";
}

std::vector<Rect> ScreenRects() {
  std::vector<Rect> rects;
  if (!StartWindowSystem()) return rects;
  for (const QScreen* screen : QApplication::screens()) rects.push_back(FromQt(screen->geometry()));
  return rects;
}

Rect MainScreenRect() {
  const QScreen* screen = MainScreen();
  return screen ? FromQt(screen->geometry()) : Rect{};
}

Rect DesktopRect() {
  const QScreen* screen = MainScreen();
  return screen ? FromQt(screen->virtualGeometry()) : Rect{};
}

int ScreenDepth() {
  const QScreen* screen = MainScreen();
  return screen ? screen->depth() : 0;
}

std::int16_t MenuBarHeight() {
  const QScreen* screen = MainScreen();
  return screen ? Coordinate(screen->availableGeometry().top() - screen->geometry().top()) : 0;
}

void AnswerActivation(OSType signature) {
  if (!StartWindowSystem()) return;
  ListenForEvents(signature);
  InstallAppleEventHandler(kMiscellaneousEventClass, kActivateApplicationEvent, [](const AppleEvent&, AppleEvent&) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      window->raise();
      window->activateWindow();
    }
    NoteFrontProcess();
    return kNoErr;
  });
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) NoteFrontProcess();
  });
  DispatchAppleEventsOnArrival();
}

bool IsKeyDown(KeyMapKey key) {
  if (!StartWindowSystem()) return false;
  const Qt::KeyboardModifiers held = QApplication::queryKeyboardModifiers();
  switch (key) {
    case KeyMapKey::kCommand: return held.testFlag(Qt::ControlModifier);
    case KeyMapKey::kShift: return held.testFlag(Qt::ShiftModifier);
    case KeyMapKey::kOption: return held.testFlag(Qt::AltModifier);
    case KeyMapKey::kControl: return held.testFlag(Qt::MetaModifier);
  }
  return false;
}

bool IsMouseDown() {
  if (!JoinWindowSystem()) return false;
  // A caller that only polls must see the release.
  QApplication::processEvents();
  return QApplication::mouseButtons().testFlag(Qt::LeftButton);
}

Point MouseLocation() { return JoinWindowSystem() ? FromQt(QCursor::pos()) : Point{}; }

std::uint32_t DoubleClickTicks() { return StartWindowSystem() ? QApplication::doubleClickInterval() * 60 / 1000 : 0; }

std::optional<std::string> ClipboardText() {
  const QMimeData* data = StartWindowSystem() ? QApplication::clipboard()->mimeData() : nullptr;
  if (!data || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

bool SetClipboardText(std::string_view text) {
  if (!StartWindowSystem()) return false;
  QApplication::clipboard()->setText(ToQt(text));
  return true;
}

void Beep() {
  ++beeps;
  if (JoinWindowSystem()) QApplication::beep();
}

int BeepCount() { return beeps; }

WindowRef RefOf(const QWidget& window) { return WindowRef(reinterpret_cast<std::uintptr_t>(&window)); }

void SetWindowClass(QWidget& window, WindowClass windowClass) {
  const bool floats = windowClass == WindowClass::kFloating || windowClass == WindowClass::kUtility ||
                      windowClass == WindowClass::kToolbar;
  window.setWindowFlags(floats ? Qt::Tool : Qt::Dialog);
  if (windowClass == WindowClass::kAlert || windowClass == WindowClass::kModal) {
    window.setWindowModality(Qt::ApplicationModal);
  }
  window.setProperty(kClassProperty, static_cast<int>(windowClass));
}

std::vector<WindowRef> VisibleWindows(WindowClass windowClass) {
  std::vector<WindowRef> windows;
  for (const QWidget* widget : TopLevelWidgets()) {
    if (!widget->isVisible() || ClassOf(*widget) != windowClass) continue;
    windows.insert(widget->isActiveWindow() ? windows.begin() : windows.end(), RefOf(*widget));
  }
  return windows;
}

bool IsValidWindow(WindowRef window) { return FindWindow(window) != nullptr; }

void SetWindowVisible(WindowRef window, bool visible) {
  if (QWidget* widget = FindWindow(window)) widget->setVisible(visible);
}

bool IsWindowCollapsed(WindowRef window) {
  const QWidget* widget = FindWindow(window);
  return widget && widget->isVisible() && widget->isMinimized();
}

}  // namespace platform
