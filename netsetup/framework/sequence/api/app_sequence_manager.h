// The framework manager that holds the setup wizard's logic: it chooses the sequence definition for the start
// options, drives the screen-sequence engine with the wizard's page operations, turns screens into pages, phases
// and steps, keeps the flags and modes that the named procedures test and set, and explains a failed setup.
#pragma once

#include <map>
#include <memory>

#include "netsetup/base/api/trace.h"
#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/types.h"
#include "netsetup/framework/sequence/api/app_sequence_context.h"
#include "netsetup/framework/sequence/api/es_sequence.h"
#include "netsetup/framework/sequence/api/proc_provider.h"

class COVXmlElement;

class CEFWAppSequenceManager : public CEFWManagerBase, public IESManagerIF, public IESProcProviderIF {
 public:
  // Page operations and screen queries answer this when they fail.
  static constexpr _OVEFW_PAGE kNoPage = static_cast<_OVEFW_PAGE>(-2);

  CEFWAppSequenceManager();
  ~CEFWAppSequenceManager() override;
  CEFWAppSequenceManager(const CEFWAppSequenceManager&) = delete;
  CEFWAppSequenceManager& operator=(const CEFWAppSequenceManager&) = delete;

  // ---- lifecycle; failures are thrown (an EOVException pointer)
  // The framework hands over, once, what answers for the rest of it; it outlives the manager's initialisation.
  virtual void SetContext(IEFWAppSequenceContext* context) { m_pContext = context; }
  virtual void Initialize(COVEFW* fw, _OVEFW_APPMODE appMode, const COVXmlElement* config,
                          _OVEFW_CONNECTIONMODE connectionType);
  // Without a framework object: what tests and the cable-less sequence's own runs use.
  virtual void Initialize(IEFWAppSequenceContext* context, int appMode, const COVXmlElement* config,
                          int connectionType);
  virtual void Terminate();

