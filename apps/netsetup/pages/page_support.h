// Small things that the step pages share: the names of the notifications that only pages speak, numbers read out of
// user info and framework texts, one-shot timers on the main loop, and the layout of a page's root view.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/pages/wireless/wireless_notifications.h"
#include "netsetup/framework/api/ovefw.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace netsetup {

// The auto-SSID chain of the list and search pages and the answer of the connected-method sheet are the wireless
// pages' names; the answers of the printer diagnosis and of the driver setting are their helpers'.
#define OV_STEP_NOTIFICATION(name) inline constexpr char name[] = #name;

// After every successful read of the device: the TCP/IP page leaves its edit mode.
OV_STEP_NOTIFICATION(OVTCPIPSettingsResetNotification)
// The printer diagnosis's result, handed from the list page to the diagnosis page.
OV_STEP_NOTIFICATION(OVPrinterDiagnosisChangedNotification)

#undef OV_STEP_NOTIFICATION

// Posts on the default centre, on the calling thread.
void PostNotification(std::string_view name, const void* sender = nullptr, const platform::PropertyList& info = {});

// A user info that carries anything at all; the centre hands an empty dictionary when the poster gave none.
bool HasUserInfo(const platform::PropertyList& info);

// An integer entry, also from a boolean or a decimal text; none when absent or unreadable.
std::optional<std::int64_t> IntegerEntry(const platform::PropertyList& info, std::string_view key);
// "Result" of a completion is 0.
bool IsResultZero(const platform::PropertyList& info);
// The framework text that tells why a read of the device's settings failed: an answer that came but could not be read
// whole is told as such, any other failure as one of reaching the device.
const char* ReadFailureKey(const platform::PropertyList& info);

// A decimal text of the framework as a number; 0 when it is none.
std::int64_t NumberFromText(const std::string& text);
std::string Text(const COVString& text);
QString QText(const std::string& text);

// A timer that fires once on the main loop; starting it again, or destroying it, cancels what was pending.
class OneShot {
 public:
  void Start(platform::Duration delay, std::function<void()> fire);
  void Invalidate() { timer_.reset(); }
  bool IsValid() const { return timer_ != nullptr; }

 private:
  std::unique_ptr<platform::Timer> timer_;
};

// The delay after which the search, sending, polling and driver pages ask for their job, and the completion page
// for its checks: long enough that the page is already on screen.
inline constexpr platform::Duration kRequestDelay = std::chrono::milliseconds(50);

// A page's root view: the device line, the message and a column below them for the page's own controls. The name is
// the layout's, "_ar" at its end for a layout that runs right to left.
struct PageFrame {
  QVBoxLayout* body;
  QLabel* nifInfo;
  QLabel* message;
};
PageFrame BuildPageFrame(QWidget* root, const std::string& layoutName, bool withDeviceLine = true);

// The message of a page without controls of its own takes the keyboard, so that Return means Next there and not the
// button of the row that happened to have the focus, and a screen reader reads the message. Call it again whenever
// the text changes, so that the message is named by what it says.
void TakeKeyboardWithMessage(QLabel* message);

}  // namespace netsetup
