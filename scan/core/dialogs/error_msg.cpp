/*
 * Turns an error code into an alert, by looking up its text and icon in one of two tables. Report
 * runs a modal alert and, for an ordinary message, keeps the button that closed it.
 * ShowOptionErrorDlg instead keeps one dialog open across calls, updates it and polls it briefly,
 * so the caller can go on asking the scanner; KillOptionErrDlg takes it down. Both paths first
 * drop suppressed codes, then hold a guard on the bundle's resource file while they fetch strings
 * and dialogs.
 */
#include "scan/core/dialogs/error_msg.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/ui/api/dialog.h"
#include "platform/ui/api/event_queue.h"
#include "scan/imageproc/api/dialog_utilities.h"
#include "scan/imageproc/api/resource_switch.h"

std::unique_ptr<CErrorMsg> g_pErrMsg;

namespace {

using platform::Dialog;
using enum CErrorMsg::IconType;

// Dialog numbers for LoadAlert. The string lists below reuse 5000, 5001 and 5003 for a different
// kind of resource.
constexpr std::int16_t kNormalAlert = 5000, kOptionAlert = 5001, kNotice = 5003;
constexpr std::int16_t kMessages = 5000, kButtonTitles = 5001, kOptionMessages = 5003;
// kErrConvTable goes no higher than 86, so this text is reached through CallHtmlHelp and not
// through a code's own row.
constexpr int kNoticeMessage = 87;
constexpr std::uint32_t kNoticeReference = 'HOST';
// ScanPrefsTool opens a source only to hold it while it talks to the driver itself, and tells the person in its own
// words why the scanner could not be had: an alert of ours at the opening would say it a second time, and otherwise.
constexpr std::string_view kSettingUtilityIdentifier = "com.olvex.scan.settingutility";

bool HostTellsOpeningFailures() {
  // Without a main bundle the answer is false, and the alerts appear as for any other host.
  const platform::BundlePtr host = platform::MainBundle();
  return host && host->Identifier() == kSettingUtilityIdentifier;
}

// Positions in the kButtonTitles list, not item numbers of a dialog.
enum ButtonTitle { kOkTitle = 1, kCancelTitle, kContinueTitle, kStopTitle };
// Items 1 and 2 are the two buttons. The option alert has one button, so its icons and text start
// at 2.
enum NormalItem : std::int16_t { kStopIcon = 3, kMessageText, kCautionIcon, kNoteIcon };
enum OptionItem : std::int16_t { kOptionCautionIcon = 2, kOptionText, kOptionStopIcon };

struct Message {
  ScErrCode code;
  // Position of the text in the string list that goes with the table; 0 means that there is no
  // text and nothing is shown.
  std::uint8_t index;
  CErrorMsg::IconType icon;
};

// Codes may share a text, as kScScannerError and kScCommError share 45. A code without a row, or
// with index 0 like kScNetSessionFailed, is passed over in silence.
constexpr Message kErrConvTable[] = {
    {kScLibraryMissing, 1, kStop},
    {kScOpenFailed, 2, kDefault},
    {kScWriteFailed, 3, kStop},
    {kScReadFailed, 4, kStop},
    {kScNoMemory, 5, kStop},
    {kScNotReady, 6, kNote},
    {kScBadResolution, 7, kCaution},
    {kScFrameOutside, 8, kCaution},
    {kScFrameTooLarge, 9, kCaution},
    {kScImageTooLarge, 10, kCaution},
    {kScFocusFailed, 11, kStop},
    {kScGeneralFailure, 12, kStop},
    {kScNetFailure, 13, kStop},
    {kScNetUnreachable, 14, kStop},
    {kScNetUnavailable, 15, kStop},
    {kScNetBadAddress, 16, kStop},
    {kScNetTimeOut, 17, kStop},
    {kScServerNewer, 18, kAskWithStop},
    {kScServerOlder, 19, kCaution},
    {kScNetClosed, 20, kStop},
    {kScInUseByHost, 21, kCaution},
    {kScInUseByHost2, 22, kCaution},
    {kScReservedByHost, 23, kCaution},
    {kScInUseLocally, 24, kCaution},
    {kScInUseByHost3, 25, kCaution},
    {kScInUseLocally2, 26, kCaution},
    {kScInUseByHost4, 27, kCaution},
    {kScServerHasNoScanner, 28, kCaution},
    {kScAccessDenied, 29, kCaution},
    {kScServerRefused, 30, kStop},
    {kScBadReplyHeader, 31, kStop},
    {kScUnexpectedReply, 32, kStop},
    {kScBadLength, 33, kStop},
    {kScNoLines, 34, kStop},
    {kScBadCommand, 35, kStop},
    {kScBadParameter, 36, kStop},
    {kScNetSilent, 37, kStop},
    {kScNetSessionFailed, 0, kStop},
    {kScBlockRejected, 38, kStop},
    {kScResolutionTooHighForDescreening, 39, kCaution},
    {kScWorkFileIo, 40, kStop},
    {kScFileNotFound, 41, kStop},
    {kScDiskFull, 42, kStop},
    {kScResolutionTooHighForTextEnhancement, 85, kCaution},
    {kScResolutionTooHighForSegmentation, 86, kCaution},
    {kScBusy, 43, kNote},
    {kScLidOpen, 44, kStop},
    {kScScannerError, 45, kStop},
    {kScFeederError, 46, kStop},
    {kScFilmUnitError, 47, kStop},
    {kScCommError, 45, kStop},
    {kScFeederCommError, 46, kStop},
    {kScFilmUnitCommError, 47, kStop},
    {kScLoaderCommError, 66, kStop},
    {kScFeederEmpty, 48, kCaution},
    {kScFeederJam, 49, kStop},
    {kScFeederOpen, 50, kStop},
    {kScFilmUnitOpen, 51, kStop},
    {kScFilmMissing, 52, kCaution},
    {kScHolderError, 65, kCaution},
    {kScLoaderError, 66, kStop},
    {kScFilmLampError, 67, kStop},
    {kScLoaderOpen, 68, kStop},
    {kScLoaderJam, 69, kStop},
    {kScLoaderEmpty, 70, kCaution},
    {kScPhotoFeederEmpty, 71, kCaution},
    {kScPhotoFeederJam, 72, kStop},
    {kScPhotoFeederOpen, 73, kStop},
    {kScSessionEnded, 53, kCaution},
    {kScConnectionLost, 54, kCaution},
    {kScServerStopped, 55, kStop},
    {kScServerFailed, 56, kStop},
    {kScCancelledByServer, 74, kCaution},
    {kScCleaningUnavailable, 59, kCaution},
    {kScCleaningSkipped, 64, kCaution},
    {kScAskNoDiskOneFrame, 60, kAskWithCaution},
    {kScAskNoDiskFrames, 61, kAskWithCaution},
    {kScAskTooLargeOneFrame, 62, kAskWithCaution},
    {kScAskTooLargeFrames, 63, kAskWithCaution},
    {kScWorkAreaMoved, 75, kCaution},
    {kScWorkAreaUnusable, 76, kCaution},
    {kScDustRemovalFailed, 77, kCaution},
    {kScResolutionTooHighForDeskew, 80, kStop},
    {kScDepthUnsupportedForDeskew, 79, kStop},
    {kScFeederStopped, 82, kCaution},
    {kScReplaceRoller, 83, kNote},
};

// A device fault has no text: it stands only until the scanner has said what is wrong.
constexpr Message kOptionErrors[] = {
    {kScLidOpen, 6, kStop},          {kScDeviceFault, 0, kStop},          {kScFeederEmpty, 2, kCaution},
    {kScFeederJam, 3, kStop},        {kScFeederOpen, 4, kStop},           {kScFilmUnitOpen, 5, kStop},
    {kScHolderError, 7, kStop},      {kScLoaderOpen, 9, kStop},           {kScLoaderJam, 10, kStop},
    {kScLoaderEmpty, 11, kCaution},  {kScPhotoFeederEmpty, 12, kCaution}, {kScPhotoFeederJam, 13, kStop},
    {kScPhotoFeederOpen, 14, kStop},
};

// A row of zeros for a code that is not listed.
Message Find(std::span<const Message> table, ScErrCode code) {
  const auto row = std::ranges::find(table, code, &Message::code);
  // The empty row has index 0 and code kScOk; GetResourceID's callers rely on the first,
  // IsOptionError on the second.
  return row == table.end() ? Message{} : *row;
}

std::string Text(std::int16_t list, int index) { return platform::GetIndString(list, index).value; }

// Not a printf format: the argument may be a name that came over the network.
// A four-character code reads as its characters, the way it was written, not as the number it packs into.
std::string CodeText(std::uint32_t code) {
  std::string text;
  // Highest byte first: 'HOST' gives H at shift 24, then O, S and T at shift 0.
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>((code >> shift) & 0xFF));
  return text;
}

