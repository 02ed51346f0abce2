#include "platform/ui/api/notice.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>
#include <QWidget>
#include <vector>

#include "platform/ui/api/desktop.h"

namespace platform {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr int kReplyMilliseconds = 5000;
constexpr int kServiceChoosesExpiry = -1;

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The service's numbers of the notices posted, on the window system's thread only.
std::vector<unsigned>& Posted() {
  static std::vector<unsigned> posted;
  return posted;
}

// A service that reads markup in a notice's text (bold, links, pictures) is given the text escaped, so that a name in
// it shows as it stands; one that does not shows the text as it is sent, and an escape would show too.
QString NoticeText(QDBusConnection& bus, std::string_view text) {
  const QDBusReply<QStringList> capabilities = bus.call(
      QDBusMessage::createMethodCall(kService, kPath, kService, "GetCapabilities"), QDBus::Block, kReplyMilliseconds);
  const QString plain = FromUtf8(text);
  return capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup")) ? plain.toHtmlEscaped()
                                                                                                : plain;
}

}  // namespace

bool PostDesktopNotice(std::string_view title, std::string_view text) {
  if (!StartWindowSystem()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
  call << QCoreApplication::applicationName() << 0u << QString() << FromUtf8(title) << NoticeText(bus, text)
       << QStringList() << QVariantMap() << kServiceChoosesExpiry;
  const QDBusReply<unsigned> reply = bus.call(call, QDBus::Block, kReplyMilliseconds);
  if (!reply.isValid()) return false;
  Posted().push_back(reply.value());
  return true;
}

void WithdrawDesktopNotices() {
  std::vector<unsigned> posted;
  posted.swap(Posted());
  if (posted.empty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // A notice that has gone already is no error of ours: nothing waits for the answers.
  for (const unsigned id : posted) {
    bus.call(QDBusMessage::createMethodCall(kService, kPath, kService, "CloseNotification") << id, QDBus::NoBlock);
  }
}

bool RequestAttention() {
  if (!StartWindowSystem()) return false;
  bool marked = false;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    QApplication::alert(window);
    marked = true;
  }
  return marked;
}

}  // namespace platform
