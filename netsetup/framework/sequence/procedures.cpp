// The wizard's named procedures: four name tables over the manager's state tests and actions.
#include <utility>

#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace {

using Manager = CEFWAppSequenceManager;
using Provider = TESProcProvider<PESConditionJudgmentProc, Manager>;

// ---- conditions: most are a test of the manager of the same name

template <bool (Manager::*test)() const>
bool Test(const IESManagerIF& host) {
  // Each manager test given as template argument makes a plain function of its own, with the one
  // signature that the table stores. The manager is reached as const, so a condition can be asked
  // repeatedly without this wrapper changing anything.
  return (Provider::GetConstManager(host).*test)();
}

// ---- parameters of transition procedures

struct Keyword {
  const char* text;
  int value;
};

// The value of the keyword that `param` names, without regard to letter case; 0 for any other text.
template <std::size_t N>
int KeywordValue(const Keyword (&keywords)[N], const COVString& param) {
  // The search ends at the first match, so of two equal keywords in a table the later one would
  // have no effect.
  for (const Keyword& keyword : keywords) {
    if (param.CompareNoCase(keyword.text) == 0) return keyword.value;
  }
  // 0 is also the value of the first keyword in each table below, so a misspelt parameter acts as
  // USENAVIGATION_NONE, SETUPMENU_ALL, OVEFW_SENDTYPE_NONE or OVEFW_ERRORTYPE_NOERROR, and nothing
  // reports it.
  return 0;
}

// The value 1 has no keyword, so a transition's parameter cannot choose it.
constexpr Keyword kNavigation[] = {
    {"USENAVIGATION_NONE", 0}, {"USENAVIGATION_WIRED", 2}, {"USENAVIGATION_WIRELESS", 3}};
constexpr Keyword kMenu[] = {{"SETUPMENU_ALL", 0}, {"SETUPMENU_PCSETTING", 1}};
// SetSendType and CancelSendType share this table, so a keyword stands for the same value in both.
// The reset calls in the enter and leave procedures pass a bare 0, which therefore has to stay the
// value of OVEFW_SENDTYPE_NONE.
constexpr Keyword kSendType[] = {
    {"OVEFW_SENDTYPE_NONE", 0},          {"OVEFW_SENDTYPE_NETWORK", 1},      {"OVEFW_SENDTYPE_WIRELESS", 2},
    {"OVEFW_SENDTYPE_WIRELESS_AUTO", 3}, {"OVEFW_SENDTYPE_SECURITY_WEP", 4}, {"OVEFW_SENDTYPE_SECURITY_WPA", 5},
    {"OVEFW_SENDTYPE_SECURITY_AUTO", 6}, {"OVEFW_SENDTYPE_IP", 7},           {"OVEFW_SENDTYPE_MEMORYCARD", 8}};
// The failure text code compares m_eErrorType with bare numbers: 1 and 2 as connection errors, 6
// for the Wi-Fi Direct message. A value changed here has to be changed there too.
constexpr Keyword kErrorType[] = {{"OVEFW_ERRORTYPE_NOERROR", 0},
                                  {"OVEFW_ERRORTYPE_CONNECTSEND", 1},
                                  {"OVEFW_ERRORTYPE_CONNECTPOLLING", 2},
                                  {"OVEFW_ERRORTYPE_NETWORKSEND", 3},
                                  {"OVEFW_ERRORTYPE_NETWORKPOLLING", 4},
                                  {"OVEFW_ERRORTYPE_PCSETTING", 5},
                                  {"OVEFW_ERRORTYPE_NOT_UNICAST_WIFI_DIRECT", 6}};

// The table is passed as a template argument by reference, which needs an object with static
// storage, as the tables above have. Setter and table are thus fixed at compile time, and the
// parameter text is all that is read at run time. The three numbers are part of the common
// signature and are ignored.
template <void (Manager::*set)(int), const auto& keywords>
void SetByKeyword(IESManagerIF& host, int, int, int, const COVString& param) {
  (Provider::GetManager(host).*set)(KeywordValue(keywords, param));
}