std::string Fill(std::string message, std::string_view gap, std::string_view argument) {
  // Replaces the first gap and does not scan the result again, so a "%s" inside the argument stays
  // as it is. A message without a gap comes back unchanged.
  if (const auto at = message.find(gap); at != std::string::npos) message.replace(at, gap.size(), argument);
  return message;
}

bool IsAcceptKey(const platform::EventRecord& key) {
  return key.Character() == platform::kReturnChar || key.Character() == platform::kEnterChar;
}

// Return and Enter stand for the first button, Escape for the second, even where that is hidden.
bool AlertKeyFilter(platform::DialogRef, platform::EventRecord* event, std::int16_t* item) {
  if (!event->IsKeyPress()) return false;
  if (IsAcceptKey(*event)) *item = platform::kOkItem;
  if (event->Character() == platform::kEscapeChar) *item = platform::kCancelItem;
  // The answer follows `*item`, which therefore has to be 0 on entry for other keys to count as
  // unhandled.
  return *item != 0;
}

bool AlertOKCANCELDialogFilter(platform::DialogRef dialog, platform::EventRecord* event, std::int16_t* item) {
  if (!event->IsKeyPress()) return false;
  // Tested before AlertKeyFilter, which does not know Command-period and would leave it to the
  // beep.
  if ((event->modifiers & platform::kCommandKey) && CommandDot(event))
    *item = platform::kCancelItem;
  else if (!AlertKeyFilter(dialog, event, item))
    platform::Beep();
  if (*item != 0) SimulateClick(dialog, *item);
  return *item != 0;
}