  // ---- setup values: "EFW.SEQMNG..." items are this manager's, all others the chosen device's
  virtual COVString GetSetupValue(const char* name);
  virtual _OVEFW_RESULT SetSetupValue(const char* name, const char* value, COVString& message);
  virtual _OVEFW_RESULT CheckSetupValue(const char* name, const char* value, COVString& message);
  virtual _OVEFW_RESULT CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group, const std::map<COVString, COVString>& values,
                                         COVString& item, COVString& message);
  virtual void DeleteSetupValue(const char* name);
  virtual void DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group);
  virtual bool IsSetupValueModify(const char* name);
  virtual void SetSetupValueModify(const char* name, bool modified);

  // ---- pages, events, phases and steps
  virtual _OVEFW_PAGE GetCurrentPageID();
  virtual _OVEFW_PAGE GetNextPageID(int event, bool flag);
  // The page that shows a screen of the definitions; -2 for a screen that no page shows.
  _OVEFW_PAGE pageOf(int screenID) const;
  virtual int CanGoNext() { return canGo(0); }
  virtual int CanGoBack() { return canGo(1); }
  virtual int CanGoChange() { return canGo(2); }
  virtual int CanGoCancel() { return canGo(3); }
  virtual int CanGoSkip() { return canGo(4); }
  virtual int CanDoHelp() { return -1; }
  virtual _OVEFW_PAGE DoNextPage() { return doPage(0); }
  virtual _OVEFW_PAGE DoBackPage() { return doPage(1); }
  virtual _OVEFW_PAGE DoChangePage() { return doPage(2); }
  virtual _OVEFW_PAGE DoCancelPage() { return doPage(3); }
  virtual _OVEFW_PAGE DoSkipPage() { return doPage(4); }
  virtual _OVEFW_PAGE DoSetupAgainPage() { return doPage(200); }
  virtual _OVEFW_PAGE DoGuideOpeningPage() { return doPage(100); }
  virtual _OVEFW_PAGE DoDiagnosisPage() { return doPage(101); }
  virtual _OVEFW_PAGE DoDevicelessSetupPage() { return doPage(102); }
  virtual _OVEFW_PAGE DoWirelessSetupPage() { return doPage(103); }
  virtual int GetCategolyID();
  virtual int GetPhaseID();

  // ---- modes and flags
  virtual _OVEFW_APPMODE GetApplicationMode() const { return static_cast<_OVEFW_APPMODE>(m_eAppMode); }
  virtual void SetConnectionType(_OVEFW_CONNECTIONMODE type);
  virtual _OVEFW_CONNECTIONMODE GetConnectionType() const {
    return static_cast<_OVEFW_CONNECTIONMODE>(m_eConnectionType);
  }
  virtual void SetSingleScanModel(bool single) { m_bSingleScannerModel = single; }
  virtual bool IsSingleScanModel() const { return m_bSingleScannerModel; }
  virtual _OVEFW_RESULT CheckStartOption();
  virtual bool IsWiredLANSupportedbyHardwareType() const { return CheckDeviceInfoSpecbyHardwareType(3); }
  virtual bool IsWirelessLANSupportedbyHardwareType() const { return CheckDeviceInfoSpecbyHardwareType(2); }
  virtual bool IsUSBSupportedbyHardwareType() const { return CheckDeviceInfoSpecbyHardwareType(1); }
  virtual bool IsCablelessSetupSupportedbyHardwareType() const { return CheckDeviceInfoSpecbyHardwareType(5); }
  virtual bool IsSimpleAPSupportedbyHardwareType() const { return CheckDeviceInfoSpecbyHardwareType(6); }
  virtual bool CheckDeviceInfoSpecbyHardwareType(int mode) const;
  virtual bool IsPrinterFoundForGetDetail() const;
  virtual _OVEFW_GUIDETYPE GetEnableGuideType() const {
    return static_cast<_OVEFW_GUIDETYPE>(m_eAppMode == 0 ? m_iSupportNaviType : 24);
  }
  virtual void SetSelectedGuideType(_OVEFW_GUIDETYPE type) { m_iGuideType = type; }
  virtual _OVEFW_GUIDETYPE GetSelectedGuideType() const { return static_cast<_OVEFW_GUIDETYPE>(m_iGuideType); }
  virtual _OVEFW_SETUPMENUTYPE GetSetupMenuTypeInt() const {
    return static_cast<_OVEFW_SETUPMENUTYPE>(m_iEFWSetupMenuType);
  }
  virtual void SetSetupMenuTypeInt(_OVEFW_SETUPMENUTYPE type) { m_iEFWSetupMenuType = type; }
  virtual _OVEFW_WIRELESS_SETUP_METHOD GetWirelessSetupMethodInt() const {
    return static_cast<_OVEFW_WIRELESS_SETUP_METHOD>(m_iWirelessSetupMethod);
  }
  virtual void SetWirelessSetupMethodInt(_OVEFW_WIRELESS_SETUP_METHOD method) { m_iWirelessSetupMethod = method; }
  virtual _OVEFW_CONNECTSTYLE GetConnectStyleInt() const { return static_cast<_OVEFW_CONNECTSTYLE>(m_iConnectStyle); }
  virtual void SetConnectStyleInt(_OVEFW_CONNECTSTYLE style);
  virtual bool GetWiredLANCableMode() const { return m_iConnectStyle != 1; }
  virtual bool GetSSIDEditMode() const { return m_bSSIDEditMode; }
  virtual void SetSSIDEditMode(bool manual) { m_bSSIDEditMode = manual; }
  virtual std::uint32_t GetSSIDListMode() const { return m_ulSSIDListMode; }
  virtual void SetSSIDListMode(std::uint32_t mode) { m_ulSSIDListMode = mode; }
  virtual std::uint32_t GetSetupCategory() const { return m_ulSetupCategory; }
  virtual void SetDriverSettingsResult(int result);
  virtual void SetCablelessSetupProgressStep(_OVECS_STEP step);
  virtual _OVECS_RESULT GetCablelessSetupProgressResult() const {
    return static_cast<_OVECS_RESULT>(m_eCablelessSetupResult);
  }
  virtual void SetCablelessSetupProgressResult(_OVECS_RESULT result) { m_eCablelessSetupResult = result; }
  virtual bool IsNeedUSBDiagnosis();
  virtual bool IsNeedGetDetailRetry();
  virtual bool GetCompleteButtonStatus();
  virtual void SetSSIDAutoSetupMode(_OVEFW_SSIDAUTOSETUP mode);
  virtual _OVEFW_SSIDAUTOSETUP GetSSIDAutoSetupMode() const {
    return static_cast<_OVEFW_SSIDAUTOSETUP>(m_eSSIDAutoSetupStatus);
  }
  virtual int GetNetworkSettingMode() const { return m_eNetworkSettingMode; }
  virtual int GetCurrentNetworkConnectionMode() const;
  virtual bool CheckNavigationDisplay() const { return m_iUseNavigation != 0; }
  virtual bool IsAfterNetworkSetting();
  virtual COVString GetInstallFailedReasonMessage();
  virtual int GetPlatformType() const { return 1; }
  virtual bool IsDriverSetupSkipped() const { return m_bDriverSettingSkip; }
  virtual COVString GetRootPath() const;
  virtual COVString GetPathString(const char* path) const;
  virtual COVString GetLocalizedPathString(const char* folder, const char* file) const;
  virtual CESSequence* GetSequenceInstance() const { return m_pSequence; }
  virtual _OVEFW_RESULT ConnectSetupSequence(const IEFWSequenceDevice* record);
  virtual void DisconnectSetupSequence();
  virtual std::int32_t GetLastSequenceError() const;
  virtual COVDebugLogger& GetDebugLogger() { return m_Logger; }
  virtual void SequenceStatusReset();
  virtual bool IsIPConflict() const;
  virtual bool CheckCableStyle() const;
  virtual void SetAcceptEULA(bool accepted) { m_bAcceptEULA = accepted; }
  virtual bool IsAcceptEULA() const { return m_bAcceptEULA; }
  virtual void SetProbeTimeout(bool timedOut) { m_bProbeTimeout = timedOut; }
  virtual bool IsProbeTimeout() const { return m_bProbeTimeout; }
  virtual int GetProbedNIFCount() const;

  // ---- the state tests and actions that the named procedures call
  virtual bool IsGetDetailSuccess() const;
  virtual bool IsGetDetailRetrySuccess() const { return status(1) == 0; }
  virtual bool IsSetDetailSuccess() const { return status(3) == 0 && status(4) == 0; }
  virtual bool IsSetDetailChecked() const;
  virtual bool IsRebootPollingSuccess() const { return status(5) == 0; }
  virtual bool IsRebootPollingChecked() const;
  virtual bool IsPCSettingSuccess() const { return m_bPCSettingStatus && m_iDriverSettingsResult == 0; }
  virtual bool IsPCSettingPreProbeSuccess() const { return m_iDriverSettingsResult == 0; }
  virtual bool IsPCSettingChecked() const { return m_bPCSettingStatus; }
  virtual bool IsSelectedUSBNavigation() const { return m_eConnectionType == 1; }
  virtual bool IsSelectedWiredLANNavigation() const { return m_eConnectionType == 3; }
  virtual bool IsSelectedWirelessLANNavigation() const { return m_eConnectionType == 2; }
  virtual bool IsSelectedSecondPCNavigation() const { return m_eConnectionType == 4; }
  virtual bool IsUSBSequence() const;
  virtual bool IsUSBConnected() const;
  virtual bool IsUSBConnectedOnly() const;
  virtual bool IsWiredLANConnected() const;
  virtual bool IsNetworkTypeChanged() const;
  virtual bool IsUnicast() const;
  virtual bool IsAutoSSIDSetting() const { return m_eSSIDAutoSetupMode != 0; }
  virtual bool IsAutoSSIDSettingPasswordMode() const { return m_eSSIDAutoSetupMode == 2; }
  virtual bool IsAutoSSIDSettingWEPSecurity() const;
  virtual bool IsAutoSSIDSettingWPASecurity() const;
  virtual bool IsAutoSSIDSettingAutoSecurity() const;
  virtual bool IsSelectedMenuAllSetting() const { return m_iEFWSetupMenuType == 0; }
  virtual bool IsSelectedNetworkTypeWired() const { return m_iConnectStyle == 1; }
  virtual bool IsSelectedNetworkTypeWirelessAuto() const { return m_iConnectStyle == 3; }
  virtual bool IsSelectedNetworkTypeWirelessManual() const { return m_iConnectStyle == 2; }
  virtual bool IsSelectedSecurityTypeNone() const;
  virtual bool IsSelectedSecurityTypeWEP() const;
  virtual bool IsSelectedSecurityTypeWPA() const;
  virtual bool IsSelectedSecurityTypeUnknown() const;
  virtual bool IsNetworkSettingSkipped() const { return m_bNetworkSettingSkip; }
  virtual bool IsIPSettingSkipped() const { return m_bIPMemoryCardSettingSkip; }
  virtual bool IsIPMemoryCardSendRequest() const;
  virtual bool IsRetry() const { return m_eErrorType != 0 && m_eErrorType != 5; }
  virtual bool IsConnectionSettingSendError() const { return m_eErrorType == 1; }
  virtual bool IsConnectionSettingPollingError() const { return m_eErrorType == 2; }
  virtual bool IsConnectionSettingError() const { return m_eErrorType == 1 || m_eErrorType == 2; }
  virtual bool IsNetworkSettingError() const { return m_eErrorType == 3 || m_eErrorType == 4; }
  virtual bool IsCablelessSettingError() const;
  virtual bool IsNIFPasswordCanceled() const { return m_bNIFPasswordCanceled; }
  virtual bool IsWindowsOS() const { return GetPlatformType() == 0; }
  virtual bool IsEnabledWiredNetwork() const;
  virtual bool IsEnabledWirelessNetwork() const;
  virtual bool IsEnableBackIPorMemoryCard() const;
  virtual bool IsEnableBackIP() const { return m_bEnableBackIP; }
  virtual bool IsStrageSupported() const;
  virtual bool IsCurrentTopologyWired() const;
  virtual bool IsCurrentTopologyWireless() const;
  virtual bool IsAutoChangeNetworkCheck() const;
  virtual bool IsWiredLANSupported() const;
  virtual bool IsWirelessLANSupported() const;
  virtual bool IsConnectionSettingChanged() const { return m_bConnectionSettingChanged; }
  virtual bool IsCanDoAbortCablelessSetup() const;
  virtual bool IsAdHocChangedCompleted() const;
  virtual bool IsCablelessSettingPrinterFound() const;
  virtual bool IsExecuteCablelessSetupCompleted() const { return m_eCablelessSetupStatus == 9; }
  virtual bool IsCablelessSetupFailed() const { return m_eCablelessSetupResult != 0; }
  virtual bool IsWiFiDirectConnected() const;
  virtual bool IsWirelessSetupMethodUSB() const { return m_iWirelessSetupMethod == 1; }
  virtual bool IsWirelessSetupMethodManual() const { return m_iWirelessSetupMethod == 2; }
  virtual bool IsWirelessSetupMethodWAC() const { return m_iWirelessSetupMethod == 3; }
  virtual bool IsProductTypeQDM() const;
  virtual bool IsDestinationCodeJP() const { return m_eDestinationCode == 1; }
  virtual bool IsNeedIPSettingForQDM() const;
  virtual bool IsSupportedVersion() const;
  virtual void SetNavigationType(int type) { m_iUseNavigation = type; }
  virtual void SetMenuType(int type) { m_iEFWSetupMenuType = type; }
  virtual void SetSendType(int type);
  virtual void CancelSendType(int type);
  virtual void SetErrorType(int type) { m_eErrorType = type; }
  virtual void SetNetworkSettingSkipped(bool skipped) { m_bNetworkSettingSkip = skipped; }
  virtual void SetIPMemoryCardSettingSkipped(bool skipped) { m_bIPMemoryCardSettingSkip = skipped; }
  virtual void SetPCSettingSkipped(bool skipped) { m_bDriverSettingSkip = skipped; }
  virtual void SetNIFPasswordCanceled(bool canceled) { m_bNIFPasswordCanceled = canceled; }
  virtual int GetAppReturnCodeBySetupFailed() const { return m_eCablelessSetupResult != 0 ? -3 : -1; }
  virtual void SetWirelessEnable(bool enable);
  virtual void ResetWirelessEnable();
  virtual void SetNetworkDefaultEasy();
  virtual void SetNetworkDefaultAdvanced();
  virtual void ClearAllNIFList();
  virtual void SetMemoryCardFullAccess();
  virtual void SetMemoryCardReadOnly();
  virtual void SetEnableBackIPStatus(bool enable) { m_bEnableBackIP = enable; }
  virtual void SaveWirelessSetting();
  virtual void ClearWirelessAutoSettingInfo();
  virtual void SetConnectionSettingChanged(bool changed) { m_bConnectionSettingChanged = changed; }
  virtual void SetForceWiredLANForEasy() { m_iConnectStyle = 1; }
  virtual void OnEnterPreConnectionSend();
  virtual void OnEnterPreNetworkSend();
  virtual void OnEnterPreRebootPolling();
  virtual void OnEnterPrePCSetting();
  virtual bool OnEnterPrePCSettingWithSupportForSkip();  // true when the screen is to be passed
  virtual void SetSkipPCSetting(bool skip) { m_bSkipPCSetting = skip; }
  virtual bool IsSkipPCSetting() const { return m_bSkipPCSetting; }
  virtual int GetSetupValuefromSecurityMode() const;
  virtual std::int32_t GetCurrentCommandStatus(std::int32_t command) const;

  // ---- the engine's host and procedure provider
  COVString GetClassName() const override { return "CEFWAppSequenceManager"; }
  IESManagerIF* GetPointer() override { return this; }
  void* GetVoidPointer() override { return this; }
  const IESManagerIF* GetConstPointer() const override { return this; }
  const void* GetConstVoidPointer() const override { return this; }
  IOVStream* CreateSequenceInfoStream(const ESSequenceInfoMap* sequenceInfo) override;
  PESOnEnterScreenProc GetOnEnterScreenProc(const char* name, IESManagerIF*, const ESSequenceInfoMap*) override {
    return m_OnEnterScreenProcProvider.GetProc(name);
  }
  PESOnLeaveScreenProc GetOnLeaveScreenProc(const char* name, IESManagerIF*, const ESSequenceInfoMap*) override {
    return m_OnLeaveScreenProcProvider.GetProc(name);
  }
  PESOnScreenTransitionProc GetOnScreenTransitionProc(const char* name, IESManagerIF*,
                                                      const ESSequenceInfoMap*) override {
    return m_OnScreenTransitionProcProvider.GetProc(name);
  }
  PESConditionJudgmentProc GetConditionJudgmentProc(const char* name, IESManagerIF*,
                                                    const ESSequenceInfoMap*) override {
    return m_ConditionJudgmentProcProvider.GetProc(name);
  }

  // The definition file that the start options choose, or the value a refusal throws (_OVEFW_RESULT 3).
  struct DefinitionChoice {
    const char* file;  // null when refused
    const char* refusedItem;
    bool unsupported;  // refused as "not supported" rather than "invalid"
  };
  static DefinitionChoice ChooseDefinitionFile(int appMode, int productType, int connectionType, int destination,
                                               bool singleScanModel);

 protected:
  int getCurrentScreenID() const;
  int getNextScreenID(int event, bool flag);
  void openDebugLogFile();
  void closeDebugLogFile() { m_Logger.CloseLog(); }
  virtual void validateAllSequenceDefFile() {}

 private:
  int canGo(int event);
  std::int32_t checkStartOption();
  _OVEFW_PAGE doPage(int event);
  std::int32_t status(std::int32_t command) const { return GetCurrentCommandStatus(command); }
  // A status that holds no result yet: the command never ran, or still runs.
  static bool noResult(std::int32_t status) {
    return status == TARGETNIF_STATUS_NOT_RUN || status == TARGETNIF_STATUS_RUNNING;
  }
  IEFWSequenceDevice* target() const { return m_pContext ? m_pContext->GetTargetNIFInfo() : nullptr; }
  IEFWSequenceDevice* probed() const { return m_pContext ? m_pContext->GetTargetNIFInfoFromProbeList() : nullptr; }
  IEFWAppSequenceContext& context() const;
  void setDeviceValue(const char* name, const char* value) const;
  void resetSendState();
  // Overwrites the saved network key where it lies before letting it go, so that its bytes do not outlive it.
  void forgetSavedKey();
  COVString failedReasonByDiagnosis() const;
  COVString failedReasonByCommands() const;
  COVString connectStyleName(int mode) const;

  void initialize(int appMode, int connectionType);

  IEFWAppSequenceContext* m_pContext = nullptr;

  int m_iSupportNaviType = 0;
  int m_eConnectionType = 0;
  bool m_bSingleScannerModel = false;
  int m_iGuideType = 0;
  std::uint32_t m_ulSetupCategory = 0;
  int m_iDriverSettingsResult = 0;
  int m_eSSIDAutoSetupStatus = 0;
  int m_eNetworkSettingMode = 0;
  bool m_bSSIDEditMode = false;
  std::uint32_t m_ulSSIDListMode = 0;
  int m_eDestinationCode = 0;
  bool m_bSkipPCSetting = false;
  int m_eAppMode = 1;
  CESSequence* m_pSequence = nullptr;
  CESOnEnterScreenProcProvider m_OnEnterScreenProcProvider;
  CESOnLeaveScreenProcProvider m_OnLeaveScreenProcProvider;
  CESOnScreenTransitionProcProvider m_OnScreenTransitionProcProvider;
  CESConditionJudgmentProcProvider m_ConditionJudgmentProcProvider;
  bool m_bAcceptEULA = false;
  bool m_bProbeTimeout = false;
  int m_iUseNavigation = 0;
  int m_eSSIDAutoSetupMode = 0;
  int m_iEFWSetupMenuType = 0;
  int m_iConnectStyle = 0;
  bool m_bNetworkSettingSkip = false;
  bool m_bIPMemoryCardSettingSkip = false;
  bool m_bDriverSettingSkip = false;
  bool m_bPCSettingStatus = false;
  bool m_bNIFPasswordCanceled = false;
  bool m_bConnectionSettingChanged = false;
  bool m_bEnableBackIP = false;
  int m_eErrorType = 0;
  COVString m_strUSBDiag_SSID;
  // The number of characters of the network key saved with the SSID: the failure text shows that many marks, and
  // the key itself is not kept.
  std::size_t m_nUSBDiag_SecurityKeyLength = 0;
  int m_eSend_NetworkSettingMode = 0;
  std::map<int, int> m_ScreenIDToPageNoMap;
  COVDebugLogger m_Logger;
  int m_eCablelessSetupStatus = 0;
  int m_eCablelessSetupResult = 0;
  std::map<int, int> m_ScreenIDToPhaseIDMap;
  int m_eBeforeStepPain = 0;
  int m_iWirelessSetupMethod = 0;
};
