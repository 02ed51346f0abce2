// The setup framework: the one object through which the network setup wizard drives device discovery, the screen
// sequence, the chosen device and its commands, and the texts and files it shows.
//
// Initialize and Terminate return at once and finish on the framework's own worker thread, which reports
// OnInitialize(result) and OnTerminate() to every receiver. Every other operation runs on the caller's thread; those
// that say so hold the framework's access lock, which an initialisation holds from start to end.
//
// Errors: an operation that returns _OVEFW_RESULT answers a failure as its code; a query answers its default. Nothing
// else leaves an operation unless its comment says so.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "net/base/api/thread.h"
#include "netsetup/framework/api/callback.h"
#include "netsetup/framework/api/process_check.h"
#include "netsetup/framework/api/string_provider.h"
#include "netsetup/framework/api/types.h"

class IOVStream;
class COVXmlDocument;
class IESSequenceIF;
class COVEFWNIFInfo;
class COVEFWDeviceFilterInfo;
class COVSFDeviceInfo;
class CEFWCommunicationManager;
class CEFWCablelessSetupManager;
class CEFWTargetNIFInfoManager;
class CEFWAppSequenceManager;
class CEFWStringManager;
class CEFWResourceManager;
class CEFWHelpManager;
class CEFWSequenceContext;

// The start options, as the last Initialize gave them.
struct _OVEFW_INITIALIZEINFO {
  _OVEFW_APPMODE eAppMode = OVEFW_APPMODE_EASY;
  _OVEFW_PRODUCTTYPE eProductType = OVEFW_PRODUCTTYPE_NONE;
  _OVEFW_CONNECTIONMODE eConnectionType = OVEFW_CONNECTIONMODE_NONE;
  COVString strDestinationCode;  // empty: from the device-information file, else "WW"
  IOVEFWCallbackIF* pCallbackIF = nullptr;
  IOVEFWStringProviderIF* pStringProviderIF = nullptr;  // null: the string manager
  COVString strRootPath;                                // empty: the program's "Settings" resource folder
  IOVStream* pConfgXML = nullptr;                       // not owned; null: "Framework/ovres300.dat" of the root
  COVString strDeviceInfoFilePath;                      // empty: none
  COVString strStringsCustomDir;                        // empty: "00"
  COVString strUICustomDir;                             // empty: "00"
};

class COVEFW : public COVThread {
 public:
  COVEFW();
  ~COVEFW() override;
  COVEFW(const COVEFW&) = delete;
  COVEFW& operator=(const COVEFW&) = delete;

  // --- lifecycle and receivers ---

  // Records the start options and starts the worker, which initialises and reports OnInitialize. 4 for a null
  // receiver or Easy mode without a connection mode, 24 while the worker runs.
  virtual _OVEFW_RESULT Initialize(_OVEFW_APPMODE eAppMode, _OVEFW_CONNECTIONMODE eConnectionType,
                                   const char* strDestinationCode, _OVEFW_PRODUCTTYPE eProductType,
                                   IOVEFWCallbackIF* pCallbackIF, IOVEFWStringProviderIF* pStringProviderIF,
                                   const char* strRootPath, IOVStream* pConfgXML, const char* strDeviceInfoFilePath,
                                   const char* strStringsCustomDir, const char* strUICustomDir,
                                   unsigned int uiOptionFlags, bool singleScanModel);
  // Starts the worker, which tears down and reports OnTerminate. 2 when not initialised, 24 while the worker runs.
  virtual _OVEFW_RESULT Terminate();
  // A further receiver: 4 for null, 2 when not initialised, 11 when it is already there.
  virtual _OVEFW_RESULT AddCallbackIF(IOVEFWCallbackIF* pCallbackIF);
  // Once it returns, the receiver gets nothing more.
  virtual void RemoveCallbackIF(IOVEFWCallbackIF* pCallbackIF);
  // Once it returns with false, no delivery is under way and none starts.
  virtual void SetCallbackNotification(bool on);
  virtual bool IsCallbackNotification() const { return m_bCallbackNotification; }

  // --- device filters ---

