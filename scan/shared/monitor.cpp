/*
 * Tells a separate monitor program when a scanner data source opens or closes, and pauses around
 * the notice. The pauses come from the model's hardware description if it holds them, otherwise
 * from a built-in table. Both kinds of call share the waits kept in globals: an opening chooses
 * them and the later closing uses them, so the order of the calls matters.
 */
#include "scan/shared/api/monitor.h"

#include <string>

#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/programs.h"
#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/api/prefs_base.h"

namespace {

constexpr OSType kApplicationType = 'APPL';
constexpr std::size_t kNoticeSize = 76;
constexpr std::size_t kNoticeFlagOffset = 66;
constexpr std::int64_t kTicksPerTenth = 6;

// The waits are in ticks, sixtieths of a second: 120 is two seconds and 300 is five. An empty
// suffix ends the search, so that row has to stay last.
struct ModelWaits {
  char identifierSuffix[36];
  std::uint32_t open;
  std::uint32_t close;
};

// Models from before descriptions held wait times. The last row serves all others.
constexpr ModelWaits OlDsIdentifierArry[] = {
    {".lumen10", 120, 120},  {".lumen12", 120, 120},  {".lumen20", 120, 120},
    {".lumen24", 120, 120},  {".tabula30", 120, 120}, {".tabula32", 120, 120},
    {".atelier5", 300, 300}, {".atelier7", 300, 300}, {"", 0, 300},
};

// Stays true once the monitor has been found running.
bool g_monitorSeen = false;
std::int64_t g_openWait = 0;
std::int64_t g_closeWait = 0;

bool g_bIsGetWaitTime = false;
WaitTimeRow g_stWaitTimeStart{};
WaitTimeRow g_stWaitTimeFinal{};

// Asks the model's bundle itself, for instance com.olvex.scan.lumen10. A bundle that is not found
// or lacks the function counts as not being opened.
bool IsBeingOpened(const ModelWaits& model) {
  const platform::BundlePtr source = platform::FindBundle(std::string("com.olvex.scan") + model.identifierSuffix);
  std::uint8_t (*isHandled)() = nullptr;
  return source && source->Bind("IsHandled_MSG_OPENDS", isHandled) && isHandled() == 1;
}

void ChooseWaits() {
  if (g_bIsGetWaitTime) {
    // Descriptions count in tenths of a second, so 5 tenths become 30 ticks. The table's values in
    // the other branch are ticks already.
    g_openWait = g_stWaitTimeStart.tenths * kTicksPerTenth;
    g_closeWait = g_stWaitTimeFinal.tenths * kTicksPerTenth;
  } else {
    std::uint32_t open = 0;
    std::uint32_t close = 0;
    GetWaitTime(&open, &close);
    g_openWait = open;
    g_closeWait = close;
  }
}

// A notice that cannot be delivered is no error: the scan does not depend on the monitor.
OSErr SendNotice(bool opening) {
  platform::Bytes record(kNoticeSize);
  // The flag fills bytes 66 to 69 of the 76: 1 for opening, 0 for closing.
  platform::ByteWriter(std::span(record).subspan(kNoticeFlagOffset)).U32(opening);
  const platform::AppleEvent notice{'OLsc', 'TNst', {{platform::kDirectObject, platform::AEDesc::Of('ttNS', record)}}};
  platform::AppleEvent reply;
  platform::SendAppleEvent(kScannerMonitorSignature, notice, &reply);
  return reply.ErrorNumber();
}

}  // namespace

OSErr SendAppleEventToMonitor(bool opening, bool /*unused*/, bool noWait, const FSSpec* hrdFile) {
  // Done before the monitor is looked for, so the waits are known even if it is not running. An
  // opening without a file keeps the earlier answer.
  if (opening && hrdFile) g_bIsGetWaitTime = GetWaitTimeFromHrdFile(hrdFile);

  if (!CheckProcessStatus(kApplicationType, kScannerMonitorSignature)) {
    FSSpec monitor{};
    // The monitor is started again only at a closing, and only if it was seen running before. No
    // notice is sent on this path.
    return g_monitorSeen && !opening && IsOSXSystem() && LocateApp(kScannerMonitorSignature, &monitor, true);
  }
  g_monitorSeen = true;

  if (!noWait && opening) ChooseWaits();
  // A closing waits before its notice, an opening after it. If an opening notice fails, its wait
  // is left out.
  if (!noWait && !opening) platform::SleepFor(platform::FromTicks(g_closeWait));
  if (const OSErr error = SendNotice(opening)) return error;
  if (!noWait && opening) platform::SleepFor(platform::FromTicks(g_openWait));
  return platform::kNoErr;
}

void GetWaitTime(std::uint32_t* open, std::uint32_t* close) {
  const ModelWaits* model = OlDsIdentifierArry;
  while (model->identifierSuffix[0] != '\0' && !IsBeingOpened(*model)) ++model;
  *open = model->open;
  *close = model->close;
}

// The rows are cleared first, so a failed read leaves no waits of an earlier model. Both rows are
// required; a file of version 559 or lower has no such table and leads to the built-in one.
bool GetWaitTimeFromHrdFile(const FSSpec* hrdFile) {
  g_stWaitTimeStart = g_stWaitTimeFinal = {};
  CFileIoHRD description(hrdFile);
  if (!description.ReadFile(true)) return false;
  const WaitTimeRow* start = description.GetWaitTime(WaitTimeLabel::kStart);
  const WaitTimeRow* final = description.GetWaitTime(WaitTimeLabel::kFinal);
  if (!start || !final) return false;
  // Copied because the pointers lead into `description`, which ends with this function.
  g_stWaitTimeStart = *start;
  g_stWaitTimeFinal = *final;
  return true;
}

bool CheckProcessStatus(OSType type, OSType signature) {
  return type == kApplicationType && platform::FindRunningProgram(signature).has_value();
}

// If the program already runs, the answer is true and `app` is left untouched. Otherwise `app`
// receives the first application found, even when `launch` is false and the result is therefore
// false.
bool LocateApp(OSType signature, FSSpec* app, bool launch) {
  if (CheckProcessStatus(kApplicationType, signature)) return true;
  const auto installed = platform::FindApplications(signature);
  if (!app || installed.empty()) return false;
  const auto newest = platform::FSSpecFromPosixPath(installed.front());
  if (!newest) return false;
  *app = *newest;
  return launch && LaunchApp(app) == platform::kNoErr && CheckProcessStatus(kApplicationType, signature);
}

OSErr LaunchApp(const FSSpec* app) {
  if (!app) return platform::kBadParameter;
  const auto path = platform::PosixPath(*app);
  // A path that cannot be formed gives its own error, and nothing is launched.
  return path ? platform::LaunchApplication(*path) : path.error;
}

bool IsOSXSystem() { return CPrefsBase::IsMacOSX(); }