// Same signature as above, for setters that take a yes or no; false is handed to ToBoolean as the
// fallback.
template <void (Manager::*set)(bool)>
void SetFlag(IESManagerIF& host, int, int, int, const COVString& param) {
  (Provider::GetManager(host).*set)(param.ToBoolean(false));
}

// For actions without a choice: whatever parameter text the transition carries is dropped.
template <void (Manager::*act)()>
void Act(IESManagerIF& host, int, int, int, const COVString&) {
  (Provider::GetManager(host).*act)();
}

// ---- screens entered

template <void (Manager::*act)()>
int EnterAndStay(IESManagerIF& host, int, int, int) {
  (Provider::GetManager(host).*act)();
  // An enter procedure returns the event to run next. ES_INVALID_ID names none, so the wizard
  // stays on the screen.
  return ES_INVALID_ID;
}

}  // namespace

// Fills the table of conditions by name. Its procedures have the type that
// AddActiveEventJudgmentProc and AddScreenTransitionJudgmentProc take, so one condition can serve
// events and transitions alike.
CESConditionJudgmentProcProvider::CESConditionJudgmentProcProvider() {
  // The text is the key and nothing checks it against the test beside it, so a wrong pairing still
  // compiles. The last two entries differ by count: one probed NIF makes both IsNIFProbed and
  // IsSingleNIFProbed true, two make just the first true, none makes both false. NotFlag on an
  // entry turns even AlwaysButtonDisable into true.
  m_ProcNamedMap = {
      {"IsGetDetailSuccess", &Test<&Manager::IsGetDetailSuccess>},
      {"IsGetDetailRetrySuccess", &Test<&Manager::IsGetDetailRetrySuccess>},
      {"IsSetDetailSuccess", &Test<&Manager::IsSetDetailSuccess>},
      {"IsSetDetailChecked", &Test<&Manager::IsSetDetailChecked>},
      {"IsRebootPollingSuccess", &Test<&Manager::IsRebootPollingSuccess>},
      {"IsRebootPollingChecked", &Test<&Manager::IsRebootPollingChecked>},
      {"IsPCSettingSuccess", &Test<&Manager::IsPCSettingSuccess>},
      {"IsPCSettingPreProbeSuccess", &Test<&Manager::IsPCSettingPreProbeSuccess>},
      {"IsPCSettingChecked", &Test<&Manager::IsPCSettingChecked>},
      {"IsSelectedUSBNavigation", &Test<&Manager::IsSelectedUSBNavigation>},
      {"IsSelectedWiredLANNavigation", &Test<&Manager::IsSelectedWiredLANNavigation>},
      {"IsSelectedWirelessLANNavigation", &Test<&Manager::IsSelectedWirelessLANNavigation>},
      {"IsSelectedSecondPCNavigation", &Test<&Manager::IsSelectedSecondPCNavigation>},
      {"IsUSBSequence", &Test<&Manager::IsUSBSequence>},
      {"IsUSBConnected", &Test<&Manager::IsUSBConnected>},
      {"IsUSBConnectedOnly", &Test<&Manager::IsUSBConnectedOnly>},
      {"IsWiredLANConnected", &Test<&Manager::IsWiredLANConnected>},
      {"IsNetworkTypeChanged", &Test<&Manager::IsNetworkTypeChanged>},
      {"IsUnicast", &Test<&Manager::IsUnicast>},
      {"IsAutoSSIDSetting", &Test<&Manager::IsAutoSSIDSetting>},
      {"IsAutoSSIDSettingPasswordMode", &Test<&Manager::IsAutoSSIDSettingPasswordMode>},
      {"IsAutoSSIDSettingWEPSecurity", &Test<&Manager::IsAutoSSIDSettingWEPSecurity>},
      {"IsAutoSSIDSettingWPASecurity", &Test<&Manager::IsAutoSSIDSettingWPASecurity>},
      {"IsAutoSSIDSettingAutoSecurity", &Test<&Manager::IsAutoSSIDSettingAutoSecurity>},
      {"IsSelectedMenuAllSetting", &Test<&Manager::IsSelectedMenuAllSetting>},
      {"IsSelectedNetworkTypeWired", &Test<&Manager::IsSelectedNetworkTypeWired>},
      {"IsSelectedNetworkTypeWirelessAuto", &Test<&Manager::IsSelectedNetworkTypeWirelessAuto>},
      {"IsSelectedNetworkTypeWirelessManual", &Test<&Manager::IsSelectedNetworkTypeWirelessManual>},
      {"IsSelectedSecurityTypeNone", &Test<&Manager::IsSelectedSecurityTypeNone>},
      {"IsSelectedSecurityTypeWEP", &Test<&Manager::IsSelectedSecurityTypeWEP>},
      {"IsSelectedSecurityTypeWPA", &Test<&Manager::IsSelectedSecurityTypeWPA>},
      {"IsSelectedSecurityTypeUnknown", &Test<&Manager::IsSelectedSecurityTypeUnknown>},
      {"IsNetworkSettingSkipped", &Test<&Manager::IsNetworkSettingSkipped>},
      {"IsIPSettingSkipped", &Test<&Manager::IsIPSettingSkipped>},
      {"IsIPMemoryCardSendRequest", &Test<&Manager::IsIPMemoryCardSendRequest>},
      {"IsRetry", &Test<&Manager::IsRetry>},
      {"IsConnectionSettingSendError", &Test<&Manager::IsConnectionSettingSendError>},
      {"IsConnectionSettingPollingError", &Test<&Manager::IsConnectionSettingPollingError>},
      {"IsConnectionSettingError", &Test<&Manager::IsConnectionSettingError>},
      {"IsNetworkSettingError", &Test<&Manager::IsNetworkSettingError>},
      {"IsCablelessSettingError", &Test<&Manager::IsCablelessSettingError>},
      {"IsNIFPasswordCanceled", &Test<&Manager::IsNIFPasswordCanceled>},
      {"IsWindowsOS", &Test<&Manager::IsWindowsOS>},
      {"IsEnabledWiredNetwork", &Test<&Manager::IsEnabledWiredNetwork>},
      {"IsEnabledWirelessNetwork", &Test<&Manager::IsEnabledWirelessNetwork>},
      {"IsEnableBackIPorMemoryCard", &Test<&Manager::IsEnableBackIPorMemoryCard>},
      {"IsEnableBackIP", &Test<&Manager::IsEnableBackIP>},
      {"IsStrageSupported", &Test<&Manager::IsStrageSupported>},
      {"IsCurrentTopologyWired", &Test<&Manager::IsCurrentTopologyWired>},
      {"IsCurrentTopologyWireless", &Test<&Manager::IsCurrentTopologyWireless>},
      {"IsAutoChangeNetworkCheck", &Test<&Manager::IsAutoChangeNetworkCheck>},
      {"IsWiredLANSupported", &Test<&Manager::IsWiredLANSupported>},
      {"IsWirelessLANSupported", &Test<&Manager::IsWirelessLANSupported>},
      {"IsConnectionSettingChanged", &Test<&Manager::IsConnectionSettingChanged>},
      {"IsCanDoAbortCablelessSetup", &Test<&Manager::IsCanDoAbortCablelessSetup>},
      {"IsAdHocChangedCompleted", &Test<&Manager::IsAdHocChangedCompleted>},
      {"IsCablelessSettingPrinterFound", &Test<&Manager::IsCablelessSettingPrinterFound>},
      {"IsExecuteCablelessSetupCompleted", &Test<&Manager::IsExecuteCablelessSetupCompleted>},
      {"IsCablelessSetupFailed", &Test<&Manager::IsCablelessSetupFailed>},
      {"IsWiFiDirectConnected", &Test<&Manager::IsWiFiDirectConnected>},
      {"IsWirelessSetupMethodUSB", &Test<&Manager::IsWirelessSetupMethodUSB>},
      {"IsWirelessSetupMethodManual", &Test<&Manager::IsWirelessSetupMethodManual>},
      {"IsWirelessSetupMethodWAC", &Test<&Manager::IsWirelessSetupMethodWAC>},
      {"IsProductTypeQDM", &Test<&Manager::IsProductTypeQDM>},
      {"IsDestinationCodeJP", &Test<&Manager::IsDestinationCodeJP>},
      {"IsNeedIPSettingForQDM", &Test<&Manager::IsNeedIPSettingForQDM>},
      {"IsAcceptEULA", &Test<&Manager::IsAcceptEULA>},
      {"IsProbeTimeout", &Test<&Manager::IsProbeTimeout>},
      // Shown, never active.
      {"AlwaysButtonDisable", [](const IESManagerIF&) { return false; }},
      {"IsNIFProbed", [](const IESManagerIF& host) { return GetConstManager(host).GetProbedNIFCount() > 0; }},
      {"IsSingleNIFProbed", [](const IESManagerIF& host) { return GetConstManager(host).GetProbedNIFCount() == 1; }},
  };
}