// An alert in the bundle's font whose first button is the default one, over the window that it stays above. Keys
// typed ahead do not answer it.
std::unique_ptr<Dialog> LoadAlert(std::int16_t id, ButtonTitle title, platform::ResFileRef resources) {
  auto alert = Dialog::Load(id, platform::WindowClass::kAlert);
  // Callers differ here: CallNormalErrMsgDlg and ActivateOptionErrorDlg pass the failure on as
  // false, while CallHtmlHelp still answers true.
  if (!alert) return nullptr;
  alert->CenterOnFrontWindow();
  platform::FlushEvents(platform::kKeyEvents);
  MySetDialogFont(alert.get(), resources);
  MySetControlTitle(alert.get(), platform::kOkItem, Text(kButtonTitles, title), resources);
  MySetDefaultButton(alert.get(), platform::kOkItem);
  return alert;
}

// The alert is as tall as its text asks, or its icon: the buttons below the text move up by the room that it does not
// need, or down by what a long text needs more, as far as the alert still fits its screen; then it stands again over
// the window in front.
void FitToText(Dialog& alert, std::int16_t textItem) {
  constexpr int kIconSide = 48;
  const platform::ControlRef text = alert.Item(textItem);
  const platform::Rect frame = text->Bounds();
  const platform::Rect face = alert.GetPort().Bounds(), room = alert.ScreenRoom();
  // If the height cannot be measured, the present frame counts as the need, and a frame of at
  // least 48 then stays as it is.
  const int needed = std::max<int>(text->TextHeight().value_or(frame.bottom - frame.top), kIconSide);
  // The height the alert can still gain on its screen; 0 when it already fills it.
  const int most = std::max(0, (room.bottom - room.top) - (face.bottom - face.top));
  // Positive shrinks, negative grows. A frame of 100 with 60 needed gives 40. With 180 needed and
  // 50 left on the screen, max(-80, -50) gives -50, so the alert grows by 50 and not by 80.
  const auto spare = static_cast<std::int16_t>(std::max(frame.bottom - frame.top - needed, -most));
  if (spare == 0) return;
  for (std::int16_t item = 1; item <= alert.ItemCount(); ++item) {
    platform::Rect bounds = alert.Item(item)->Bounds();
    // Items that start above the bottom of the text, the text itself among them, keep their place.
    if (bounds.top < frame.bottom) continue;
    bounds.top -= spare;
    bounds.bottom -= spare;
    alert.Item(item)->SetBounds(bounds);
  }
  // Uses the frame saved before the loop; top, left and right stay, and only the bottom edge
  // moves.
  text->SetBounds({frame.top, frame.left, static_cast<std::int16_t>(frame.bottom - spare), frame.right});
  alert.Resize(static_cast<std::int16_t>(face.right - face.left),
               static_cast<std::int16_t>(face.bottom - face.top - spare));
  // Resizing changed the height, so the centring done by LoadAlert no longer holds.
  alert.CenterOnFrontWindow();
}

}  // namespace

