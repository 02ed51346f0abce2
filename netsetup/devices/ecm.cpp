#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "netsetup/base/api/localize_utility.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/engine/api/callback_info.h"
#include "netsetup/engine/api/module_controller.h"

namespace {

constexpr net::Module kModule = ovecm::Module("COVECM");

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

}  // namespace

void COVECMApi::RemoveUserCallbackInfo(COVTarget* target) {
  if (target != nullptr) getModuleController()->RemoveCallbackInfo(nullptr, target, nullptr);
}

COVECM::COVECM() : rootDir_("") { engine_.SetOwnerOVECMInstance(this); }

COVECM::~COVECM() {
  net::Succeeds([this] { Terminate(); });
}

COVString COVECM::GetPathString(const char* text) const {
  std::string path = text ? text : "";
  const std::pair<const char*, std::string (*)(const COVECM&)> placeholders[] = {
      {"$(APP_DIR)", [](const COVECM&) { return ExecutableFolder().string(); }},
      {"$(DEFAULT_DIR)", [](const COVECM&) { return (ExecutableFolder().parent_path() / "Resources").string(); }},
      {"$(LIBROOT_DIR)", [](const COVECM& manager) { return std::string(manager.rootDir_.View()); }},
  };
  for (const auto& [name, expand] : placeholders) {
    const std::string_view placeholder(name);
    if (!path.starts_with(placeholder)) continue;
    const std::string value = expand(*this);
    for (std::size_t at = 0; (at = path.find(placeholder, at)) != std::string::npos; at += value.size()) {
      path.replace(at, placeholder.size(), value);
    }
    break;
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return COVString(path.c_str());
}

_OVECM_RESULT COVECM::Initialize(IOVECMCallbackIF* callback, IOVECMNIFInfoFactoryIF* nifFactory,
                                 IOVECMNIFInfoListFactoryIF* listFactory, const OVECMOptionMap* options) {
  Terminate();
  COVThreadLock lock(&initializeSync_);
  if (!lock.Lock()) return OVECM_RESULT_UNEXPECTED;
  if (callback == nullptr) return OVECM_RESULT_INVALID_ARGUMENT;
  const _OVECM_RESULT result = ovecm::Guarded([&] {
    options_ = *GetDefaultProperties();
    if (options) {
      for (const auto& [key, value] : *options) options_[key] = value;
    }
    callback_ = callback;
    nifFactory_ = nifFactory;
    listFactory_ = listFactory;

    rootDir_ = GetPathString(GetProperty("Initialize.RootDir"));
    std::error_code error;
    if (!std::filesystem::is_directory(std::string(rootDir_.View()), error)) throw OVECM_RESULT_FILE_MISSING;

    COVLocalizeUtility paths;
    paths.SetRootPath(rootDir_);
    if (GetPropertyBoolean("Initialize.DisableLocalizeUtility")) {
      paths.SetDefaultFolder("");
      paths.SetAcceptLang("", false);
    } else {
      paths.SetDefaultFolder(GetProperty("Initialize.DefaultLangDir"));
    }
    COVCMApiConfig config;
    config.SetDefineFilePath(paths.GetLocalizePath(GetProperty("Initialize.BinDefineFile")));
    config.SetPathInfo(paths);
    config.SetFileListName(GetProperty("Initialize.XMLDefineFileConfFile"));
    config.SetNewDeleteTargetFunc(newTargetFunc, deleteTargetFunc);
    config.SetNewDeleteTargetListFunc(newTargetListFunc, deleteTargetListFunc);
    config.SetNewDeletePropertyFunc(newPropertyFunc, deletePropertyFunc);
    engine_.Initialize(&config, nullptr);
    loadMargeConditions();
    if (!GetPropertyBoolean("Initialize.OCSSManager.Disable")) {
      if (const _OVECM_RESULT r = ocss_.Initialize(nullptr); r != OVECM_RESULT_SUCCESS) throw r;
    }

    // USB printers are reached through the configuration service, so without it the wrapper stays down.
    if (!GetPropertyBoolean("Initialize.OCSSManager.Disable") &&
        !GetPropertyBoolean("Initialize.USBDriverWrapper.Disable")) {
      if (const _OVECM_RESULT wrapper = usbDriverWrapper_.Initialize(nullptr)) throw wrapper;
    }

    // The probe reports to the manager, which passes reports on.
    probe_.Initialize(this, static_cast<IOVECMCallbackIF*>(this));

    stopRequest_ = false;
    Start(this);
    if (!IsStarted()) net::Throw<EOVStartThreadException>(kModule);
    {
      const net::ScopedLock flags(flagSync_);
      notification_ = true;
    }
    initialized_ = true;
  });
  if (result != OVECM_RESULT_SUCCESS) {
    initialized_ = true;
    Terminate();
  }
  return result;
}

void COVECM::Terminate() try {
  COVThreadLock lock(&initializeSync_);
  if (!lock.Lock()) net::Throw<EOVLockException>(kModule);
  if (!initialized_) return;
  {
    const net::ScopedLock flags(flagSync_);
    notification_ = false;
  }
  stopRequest_ = true;
  End();
  probe_.Terminate();
  {
    const net::ScopedLock flags(flagSync_);
    probeReporting_ = false;
  }
  engine_.Terminate();
  if (!GetPropertyBoolean("Initialize.OCSSManager.Disable")) ocss_.Terminate();
  if (!GetPropertyBoolean("Initialize.OCSSManager.Disable") &&
      !GetPropertyBoolean("Initialize.USBDriverWrapper.Disable")) {
    usbDriverWrapper_.Terminate();
  }
  {
    const net::ScopedLock registry(registrySync_);
    callbackRegistry_.clear();
  }
  rootDir_ = "";
  initialized_ = false;
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECM::loadMargeConditions() {
  COVMargeConditionList* conditions = engine_.GetMargeConditionList();
  if (conditions == nullptr) return;
  conditions->RemoveAll();
  COVXmlDocument* definition = engine_.getModuleController()->GetDocument("MargeCondition", false);
  COVXmlElement* root = definition ? definition->GetRootElement() : nullptr;
  if (root == nullptr) return;
  ocss::ForEachChildElement(*root, [&](const COVXmlElement& condition) {
    if (condition.GetNodeName() == "Condition" && condition.GetAttribute("propertyPath").GetLength() > 0)
      conditions->Add()->SetPropertyPath(condition.GetAttribute("propertyPath"));
    return true;
  });
}

_OVECM_RESULT COVECM::SetXMLConverter(const char* name, IOCSSXMLConverterIF* converter) {
  return ovecm::Guarded([&] { return ocss_.SetXMLConverter(name, converter); });
}

IOCSSXMLConverterIF* COVECM::GetXMLConverter(const char* name) {
  try {
    return ocss_.GetXMLConverter(name);
  } catch (...) {
    ovecm::CurrentResult();
    return nullptr;
  }
}

void COVECM::OnThread(void* argument) try {
  if (argument != nullptr) static_cast<COVECM*>(argument)->dispatchCallbackLoop();
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECM::dispatchCallbackLoop() {
  std::int32_t wait = 0;
  while (!stopRequest_) {
    bool delivered = false;
    net::Succeeds([&] {
      COVThreadLock lock(&dispatchSync_);
      if (lock.Lock()) delivered = engine_.DispatchCallback(0);
    });
    if (delivered) {
      wait = 0;
      continue;
    }
    wait = wait == 0 ? 1 : std::min(wait * 2, 100);
    COVThread::Sleep(wait);
  }
}

bool COVECM::SetCallbackIF(IOVECMCallbackIF* callback) {
  COVThreadLock lock(&flagSync_);
  if (!lock.Lock()) return false;
  callback_ = callback;
  return true;
}

void COVECM::SetCallbackNotification(bool on) {
  net::Succeeds([&] {
    const net::ScopedLock lock(flagSync_);
    notification_ = on;
  });
}

void COVECM::PostCallbackUser(COVTarget* target, void (*function)(std::int32_t, void*, COVCallbackInfo*),
                              std::int32_t value, void* data) {
  net::Succeeds([&] {
    const net::ScopedLock lock(registrySync_);
    callbackRegistry_[target] = nullptr;
    engine_.PostCallbackUser(nullptr, target, function, value, data, nullptr);
  });
}

void COVECM::RemoveNIFInfo(COVECMNIFInfo* record) {
  net::Succeeds([&] {
    const net::ScopedLock dispatch(dispatchSync_);
    {
      const net::ScopedLock registry(registrySync_);
      if (const auto it = callbackRegistry_.find(record); it != callbackRegistry_.end()) {
        engine_.RemoveUserCallbackInfo(static_cast<COVTarget*>(record));
        callbackRegistry_.erase(it);
      }
    }
    probe_.DestroyNIFInfo(record);
  });
}

void COVECM::RemoveAllNIFInfo() {
  net::Succeeds([&] {
    StopProbe();
    const net::ScopedLock dispatch(dispatchSync_);
    {
      const net::ScopedLock registry(registrySync_);
      for (const auto& [target, unused] : callbackRegistry_) engine_.RemoveUserCallbackInfo(target);
      callbackRegistry_.clear();
    }
    probe_.ClearNIFList();
  });
}

_OVECM_RESULT COVECM::Probe(_OVECM_PROBE_CONNECT_TYPE type, const OVECMOptionMap* probeOptions) {
  return ovecm::Guarded([&] {
    RemoveAllNIFInfo();
    {
      const net::ScopedLock flags(flagSync_);
      probeReporting_ = true;
    }
    probe_.StartProbe(type, probeOptions);
  });
}

bool COVECM::IsRunningProbeProcess() {
  net::Succeeds([&] { probe_.StopProbe(); });
  return false;
}

void COVECM::StopProbe() {
  net::Succeeds([&] {
    {
      const net::ScopedLock flags(flagSync_);
      probeReporting_ = false;
    }
    probe_.StopProbe();
  });
}

template <class Forward>
void COVECM::forwardResult(Forward&& forward) {
  net::Succeeds([&] {
    COVThreadLock lock(&flagSync_);
    if (lock.Lock() && notification_ && callback_ != nullptr) forward(*callback_);
  });
}

void COVECM::OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, bool unicast, bool) {
  net::Succeeds([&] {
    COVThreadLock lock(&flagSync_);
    if (!lock.Lock() || !notification_ || !probeReporting_ || callback_ == nullptr) return;
    const bool already = record != nullptr && record->IsProbeCallbackCompletion();
    if (record != nullptr && !already) record->SetProbeCallbackCompletion(true);
    callback_->OnProbe(record, type, unicast, already);
  });
}

void COVECM::OnProbeFailed(_OVECM_CONNECT_TYPE type, _OVECM_RESULT result) {
  net::Succeeds([&] {
    COVThreadLock lock(&flagSync_);
    if (!lock.Lock() || !notification_ || !probeReporting_ || callback_ == nullptr) return;
    callback_->OnProbeFailed(type, result);
  });
}

#define OVECM_FORWARD(Name)                                                                  \
  void COVECM::Name(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) { \
    forwardResult([&](IOVECMCallbackIF& to) { to.Name(record, type, result); });             \
  }
OVECM_FORWARD(OnGetSupportInformation)
OVECM_FORWARD(OnGetListInfo)
OVECM_FORWARD(OnGetDetail)
OVECM_FORWARD(OnGetWirelessLANInfo)
OVECM_FORWARD(OnCheckPassword)
OVECM_FORWARD(OnSetDetail)
OVECM_FORWARD(OnFactReset)
OVECM_FORWARD(OnGetNetworkDiagnosis)
OVECM_FORWARD(OnSetupWebService)
OVECM_FORWARD(OnDeleteWebService)
#undef OVECM_FORWARD

void COVECM::OnCheckUnicast(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result, bool unicast) {
  forwardResult([&](IOVECMCallbackIF& to) { to.OnCheckUnicast(record, type, result, unicast); });
}

void COVECM::OnRebootPolling(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result, bool unicast) {
  forwardResult([&](IOVECMCallbackIF& to) { to.OnRebootPolling(record, type, result, unicast); });
}

namespace {

COVECM* Owner(COVCMApi* engine) {
  auto* ours = dynamic_cast<COVECMApi*>(engine);
  return ours ? ours->GetOwnerOVECMInstance() : nullptr;
}

}  // namespace

COVTarget* COVECM::newTargetFunc(COVCMApi* engine) {
  COVECM* const manager = Owner(engine);
  COVECMNIFInfo* record = nullptr;
  try {
    if (manager && manager->nifFactory_) {
      record = manager->nifFactory_->CreateNIFInfo(manager, &manager->engine_);
    } else {
      record = new COVECMNIFInfo(engine);
    }
  } catch (const std::bad_alloc&) {
    record = nullptr;
  }
  if (record == nullptr) net::Throw<EOVMemoryAllocException>(kModule);
  record->SetOwnerOVECMInstance(manager);
  return record;
}

void COVECM::deleteTargetFunc(COVCMApi* engine, COVTarget* target) {
  COVECM* const manager = Owner(engine);
  if (manager && manager->nifFactory_) {
    manager->nifFactory_->DestroyNIFInfo(manager, &manager->engine_, static_cast<COVECMNIFInfo*>(target));
  } else {
    delete target;
  }
}

COVTargetList* COVECM::newTargetListFunc(COVCMApi* engine) {
  COVECM* const manager = Owner(engine);
  COVTargetList* list = nullptr;
  try {
    if (manager && manager->listFactory_) {
      list = manager->listFactory_->CreateNIFInfoList(manager, &manager->engine_);
    } else {
      list = new COVECMNIFInfoList();
    }
  } catch (const std::bad_alloc&) {
    list = nullptr;
  }
  if (list == nullptr) net::Throw<EOVMemoryAllocException>(kModule);
  list->SetApi(engine);
  return list;
}

void COVECM::deleteTargetListFunc(COVCMApi* engine, COVTargetList* list) {
  COVECM* const manager = Owner(engine);
  if (manager && manager->listFactory_) {
    manager->listFactory_->DestroyNIFInfoList(manager, &manager->engine_, list);
  } else {
    delete list;
  }
}

COVProperty* COVECM::newPropertyFunc(COVCMApi* engine, COVProperty* parent) {
  try {
    return new COVECMProperty(engine, parent);
  } catch (const std::bad_alloc&) {
    net::Throw<EOVMemoryAllocException>(kModule);
  }
}

void COVECM::deletePropertyFunc(COVCMApi*, COVProperty* property) { delete property; }
