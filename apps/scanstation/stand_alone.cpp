/*
 * Sets up the program's resources and menus, settles which data source to use, and runs the scan
 * user interface, which is loaded from a bundle of its own. Run first waits briefly for a launch
 * event, then selects a source, loads the bundle and opens the interface. EventLoop passes events
 * on to that interface until a quit is requested, either as a handler's result or through
 * quitRequest_. The interface pointer and its entry function lead into the loaded bundle, so
 * unloading drops both.
 */
#include "apps/scanstation/stand_alone.h"

#include <cstring>

#include "apps/scanstation/dialogs/modal_dialog.h"
#include "apps/scanstation/dialogs/windows.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/layouts.h"
#include "platform/core/api/resources.h"
#include "platform/core/api/system.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/api/menu.h"
#include "scan/iif/api/records.h"
#include "scan/imageproc/api/flippers.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/prefs_base.h"
#include "scan/twain/api/ol_twain.h"

using namespace platform;

CStandAlone* g_pStandAlone = nullptr;

namespace {

constexpr std::int16_t kMenuBar = 128, kAppleMenu = 128, kFileMenu = 129;
constexpr std::int16_t kAboutItem = 1, kQuitItem = 1;
constexpr std::int16_t kAboutDialog = 128, kAboutPicture = 128, kAboutLogo = 129, kAboutStrings = 130;
constexpr std::uint32_t kLaunchWaitTicks = 30;
constexpr auto kEventWait = std::chrono::milliseconds(100);

BundlePtr g_MyBundle;

}  // namespace

OSErr IM_Initialization() {
  const ResFileGuard keep;
  g_MyBundle = MainBundle();
  // The program starts only from a bundle with its own identifier, as its menus and strings are
  // read from that bundle's resource map.
  if (!g_MyBundle || g_MyBundle->Identifier() != kScanStationIdentifier) return kFileNotFound;
  g_MyRefNum = g_MyBundle->OpenResourceMap();
  InstallOLCommonFlippers();
  return g_MyRefNum == kNoResFile ? kResourceNotFound : kNoErr;
}

// Also called after a failed start, when no map may be open. Resetting the reference makes a
// second call do nothing.
void IM_Termination() {
  if (g_MyRefNum != kNoResFile) CloseResFile(std::exchange(g_MyRefNum, kNoResFile));
}

OSErr SetStandAloneMenus() {
  const ResFileGuard resources(g_MyRefNum);
  auto menus = GetMenuBar(kMenuBar);
  if (!menus) return kOutOfMemory;
  // Where the desktop's own application menu carries Quit, the File menu goes. No desktop here says that it does.
  constexpr std::int32_t kAquaMenuLayout = 1 << 1;
  // The layout bit has the value 2. If Gestalt fails, the File menu stays, and Quit with it. The
  // menu is taken out of the list before the bar is set.
  if (const auto layout = Gestalt('menu'); layout && (*layout & kAquaMenuLayout)) std::erase(*menus, kFileMenu);
  SetMenuBar(*menus);
  return kNoErr;
}

// The identity that the interface is given for this program: TWAIN protocol 1.9, with the control
// and image groups.
CStandAlone::CStandAlone() {
  application_.ProtocolMajor = 1;
  application_.ProtocolMinor = 9;
  application_.SupportedGroups = DG_CONTROL | DG_IMAGE;
  twain::SetText(application_.Manufacturer, "OLVEX");
  twain::SetText(application_.ProductFamily, kOwnApplicationName);
  twain::SetText(application_.ProductName, kOwnApplicationName);
}

CStandAlone::~CStandAlone() {
  UnloadOlUi();
  // Both handlers hold a pointer to this object, so empty ones take their place before it goes.
  // Otherwise a later event would call into a destroyed object.
  InstallAppleEventHandler(kLaunchEventClass, kLaunchEventId, {});
  InstallAppleEventHandler('aevt', 'quit', {});
}

OSErr CStandAlone::InstallEventHandlers() {
  InstallAppleEventHandler(kLaunchEventClass, kLaunchEventId,
                           [this](const AppleEvent& event, AppleEvent&) { return HandleOpenApplication(event); });
  InstallAppleEventHandler('aevt', 'quit', [this](const AppleEvent&, AppleEvent&) { return HandleQuitApplication(); });
  // Listening starts after the handlers are in place, so that an event which arrives at once finds
  // them.
  return ListenForEvents(kScanStationSignature);
}

OSErr CStandAlone::HandleOpenApplication(const AppleEvent& event) { return GetOpenParm(event); }

OSErr CStandAlone::HandleQuitApplication() {
  SetSAMsg(kQuitRequest);
  // A scan that runs ends as if cancelled, and the program then quits.
  if (ui_) ui_->PostMessage(MSG_CLOSEDSREQ);
  return kNoErr;
}