// Takes g_MyRefNum as it stands now, so that has to be set before the object is made.
CErrorMsg::CErrorMsg() : resRefNum_(g_MyRefNum) {}

// Defined here, where dialog.h makes Dialog a complete type that optionDialog_ can delete.
CErrorMsg::~CErrorMsg() = default;

bool CErrorMsg::Init(std::uint32_t interfaceType) {
  // Types 0 to 4 give modes 4 to 8; anything larger falls back to 4.
  displayMode_ = static_cast<std::uint16_t>(interfaceType <= 4 ? 4 + interfaceType : 4);
  return true;
}

int CErrorMsg::GetResourceID(ScErrCode code) { return Find(kErrConvTable, code).index; }

CErrorMsg::IconType CErrorMsg::GetIconType(ScErrCode code) { return Find(kErrConvTable, code).icon; }

// kScOk marks "not found", so it must not get a row of its own in kOptionErrors.
bool CErrorMsg::IsOptionError(ScErrCode code) { return Find(kOptionErrors, code).code != kScOk; }

bool CErrorMsg::IsSuppressError(ScErrCode code) {
  return IsOneOf(code, {kScNetClosed, kScBusy, kScLidOpen, kScFeederError, kScFilmUnitError, kScFeederCommError,
                        kScFilmUnitCommError, kScFeederEmpty, kScFeederJam, kScFeederOpen, kScFilmUnitOpen,
                        kScSessionEnded, kScEndOfPage, kScFeederStopped});
}

void CErrorMsg::SetLastButtonType(std::int16_t item) {
  // Any item other than 1 or 2 records kNone; Report passes 0 to wipe an earlier answer.
  lastButtonType_ = item == 1 ? Button::kFirst : item == 2 ? Button::kSecond : Button::kNone;
}

bool CErrorMsg::Report(ScErrCode code, const char* text, bool notice) {
  // Comes before anything is recorded, so Report itself leaves the last button as it was.
  if (Suppresses(code)) return true;
  if (notice && HostTellsOpeningFailures()) {
    SetLastButtonType(0);
    return true;
  }
  // Has to outlive both calls below: Text looks up its strings by list and index without naming a
  // file.
  const platform::ResFileGuard resources(resRefNum_);
  // These three codes get the help notice if `notice` is set; otherwise they take the ordinary
  // alert with their own text.
  const bool unreachable = IsOneOf(code, {kScOpenFailed, kScNetBadAddress, kScNetTimeOut});
  return notice && unreachable ? CallHtmlHelp(code) : CallNormalErrMsgDlg(code, text);
}

bool CErrorMsg::CallNormalErrMsgDlg(ScErrCode code, const char* text) {
  const int index = GetResourceID(code);
  // Nothing to say counts as success; false is kept for an alert that could not be loaded.
  if (index == 0) return true;
  const IconType icon = GetIconType(code);
  // The first button reads Continue for kAskWithStop, paired with Stop below. kAskWithCaution
  // offers OK and Cancel, and the other kinds show OK alone.
  const auto alert = LoadAlert(kNormalAlert, icon == kAskWithStop ? kContinueTitle : kOkTitle, resRefNum_);
  if (!alert) return false;

  MySetControlTitle(alert.get(), platform::kCancelItem,
                    Text(kButtonTitles, icon == kAskWithStop ? kStopTitle : kCancelTitle), resRefNum_);
  alert->SetItemVisible(platform::kCancelItem, icon == kAskWithStop || icon == kAskWithCaution);
  // A null `text` becomes an empty string, since a string_view must not be built from a null
  // pointer.
  MySetStaticText(alert.get(), kMessageText, Fill(Text(kMessages, index), "%s", text ? text : ""), resRefNum_);
  // kDefault, the kind of kScOpenFailed, falls through to the stop icon.
  const NormalItem shown = icon == kCaution || icon == kAskWithCaution ? kCautionIcon
                           : icon == kNote                             ? kNoteIcon
                                                                       : kStopIcon;
  for (const NormalItem item : {kStopIcon, kCautionIcon, kNoteIcon}) alert->SetItemVisible(item, item == shown);
  // Has to follow the setting of font and text, because it measures both.
  FitToText(*alert, kMessageText);

  // Escape is recorded as the second button even on an alert that shows one, so kSecond does not
  // prove that a choice was offered.
  SetLastButtonType(alert->RunModal(AlertKeyFilter));
  return true;
}

