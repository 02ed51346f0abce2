#include "apps/netsetup/window/base_view_controller.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocumentFragment>
#include <cstdio>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/ovefw_handle.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/property_keys.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/notification_center.h"

namespace netsetup {

std::string LocalizedString(const char* key) {
  const platform::BundlePtr bundle = platform::MainBundle();
  return bundle ? bundle->LocalizedString(key) : std::string(key);
}

OVBaseViewController::OVBaseViewController(OVEasyNIFList* nifList)
    : m_ibContentView(new QWidget), m_objNIFList(nifList) {}

OVBaseViewController::~OVBaseViewController() { delete m_ibContentView.data(); }

void OVBaseViewController::SetProperty(const platform::PropertyList& property) {
  m_objProperty = property.As<platform::PropertyList::Dictionary>() ? property : platform::PropertyList();
}

void OVBaseViewController::SetPropertyValue(const std::string& key, platform::PropertyList value) {
  m_objProperty.Set(key, std::move(value));
}

std::string OVBaseViewController::PropertyText(const std::string& key) const {
  const std::string* text = m_objProperty.Find<std::string>(key);
  return text ? *text : std::string();
}

bool OVBaseViewController::IsVisible() const { return m_ibContentView && m_ibContentView->parentWidget() != nullptr; }

COVEFW* OVBaseViewController::GetOVEFW() const {
  if (m_objNIFList == nullptr) return nullptr;
  return m_objNIFList->GetOVEFWHandle().GetOVEFW();
}

std::string OVBaseViewController::FrameworkString(const char* key) const {
  const COVEFW* core = GetOVEFW();
  return core ? StringFromCOVString(core->GetStringEx(key)) : std::string(key);
}

void OVBaseViewController::PrepareVisible() {
  if (m_ibNIFInfoTF) {
    const std::string model = PropertyText(PROPKEY_ModelName);
    const std::string mac = PropertyText(PROPKEY_MACAddress);
    // Before a device is chosen there is none to name: the line goes rather than show the bare frame of its text.
    const std::string line =
        model.empty() && mac.empty()
            ? std::string()
            : StringFromCOVStringFormat(COVStringFromString(FrameworkString("NIFINFO_PANE")), {model, mac});
    m_ibNIFInfoTF->setText(QString::fromStdString(line));
    m_ibNIFInfoTF->setVisible(!line.empty());
  }
  if (m_ibMessageTF) {
    // A page without a message gives its room to its controls.
    const std::string message = PropertyText(PROPKEY_DisplayMessage);
    m_ibMessageTF->setText(QString::fromStdString(message));
    m_ibMessageTF->setVisible(!message.empty());
  }
  if (QWidget* owner = FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

void OVBaseViewController::StartCheck(ViewState state, CheckEnd end) {
  m_checkEnd = std::move(end);
  CheckBeforeChangingWithViewState(state);
}

void OVBaseViewController::CheckBeforeChangingWithViewState(ViewState) { PostCheckedResultForCheckableDelegate(true); }

void OVBaseViewController::PostCheckedResultForCheckableDelegate(bool result) {
  if (!m_checkEnd) return;
  // A copy: the end may start the next check, which replaces the stored one.
  const CheckEnd end = m_checkEnd;
  end(*this, result);
}

void OVBaseViewController::ShowHelpWithInfo(const platform::PropertyList& info) {
  platform::NotificationCenter::Default().Post(OVShowHelpRequestNotification, this, info);
}

void OVBaseViewController::ShowMessage(AlertStyle style, const std::string& message, AlertEnd end) {
  if (!IsVisible()) return;
  CallerStartAlertSheet(style, message, {}, LocalizedString("BUTTON_OK"), {}, {}, m_ibContentView->window(),
                        std::move(end));
}

void OVBaseViewController::ShowErrorMessage(const std::string& message, AlertEnd end) {
  ShowMessage(AlertStyle::kCritical, message, std::move(end));
}

void OVBaseViewController::ShowInformationalMessage(const std::string& message, AlertEnd end) {
  ShowMessage(AlertStyle::kInformational, message, std::move(end));
}

void OVBaseViewController::ShowErrorMessageForCheckedValue(const std::string& message) {
  ShowErrorMessage(message, [](int) {});
}

platform::PropertyList OVBaseViewController::MakeFailedInfoWithErrorCode(int code) {
  platform::PropertyList info;
  info.Set(PROPKEY_Result, platform::PropertyList(std::int64_t{code}));
  return info;
}

void OVBaseViewController::PostSetupFailedWithUserInfo(const platform::PropertyList& userInfo) {
  platform::NotificationCenter::Default().Post(OVSetupFailedNotification, this, userInfo);
}

bool OVBaseViewController::LocalizeCheck() {
  if (IsUseablePrepareVisibleCall()) PrepareVisible();
  // Either line may be missing, and a missing control fits.
  return ControlsFit({{m_ibNIFInfoTF, "NIFINFO_PANE"}, {m_ibMessageTF, MessageTFID()}});
}

bool OVBaseViewController::CellSizeCheck(const QWidget* control, const QString& text, bool wraps, QSize size) {
  const QFontMetrics metrics(control->font());
  const QRect needed = wraps ? metrics.boundingRect(QRect(0, 0, size.width(), 0x7fff), Qt::TextWordWrap, text)
                             : metrics.boundingRect(QRect(0, 0, 0x7fff, 0x7fff), 0, text);
  return needed.width() <= size.width() && needed.height() <= size.height();
}

bool OVBaseViewController::ControlSizeCheck(QWidget* control) {
  // A control that is not shown has no room to judge, and cuts nothing off.
  if (control == nullptr || !control->isVisibleTo(control->window())) return true;
  // A text set just now is laid out at the loop's next turn, and only then does the screen fitting wrap one that is
  // too wide for the screen and break its long words, and a scrolling window wrap it to the width that it shows. That
  // is done here first, so that the control is judged as the person sees it, whatever the loop did in between.
  if (QWidget* parent = control->parentWidget(); parent && parent->layout()) {
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(parent, &request);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (auto* label = qobject_cast<QLabel*>(control); label && label->wordWrap()) {
    const QRect room = label->contentsRect();
    // A rich text is measured as the words it shows, not as its markup.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    const QString text = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
    return CellSizeCheck(label, text, true, room.size());
  }
  return BoxSizeCheck(control);
}

bool OVBaseViewController::BoxSizeCheck(QWidget* view) {
  if (view == nullptr) return true;
  // What the view would take if it could size itself, against what it has; its frame is not touched.
  const QSize wanted = view->sizeHint();
  return wanted.width() <= view->width() && wanted.height() <= view->height();
}

void OVBaseViewController::LogLocalizeMisfit(const std::string& key) { std::fprintf(stderr, "%s\n", key.c_str()); }

bool OVBaseViewController::ControlFits(QWidget* control, std::string_view key) {
  if (ControlSizeCheck(control)) return true;
  LogLocalizeMisfit(std::string(key));
  return false;
}

bool OVBaseViewController::ControlsFit(std::initializer_list<std::pair<QWidget*, std::string_view>> controls) {
  bool fits = true;
  for (const auto& [control, key] : controls) fits = ControlFits(control, key) && fits;
  return fits;
}

}  // namespace netsetup