  virtual void SetSupportDeviceFilterList(const std::list<COVEFWDeviceFilterInfo>& filters);
  virtual void ClearSupportDeviceFilterList();
  virtual void GetSupportDeviceFilterList(std::list<COVEFWDeviceFilterInfo>& filters);
  virtual bool IsSupportDeviceFiltering();
  virtual void GetSupportDeviceFilterListCurrent(std::list<COVEFWDeviceFilterInfo>& filters);
  virtual bool IsSupportDeviceFilteringCurrent();
  virtual void SetDisplayDeviceFilter(const COVEFWDeviceFilterInfo& filter);
  virtual void ClearDisplayDeviceFilter();
  virtual void GetDisplayDeviceFilter(COVEFWDeviceFilterInfo& filter);
  virtual bool IsDisplayDeviceFiltering();
  virtual void GetDisplayDeviceFilterCurrent(COVEFWDeviceFilterInfo& filter);
  virtual bool IsDisplayDeviceFilteringCurrent();

  // --- devices and the chosen device ---

  virtual _OVEFW_RESULT Probe();
  virtual _OVEFW_RESULT StopProbe();
  virtual void GetProbeNIFInfoMACAddressList(std::list<COVString>& macs);
  virtual _OVEFW_RESULT RemoveAllNIFInfo();
  virtual COVEFWNIFInfo* CreateDummyNIFInfo(const char* mac, const char* family, const char* hardwareType,
                                            const char* modelName, unsigned int supportDevice);
  virtual COVEFWNIFInfo* GetTargetNIFInfo() const;
  virtual COVString GetTargetNIFInfoMACAddress() const;
  virtual _OVEFW_RESULT SetTargetNIFInfo(const char* mac);
  virtual void ClearTargetNIFInfo();

  // --- setup values ---

