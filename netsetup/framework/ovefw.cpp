// The framework object's life: initialising and terminating on its worker thread, the configuration document, and
// the receivers of its callbacks.
#include "netsetup/framework/api/ovefw.h"

#include <algorithm>
#include <string>

#include "net/base/api/file_utility.h"
#include "net/base/api/xml_document.h"
#include "netsetup/base/api/ee_file_stream.h"
#include "netsetup/framework/api/file_maps.h"
#include "netsetup/framework/api/string_manager.h"
#include "netsetup/framework/border.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/configuration.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/sf_device_info.h"
#include "netsetup/framework/devices/api/target_nif_info_manager.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "netsetup/framework/sequence_context.h"

namespace {

constexpr std::int32_t kJobInitialize = 0;
constexpr std::int32_t kJobTerminate = 1;

// The lines from which the wrapping borders raise what they cannot dispose of.
constexpr std::int32_t kRemoveCallbackIFLine = 297;
constexpr std::int32_t kSetCallbackNotificationLine = 316;

constexpr const char* kConfigurationFile = "ovres300.dat";

}  // namespace

COVEFW::COVEFW() { makeManagers(); }

void COVEFW::makeManagers() {
  m_CommunicationManager = std::make_unique<CEFWCommunicationManager>();
  m_CablelessSetupManager = std::make_unique<CEFWCablelessSetupManager>();
  m_TargetNIFInfoManager = std::make_unique<CEFWTargetNIFInfoManager>();
  m_AppSequenceManager = std::make_unique<CEFWAppSequenceManager>();
  m_StringManager = std::make_unique<CEFWStringManager>();
  m_ResourceManager = std::make_unique<CEFWResourceManager>();
  m_HelpManager = std::make_unique<CEFWHelpManager>();
  m_SFDeviceInfo = std::make_unique<COVSFDeviceInfo>();
  m_SequenceContext = std::make_unique<CEFWSequenceContext>(*this);
  m_AppSequenceManager->SetContext(m_SequenceContext.get());
}

COVEFW::~COVEFW() {
  End();
  terminateProcess();
  // The managers go in the reverse order of their making, the device-information reader first.
  m_SFDeviceInfo.reset();
  m_HelpManager.reset();
  m_ResourceManager.reset();
  m_StringManager.reset();
  m_AppSequenceManager.reset();
  m_TargetNIFInfoManager.reset();
  m_CablelessSetupManager.reset();
  m_CommunicationManager.reset();
  m_SequenceContext.reset();
}

// --- starting and ending ---

_OVEFW_RESULT COVEFW::Initialize(_OVEFW_APPMODE eAppMode, _OVEFW_CONNECTIONMODE eConnectionType,
                                 const char* strDestinationCode, _OVEFW_PRODUCTTYPE eProductType,
                                 IOVEFWCallbackIF* pCallbackIF, IOVEFWStringProviderIF* pStringProviderIF,
                                 const char* strRootPath, IOVStream* pConfgXML, const char* strDeviceInfoFilePath,
                                 const char* strStringsCustomDir, const char* strUICustomDir,
                                 unsigned int uiOptionFlags, bool singleScanModel) {
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    if (IsStarted()) return OVEFW_RESULT_BUSY;
    m_eThreadJob = kJobInitialize;
    _OVEFW_INITIALIZEINFO& info = m_InitializeInfo;
    info.eAppMode = eAppMode;
    info.eProductType = eProductType;
    info.eConnectionType = eConnectionType;
    info.strDestinationCode = strDestinationCode;
    info.pCallbackIF = pCallbackIF;
    info.pStringProviderIF = pStringProviderIF;
    info.strRootPath = strRootPath;
    info.pConfgXML = pConfgXML;
    info.strDeviceInfoFilePath = strDeviceInfoFilePath;
    info.strStringsCustomDir = strStringsCustomDir;
    info.strUICustomDir = strUICustomDir;
    m_ulUIOptionFlags = uiOptionFlags;
    m_AppSequenceManager->SetSingleScanModel(singleScanModel);
    if (pCallbackIF == nullptr) return OVEFW_RESULT_INVALID_PARAM;
    if (eAppMode == OVEFW_APPMODE_EASY && eConnectionType == OVEFW_CONNECTIONMODE_NONE) {
      return OVEFW_RESULT_INVALID_PARAM;
    }
    Start(nullptr);
    return OVEFW_RESULT_SUCCESS;
  });
}

_OVEFW_RESULT COVEFW::Terminate() {
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    if (!m_bInitialized) return OVEFW_RESULT_NOT_INITIALIZED;
    if (IsStarted()) return OVEFW_RESULT_BUSY;
    m_eThreadJob = kJobTerminate;
    m_InitializeInfo = _OVEFW_INITIALIZEINFO();
    Start(nullptr);
    return OVEFW_RESULT_SUCCESS;
  });
}