bool CStandAlone::Run() {
  launchStatus_ = 0;
  launchedWithParameters_ = false;

  // A launching program has its event waiting already; a plain start waits half a second for nothing.
  const std::uint32_t deadline = TickCount() + kLaunchWaitTicks;
  // Takes high-level events alone, leaving clicks and keys in the queue for EventLoop. The signed
  // difference holds when the tick counter wraps: a start at 0xFFFFFFEC gives a deadline of 10,
  // and at 0xFFFFFFF0 the difference is -26, so the wait goes on.
  do {
    if (auto event = NextEvent(MaskOf(kHighLevelEvent), FromTicks(1))) DoHighLevelEvent(&*event);
  } while (!launchedWithParameters_ && static_cast<std::int32_t>(TickCount() - deadline) <= 0);

  bool done = false;
  unsigned char productName[256]{}, dsFileName[256]{};
  // Launch parameters that came with an error are ignored, and the run goes on as a plain start
  // with an empty name.
  const bool launched = launchedWithParameters_ && launchStatus_ == 0;
  if (launched) std::copy_n(launch_.productName.data(), launch_.productName.size() + 1, productName);
  for (;;) {
    // Cleared in each round, so that only a choice made in this one allows another try.
    choseInDialog_ = false;
    if (SelectDataSource(productName, dsFileName) != 0) break;
    twain::SetText(source_.ProductName, PascalView(productName, kSourceNameSize - 1));
    CopyToPascal(PascalView(dsFileName), dsBundleName_.data());
    bool stored = true;
    // The launch parameters are written before the interface is loaded. If that fails, the run
    // ends without opening it.
    if (launched) {
      stored = WriteAppParm() == kNoErr;
      if (stored) {
        std::copy_n(launch_.fileFormat.data(), launch_.fileFormat.size() + 1, names_.fileFormatName);
        names_.launchedWithParameters = true;
      }
    }
    if (!stored || LoadOlUi() != kNoErr) break;
    if (OlUiStart()) {
      // The one place where Run can succeed: the loop has ended and the interface has closed
      // without a failure. Each other way out returns false.
      done = EventLoop() && OlUiEnd();
      break;
    }
    // A scanner that would not open has said why; the person who chose it chooses again, or cancels. One that the
    // launch named, or the only one there is, ends the run.
    UnloadOlUi();
    if (!choseInDialog_) break;
    // The next round starts with no name, as a plain start does, so the source that failed is not
    // asked for again.
    productName[0] = 0;
  }
  UnloadOlUi();
  return done;
}

bool CStandAlone::EventLoop() {
  if (!ui_) return true;
  const ResFileGuard keep;
  std::int16_t result = 0;
  EventRecord record{};
  // A scan holds this loop until it ends; another program's quit is taken meanwhile too, so that it cancels the scan.
  const Timer quitWatch(kEventWait, kEventWait, [] {
    if (IsAppleEventWaiting()) ProcessAppleEvent();
  });
  while (result != kQuitRequest && quitRequest_ != kQuitRequest) {
    const auto received = ReceiveEvent(kEventWait);
    if (received) {
      // A key that a field of the interface has taken is not a command.
      if (received->consumed) continue;
      record = received->record;
    } else {
      // After a wait without an event the interface still gets a null event, about every 100
      // milliseconds, so it can do idle work. The record's other fields keep what the last event
      // left in them.
      record.what = kNullEvent;
    }
    switch (record.what) {
      case kKeyDown: result = DoKeyDown(&record); break;
      case kHighLevelEvent: result = DoHighLevelEvent(&record); break;
      case kMouseDown: result = DoMouseDown(&record); break;
      default: break;
    }
    // Checked before the event is passed on, so a quit from the menu, the keyboard or an Apple
    // event does not reach the interface as an ordinary event.
    if (result == kQuitRequest || quitRequest_ == kQuitRequest) break;
    // Replaces the handler's result, which lets the interface end the loop by returning
    // kQuitRequest.
    result = ui_->ProcessEvent(&record);
  }
  return true;
}

std::int16_t CStandAlone::DoHighLevelEvent(EventRecord*) { return ProcessAppleEvent(); }

std::int16_t CStandAlone::DoKeyDown(EventRecord* event) {
  const std::uint8_t character = event->Character();
  // Both cases are accepted, because Shift or Caps Lock turns the character into a capital.
  return (event->modifiers & kCommandKey) && (character == 'q' || character == 'Q') ? kQuitRequest : 0;
}

std::int16_t CStandAlone::DoMouseDown(EventRecord* event) {
  const std::uint32_t choice = MenuChoice(*event);
  // A choice of 0 means that no menu item was picked. A click that belongs to a dialog is not
  // taken as a menu command.
  return choice != 0 && event->dialog == nullptr ? DoMenu(choice) : 0;
}