  virtual COVString GetCurrentValue(const char* key) const;
  virtual COVString GetSetupValue(const char* key) const;
  virtual _OVEFW_RESULT CheckSetupValue(const char* key, const char* value, COVString& message) const;
  virtual _OVEFW_RESULT CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group, const std::map<COVString, COVString>& values,
                                         COVString& item, COVString& message) const;
  virtual _OVEFW_RESULT SetSetupValue(const char* key, const char* value, COVString& message);
  virtual void DeleteSetupValue(const char* key);
  virtual void DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group);

  // --- commands of the chosen device; each completes with its callback ---

  virtual _OVEFW_RESULT GetDetail(_OVEFW_USE_CONNECT_TYPE type);
  virtual _OVEFW_RESULT GetDetailRetry(_OVEFW_USE_CONNECT_TYPE type);
  virtual _OVEFW_RESULT GetWirelessLANInfo(_OVEFW_USE_CONNECT_TYPE type);
  virtual _OVEFW_RESULT CheckPassword(_OVEFW_USE_CONNECT_TYPE type, const char* password);
  virtual _OVEFW_RESULT SetDetail(_OVEFW_USE_CONNECT_TYPE type, const char* password, const char* newPassword);
  virtual _OVEFW_RESULT RebootPolling(_OVEFW_USE_CONNECT_TYPE type);
  virtual _OVEFW_RESULT GetNetworkDiagnosis(_OVEFW_USE_CONNECT_TYPE type);
  virtual void StopCommand();
  virtual bool IsGetDetailComplete() const;

  // --- cable-less setup ---

  virtual bool IsCablelessSetupAvailable() const;
  virtual _OVEFW_RESULT ExecuteCablelessSetup(int openingTimeout, int operationTimeout, bool singleScannerModel);
  virtual void StopCablelessSetup();
  virtual _OVEFW_RESULT StopCablelessSetupAsync();
  virtual bool IsWLanUse5GHzFrequencyBand() const;
  virtual bool IsWLanUseWPASecurityInAdhoc() const;
  virtual bool IsWLanUseUnsupportedWEPKeyIndex() const;
  virtual bool GetStartupWLanInfo(std::map<COVString, COVString>& info) const;
  virtual bool GetCurrentWLanInfo(std::map<COVString, COVString>& info, bool refresh);

  // --- pages and wizard state ---

  virtual bool IsSetupValueModify(const char* key);
  virtual _OVEFW_PAGE GetCurrentPageID() const;
  virtual bool CanGoNext() const;
  virtual bool CanGoBack() const;
  virtual bool CanGoChange() const;
  virtual bool CanGoCancel() const;
  virtual bool CanGoSkip() const;
  virtual bool CanDoHelp() const;
  virtual _OVEFW_PAGE DoNextPage();
  virtual _OVEFW_PAGE DoBackPage();
  virtual _OVEFW_PAGE DoChangePage();
  virtual _OVEFW_PAGE DoCancelPage();
  virtual _OVEFW_PAGE DoSkipPage();
  virtual _OVEFW_PAGE DoSetupAgainPage();
  virtual _OVEFW_PAGE DoGuideOpeningPage();
  virtual _OVEFW_PAGE DoDiagnosisPage();
  virtual _OVEFW_PAGE DoDevicelessSetupPage();
  virtual _OVEFW_PAGE DoWirelessSetupPage();
  virtual int GetCategolyID() const;
  virtual _OVEFW_APPMODE GetApplicationMode() const;
  virtual void SetConnectionType(_OVEFW_CONNECTIONMODE type);
  virtual _OVEFW_CONNECTIONMODE GetConnectionType() const;
  virtual _OVEFW_RESULT CheckStartOption() const;
  virtual bool IsWiredLANSupportedbyHardwareType() const;
  virtual bool IsWirelessLANSupportedbyHardwareType() const;
  virtual bool IsUSBSupportedbyHardwareType() const;
  virtual bool IsCablelessSetupSupportedbyHardwareType() const;
  virtual bool IsPrinterFoundForGetDetail() const;
  virtual _OVEFW_GUIDETYPE GetEnableGuideType() const;
  virtual void SetSelectedGuideType(_OVEFW_GUIDETYPE type);
  virtual _OVEFW_GUIDETYPE GetSelectedGuideType() const;
  virtual _OVEFW_SETUPMENUTYPE GetSetupMenuTypeInt() const;
  virtual void SetSetupMenuTypeInt(_OVEFW_SETUPMENUTYPE type);
  virtual _OVEFW_WIRELESS_SETUP_METHOD GetWirelessSetupMethod() const;
  virtual void SetWirelessSetupMethod(_OVEFW_WIRELESS_SETUP_METHOD method);
  virtual _OVEFW_CONNECTSTYLE GetConnectStyleInt() const;
  virtual void SetConnectStyleInt(_OVEFW_CONNECTSTYLE style);
  virtual int GetWiredLANCableMode() const;
  virtual bool GetSSIDEditMode() const;
  virtual void SetSSIDEditMode(bool edit);
  virtual void SetGetDetailResult(_OVEFW_RESULT result);
  virtual void SetSetDetailResult(_OVEFW_RESULT result);
  virtual void SetRebootPollingResult(_OVEFW_RESULT result);
  virtual void SetGetDetailRetryResult(_OVEFW_RESULT result);
  virtual void SetDriverSettingsResult(int result);
  virtual void SetCablelessSetupProgressStep(_OVECS_STEP step);
  virtual _OVECS_RESULT GetCablelessSetupProgressResult();
  virtual void SetCablelessSetupProgressResult(_OVECS_RESULT result);
  virtual bool IsNeedUSBDiagnosis() const;
  virtual bool IsNeedGetDetailRetry() const;
  virtual bool GetCompleteButtonStatus() const;
  virtual void SetSSIDAutoSetupMode(_OVEFW_SSIDAUTOSETUP mode);
  virtual _OVEFW_SSIDAUTOSETUP GetSSIDAutoSetupMode() const;
  virtual int GetNetworkSettingMode() const;
  virtual int GetCurrentNetworkConnectionMode() const;
  virtual bool CheckNavigationDisplay() const;
  virtual bool IsAfterNetworkSetting() const;
  virtual COVString GetInstallFailedReasonMessage() const;
  virtual int GetPlatformType() const;
  virtual bool IsDriverSetupSkipped() const;
  virtual void SetNIFPasswordCanceled(bool canceled);
  virtual int GetAppReturnCodeBySetupFailed() const;
  virtual IESSequenceIF* GetSequenceInstance() const;
  virtual void SetAcceptEULA(bool accepted);
  virtual void SetProbeTimeout(bool timedOut);

  // --- strings, resources and help; a failure answers the key ---

  virtual COVString GetStringID(const char* key) const;
  virtual COVString GetString(const char* key) const;
  // The text with "%PRODUCT%" and "%product%" made the product's label.
  virtual COVString GetStringEx(const char* key) const;
  virtual COVString GetLangCode() const;
  virtual bool IsRightToLeftLanguage() const;
  virtual COVString GetResourceFilePath(const char* id) const;
  virtual COVString GetResourceFileName(const char* id) const;
  virtual COVString GetHelpFilePath(const char* id) const;
  virtual COVString GetHelpFileName(const char* id) const;

  // --- options, paths and internals ---

  virtual unsigned int GetUIOptionFlags() const { return m_ulUIOptionFlags; }
  virtual bool IsSkipFirewall();
  virtual bool IsSkipComplateDialog();
  virtual bool IsSkipErrorDialog();
  virtual bool IsHideWACProgress();
  virtual bool IsChangeWACCancelBtnToBack();
  virtual COVString GetAppBootMode() const { return m_strAppBootMode; }
  virtual _OVEFW_PRODUCTTYPE GetProductType() const { return m_eProductType; }
  virtual bool GetDeviceProtertyFromXML(const char* name, COVString& value) const;
  // The device-information file of the start options; empty when none was given.
  virtual COVString GetDeviceInfoFilePath() const { return m_InitializeInfo.strDeviceInfoFilePath; }
  virtual const COVString& GetRootPath() const { return m_strRootPath; }
  // Expands a leading "$(APP_DIR)", "$(DEFAULT_DIR)", "$(LIBROOT_DIR)" or "$(FWROOT_DIR)".
  virtual COVString GetPathString(const char* path) const;
  // `file` in the first accepted language folder under the expanded `folder` that has it, else under "Default".
  virtual COVString GetLocalizedPathString(const char* folder, const char* file) const;
  // Throws the value 2 when there is no primary receiver.
  virtual IOVEFWCallbackIF* GetCallbackIF() const;
  // The live list: read it only under the callback lock. Managers deliver through DeliverCallback instead.
  virtual const std::list<IOVEFWCallbackIF*>& GetAdditionalCallbackIFList() const { return m_AdditionalCallbackIFList; }
  virtual COVThreadSync& GetAccessSyncObject() { return m_AccessSyncObject; }
  virtual COVThreadSync& GetCallbackSyncObject() { return m_CallbackSyncObject; }
  virtual CEFWCommunicationManager* GetCommunicationManager() const { return m_CommunicationManager.get(); }
  virtual CEFWCablelessSetupManager* GetCablelessSetupManager() const { return m_CablelessSetupManager.get(); }
  virtual CEFWTargetNIFInfoManager* GetTargetNIFInfoManager() const { return m_TargetNIFInfoManager.get(); }
  virtual CEFWAppSequenceManager* GetAppSequenceManager() const { return m_AppSequenceManager.get(); }
  virtual CEFWStringManager* GetStringManager() const { return m_StringManager.get(); }
  virtual CEFWResourceManager* GetResourceManager() const { return m_ResourceManager.get(); }
  virtual CEFWHelpManager* GetHelpManager() const { return m_HelpManager.get(); }
  virtual const COVString& GetDestinationCode() const { return m_strDestinationCode; }
  virtual const COVString& GetAcceptLang() const { return m_strAcceptLang; }
  // Tells every receiver of an internal error of the sequence, on the caller's thread.
  virtual void OnInternalError(_OVEFW_ERROR error);
  virtual void GetSupportCablelessTypeVersion(unsigned short& version) const {
    version = m_usSupportCablelessTypeVersion;
  }
  virtual void GetSupportOVPCTypeVersion(unsigned char& version) const { version = m_ucSupportOVPCTypeVersion; }
  // Throws the value 4 when the configuration named no version, or not as digit, point, digit.
  virtual void GetSupportAuthenticationVersion(int& major, int& minor) const;
  virtual COVString GetSupportAuthenticationVersionString() const { return m_strSupportAuthenticationVersion; }

  // Reads "D.D" into its two digits; anything else throws the value 4, leaving both -1.
  static void MakeAuthenticationVersion(const char* text, int& major, int& minor);

  // How a manager reports to the receivers: `call(receiver)` for the primary receiver, then for each further one in
  // order, each under the callback lock and only while notification is on. A receiver that throws does not keep the
  // others from their call, and one removed before its turn is skipped.
  using ReceiverCall = std::function<void(IOVEFWCallbackIF& receiver)>;
  void DeliverCallback(const ReceiverCall& call) { deliver(true, call); }

 protected:
  void OnThread(void* argument) override;
  virtual void initializeThread();
  virtual void terminateThread();
  virtual _OVEFW_RESULT initializeProcess();
  virtual void terminateProcess();
  virtual bool updateInitializeParamFromXML();

 private:
  // Makes the seven managers and the device-information reader; the one place where they are made.
  void makeManagers();
  _OVEFW_RESULT initializeSteps();
  void setDisplayFilterFromDeviceInfo();
  bool uiOption(std::uint32_t bit);
  // Delivery to the receivers in use (see DeliverCallback); `whileNotifying` false delivers whatever the switch.
  void deliver(bool whileNotifying, const ReceiverCall& call);
  // Delivery at the end of a worker job, to the receivers taken before it.
  void deliverAfterJob(IOVEFWCallbackIF* primary, const std::list<IOVEFWCallbackIF*>& others, const ReceiverCall& call);
  bool isRegistered(IOVEFWCallbackIF* receiver) const;

  std::int32_t m_eThreadJob = 0;  // 0 initialise, 1 terminate
  _OVEFW_INITIALIZEINFO m_InitializeInfo;
  bool m_bInitialized = false;
  COVString m_strRootPath;
  IOVEFWStringProviderIF* m_pStringProviderIF = nullptr;
  mutable COVThreadSync m_AccessSyncObject;
  COVString m_strDestinationCode;
  COVString m_strAppBootMode;
  _OVEFW_PRODUCTTYPE m_eProductType = OVEFW_PRODUCTTYPE_NONE;
  COVString m_strAcceptLang;
  CEFWProcessCheck m_ProcessCheck;
  std::uint32_t m_ulUIOptionFlags = 0;
  COVString m_strSupportAuthenticationVersion;
  std::uint8_t m_ucSupportOVPCTypeVersion = 0;
  std::uint16_t m_usSupportCablelessTypeVersion = 0;
  IOVEFWCallbackIF* m_pCallbackIF = nullptr;
  std::list<IOVEFWCallbackIF*> m_AdditionalCallbackIFList;
  // Receivers removed since a worker job took its copy of the list: they get nothing more from it.
  std::list<IOVEFWCallbackIF*> m_RemovedSinceJobCopy;
  std::atomic<bool> m_bCallbackNotification = false;
  mutable COVThreadSync m_CallbackSyncObject;
  // The managers live as long as the framework; being initialised is a state inside each.
  std::unique_ptr<CEFWCommunicationManager> m_CommunicationManager;
  std::unique_ptr<CEFWCablelessSetupManager> m_CablelessSetupManager;
  std::unique_ptr<CEFWTargetNIFInfoManager> m_TargetNIFInfoManager;
  std::unique_ptr<CEFWAppSequenceManager> m_AppSequenceManager;
  std::unique_ptr<CEFWStringManager> m_StringManager;
  std::unique_ptr<CEFWResourceManager> m_ResourceManager;
  std::unique_ptr<CEFWHelpManager> m_HelpManager;
  std::unique_ptr<COVSFDeviceInfo> m_SFDeviceInfo;
  mutable std::mutex m_DeviceInfoSync;  // the reader keeps the last file it read; the worker and the windows ask it
  // What the application sequence manager asks of the framework and the device managers.
  std::unique_ptr<CEFWSequenceContext> m_SequenceContext;
};