void COVEFW::OnThread(void* /*argument*/) {
  ovefw::QueryBorder([&] {
    if (m_eThreadJob == kJobInitialize) {
      initializeThread();
    } else if (m_eThreadJob == kJobTerminate) {
      terminateThread();
    }
  });
}

void COVEFW::initializeThread() {
  IOVEFWCallbackIF* const primary = m_InitializeInfo.pCallbackIF;
  std::list<IOVEFWCallbackIF*> others;
  {
    const net::ScopedLock lock(m_CallbackSyncObject);
    others = m_AdditionalCallbackIFList;
    m_RemovedSinceJobCopy.clear();
  }
  const _OVEFW_RESULT result = initializeProcess();
  deliverAfterJob(primary, others, [result](IOVEFWCallbackIF& receiver) { receiver.OnInitialize(result); });
}

void COVEFW::terminateThread() {
  IOVEFWCallbackIF* primary = nullptr;
  std::list<IOVEFWCallbackIF*> others;
  {
    const net::ScopedLock lock(m_CallbackSyncObject);
    primary = m_pCallbackIF;
    others = m_AdditionalCallbackIFList;
    m_RemovedSinceJobCopy.clear();
  }
  terminateProcess();
  deliverAfterJob(primary, others, [](IOVEFWCallbackIF& receiver) { receiver.OnTerminate(); });
}

_OVEFW_RESULT COVEFW::initializeProcess() {
  terminateProcess();
  COVThreadLock lock(&m_AccessSyncObject);
  _OVEFW_RESULT result = OVEFW_RESULT_UNEXPECTED;
  if (lock.Lock()) result = ovefw::ResultBorder([&] { return initializeSteps(); });
  if (result != OVEFW_RESULT_SUCCESS) {
    // Tear down whatever was set up before the failure.
    m_bInitialized = true;
    terminateProcess();
  }
  return result;
}

_OVEFW_RESULT COVEFW::initializeSteps() {
  _OVEFW_INITIALIZEINFO& info = m_InitializeInfo;
  if (info.strDeviceInfoFilePath.GetLength() > 0) {
    if (!updateInitializeParamFromXML()) return OVEFW_RESULT_NOT_FOUND;
  } else {
    if (info.eProductType == OVEFW_PRODUCTTYPE_NONE) info.eProductType = static_cast<_OVEFW_PRODUCTTYPE>(1);
    if (info.strDestinationCode.GetLength() == 0) info.strDestinationCode = "WW";
  }
  if (info.strStringsCustomDir.GetLength() == 0) info.strStringsCustomDir = "00";
  if (info.strUICustomDir.GetLength() == 0) info.strUICustomDir = "00";

  if (const _OVEFW_RESULT check = m_ProcessCheck.StartCheck(info.strStringsCustomDir, info.strUICustomDir);
      check != OVEFW_RESULT_SUCCESS) {
    return check;
  }

  m_strDestinationCode = info.strDestinationCode;
  m_eProductType = info.eProductType;
  {
    const net::ScopedLock lock(m_CallbackSyncObject);
    m_pCallbackIF = info.pCallbackIF;
  }
  m_pStringProviderIF = info.pStringProviderIF != nullptr ? info.pStringProviderIF
                                                          : static_cast<IOVEFWStringProviderIF*>(m_StringManager.get());

  m_strRootPath = info.strRootPath.GetLength() > 0 ? info.strRootPath : GetPathString("$(DEFAULT_DIR)/Settings");
  if (!COVFileUtility::IsExist(m_strRootPath, OVFU_EXIST_FOLDER)) return OVEFW_RESULT_NOT_FOUND;

  OVEFWConfiguration configuration;
  COVXmlDocument document;
  net::Owner<IOVStream> ownStream;
  IOVStream* source = info.pConfgXML;
  if (source == nullptr) {
    const COVString path =
        COVFileUtility::MakeFilePath(COVFileUtility::MakeFilePath(m_strRootPath, "Framework"), kConfigurationFile);
    if (COVFileUtility::IsExist(path, OVFU_EXIST_FILE)) {
      ownStream.reset(new COVEEFileStream);
      ownStream->SetStreamName(path);
      source = ownStream.get();
    }
  }
  if (source != nullptr) {
    document.Load(*source);
    const _OVEFW_RESULT read = ReadConfiguration(document, configuration);
    if (configuration.appBootMode) m_strAppBootMode = *configuration.appBootMode;
    if (configuration.acceptLanguage) m_strAcceptLang = *configuration.acceptLanguage;
    if (configuration.authenticationVersion) m_strSupportAuthenticationVersion = *configuration.authenticationVersion;
    if (configuration.ovpcType) m_ucSupportOVPCTypeVersion = *configuration.ovpcType;
    if (configuration.cablelessType) m_usSupportCablelessTypeVersion = *configuration.cablelessType;
    if (read != OVEFW_RESULT_SUCCESS) return read;
  }

  m_AppSequenceManager->Initialize(this, info.eAppMode, configuration.appSequence, info.eConnectionType);
  m_StringManager->Initialize(this, info.strStringsCustomDir, configuration.strings);
  m_ResourceManager->Initialize(this, info.strUICustomDir, configuration.resources);
  m_HelpManager->Initialize(this, configuration.help);
  m_TargetNIFInfoManager->Initialize(this, configuration.target);
  m_CommunicationManager->Initialize(this, configuration.communication);
  m_CablelessSetupManager->Initialize(this, configuration.cableless, info.eConnectionType);

  {
    const net::ScopedLock lock(m_CallbackSyncObject);
    m_bCallbackNotification = true;
  }
  m_bInitialized = true;
  if (info.eAppMode == OVEFW_APPMODE_EASY && info.strDeviceInfoFilePath.GetLength() > 0) {
    setDisplayFilterFromDeviceInfo();
  }
  return OVEFW_RESULT_SUCCESS;
}