// Fills the table of procedures run on entering a screen. Their last argument is the event that
// led there, and their result decides whether the wizard stays or moves on by itself.
CESOnEnterScreenProcProvider::CESOnEnterScreenProcProvider() {
  // EnterAndStay serves actions that do not steer the wizard; a lambda stands where the result
  // depends on the event or the manager, or where several calls are needed. OnEnterAutoSkip keeps
  // the direction: entered by event 1 it returns 1, so a step back also passes the screen
  // backwards.
  m_ProcNamedMap = {
      // The event that led here runs again from this screen, which is thereby passed.
      {"OnEnterAutoSkip", [](IESManagerIF&, int, int, int event) { return event; }},
      {"OnEnterPreProbe", &EnterAndStay<&Manager::ClearAllNIFList>},
      {"OnEnterPreNetworkSend", &EnterAndStay<&Manager::OnEnterPreNetworkSend>},
      {"OnEnterPreConnectionSend", &EnterAndStay<&Manager::OnEnterPreConnectionSend>},
      {"OnEnterPreRebootPolling", &EnterAndStay<&Manager::OnEnterPreRebootPolling>},
      {"OnEnterPrePCSetting", &EnterAndStay<&Manager::OnEnterPrePCSetting>},
      {"OnEnterPrePCSettingWithSupportForSkip",
       [](IESManagerIF& host, int, int, int) {
         // 0 is the event that the leave procedures below call kNext, so true moves on past this
         // screen and false stays on it.
         return GetManager(host).OnEnterPrePCSettingWithSupportForSkip() ? 0 : ES_INVALID_ID;
       }},
      {"OnEnterPreCablelessSetupOpening",
       [](IESManagerIF& host, int, int, int) {
         Manager& manager = GetManager(host);
         // Puts the state of an earlier attempt back to its start before a new one: empty step and
         // result, and 0 for both types, which is OVEFW_SENDTYPE_NONE and OVEFW_ERRORTYPE_NOERROR.
         // Without this an old error type would still be set during the new attempt.
         manager.SetCablelessSetupProgressStep(_OVECS_STEP{});
         manager.SetCablelessSetupProgressResult(_OVECS_RESULT{});
         manager.SetSendType(0);
         manager.SetErrorType(0);
         return ES_INVALID_ID;
       }},
  };
}