std::int16_t CStandAlone::DoMenu(std::uint32_t menuResult) {
  // The menu's ID is in the high 16 bits and the item in the low ones: 0x00810001 is item 1 of
  // menu 129, which is Quit.
  const auto menu = static_cast<std::int16_t>(menuResult >> 16);
  const auto item = static_cast<std::int16_t>(menuResult & 0xFFFF);
  if (menu == kAppleMenu) return DoAppleMenu(item);
  if (menu == kFileMenu) return DoFileMenu(item);
  return 0;
}

std::int16_t CStandAlone::DoAppleMenu(std::int16_t item) {
  // An error from the About dialog ends the run.
  if (item == kAboutItem && ShowAboutDialog() != kNoErr) return kQuitRequest;
  return 0;
}

std::int16_t CStandAlone::DoFileMenu(std::int16_t item) { return item == kQuitItem ? kQuitRequest : 0; }

bool CStandAlone::DisplayUISplash() {
  UISplashDialogEntryProc splash = nullptr;
  // Each step needs the one before it. A false at any point, as when no interface bundle is held,
  // makes ShowAboutDialog use the program's own dialog.
  return uiBundle_ && uiBundle_->Load() && uiBundle_->Bind("UISplashDialogEntry", splash) && splash();
}

OSErr CStandAlone::ShowAboutDialog() {
  if (DisplayUISplash()) return kNoErr;
  SplashParmInfo parameters{.allowTimeOut = false, .pictureID = kAboutPicture, .logoID = kAboutLogo, .showLogo = 0};
  {
    const ResFileGuard resources(g_MyRefNum);
    Str255 text{};
    GetIndStringSafely(text.data(), kAboutStrings, 1);
    parameters.label.Assign(text.View());
    // The short version follows the 'vers' record's 6-byte head.
    const auto version = GetResource('vers', 1);
    // Byte 6 holds the string's length and the text follows from byte 7. For "10.2" the length is
    // 4, so the record needs at least 11 bytes; a shorter one falls back to string 2 of the list.
    if (version && version->size() > 6 && std::size_t{(*version)[6]} + 7 <= version->size()) {
      parameters.version.Assign({reinterpret_cast<const char*>(version->data() + 7), (*version)[6]});
    } else {
      GetIndStringSafely(text.data(), kAboutStrings, 2);
      parameters.version.Assign(text.View());
    }
  }
  const ModalDialogInfo info{kAboutDialog, 0, 0};
  CSplashDialog dialog(&info);
  OSErr error = dialog.Open(&parameters);
  if (error == kNoErr) error = dialog.Run(nullptr);
  if (error == kNoErr) error = dialog.Close();
  return error;
}

OSErr CStandAlone::LoadOlUi() {
  SetDSBundleName(dsBundleName_.data());
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  OSErr error = FindBundleFolder(kScanUIIdentifier, kScanUIBundleName, kResourcesFolder, &volume, &folder, &uiBundle_,
                                 nullptr, false);
  if (error != kNoErr) {
    // The interface was not found by itself, so it is looked for inside the OLVEX Scan bundle.
    // That outer bundle is kept in shellBundle_ for UnloadOlUi to release.
    if (FindFolderInsideOLVEXScanBundle(kExecutableFolder, nullptr, nullptr, &shellBundle_) != kNoErr) {
      return kFileNotFound;
    }
    error = FindBundleInsideOLVEXScanBundle(kScanUIBundleName, kResourcesFolder, &volume, &folder, &uiBundle_);
    if (error != kNoErr) return kFileNotFound;
  }
  // Success means that entry_ is bound. After a failure a bundle may still be held, so the caller
  // has to call UnloadOlUi either way.
  if (!uiBundle_ || !uiBundle_->Load() || !uiBundle_->Bind("UIEntryFromExe", entry_)) return kFileNotFound;
  return kNoErr;
}

// Releases the inner bundle before the one that may contain it. It does not close the interface;
// OlUiEnd has to do that beforehand, while its code is still loaded.
OSErr CStandAlone::UnloadOlUi() {
  if (uiBundle_) ReleaseCFBundleLoadedWithUnload(&uiBundle_);
  if (shellBundle_) ReleaseCFBundleLoadedWithUnload(&shellBundle_);
  entry_ = nullptr;
  ui_ = nullptr;
  return kNoErr;
}

bool CStandAlone::OlUiStart() {
  if (!entry_) return true;
  const ResFileGuard keep;
  // An entry function that reports success but hands back no interface counts as a failure.
  if (!entry_(0, &ui_) || !ui_) return false;
  return ui_->Open(nullptr, nullptr, &source_, &application_, nullptr, &names_, nullptr);
}

bool CStandAlone::OlUiEnd() {
  if (!ui_) return true;
  const ResFileGuard keep;
  // ui_ is cleared before Close runs, so a quit event handled in the meantime finds no interface
  // to post to.
  return std::exchange(ui_, nullptr)->Close();
}