void COVEFW::setDisplayFilterFromDeviceInfo() {
  COVString model;
  COVString hardware;
  COVString mac;
  GetDeviceProtertyFromXML("mn", model);
  GetDeviceProtertyFromXML("ht", hardware);
  GetDeviceProtertyFromXML("mac", mac);
  COVEFWDeviceFilterInfo filter;
  if (model.GetLength() > 0) filter.SetModelnameFilter(model);
  if (hardware.GetLength() > 0) filter.SetHardwareTypeFilter(hardware);
  if (mac.GetLength() > 0) filter.SetMACAddressFilter(mac);
  SetDisplayDeviceFilter(filter);
}

bool COVEFW::updateInitializeParamFromXML() {
  _OVEFW_INITIALIZEINFO& info = m_InitializeInfo;
  COVString value;
  if (info.eProductType == OVEFW_PRODUCTTYPE_NONE) {
    if (!GetDeviceProtertyFromXML("ovs_sf", value) || value.GetLength() == 0) return false;
    info.eProductType = static_cast<_OVEFW_PRODUCTTYPE>(value.ToInt32(0));
  }
  if (info.strDestinationCode.GetLength() == 0) {
    if (!GetDeviceProtertyFromXML("ovs_dm", value) || value.GetLength() == 0) return false;
    info.strDestinationCode = value.ToBoolean(false) ? "JP" : "WW";
  }
  if (info.strStringsCustomDir.GetLength() == 0 && GetDeviceProtertyFromXML("ovs_cstr", value)) {
    info.strStringsCustomDir = value;
  }
  if (info.strUICustomDir.GetLength() == 0 && GetDeviceProtertyFromXML("ovs_cui", value)) {
    info.strUICustomDir = value;
  }
  return true;
}

bool COVEFW::GetDeviceProtertyFromXML(const char* name, COVString& value) const {
  return ovefw::QueryBorder(false, [&] {
    value.Clear();
    std::string text;
    const std::lock_guard lock(m_DeviceInfoSync);
    if (m_SFDeviceInfo->GetDeviceProperty(m_InitializeInfo.strDeviceInfoFilePath, name, text) !=
        COVSFDeviceInfo::kFound) {
      return false;
    }
    value = text.c_str();
    return true;
  });
}

void COVEFW::terminateProcess() {
  // A cable-less run takes the access lock to choose the device it found, so it is stopped before that lock is held.
  ovefw::QueryBorder([&] { m_CablelessSetupManager->Stop(); });
  ovefw::QueryBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock() || !m_bInitialized) return;
    {
      const net::ScopedLock callbackLock(m_CallbackSyncObject);
      m_bCallbackNotification = false;
    }
    m_ProcessCheck.End();
    m_AppSequenceManager->Terminate();
    m_StringManager->Terminate();
    m_ResourceManager->Terminate();
    m_HelpManager->Terminate();
    m_TargetNIFInfoManager->Terminate();
    m_CommunicationManager->Terminate();
    m_CablelessSetupManager->Terminate();
    {
      const net::ScopedLock callbackLock(m_CallbackSyncObject);
      m_pCallbackIF = nullptr;
      m_AdditionalCallbackIFList.clear();
    }
    m_strRootPath.Clear();
    m_pStringProviderIF = nullptr;
    m_strDestinationCode.Clear();
    m_strAppBootMode.Clear();
    m_eProductType = OVEFW_PRODUCTTYPE_NONE;
    m_strAcceptLang.Clear();
    m_bInitialized = false;
  });
}