// Fills the table of procedures run on leaving a screen. They return nothing and so cannot choose
// where the wizard goes; they adjust the manager's state according to the event that ends the
// screen.
CESOnLeaveScreenProcProvider::CESOnLeaveScreenProcProvider() {
  // The event IDs on which the procedures below decide. Being constexpr, they can be read by
  // lambdas that capture nothing, and just such lambdas convert to plain function pointers.
  constexpr int kNext = 0;
  constexpr int kBack = 1;
  m_ProcNamedMap = {
      {"OnLeaveSettingSend",
       [](IESManagerIF& host, int, int, int event, bool) {
         // Tested against back and not against next, so any other event clears the send type as
         // well. On the way back it is kept.
         if (event != kBack) GetManager(host).SetSendType(0);
       }},
      {"OnLeaveConnectionSettingPassed",
       [](IESManagerIF& host, int, int, int event, bool) {
         // Stricter than OnLeaveSettingSend: next alone counts as passed, and any other event
         // leaves both send type and error type as they are.
         if (event != kNext) return;
         GetManager(host).SetSendType(0);
         GetManager(host).SetErrorType(0);
       }},
      {"OnLeaveConnectionSettingChanged",
       [](IESManagerIF& host, int, int, int event, bool) {
         // Next records true and back records false, so going back takes the change back; an event
         // such as 2 leaves the earlier value alone.
         if (event == kNext || event == kBack) GetManager(host).SetConnectionSettingChanged(event == kNext);
       }},
      {"OnLeaveCablelessSetupSend",
       [](IESManagerIF& host, int, int, int event, bool) {
         if (event != kNext) return;
         Manager& manager = GetManager(host);
         // The step is reset but the progress result is not, unlike in
         // OnEnterPreCablelessSetupOpening, so this procedure leaves the outcome readable after
         // the screen.
         manager.SetCablelessSetupProgressStep(_OVECS_STEP{});
         manager.SetSendType(0);
         manager.SetErrorType(0);
       }},
      {"OnLeaveWirelessSetupMethod",
       [](IESManagerIF& host, int, int, int event, bool) {
         Manager& manager = GetManager(host);
         // The result is dropped just on the way forward with the WAC method; with another method,
         // or on going back, it stays. The event is tested first, so the manager is not asked
         // about the method for other events.
         if (event == kNext && manager.IsWirelessSetupMethodWAC())
           manager.SetCablelessSetupProgressResult(_OVECS_RESULT{});
       }},
  };
}

