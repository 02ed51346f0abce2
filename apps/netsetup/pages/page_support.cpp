/*
 * Turns loosely typed user info into numbers, runs one-shot timers and builds the top of each
 * page. IntegerEntry does the type conversion, and IsResultZero and ReadFailureKey rest on it, so
 * a missing "Result" is for them neither a success nor an unreadable answer. BuildPageFrame makes
 * the labels as children of the root, and TakeKeyboardWithMessage works on the message later, once
 * its text is set.
 */
#include "apps/netsetup/pages/page_support.h"

#include <QLabel>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWidget>
#include <charconv>

#include "apps/netsetup/controls/ol_language.h"
#include "netsetup/framework/api/string_bridge.h"

namespace netsetup {

void PostNotification(std::string_view name, const void* sender, const platform::PropertyList& info) {
  platform::NotificationCenter::Default().Post(name, sender, info);
}

// Only an empty dictionary counts as nothing; a value of another type counts as carrying
// something.
bool HasUserInfo(const platform::PropertyList& info) {
  const auto* dictionary = info.As<platform::PropertyList::Dictionary>();
  return dictionary == nullptr || !dictionary->empty();
}

std::optional<std::int64_t> IntegerEntry(const platform::PropertyList& info, std::string_view key) {
  const platform::PropertyList* entry = info.Find(key);
  if (entry == nullptr) return std::nullopt;
  if (const auto* number = entry->As<std::int64_t>()) return *number;
  if (const auto* flag = entry->As<bool>()) return *flag ? 1 : 0;
  // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
  if (const auto* real = entry->As<double>()) return static_cast<std::int64_t>(*real);
  if (const auto* text = entry->As<std::string>()) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The number must fill the whole text: "12" gives 12, while "12 ms", " 12", "+12", an empty
    // text and a number too large for 64 bits give none.
    if (error == std::errc() && end == text->data() + text->size()) return value;
  }
  return std::nullopt;
}

bool IsResultZero(const platform::PropertyList& info) { return IntegerEntry(info, "Result") == 0; }

const char* ReadFailureKey(const platform::PropertyList& info) {
  return IntegerEntry(info, "Result") == OVEFW_RESULT_XML_ERROR ? "MSG_ERROR_GETDETAIL_UNREADABLE"
                                                                : "MSG_ERROR_GETDETAIL";
}

// Looser than IntegerEntry, since it takes leading digits: "12 ms" gives 12. On failure from_chars
// leaves the value as it was, so "abc" or an overflowing number gives 0.
std::int64_t NumberFromText(const std::string& text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string Text(const COVString& text) { return StringFromCOVString(text); }

QString QText(const std::string& text) { return QString::fromStdString(text); }

void OneShot::Start(platform::Duration delay, std::function<void()> fire) {
  timer_ = std::make_unique<platform::Timer>(delay, platform::Duration::zero(), [this, fire = std::move(fire)] {
    // The timer goes first, so that the handler may start it again; nothing captured is touched after that.
    OneShot* self = this;
    // The captured function can go with the timer, so the handler runs from a copy on the stack.
    // By then IsValid already tells false.
    const std::function<void()> handler = fire;
    self->timer_.reset();
    handler();
  });
}

PageFrame BuildPageFrame(QWidget* root, const std::string& layoutName, bool withDeviceLine) {
  root->setObjectName(QText(layoutName));
  root->setLayoutDirection(IsRightToLeftLayout(layoutName) ? Qt::RightToLeft : Qt::LeftToRight);
  auto* body = new QVBoxLayout(root);
  body->setContentsMargins(0, 0, 0, 0);
  // Stays null on a page without the device line; the page classes hand it to SetNIFInfoField as
  // it is.
  QLabel* nifInfo = nullptr;
  if (withDeviceLine) {
    nifInfo = new QLabel(root);
    nifInfo->setObjectName(QStringLiteral("nifInfo"));
    nifInfo->setTextFormat(Qt::PlainText);
    nifInfo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    body->addWidget(nifInfo);
  }
  auto* message = new QLabel(root);
  message->setObjectName(QStringLiteral("message"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  // The texts keep their height; what room is left goes to the page's own controls or below them.
  message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  body->addWidget(message);
  return {body, nifInfo, message};
}

void TakeKeyboardWithMessage(QLabel* message) {
  message->setFocusPolicy(Qt::StrongFocus);
  QString text = message->text();
  // Tags would be read aloud, so rich text is reduced to its words; simplified() then folds line
  // breaks and runs of blanks into single spaces.
  if (message->textFormat() == Qt::RichText) text = QTextDocumentFragment::fromHtml(text).toPlainText();
  message->setAccessibleName(text.simplified());
}

}  // namespace netsetup