bool CErrorMsg::CallHtmlHelp(ScErrCode code) {
  // The system's bridge probes every source in the background, where nobody wants to be asked.
  const platform::BundlePtr host = platform::MainBundle();
  // The code serves here only to check that it has a text; the notice shows message 87 whichever
  // code came in.
  if ((host && host->Identifier() == "com.apple.TWAINBridge") || GetResourceID(code) == 0) return true;
  const auto notice = LoadAlert(kNotice, kOkTitle, resRefNum_);
  if (!notice) return true;
  notice->SetItemVisible(platform::kCancelItem, false);
  // The gap receives "HOST", the characters of kNoticeReference.
  MySetStaticText(notice.get(), kMessageText, Fill(Text(kMessages, kNoticeMessage), "%s", CodeText(kNoticeReference)),
                  resRefNum_);
  FitToText(*notice, kMessageText);
  // Either answer closes it: the window's close button arrives as Escape.
  notice->RunModal(AlertOKCANCELDialogFilter);
  return true;
}

bool CErrorMsg::ActivateOptionErrorDlg(void* window) {
  // An open dialog is used again where it stands; `window` counts only when the dialog is loaded.
  if (optionDialog_) return true;
  optionDialog_ = LoadAlert(kOptionAlert, kOkTitle, resRefNum_);
  if (optionDialog_ && window) optionDialog_->CenterOn(window);
  return optionDialog_ != nullptr;
}

bool CErrorMsg::ShowOptionErrorDlg(ScErrCode code, void* window) {
  // Cleared before the early exits, so a press from an earlier call does not linger.
  optionCancel_ = false;
  // False tells the caller to carry on. A device fault has no text yet, so a dialog already open
  // keeps its last message.
  if (Suppresses(code) || code == kScDeviceFault) return false;
  const platform::ResFileGuard resources(resRefNum_);
  // True here means that no dialog can stand for this error, not that someone pressed a button;
  // optionCancel_ stays false and tells the two apart.
  if (!IsOptionError(code) || !ActivateOptionErrorDlg(window)) return true;

  const Message message = Find(kOptionErrors, code);
  // Both icons are set on each pass, since the same dialog may go from an empty feeder, a caution,
  // to a jam, a stop.
  optionDialog_->SetItemVisible(kOptionCautionIcon, message.icon == kCaution);
  optionDialog_->SetItemVisible(kOptionStopIcon, message.icon != kCaution);
  MySetStaticText(optionDialog_.get(), kOptionText, Text(kOptionMessages, message.index), resRefNum_);
  if (!optionDialog_->IsVisible()) optionDialog_->Show();
  // No modal loop runs here to repaint the dialog, so the new text is drawn at once.
  optionDialog_->Draw();
  // One poll per call: no hit gives 0 and the answer false. The caller has to keep calling for a
  // later press to be noticed.
  optionCancel_ = optionDialog_->Poll({}, AlertKeyFilter).value_or(0) != 0;
  return optionCancel_;
}

// The next option error then loads a new dialog and places it over the window given with that
// call.
void CErrorMsg::KillOptionErrDlg() { optionDialog_.reset(); }

void ShowErrorMsgDlg(ScErrCode code) {
  // Made on first use, and kept for later errors.
  if (!g_pErrMsg) g_pErrMsg = std::make_unique<CErrorMsg>();
  g_pErrMsg->Report(code, false);
}
