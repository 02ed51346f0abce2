#include "netsetup/framework/sequence/api/app_sequence_manager.h"

#include <new>

#include "net/base/api/exception.h"
#include "net/base/api/file_utility.h"
#include "net/base/api/xml_node.h"
#include "netsetup/devices/api/ecm_types.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/api/query_border.h"

namespace {

constexpr net::Module kModule{"OVEFW", "EFWAppSequenceManager"};
namespace path = ovefw::path;
constexpr const char* kOwnPrefix = path::kSequenceManagerPrefix;

// Screens with a meaning of their own here.
constexpr int kScreenCompleted = 6000;
constexpr int kScreenFailedRetry = 6100;
constexpr int kScreenFailed = 6200;

struct ScreenEntry {
  int screen;
  int page;
  int phase;  // -1: none
};

// Screen, page and phase of every screen that the definitions use.
constexpr ScreenEntry kScreens[] = {
    {1000, 0, 0},   {1001, 1, 1},  {1002, 2, 1},  {1003, 57, -1}, {1100, 46, 1}, {2100, 3, 1},   {1010, 49, 2},
    {1011, 50, 2},  {1012, 51, 2}, {1013, 60, 2}, {3000, 4, 2},   {3100, 5, 2},  {3110, 53, -1}, {3200, 6, 2},
    {3300, 7, 2},   {3400, 8, 2},  {3500, 9, 2},  {3600, 12, 2},  {3700, 13, 2}, {3800, 14, 2},  {3900, 15, 2},
    {4000, 10, 3},  {4100, 11, 3}, {4200, 12, 3}, {4300, 13, 3},  {4400, 15, 3}, {5000, 16, 4},  {5100, 17, 4},
    {5200, 18, 4},  {9000, 52, 4}, {6000, 19, 5}, {6100, 20, 5},  {6200, 20, 5}, {7000, 21, 1},  {7100, 22, 1},
    {7200, 26, 1},  {7300, 42, 1}, {7310, 43, 1}, {7320, 44, 1},  {7400, 30, 1}, {7410, 31, 1},  {7420, 32, 1},
    {7500, 54, -1}, {7600, 55, 1}, {7610, 35, 1}, {7620, 36, 1},  {7800, 47, 1}, {7900, 48, 1},  {8000, 21, 2},
    {8100, 30, 2},  {8110, 31, 2}, {8120, 32, 2}, {8300, 34, 2},  {8310, 35, 2}, {8320, 36, 2},  {8500, 47, 2},
};

bool IsOwnItem(const char* name) {
  return name && COVString(COVString(name).View().substr(0, 10)).CompareNoCase(kOwnPrefix) == 0;
}

bool Is(const char* name, const char* item) { return COVString(name).CompareNoCase(item) == 0; }

// Failures here are raised as plain numbers: the module's border turns one into a library exception that carries it,
// and an operation with a result answers it as it was.
[[noreturn]] void Raise(_OVEFW_RESULT result) { throw static_cast<std::int32_t>(result); }

// An operation with a result answers what was thrown as a framework code.
template <class Work>
_OVEFW_RESULT Resulting(Work work) {
  const auto code = [&]() -> std::int32_t {
    try {
      return work();
    } catch (std::int32_t thrown) {
      return thrown;
    } catch (_OVEFW_RESULT thrown) {
      return thrown;
    } catch (_OVECM_RESULT thrown) {
      return thrown;
    } catch (_ES_RESULT thrown) {
      return thrown;
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      if (dynamic_cast<EOVXmlException*>(thrown)) return OVEFW_RESULT_XML_ERROR;
      if (dynamic_cast<EOVMemoryAllocException*>(thrown)) return OVEFW_RESULT_OUT_OF_MEMORY;
      return OVEFW_RESULT_FAILED;
    } catch (...) {
      return OVEFW_RESULT_UNEXPECTED;
    }
  }();
  return static_cast<_OVEFW_RESULT>(code);
}

}  // namespace

CEFWAppSequenceManager::CEFWAppSequenceManager() {
  for (const ScreenEntry& entry : kScreens) {
    m_ScreenIDToPageNoMap.emplace(entry.screen, entry.page);
    if (entry.phase >= 0) m_ScreenIDToPhaseIDMap.emplace(entry.screen, entry.phase);
  }
}

