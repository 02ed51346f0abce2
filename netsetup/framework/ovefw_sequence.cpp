// The framework's operations on the setup values, the pages and the wizard's state, all answered by the application
// sequence manager. Page operations run without the framework's lock.
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/border.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

COVString COVEFW::GetSetupValue(const char* key) const {
  return ovefw::QueryBorder(COVString(), [&] { return m_AppSequenceManager->GetSetupValue(key); });
}
// The lambda captures by reference, so the manager is handed the caller's own message string and
// not a copy made here. The returned code carries the outcome; the string is a second output
// beside it.
_OVEFW_RESULT COVEFW::CheckSetupValue(const char* key, const char* value, COVString& message) const {
  return ovefw::ResultBorder([&] { return m_AppSequenceManager->CheckSetupValue(key, value, message); });
}
// Checks several values of one group in a single call, keyed by item. Besides the message there is
// a second output string, item, which the single-value check does not need because its caller
// already knows the key.
_OVEFW_RESULT COVEFW::CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group, const std::map<COVString, COVString>& values,
                                       COVString& item, COVString& message) const {
  return ovefw::ResultBorder([&] { return m_AppSequenceManager->CheckSetupValues(group, values, item, message); });
}
_OVEFW_RESULT COVEFW::SetSetupValue(const char* key, const char* value, COVString& message) {
  return ovefw::ResultBorder([&] { return m_AppSequenceManager->SetSetupValue(key, value, message); });
}
void COVEFW::DeleteSetupValue(const char* key) { m_AppSequenceManager->DeleteSetupValue(key); }
void COVEFW::DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group) { m_AppSequenceManager->DeleteSetupValues(group); }
bool COVEFW::IsSetupValueModify(const char* key) {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsSetupValueModify(key); });
}
_OVEFW_PAGE COVEFW::GetCurrentPageID() const {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK, [&] { return m_AppSequenceManager->GetCurrentPageID(); });
}
// The manager answers with a number, not a bool: 1 when the move is allowed, 0 when its condition
// is not met yet, -1 when the page does not offer it. Comparing with 1 is needed because -1 would
// convert to true. On the search page the answer is 0 while searching, so this returns false, and
// 1 once the search has ended.
bool COVEFW::CanGoNext() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->CanGoNext() == 1; });
}
bool COVEFW::CanGoBack() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->CanGoBack() == 1; });
}
bool COVEFW::CanGoChange() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->CanGoChange() == 1; });
}
// False covers both a disabled Cancel and a missing one. While the settings are being sent (page
// 13) the manager answers 0, so leaving has to wait; on the confirmation before it (page 12) it
// answers 1.
bool COVEFW::CanGoCancel() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->CanGoCancel() == 1; });
}
// The welcome page and the notice on page 16 give -1 here, which becomes false like a disabled
// Skip.
bool COVEFW::CanGoSkip() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->CanGoSkip() == 1; });
}
bool COVEFW::CanDoHelp() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->CanDoHelp() == 1; });
}
// Returns a page number, not the number of a screen in the sequence definition. When the screen's
// conditions are not met the current page comes back: from page 13, Next returns 13 until the
// results of the password check and the settings are in, then 15. A returned page is therefore no
// proof that the wizard moved.
_OVEFW_PAGE COVEFW::DoNextPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK, [&] { return m_AppSequenceManager->DoNextPage(); });
}
// The sending page normally refuses Back. After SetNIFPasswordCanceled(true) it is allowed, and
// the move goes from page 13 to the confirmation, page 12.
_OVEFW_PAGE COVEFW::DoBackPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK, [&] { return m_AppSequenceManager->DoBackPage(); });
}
_OVEFW_PAGE COVEFW::DoChangePage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK, [&] { return m_AppSequenceManager->DoChangePage(); });
}
_OVEFW_PAGE COVEFW::DoCancelPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK, [&] { return m_AppSequenceManager->DoCancelPage(); });
}
_OVEFW_PAGE COVEFW::DoSkipPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK, [&] { return m_AppSequenceManager->DoSkipPage(); });
}
_OVEFW_PAGE COVEFW::DoSetupAgainPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK, [&] { return m_AppSequenceManager->DoSetupAgainPage(); });
}
// This and the three moves below pass the special fallback constant, a different one from the
// ordinary page moves above; keep the two groups apart when adding a move.
_OVEFW_PAGE COVEFW::DoGuideOpeningPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK_SPECIAL, [&] { return m_AppSequenceManager->DoGuideOpeningPage(); });
}
_OVEFW_PAGE COVEFW::DoDiagnosisPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK_SPECIAL, [&] { return m_AppSequenceManager->DoDiagnosisPage(); });
}
_OVEFW_PAGE COVEFW::DoDevicelessSetupPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK_SPECIAL, [&] { return m_AppSequenceManager->DoDevicelessSetupPage(); });
}
// For a device moved to another network, this leads from the device list, page 2, to page 49,
// where the set-up without cable begins.
_OVEFW_PAGE COVEFW::DoWirelessSetupPage() {
  return ovefw::QueryBorder(OVEFW_PAGE_FALLBACK_SPECIAL, [&] { return m_AppSequenceManager->DoWirelessSetupPage(); });
}
int COVEFW::GetCategolyID() const {
  return ovefw::QueryBorder(4, [&] { return m_AppSequenceManager->GetCategolyID(); });
}
_OVEFW_APPMODE COVEFW::GetApplicationMode() const {
  return ovefw::QueryBorder(OVEFW_APPMODE_ADVANCED, [&] { return m_AppSequenceManager->GetApplicationMode(); });
}
void COVEFW::SetConnectionType(_OVEFW_CONNECTIONMODE type) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetConnectionType(type); });
}
_OVEFW_CONNECTIONMODE COVEFW::GetConnectionType() const {
  return ovefw::QueryBorder(OVEFW_CONNECTIONMODE_USB, [&] { return m_AppSequenceManager->GetConnectionType(); });
}
_OVEFW_RESULT COVEFW::CheckStartOption() const {
  return ovefw::QueryBorder(OVEFW_RESULT_SUCCESS, [&] { return m_AppSequenceManager->CheckStartOption(); });
}
bool COVEFW::IsWiredLANSupportedbyHardwareType() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsWiredLANSupportedbyHardwareType(); });
}
bool COVEFW::IsWirelessLANSupportedbyHardwareType() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsWirelessLANSupportedbyHardwareType(); });
}
bool COVEFW::IsUSBSupportedbyHardwareType() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsUSBSupportedbyHardwareType(); });
}
bool COVEFW::IsCablelessSetupSupportedbyHardwareType() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsCablelessSetupSupportedbyHardwareType(); });
}
bool COVEFW::IsPrinterFoundForGetDetail() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsPrinterFoundForGetDetail(); });
}
// The cast is needed because a plain number does not convert to an enumeration by itself.
_OVEFW_GUIDETYPE COVEFW::GetEnableGuideType() const {
  return ovefw::QueryBorder(static_cast<_OVEFW_GUIDETYPE>(3),
                            [&] { return m_AppSequenceManager->GetEnableGuideType(); });
}
void COVEFW::SetSelectedGuideType(_OVEFW_GUIDETYPE type) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetSelectedGuideType(type); });
}
// The empty braces give the enumeration's zero value, whichever enumerator that is.
_OVEFW_GUIDETYPE COVEFW::GetSelectedGuideType() const {
  return ovefw::QueryBorder(_OVEFW_GUIDETYPE{}, [&] { return m_AppSequenceManager->GetSelectedGuideType(); });
}
_OVEFW_SETUPMENUTYPE COVEFW::GetSetupMenuTypeInt() const {
  return ovefw::QueryBorder(_OVEFW_SETUPMENUTYPE{}, [&] { return m_AppSequenceManager->GetSetupMenuTypeInt(); });
}
void COVEFW::SetSetupMenuTypeInt(_OVEFW_SETUPMENUTYPE type) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetSetupMenuTypeInt(type); });
}
_OVEFW_WIRELESS_SETUP_METHOD COVEFW::GetWirelessSetupMethod() const {
  return ovefw::QueryBorder(_OVEFW_WIRELESS_SETUP_METHOD{},
                            [&] { return m_AppSequenceManager->GetWirelessSetupMethodInt(); });
}
void COVEFW::SetWirelessSetupMethod(_OVEFW_WIRELESS_SETUP_METHOD method) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetWirelessSetupMethodInt(method); });
}
_OVEFW_CONNECTSTYLE COVEFW::GetConnectStyleInt() const {
  return ovefw::QueryBorder(static_cast<_OVEFW_CONNECTSTYLE>(1),
                            [&] { return m_AppSequenceManager->GetConnectStyleInt(); });
}
void COVEFW::SetConnectStyleInt(_OVEFW_CONNECTSTYLE style) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetConnectStyleInt(style); });
}
int COVEFW::GetWiredLANCableMode() const {
  return ovefw::QueryBorder(1, [&] { return m_AppSequenceManager->GetWiredLANCableMode(); });
}
bool COVEFW::GetSSIDEditMode() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->GetSSIDEditMode(); });
}
void COVEFW::SetSSIDEditMode(bool edit) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetSSIDEditMode(edit); });
}
// Kept for the callers; the sequence learns command results itself.
void COVEFW::SetGetDetailResult(_OVEFW_RESULT /*result*/) {}
void COVEFW::SetSetDetailResult(_OVEFW_RESULT /*result*/) {}
void COVEFW::SetRebootPollingResult(_OVEFW_RESULT /*result*/) {}
void COVEFW::SetGetDetailRetryResult(_OVEFW_RESULT /*result*/) {}
// Unlike the empty setters just above, this one does reach the manager: page 18 goes on to page 19
// after a result of 0 has been set.
void COVEFW::SetDriverSettingsResult(int result) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetDriverSettingsResult(result); });
}
// Next depends on the step reported here. Step 2 lets page 49 go on to 50 and step 5 lets 50 go on
// to 51; there Next stays disabled until step 9, which leads to page 16. Report the step before
// asking for the move.
void COVEFW::SetCablelessSetupProgressStep(_OVECS_STEP step) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetCablelessSetupProgressStep(step); });
}
_OVECS_RESULT COVEFW::GetCablelessSetupProgressResult() {
  return ovefw::QueryBorder(static_cast<_OVECS_RESULT>(16),
                            [&] { return m_AppSequenceManager->GetCablelessSetupProgressResult(); });
}
void COVEFW::SetCablelessSetupProgressResult(_OVECS_RESULT result) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetCablelessSetupProgressResult(result); });
}
bool COVEFW::IsNeedUSBDiagnosis() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsNeedUSBDiagnosis(); });
}
bool COVEFW::IsNeedGetDetailRetry() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsNeedGetDetailRetry(); });
}
bool COVEFW::GetCompleteButtonStatus() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->GetCompleteButtonStatus(); });
}
void COVEFW::SetSSIDAutoSetupMode(_OVEFW_SSIDAUTOSETUP mode) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetSSIDAutoSetupMode(mode); });
}
_OVEFW_SSIDAUTOSETUP COVEFW::GetSSIDAutoSetupMode() const {
  return ovefw::QueryBorder(_OVEFW_SSIDAUTOSETUP{}, [&] { return m_AppSequenceManager->GetSSIDAutoSetupMode(); });
}
int COVEFW::GetNetworkSettingMode() const {
  return ovefw::QueryBorder(0, [&] { return m_AppSequenceManager->GetNetworkSettingMode(); });
}
int COVEFW::GetCurrentNetworkConnectionMode() const {
  return ovefw::QueryBorder(0, [&] { return m_AppSequenceManager->GetCurrentNetworkConnectionMode(); });
}
bool COVEFW::CheckNavigationDisplay() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->CheckNavigationDisplay(); });
}
bool COVEFW::IsAfterNetworkSetting() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsAfterNetworkSetting(); });
}
COVString COVEFW::GetInstallFailedReasonMessage() const {
  return ovefw::QueryBorder(COVString(), [&] { return m_AppSequenceManager->GetInstallFailedReasonMessage(); });
}
int COVEFW::GetPlatformType() const {
  return ovefw::QueryBorder(0, [&] { return m_AppSequenceManager->GetPlatformType(); });
}
bool COVEFW::IsDriverSetupSkipped() const {
  return ovefw::QueryBorder(false, [&] { return m_AppSequenceManager->IsDriverSetupSkipped(); });
}
// Opens the way back from the sending page for one cancelled prompt. Once the settings are sent
// again from the confirmation, Back is refused again, so each cancel must be reported anew.
void COVEFW::SetNIFPasswordCanceled(bool canceled) {
  ovefw::QueryBorder([&] { m_AppSequenceManager->SetNIFPasswordCanceled(canceled); });
}
int COVEFW::GetAppReturnCodeBySetupFailed() const {
  return ovefw::QueryBorder(-1, [&] { return m_AppSequenceManager->GetAppReturnCodeBySetupFailed(); });
}
// Hands out the manager's own sequence through its interface. The caller does not own the pointer
// and must not delete it.
IESSequenceIF* COVEFW::GetSequenceInstance() const { return m_AppSequenceManager->GetSequenceInstance(); }
// Set this before the first DoNextPage(), which then leads from the welcome page, 0, to page 57.
void COVEFW::SetAcceptEULA(bool accepted) { m_AppSequenceManager->SetAcceptEULA(accepted); }
// Lets a search that found no device go on: Next on the search page becomes allowed and leads to
// the list, page 2, where it is disabled again until there is a device.
void COVEFW::SetProbeTimeout(bool timedOut) { m_AppSequenceManager->SetProbeTimeout(timedOut); }