// --- receivers ---

_OVEFW_RESULT COVEFW::AddCallbackIF(IOVEFWCallbackIF* pCallbackIF) {
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    if (pCallbackIF == nullptr) return OVEFW_RESULT_INVALID_PARAM;
    if (!m_bInitialized) return OVEFW_RESULT_NOT_INITIALIZED;
    const net::ScopedLock callbackLock(m_CallbackSyncObject);
    if (isRegistered(pCallbackIF)) return OVEFW_RESULT_ALREADY_REGISTERED;
    m_AdditionalCallbackIFList.push_back(pCallbackIF);
    m_RemovedSinceJobCopy.remove(pCallbackIF);
    return OVEFW_RESULT_SUCCESS;
  });
}

void COVEFW::RemoveCallbackIF(IOVEFWCallbackIF* pCallbackIF) {
  ovefw::WrappingBorder(kRemoveCallbackIFLine, [&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return;
    // Under the callback lock: once this returns, no delivery is under way to the receiver and none starts.
    const net::ScopedLock callbackLock(m_CallbackSyncObject);
    m_AdditionalCallbackIFList.remove(pCallbackIF);
    // Only a worker job's delivery can still hold it in a copy; between jobs there is nothing to remember.
    if (IsStarted() && std::find(m_RemovedSinceJobCopy.begin(), m_RemovedSinceJobCopy.end(), pCallbackIF) ==
                           m_RemovedSinceJobCopy.end()) {
      m_RemovedSinceJobCopy.push_back(pCallbackIF);
    }
  });
}

void COVEFW::SetCallbackNotification(bool on) {
  ovefw::WrappingBorder(kSetCallbackNotificationLine, [&] {
    {
      COVThreadLock lock(&m_CallbackSyncObject);
      if (!lock.Lock()) return;
      m_bCallbackNotification = on;
    }
    m_CommunicationManager->SetCallbackNotification(on);
  });
}

IOVEFWCallbackIF* COVEFW::GetCallbackIF() const {
  if (m_pCallbackIF == nullptr) throw OVEFW_RESULT_NOT_INITIALIZED;
  return m_pCallbackIF;
}

bool COVEFW::isRegistered(IOVEFWCallbackIF* receiver) const {
  return std::find(m_AdditionalCallbackIFList.begin(), m_AdditionalCallbackIFList.end(), receiver) !=
         m_AdditionalCallbackIFList.end();
}

void COVEFW::deliver(bool whileNotifying, const ReceiverCall& call) {
  std::list<IOVEFWCallbackIF*> others;
  {
    COVThreadLock lock(&m_CallbackSyncObject);
    if (!lock.Lock()) return;
    others = m_AdditionalCallbackIFList;
  }
  // Each receiver on its own: the lock, the switch and the call.
  ovefw::QueryBorder([&] {
    COVThreadLock lock(&m_CallbackSyncObject);
    if (!lock.Lock() || (whileNotifying && !m_bCallbackNotification)) return;
    call(*GetCallbackIF());
  });
  for (IOVEFWCallbackIF* receiver : others) {
    if (receiver == nullptr) continue;
    ovefw::QueryBorder([&] {
      COVThreadLock lock(&m_CallbackSyncObject);
      if (!lock.Lock() || (whileNotifying && !m_bCallbackNotification) || !isRegistered(receiver)) return;
      call(*receiver);
    });
  }
}

void COVEFW::deliverAfterJob(IOVEFWCallbackIF* primary, const std::list<IOVEFWCallbackIF*>& others,
                             const ReceiverCall& call) {
  const auto one = [&](IOVEFWCallbackIF* receiver, bool removable) {
    if (receiver == nullptr) return;
    ovefw::QueryBorder([&] {
      COVThreadLock lock(&m_CallbackSyncObject);
      if (!lock.Lock()) return;
      if (removable && std::find(m_RemovedSinceJobCopy.begin(), m_RemovedSinceJobCopy.end(), receiver) !=
                           m_RemovedSinceJobCopy.end()) {
        return;
      }
      call(*receiver);
    });
  };
  one(primary, false);
  for (IOVEFWCallbackIF* receiver : others) one(receiver, true);
}

void COVEFW::OnInternalError(_OVEFW_ERROR error) {
  ovefw::QueryBorder([&] {
    {
      // Without a primary receiver, nobody is told.
      const net::ScopedLock lock(m_CallbackSyncObject);
      GetCallbackIF();
    }
    deliver(true, [error](IOVEFWCallbackIF& receiver) { receiver.OnInternalError(error); });
  });
}