CEFWAppSequenceManager::~CEFWAppSequenceManager() {
  try {
    Terminate();
  } catch (EOVException* error) {
    error->Destroy();
  }
}

IEFWAppSequenceContext& CEFWAppSequenceManager::context() const {
  if (!m_pContext) Raise(OVEFW_RESULT_NOT_INITIALIZED);
  return *m_pContext;
}

// ---- lifecycle

void CEFWAppSequenceManager::Initialize(COVEFW* fw, _OVEFW_APPMODE appMode, const COVXmlElement* /*config*/,
                                        _OVEFW_CONNECTIONMODE connectionType) try {
  Terminate();
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  setFW(fw);
  initialize(appMode, connectionType);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void CEFWAppSequenceManager::Initialize(IEFWAppSequenceContext* context, int appMode, const COVXmlElement* /*config*/,
                                        int connectionType) try {
  Terminate();
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  m_pContext = context;
  initialize(appMode, connectionType);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void CEFWAppSequenceManager::initialize(int appMode, int connectionType) {
  if (!m_pContext) Raise(OVEFW_RESULT_NOT_INITIALIZED);
  IEFWAppSequenceContext* context = m_pContext;
  m_iSupportNaviType = 31;
  m_eConnectionType = connectionType;
  m_iGuideType = appMode == 0 ? 0 : 5;
  m_ulSetupCategory = 0;
  m_iDriverSettingsResult = 0;
  m_eSSIDAutoSetupStatus = 0;
  m_eNetworkSettingMode = 0;
  m_bSSIDEditMode = false;
  m_eDestinationCode = context->GetDestinationCode().CompareNoCase("JP") == 0 ? 1 : 0;
  m_bSkipPCSetting = false;
  m_eAppMode = appMode;
  m_bAcceptEULA = false;
  m_iUseNavigation = 0;
  m_eSSIDAutoSetupMode = 0;
  m_iEFWSetupMenuType = 0;
  m_iConnectStyle = 2;
  m_bNetworkSettingSkip = m_bIPMemoryCardSettingSkip = m_bDriverSettingSkip = false;
  m_bPCSettingStatus = m_bNIFPasswordCanceled = m_bConnectionSettingChanged = m_bEnableBackIP = false;
  m_eErrorType = 0;
  m_eSend_NetworkSettingMode = 0;
  m_eCablelessSetupStatus = 0;
  m_eCablelessSetupResult = 0;
  m_eBeforeStepPain = 0;
  m_iWirelessSetupMethod = 0;
  openDebugLogFile();

  ESSequenceInfoMap info;
  info["AppMode"].Int32ToString(m_eAppMode);
  info["ProductType"].Int32ToString(context->GetProductType());
  info["DestinationCode"].Int32ToString(m_eDestinationCode);
  info["ConnectionType"].Int32ToString(m_eConnectionType);

  m_pSequence = new (std::nothrow) CESSequence;
  if (!m_pSequence) Raise(OVEFW_RESULT_FAILED);
  m_pSequence->SetSequenceManager(this);
  m_pSequence->SetProcProvider(this);
  m_pSequence->SetSequenceInfoMap(&info);
  m_pSequence->SetDebugLogger(&m_Logger);
  if (const _ES_RESULT result = m_pSequence->CreateBaseSequence()) throw static_cast<std::int32_t>(result);
  if (const _ES_RESULT result = m_pSequence->ResetSequence()) throw static_cast<std::int32_t>(result);
  setInitialize(true);
}

void CEFWAppSequenceManager::Terminate() try {
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  if (m_pSequence) {
    m_pSequence->Destroy();
    m_pSequence = nullptr;
  }
  // The saved network key goes with the run it belongs to.
  forgetSavedKey();
  closeDebugLogFile();
  setInitialize(false);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void CEFWAppSequenceManager::openDebugLogFile() {
  static constexpr const char* kModes[] = {"Easy", "Advanced"};
  static constexpr const char* kProducts[] = {"QDM", "QRT", "JZ"};
  const int product = m_pContext->GetProductType();
  COVString name = COVDebugLogger::GetCurrentDateTimeString(false);
  name += m_eAppMode == 0 || m_eAppMode == 1 ? kModes[m_eAppMode] : "Unknown";
  name += "_";
  name += m_pContext->GetAppBootMode();
  name += "_";
  name += product >= 0 && product <= 2 ? kProducts[product] : "Unknown";
  name += "_C";
  name += COVString().Int32ToString(m_eConnectionType);
  name += "_";
  name += m_pContext->GetDestinationCode();
  name += ".log";
  const COVString folder = COVDebugLogger::GetDefaultDebugLogDir("Sequence", true);
  m_Logger.OpenLog(COVFileUtility::MakeFilePath(folder, name), true, true, false);
}

COVString CEFWAppSequenceManager::GetRootPath() const { return context().GetRootPath(); }
COVString CEFWAppSequenceManager::GetPathString(const char* path) const { return context().GetPathString(path); }
COVString CEFWAppSequenceManager::GetLocalizedPathString(const char* folder, const char* file) const {
  return context().GetLocalizedPathString(folder, file);
}

// ---- the engine

_OVEFW_RESULT CEFWAppSequenceManager::ConnectSetupSequence(const IEFWSequenceDevice* record) {
  return Resulting([&]() -> std::int32_t {
    if (!record) Raise(OVEFW_RESULT_INVALID_PARAM);
    if (!m_pSequence) Raise(OVEFW_RESULT_NOT_INITIALIZED);
    return m_pSequence->ConnectSetupSequence(record->GetDeviceFamily());
  });
}

void CEFWAppSequenceManager::DisconnectSetupSequence() {
  ovefw::QueryBorder(0, [&] {
    if (m_pSequence) m_pSequence->DisconnectSetupSequence();
    return 0;
  });
}

std::int32_t CEFWAppSequenceManager::GetLastSequenceError() const {
  return m_pSequence ? m_pSequence->GetLastError() : 1004;
}

int CEFWAppSequenceManager::getCurrentScreenID() const {
  const IESScreenInfoIF* screen = m_pSequence ? m_pSequence->GetCurrentScreenInfo() : nullptr;
  return screen ? screen->GetScreenID() : kNoPage;
}

int CEFWAppSequenceManager::getNextScreenID(int event, bool flag) {
  if (!m_pSequence) return kNoPage;
  const int next = m_pSequence->GetNextScreenID(event, flag);
  return next == ES_INVALID_ID ? kNoPage : next;
}

_OVEFW_PAGE CEFWAppSequenceManager::pageOf(int screenID) const {
  const auto found = m_ScreenIDToPageNoMap.find(screenID);
  return found == m_ScreenIDToPageNoMap.end() ? kNoPage : static_cast<_OVEFW_PAGE>(found->second);
}

// ---- pages

_OVEFW_PAGE CEFWAppSequenceManager::doPage(int event) {
  return ovefw::QueryBorder(kNoPage, [&] {
    if (!m_pSequence) Raise(OVEFW_RESULT_NOT_INITIALIZED);
    const int screen = getCurrentScreenID();
    if (screen != kScreenFailedRetry && screen != kScreenFailed) m_eBeforeStepPain = GetCategolyID();
    if (m_pSequence->ExecuteScreenTransition(event) != ES_RESULT_SUCCESS) {
      context().OnInternalError(m_pSequence->GetLastError());
    }
    return GetCurrentPageID();
  });
}

int CEFWAppSequenceManager::canGo(int event) {
  return ovefw::QueryBorder(-1, [&] {
    const IESScreenInfoIF* screen = m_pSequence ? m_pSequence->GetCurrentScreenInfo() : nullptr;
    const IESScreenEventIF* found = screen ? screen->GetScreenEvent(event) : nullptr;
    if (!found) return -1;
    return found->IsActiveEvent() ? 1 : 0;
  });
}

_OVEFW_PAGE CEFWAppSequenceManager::GetCurrentPageID() {
  return ovefw::QueryBorder(kNoPage, [&] { return pageOf(getCurrentScreenID()); });
}

_OVEFW_PAGE CEFWAppSequenceManager::GetNextPageID(int event, bool flag) {
  return ovefw::QueryBorder(kNoPage, [&] { return pageOf(getNextScreenID(event, flag)); });
}

int CEFWAppSequenceManager::GetPhaseID() {
  return ovefw::QueryBorder(0, [&] {
    const auto found = m_ScreenIDToPhaseIDMap.find(getCurrentScreenID());
    return found == m_ScreenIDToPhaseIDMap.end() ? 0 : found->second;
  });
}

int CEFWAppSequenceManager::GetCategolyID() {
  return ovefw::QueryBorder(static_cast<int>(kNoPage), [&]() -> int {
    const IESScreenInfoIF* screen = m_pSequence ? m_pSequence->GetCurrentScreenInfo() : nullptr;
    if (!screen) return kNoPage;
    const int id = screen->GetScreenID();
    return id == kScreenFailedRetry || id == kScreenFailed ? m_eBeforeStepPain : screen->GetRelatedStepID();
  });
}

bool CEFWAppSequenceManager::GetCompleteButtonStatus() {
  return ovefw::QueryBorder(false, [&] {
    const int screen = getCurrentScreenID();
    return screen == kScreenCompleted || screen == kScreenFailedRetry || screen == kScreenFailed;
  });
}

bool CEFWAppSequenceManager::IsNeedGetDetailRetry() {
  return ovefw::QueryBorder(false, [&] { return getCurrentScreenID() == kScreenFailedRetry; });
}

bool CEFWAppSequenceManager::IsAfterNetworkSetting() {
  return ovefw::QueryBorder(false, [&] {
    const std::int32_t polling = status(TARGETNIF_COMMAND_REBOOTPOLLING);
    return getCurrentScreenID() == 3900 && (polling == TARGETNIF_STATUS_SUCCESS ||
                                            polling == TARGETNIF_STATUS_NOT_RUN || polling == TARGETNIF_STATUS_RUNNING);
  });
}

bool CEFWAppSequenceManager::IsNeedUSBDiagnosis() {
  return ovefw::QueryBorder(false, [&] {
    const IEFWSequenceDevice* device = target();
    if (!device || !device->IsUSBConnected()) return false;
    const auto failed = [](std::int32_t code) { return code != 0 && code != 23 && code != 24; };
    switch (getCurrentScreenID()) {
      case 3700:
      case 4300: return failed(status(TARGETNIF_COMMAND_CHECKPASSWORD)) || failed(status(TARGETNIF_COMMAND_SETDETAIL));
      case 3900: return failed(status(TARGETNIF_COMMAND_REBOOTPOLLING));
      case 4400: return failed(status(TARGETNIF_COMMAND_REBOOTPOLLING)) || !IsUnicast();
      default: return false;
    }
  });
}

// ---- setup values

COVString CEFWAppSequenceManager::GetSetupValue(const char* name) {
  return ovefw::QueryBorder(COVString(), [&] {
    if (!IsOwnItem(name)) return context().GetSetupValue(name);
    COVString value;
    if (Is(name, path::kEFW_SEQMNG_NavigationType)) return value.Int32ToString(GetSelectedGuideType());
    if (Is(name, path::kEFW_SEQMNG_EnableNavigationType)) return value.Int32ToString(GetEnableGuideType());
    if (Is(name, path::kEFW_SEQMNG_SetupMenuType)) return value.Int32ToString(GetSetupMenuTypeInt());
    if (Is(name, path::kEFW_SEQMNG_ConnectStyle)) return value.Int32ToString(GetConnectStyleInt());
    if (Is(name, path::kEFW_SEQMNG_SSIDManualMode)) return value.Int32ToString(GetSSIDEditMode() ? 1 : 0);
    if (Is(name, path::kEFW_SEQMNG_SSIDListMode)) return value.UInt32ToString(GetSSIDListMode());
    if (Is(name, path::kEFW_SEQMNG_SkipPCSetting)) return value.Int32ToString(IsSkipPCSetting() ? 1 : 0);
    return value;
  });
}

_OVEFW_RESULT CEFWAppSequenceManager::SetSetupValue(const char* name, const char* value, COVString& message) {
  return Resulting([&]() -> std::int32_t {
    if (!IsOwnItem(name)) return context().SetSetupValue(name, value, message);
    const std::uint32_t number = COVString(value).ToUInt32(0);
    if (Is(name, path::kEFW_SEQMNG_NavigationType))
      SetSelectedGuideType(static_cast<_OVEFW_GUIDETYPE>(number));
    else if (Is(name, path::kEFW_SEQMNG_SetupMenuType))
      SetSetupMenuTypeInt(static_cast<_OVEFW_SETUPMENUTYPE>(number));
    else if (Is(name, path::kEFW_SEQMNG_ConnectStyle))
      SetConnectStyleInt(static_cast<_OVEFW_CONNECTSTYLE>(number));
    else if (Is(name, path::kEFW_SEQMNG_SSIDManualMode))
      SetSSIDEditMode(number != 0);
    else if (Is(name, path::kEFW_SEQMNG_SSIDListMode))
      SetSSIDListMode(number);
    else if (Is(name, path::kEFW_SEQMNG_SkipPCSetting))
      SetSkipPCSetting(number != 0);
    return 0;
  });
}

_OVEFW_RESULT CEFWAppSequenceManager::CheckSetupValue(const char* name, const char* value, COVString& message) {
  return static_cast<_OVEFW_RESULT>(
      ovefw::QueryBorder(std::int32_t{OVEFW_RESULT_INVALID_FORMAT}, [&]() -> std::int32_t {
        if (!IsOwnItem(name)) return context().CheckSetupValue(name, value, message);
        struct Range {
          const char* item;
          std::uint32_t low, high;
        };
        static constexpr Range kRanges[] = {{path::kEFW_SEQMNG_EnableNavigationType, 0, 5},
                                            {path::kEFW_SEQMNG_SetupMenuType, 0, 1},
                                            {path::kEFW_SEQMNG_ConnectStyle, 1, 3},
                                            {path::kEFW_SEQMNG_SSIDListMode, 0, 2},
                                            {path::kEFW_SEQMNG_SkipPCSetting, 0, 1}};
        // Read as a signed number and compared as unsigned, so that a negative value fails.
        const auto number = static_cast<std::uint32_t>(COVString(value).ToInt32(0));
        for (const Range& range : kRanges) {
          if (!Is(name, range.item)) continue;
          if (number >= range.low && number <= range.high) return 0;
          message = context().GetStringEx("MSG_ILLEGAL_VALUE");
          return OVEFW_RESULT_INVALID_FORMAT;
        }
        return 0;
      }));
}

_OVEFW_RESULT CEFWAppSequenceManager::CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group,
                                                       const std::map<COVString, COVString>& values, COVString& item,
                                                       COVString& message) {
  return ovefw::QueryBorder(OVEFW_RESULT_INVALID_FORMAT, [&] {
    return static_cast<_OVEFW_RESULT>(context().CheckSetupValues(group, values, item, message));
  });
}

void CEFWAppSequenceManager::DeleteSetupValue(const char* name) {
  ovefw::QueryBorder(0, [&] {
    context().DeleteSetupValue(name);
    return 0;
  });
}

void CEFWAppSequenceManager::DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group) {
  ovefw::QueryBorder(0, [&] {
    context().DeleteSetupValues(group);
    return 0;
  });
}

bool CEFWAppSequenceManager::IsSetupValueModify(const char* name) {
  return ovefw::QueryBorder(false, [&] {
    const IEFWSequenceDevice* device = probed();
    return device && device->IsSetupValueModify(name);
  });
}

void CEFWAppSequenceManager::SetSetupValueModify(const char* name, bool modified) {
  ovefw::QueryBorder(0, [&] {
    if (IEFWSequenceDevice* device = probed()) device->SetSetupValueModify(name, modified);
    return 0;
  });
}

// ---- modes, start options and hardware types

void CEFWAppSequenceManager::SetConnectionType(_OVEFW_CONNECTIONMODE type) {
  m_eConnectionType = type;
  switch (type) {
    case 1: m_iGuideType = 0; break;
    case 2:
    case 5:
    case 6:
    case 8:
    case 9: m_iGuideType = 5; break;
    case 3: m_iGuideType = 1; break;
    case 4: m_iGuideType = 6; break;
    default: break;
  }
}

void CEFWAppSequenceManager::SetDriverSettingsResult(int result) {
  m_iDriverSettingsResult = result;
  m_bPCSettingStatus = true;
}

void CEFWAppSequenceManager::SetCablelessSetupProgressStep(_OVECS_STEP step) {
  if (step == 0 || step == 2 || step == 5 || step == 9) m_eCablelessSetupStatus = step;
}

_OVEFW_RESULT CEFWAppSequenceManager::CheckStartOption() { return static_cast<_OVEFW_RESULT>(checkStartOption()); }

std::int32_t CEFWAppSequenceManager::checkStartOption() {
  const int c = m_eConnectionType;
  if (m_eAppMode == 0 && c == 0) return OVEFW_RESULT_NOT_SUPPORTED;
  bool supported = true;
  if (c == 1)
    supported = IsUSBSupportedbyHardwareType();
  else if (c == 2)
    supported = IsWirelessLANSupportedbyHardwareType();
  else if (c == 3)
    supported = IsWiredLANSupportedbyHardwareType();
  else if (c == 5 || c == 8)
    supported = IsCablelessSetupSupportedbyHardwareType();
  else if (c == 6 || c == 9)
    supported = IsSimpleAPSupportedbyHardwareType();
  if (!supported) return OVEFW_RESULT_NOT_SUPPORTED;
  if ((c == 5 || c == 6 || c == 8 || c == 9) &&
      !ovefw::QueryBorder(false, [&] { return context().IsHardwareTypeFilteringEnabled(); })) {
    return OVEFW_RESULT_NOT_SUPPORTED;
  }
  return 0;
}

bool CEFWAppSequenceManager::CheckDeviceInfoSpecbyHardwareType(int mode) const {
  return ovefw::QueryBorder(false, [&] {
    const int c = m_eConnectionType;
    if (context().GetDeviceInfoPath().GetLength() == 0) {
      if (m_eAppMode != 0) return true;
      switch (mode) {
        case 1: return c == 1;
        case 3: return c == 3;
        case 2: return c == 1 || c == 2 || c == 5 || c == 6 || c == 8 || c == 9;
        case 5: return c == 2 || c == 5 || c == 8;
        case 6: return c == 6 || c == 9;
        default: return true;
      }
    }
    const char* key = mode == 1                ? "hu"
                      : mode == 3              ? "he"
                      : mode == 2 || mode == 5 ? "hw"
                      : mode == 6 || mode == 9 ? "hwd"
                                               : nullptr;
    if (!key) return true;
    COVString value;
    return context().GetDeviceProtertyFromXML(key, value) && value.GetLength() > 0 && value.ToBoolean(false);
  });
}

bool CEFWAppSequenceManager::IsPrinterFoundForGetDetail() const {
  return ovefw::QueryBorder(false, [&] {
    if (m_eAppMode != 0 || context().GetProbedNIFCount() != 1) return false;
    const int product = context().GetProductType();
    return (product != 1 && product != 2) || m_iWirelessSetupMethod != 0;
  });
}

int CEFWAppSequenceManager::GetProbedNIFCount() const {
  return ovefw::QueryBorder(0, [&] { return static_cast<int>(context().GetProbedNIFCount()); });
}

int CEFWAppSequenceManager::GetCurrentNetworkConnectionMode() const {
  const IEFWSequenceDevice* device = target();
  if (!device) return 0;
  if (device->IsCurrentTopologyWired()) return 1;
  return device->IsCurrentTopologyWireless() ? 5 : 0;
}

bool CEFWAppSequenceManager::IsIPConflict() const {
  return ovefw::QueryBorder(false, [&] {
    const IEFWSequenceDevice* device = target();
    return device && device->IsIPAddrssConflict();
  });
}

bool CEFWAppSequenceManager::CheckCableStyle() const {
  return ovefw::QueryBorder(false, [&] {
    const IEFWSequenceDevice* device = target();
    if (!device) return false;
    if (device->IsCurrentTopologyWired()) return m_eNetworkSettingMode != 1;
    return device->IsCurrentTopologyWireless() && m_eNetworkSettingMode == 1;
  });
}

void CEFWAppSequenceManager::SequenceStatusReset() {
  ovefw::QueryBorder(0, [&] {
    m_eNetworkSettingMode = 0;
    m_eSSIDAutoSetupStatus = 0;
    m_eSSIDAutoSetupMode = 0;
    m_bNetworkSettingSkip = false;
    m_bDriverSettingSkip = false;
    m_bSSIDEditMode = false;
    m_bEnableBackIP = false;
    m_ulSSIDListMode = 0;
    const IEFWSequenceDevice* device = target();
    if (!device) return 0;
    if (device->IsCurrentTopologyWired()) {
      const IEFWSequenceDevice* found = probed();
      const bool wired = !found || found->IsWiredLANSupport();
      m_iConnectStyle = wired ? 1 : 3;
      m_eNetworkSettingMode = wired ? 1 : 5;
    } else if (device->IsCurrentTopologyWireless()) {
      m_iConnectStyle = 2;
      m_eNetworkSettingMode = 5;
    }
    return 0;
  });
}

std::int32_t CEFWAppSequenceManager::GetCurrentCommandStatus(std::int32_t command) const {
  const IEFWSequenceDevice* device = target();
  return device ? device->GetCommandStatus(command) : 23;
}