// Fills the table of procedures for a transition being taken. They have the type that
// AddOnScreenTransitionProc takes, which stores a parameter text beside each.
CESOnScreenTransitionProcProvider::CESOnScreenTransitionProcProvider() {
  // The wrapper decides what becomes of the parameter: SetByKeyword looks it up, SetFlag reads it
  // as a boolean and Act ignores it. SetSendType with "ovefw_sendtype_ip" thus calls the manager
  // with 7. SetWirelessEnable needs its flag, while a parameter given to ResetWirelessEnable has
  // no effect.
  m_ProcNamedMap = {
      {"SetNavigationType", &SetByKeyword<&Manager::SetNavigationType, kNavigation>},
      {"SetMenuType", &SetByKeyword<&Manager::SetMenuType, kMenu>},
      {"SetSendType", &SetByKeyword<&Manager::SetSendType, kSendType>},
      {"CancelSendType", &SetByKeyword<&Manager::CancelSendType, kSendType>},
      {"SetErrorType", &SetByKeyword<&Manager::SetErrorType, kErrorType>},
      {"SetNetworkSettingSkipped", &SetFlag<&Manager::SetNetworkSettingSkipped>},
      {"SetIPMemoryCardSettingSkipped", &SetFlag<&Manager::SetIPMemoryCardSettingSkipped>},
      {"SetPCSettingSkipped", &SetFlag<&Manager::SetPCSettingSkipped>},
      {"SetNIFPasswordCanceled", &SetFlag<&Manager::SetNIFPasswordCanceled>},
      {"SetEnableBackIPStatus", &SetFlag<&Manager::SetEnableBackIPStatus>},
      {"SetWirelessEnable", &SetFlag<&Manager::SetWirelessEnable>},
      {"ResetWirelessEnable", &Act<&Manager::ResetWirelessEnable>},
      {"SetMemoryCardFullAccess", &Act<&Manager::SetMemoryCardFullAccess>},
      {"SetMemoryCardReadOnly", &Act<&Manager::SetMemoryCardReadOnly>},
      {"ClearWirelessAutoSettingInfo", &Act<&Manager::ClearWirelessAutoSettingInfo>},
      {"SetNetworkDefaultEasy", &Act<&Manager::SetNetworkDefaultEasy>},
      {"SetNetworkDefaultAdvanced", &Act<&Manager::SetNetworkDefaultAdvanced>},
      {"SetForceWiredLANForEasy", &Act<&Manager::SetForceWiredLANForEasy>},
  };
}
