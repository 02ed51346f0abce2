#include "netsetup/engine/api/module_controller.h"

#include <memory>
#include <string_view>
#include <vector>

#include "net/base/api/file_utility.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/script_extend.h"
#include "netsetup/engine/key_text.h"

namespace {

constexpr net::Module kUnit{"OVCMApi", "OVModuleController"};
constexpr std::int32_t kMaxTokens = 2147483647;

COVTarget* newTargetFunc(COVCMApi* api) { return new COVTarget(api); }
COVTargetList* newTargetListFunc(COVCMApi* api) { return new COVTargetList(api); }
COVProperty* newPropertyFunc(COVCMApi* api, COVProperty* parent) { return new COVProperty(api, parent); }
COVPropertyCollection* newPropertyCollectionFunc(COVCMApi* api, COVProperty* owner) {
  return new COVPropertyCollection(api, owner);
}
void deleteTargetFunc(COVCMApi*, COVTarget* target) { delete target; }
void deleteTargetListFunc(COVCMApi*, COVTargetList* list) { delete list; }
void deletePropertyFunc(COVCMApi*, COVProperty* property) { delete property; }
void deletePropertyCollectionFunc(COVCMApi*, COVPropertyCollection* collection) { delete collection; }

template <class Function>
void Replace(Function& mine, Function given) {
  if (given) mine = given;
}

// The keys of the three scopes of a named constant.
// A module reads a few dozen constants at each start, most of them absent in two of the three scopes: a key is put
// together in one buffer and becomes a string in one step.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }
KeyText CommonKey(const char* name) { return KeyText{"_com_...", Text(name)}; }
KeyText ScopedKey(const char* prefix, const char* scope, const char* name) {
  return KeyText{Text(prefix), Text(scope), ".", Text(name)};
}

bool Given(const char* text) { return text && *text; }

}  // namespace

COVModuleController::COVModuleController()
    : newTarget_(newTargetFunc),
      newTargetList_(newTargetListFunc),
      newProperty_(newPropertyFunc),
      newPropertyCollection_(newPropertyCollectionFunc),
      deleteTarget_(deleteTargetFunc),
      deleteTargetList_(deleteTargetListFunc),
      deleteProperty_(deletePropertyFunc),
      deletePropertyCollection_(deletePropertyCollectionFunc) {
  semaphore_.Create(kMaxTokens, 0);
}

COVModuleController::~COVModuleController() {
  if (options_) {
    COVProperty* const options = std::exchange(options_, nullptr);
    options->onDestroy();
    deleteProperty_(GetApi(), options);
  }
}

void COVModuleController::Initialize(COVCMApi* api, COVCMApiConfig* config, IOVCustomCallbackIF* custom) try {
  {
    net::ScopedLock lock(Sync());
    if (initialised_) return;
  }
  // Functions called on other threads meanwhile would read the definitions while they are built: they are refused
  // until the engine is whole, and those already inside (which find no definitions) end first.
  calls_.Close();
  calls_.WaitForOthers();
  const struct Reopen {
    COVCallGate& gate;
    ~Reopen() { gate.Open(); }
  } reopen{calls_};
  net::ScopedLock lock(Sync());
  if (initialised_) return;
  SetApi(api);
  custom_ = custom;
  if (config) config_ = *config;
  Replace(newTarget_, config_.GetNewTargetFunc());
  Replace(newTargetList_, config_.GetNewTargetListFunc());
  Replace(newProperty_, config_.GetNewPropertyFunc());
  Replace(newPropertyCollection_, config_.GetNewPropertyCollectionFunc());
  Replace(deleteTarget_, config_.GetDeleteTargetFunc());
  Replace(deleteTargetList_, config_.GetDeleteTargetListFunc());
  Replace(deleteProperty_, config_.GetDeletePropertyFunc());
  Replace(deletePropertyCollection_, config_.GetDeletePropertyCollectionFunc());
  try {
    if (api) COVCMApi::InitializeModuleLibraries(*api);
    if (config_.GetDefineData() && config_.GetDefineDataSize() >= 1) {
      loader_.Load(config_.GetDefineData(), config_.GetDefineDataSize());
    } else if (config_.GetDefineFilePath().GetLength() > 0 &&
               COVFileUtility::IsExist(config_.GetDefineFilePath(), OVFU_EXIST_ANY)) {
      loader_.Load(config_.GetDefineFilePath());
    } else if (config_.GetFileListName().GetLength() > 0) {
      loader_.LoadFiles(config_.GetPathInfo(), config_.GetFileListName());
    }
    propertyRoot_ = loader_.GetDocument("PropertyRoot", false);
    analyzesScripts();
    if (COVXmlDocument* mapping = loader_.GetDocument("ModuleMapping", false)) {
      if (COVXmlElement* root = mapping->GetRootElement())
        analyzesModuleMappingElements(nullptr, &root_, root, nullptr);
    }
  } catch (...) {
    // Nothing of a failed start may stay: the scripts would point into bytes that the next start replaces.
    TerminateSteps();
    throw;
  }
  initialised_ = true;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::TerminateSteps() {
  queue_.RemoveAll();
  RemoveAllModuleStaticLibraries();
  {
    // A constant's lookup on another thread reads the index under the constants lock: the index lets go of the
    // definitions before they go.
    net::ScopedLock constants(constantsLock_);
    index_.clear();
  }
  root_.RemoveAll();
  {
    net::ScopedLock constants(constantsLock_);
    defined_.clear();
    overrides_.clear();
    answers_.clear();
  }
  loader_.Clear();
  propertyRoot_ = nullptr;
}

void COVModuleController::Terminate() try {
  releaseRunningInstances();
  net::ScopedLock lock(Sync());
  TerminateSteps();
  initialised_ = false;
  terminating_ = false;
  calls_.Open();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

// The modules, their implementations and the definitions go at Terminate, while hosts may still hold instances and
// other threads may still be inside a function: those are stopped, waited for and released first.
void COVModuleController::releaseRunningInstances() {
  calls_.Close();
  std::vector<COVModuleInstance*> running;
  {
    net::ScopedLock lock(Sync());
    terminating_ = true;
    for (COVModuleInstance* instance : live_) {
      instance->Keep();
      running.push_back(instance);
    }
  }
  // Stopped outside our lock, as everywhere: a stop waits for module threads that post callbacks.
  for (COVModuleInstance* instance : running) {
    try {
      instance->Stop();
    } catch (EOVException* ignored) {
      ignored->Destroy();  // Terminate goes on for the others.
    }
  }
  // A stopped call ends soon; its instance, kept here, is not deleted before it is released below.
  calls_.WaitForOthers();
  for (COVModuleInstance* instance : running) {
    try {
      instance->destroyInstance();
    } catch (EOVException* ignored) {
      ignored->Destroy();
    }
    instance->forgetDefinitions();
    instance->Release();
  }
  // Deletions that waited for the keepers now have nothing of a module left to release.
  deletions_.WaitForOthers();
}

void COVModuleController::LockOptions() { Lock(); }
void COVModuleController::UnlockOptions() { Unlock(); }

COVProperty* COVModuleController::GetOptions() try {
  net::ScopedLock constants(constantsLock_);
  if (!options_) options_ = CreateProperty(nullptr);
  return options_;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVModuleInstance* COVModuleController::CreateModuleInstance(COVTarget* target, const char* name,
                                                             COVModuleParamCollection* params) try {
  const COVCallScope call(&calls_);
  if (!call.Entered()) net::Throw<EOVStopFunctionException>(kUnit);
  COVModInstanceInfo* definition = root_.GetAt(name);
  if (!definition) net::Throw<EOVNotExistException>(kUnit, name);
  COVModuleParamCollection prepared;
  if (params) prepared = *params;
  prepared.SetModuleController(this);
  prepared.SetTarget(target);
  COVModuleInstance* instance = definition->CreateInstance(&prepared, nullptr);
  if (!instance) return nullptr;
  {
    net::ScopedLock lock(Sync());
    live_.insert(instance);
    // Terminate has taken its list of the running instances already: this one must not start.
    if (terminating_) instance->SetStop(true);
  }
  try {
    instance->setTarget(target);
    if (target) target->addModuleInstance(instance);
    COVModuleParamCollection* own = instance->GetParams();
    if (params) *own = *params;
    own->SetModuleController(this);
    own->SetRootInstance(instance);
    own->SetTarget(target);
    own->SetFunctionName(name);
    own->SetMethodName(definition->GetMethod());
  } catch (...) {
    // Made but not handed out: it goes as every instance goes, and the first failure is reported.
    try {
      instance->Destroy();
    } catch (EOVException* ignored) {
      ignored->Destroy();
    }
    throw;
  }
  return instance;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVModuleInstance* COVModuleController::ExecFunction(COVTarget* target, const char* instanceName,
                                                     const char* packetListName, IOVFunctionListener* listener,
                                                     IOVProgressListener* progress, COVTargetList* targetList,
                                                     COVModuleParamCollection* params, COVStreamCollection* streams,
                                                     const char* templateName) try {
  // The target's deletion waits for this call to end, its instance's deletion included; the engine's Terminate
  // waits for the call itself.
  const COVCallScope onTarget(target ? &target->Calls() : nullptr);
  if (target && !onTarget.Entered()) net::Throw<EOVStopFunctionException>(kUnit);
  // The instance's deletion as the call ends counts for Terminate from before the call leaves: nothing of a module
  // may go between the two.
  const COVCallScope deletion(&deletions_, false);
  COVCallScope call(&calls_);
  if (!call.Entered()) net::Throw<EOVStopFunctionException>(kUnit);
  COVModuleInstance* instance = CreateModuleInstance(target, instanceName, params);
  if (!instance) return nullptr;  // Barred by the create flags: nothing runs and nothing is posted.
  try {
    COVModuleParamCollection* own = instance->GetParams();
    own->SetTargetList(targetList);
    own->SetStreamCollection(streams);
    own->SetListener(listener);
    own->SetProgressListener(progress);
    own->SetTemplateName(templateName);
    own->SetCallPacketListName(packetListName);
    own->GetParam("packetListName", true)->Set(COVString(packetListName));
    if (templateName) own->GetParam("templateName", true)->Set(COVString(templateName));
    instance->CallMethod();
    if (params) params->GetReturn() = own->GetReturn();
  } catch (...) {
    call.Leave();
    try {
      instance->Destroy();
    } catch (EOVException* ignored) {
      ignored->Destroy();
    }
    throw;
  }
  call.Leave();
  if (listener) return instance;
  instance->Destroy();
  return nullptr;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

bool COVModuleController::CheckCreateInstance(COVModInstanceInfo* definition) {
  if (!definition) return false;
  net::ScopedLock constants(constantsLock_);
  return !disabledModules_.contains(definition->GetModuleName()) &&
         !disabledInstances_.contains(definition->GetLocalName()) &&
         !disabledInstances_.contains(definition->GetName());
}

void COVModuleController::SetModuleCraeteFlag(const char* name, bool create) {
  net::ScopedLock constants(constantsLock_);
  const COVString key(name);
  if (create) {
    disabledModules_.erase(key);
  } else {
    disabledModules_[key] = key;
  }
}

void COVModuleController::SetModuleInstanceCraeteFlag(const char* name, bool create) {
  net::ScopedLock constants(constantsLock_);
  const COVString key(name);
  if (create) {
    disabledInstances_.erase(key);
  } else {
    disabledInstances_[key] = key;
  }
}

void COVModuleController::DeleteModuleInstance(COVModuleInstance* instance) try {
  if (!instance) return;
  const COVCallScope deletion(&deletions_, false);
  {
    // The instance's own lock is not taken under ours: its stop holds it while the module posts callbacks, which
    // take ours. Its target is read under ours, which the target's deletion waits for once it has detached its
    // instances: a target found here stays until this thread has unregistered the instance.
    net::ScopedLock lock(Sync());
    removeCallbackInfo(instance, nullptr, nullptr);
    live_.erase(instance);
    if (COVTarget* const target = instance->getTarget()) target->removeModuleInstance(instance);
  }
  // The instance goes whatever its stop reports; the report follows.
  EOVException* failure = nullptr;
  try {
    instance->Stop();
  } catch (EOVException* thrown) {
    failure = thrown;
  }
  // A target's stop or the engine's Terminate that took the instance before it left their lists is still at work
  // on it.
  instance->WaitUntilReleased();
  try {
    instance->destroyInstance();
  } catch (EOVException* thrown) {
    if (failure) {
      thrown->Destroy();
    } else {
      failure = thrown;
    }
  }
  UnlockCallbackInfo(instance, nullptr, nullptr);
  delete instance;
  if (failure) throw failure;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

std::int32_t COVModuleController::GetPacketCount(const char* name, const char* packetListName) {
  const COVModInstanceInfo* definition = root_.GetAt(name);
  return definition ? definition->GetPacketCount(packetListName) : 0;
}

COVTarget* COVModuleController::CreateTarget() try {
  if (!newTarget_) return nullptr;
  COVTarget* target = newTarget_(GetApi());
  if (!target) net::Throw<EOVMemoryAllocException>(kUnit);
  target->SetApi(GetApi());
  return target;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::DeleteTarget(COVTarget* target, bool byList) try {
  if (!target) return;
  // From here no new function starts on the target.
  target->closeForDeletion();
  // Off its list before its callbacks are withdrawn, and under the list's lock alone: a probe that finds the target in
  // the list queues its callback while it holds that lock, so no callback can come after the withdrawal.
  if (!byList) {
    if (COVTargetList* list = target->GetTargetList()) list->RemoveAt(target, false);
  }
  {
    net::ScopedLock lock(Sync());
    removeCallbackInfo(nullptr, target, nullptr);
  }
  // The target goes whatever its stop reports; the report follows.
  EOVException* failure = nullptr;
  try {
    target->Stop();
  } catch (EOVException* thrown) {
    failure = thrown;
  }
  // Functions that other threads run on it read and write its properties until they return, which the stop makes
  // soon; an instance's deletion that found the target before the stop detached it holds our lock meanwhile.
  target->Calls().WaitForOthers();
  { net::ScopedLock lock(Sync()); }
  target->onDestroy();
  if (deleteTarget_) deleteTarget_(GetApi(), target);
  UnlockCallbackInfo(nullptr, target, nullptr);
  if (failure) throw failure;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVTargetList* COVModuleController::CreateTargetList() try {
  if (!newTargetList_) return nullptr;
  COVTargetList* list = newTargetList_(GetApi());
  if (!list) net::Throw<EOVMemoryAllocException>(kUnit);
  list->SetApi(GetApi());
  return list;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::DeleteTargetList(COVTargetList* list) try {
  if (!list) return;
  list->RemoveAll();
  list->onDestroy();
  if (deleteTargetList_) deleteTargetList_(GetApi(), list);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVProperty* COVModuleController::CreateProperty(COVProperty* parent) {
  if (!newProperty_) return nullptr;
  COVProperty* property = newProperty_(GetApi(), parent);
  if (!property) net::Throw<EOVMemoryAllocException>(kUnit);
  property->SetApi(GetApi());
  return property;
}

void COVModuleController::DeleteProperty(COVProperty* property) {
  if (!property) return;
  property->onDestroy();
  if (deleteProperty_) deleteProperty_(GetApi(), property);
}

COVPropertyCollection* COVModuleController::CreatePropertyCollection(COVProperty* owner) {
  if (!newPropertyCollection_) return nullptr;
  COVPropertyCollection* collection = newPropertyCollection_(GetApi(), owner);
  if (!collection) net::Throw<EOVMemoryAllocException>(kUnit);
  collection->SetApi(GetApi());
  return collection;
}

void COVModuleController::DeletePropertyCollection(COVPropertyCollection* collection) {
  if (!collection) return;
  collection->RemoveAll();
  collection->onDestroy();
  if (deletePropertyCollection_) deletePropertyCollection_(GetApi(), collection);
}

COVProperty* COVModuleController::CreatePropertyTree() {
  COVProperty* root = CreateProperty(nullptr);
  COVXmlElement* definition = propertyRoot_ ? propertyRoot_->GetRootElement() : nullptr;
  if (!root || !definition) return root;
  try {
    root->AllocPropertyTree(definition);
  } catch (...) {
    root->Destroy();
    throw;
  }
  return root;
}

void COVModuleController::SetConst(const char* name, const char* value, const char* moduleName,
                                   const char* instancePath) try {
  net::ScopedLock constants(constantsLock_);
  if (!Given(name)) net::Throw<EOVInvalidParamException>(kUnit);
  const COVString key((Given(instancePath) ? ScopedKey("_ins_.", instancePath, name)
                       : Given(moduleName) ? ScopedKey("_mod_.", moduleName, name)
                                           : CommonKey(name))
                          .View());
  if (!value) {
    overrides_.erase(key);
  } else {
    overrides_[key] = value;
  }
  answers_.clear();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

bool COVModuleController::GetConst(const char* name, COVString& out, const char* moduleName,
                                   const char* instancePath) try {
  net::ScopedLock constants(constantsLock_);
  if (!Given(name)) net::Throw<EOVInvalidParamException>(kUnit);
  // A module asks the same few dozen questions at every start: the answers are kept until a constant changes.
  const KeyText question{Text(instancePath), "\x1F", Text(moduleName), "\x1F", Text(name)};
  if (const auto known = answers_.find(question.View()); known != answers_.end()) {
    if (known->second) out = *known->second;
    return known->second.has_value();
  }
  const char* module = moduleName;
  bool found = false;
  if (Given(instancePath)) {
    found = lookUpConst(ScopedKey("_ins_.", instancePath, name).View(), out);
    if (!found && !Given(module)) {
      const auto definition = index_.find(COVString(instancePath));
      if (definition != index_.end() && definition->second->GetModule()) {
        module = definition->second->GetModuleName();
      }
    }
  }
  if (!found && Given(module)) found = lookUpConst(ScopedKey("_mod_.", module, name).View(), out);
  if (!found) found = lookUpConst(CommonKey(name).View(), out);
  if (answers_.size() >= kKeptAnswers) answers_.clear();
  answers_.emplace(std::string(question.View()), found ? std::optional(out) : std::nullopt);
  return found;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

bool COVModuleController::findConst(const COVString& key, COVString& out) { return lookUpConst(key.View(), out); }

bool COVModuleController::lookUpConst(std::string_view key, COVString& out) {
  net::ScopedLock constants(constantsLock_);
  for (const auto* map : {&overrides_, &defined_}) {
    if (const auto found = map->find(key); found != map->end()) {
      out = found->second;
      return true;
    }
  }
  return false;
}

void COVModuleController::analyzesModuleMappingElements(COVModule* module, COVModInstanceInfo* definition,
                                                        IOVXmlNode* element, const char* kind) {
  if (!element || !element->GetChildNodes()) return;
  for (IOVXmlNode* node : *element->GetChildNodes()) {
    COVXmlElement* child = net::AsElement(node);
    if (!child) continue;
    const COVString& tag = child->GetTagName();
    if (tag == "Module") {
      if (COVModule* named = getModule(child->GetAttribute("name"))) {
        analyzesModuleMappingElements(named, nullptr, child, "Module");
      }
    } else if (tag == "Instance" && definition) {
      COVModule* named = getModule(child->GetAttribute("module"));
      if (!named) continue;
      COVString fullName = definition->GetName();
      if (fullName.GetLength() > 0) fullName += ".";
      fullName += child->GetAttribute("name");
      COVModInstanceInfo* sub = definition->Add(fullName);
      sub->SetLocalName(child->GetAttribute("name"));
      sub->Initialize(child);
      sub->SetModule(named);
      {
        // An instance's module now answers for its constants. The definition is indexed once it is whole: a lookup
        // on another thread reads its module from the index.
        net::ScopedLock constants(constantsLock_);
        index_[fullName] = sub;
        answers_.clear();
      }
      analyzesModuleMappingElements(named, sub, child, "Instance");
    } else if (tag == "Const") {
      const COVString& name = child->GetAttribute("name");
      if (name.GetLength() == 0) continue;
      const std::string_view scope = kind ? kind : "";
      COVString key;
      if (scope == "Module") {
        key = COVString(
            ScopedKey("_mod_.", module ? static_cast<const char*>(module->GetModuleName()) : "", name).View());
      } else if (scope == "Instance") {
        key = COVString(
            ScopedKey("_ins_.", definition ? static_cast<const char*>(definition->GetName()) : "", name).View());
      } else {
        key = COVString(CommonKey(name).View());
      }
      COVString value = child->GetAttribute("value");
      const std::string_view text = value.View();
      if (text.size() > 2 && text.front() == '%' && text.back() == '%') {
        COVString referred;
        if (GetConst(COVString(text.substr(1, text.size() - 2)), referred, nullptr, nullptr)) value = referred;
      }
      net::ScopedLock constants(constantsLock_);
      defined_[key] = value;
      answers_.clear();
    }
  }
}

COVModInstanceInfo* COVModuleController::getModInstanceInfo(const char* fullName) {
  const auto found = index_.find(COVString(fullName));
  return found == index_.end() ? nullptr : found->second;
}

void COVModuleController::AddModuleStaticLibrary(const char* name, COVModule* module) try {
  if (!name || !module) return;
  COVModule*& entry = modules_[COVString(name)];
  if (entry && entry != module) {
    // The module it replaces is ours: end it here.
    COVModuleParamCollection params;
    params.SetModuleController(this);
    std::unique_ptr<COVModule> replaced(entry);
    try {
      replaced->Terminate(&params);
    } catch (EOVException* ignored) {
      ignored->Destroy();
    }
    // Definitions bound to it are bound to its successor, so that none keeps a deleted module.
    for (auto& [fullName, definition] : index_) {
      if (definition->GetModule() == replaced.get()) definition->SetModule(module);
    }
    if (!module->IsInit() && initialised_) initModule(module);
  }
  entry = module;
  module->SetModuleName(name);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::RemoveAllModuleStaticLibraries() {
  COVModuleParamCollection params;
  params.SetModuleController(this);
  for (auto& [name, module] : modules_) {
    try {
      module->Terminate(&params);
    } catch (EOVException* ignored) {
      ignored->Destroy();  // Termination goes on for the others.
    }
    delete module;
  }
  modules_.clear();
}

COVModule* COVModuleController::getModule(const char* name) try {
  const auto found = modules_.find(COVString(name));
  if (found == modules_.end()) return nullptr;
  if (!found->second->IsInit()) initModule(found->second);
  return found->second;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::initModule(COVModule* module) {
  COVModuleParamCollection params;
  params.SetModuleController(this);
  module->Initialize(&params);
}

COVXmlDocument* COVModuleController::GetDocument(const char* name, bool create) {
  COVXmlDocument* document = loader_.GetDocument(name, create);
  if (create && !document) net::Throw<EOVMemoryAllocException>(kUnit);
  return document;
}

bool COVModuleController::ExecScript(const char* name, COVModuleInstance* instance, COVModuleParamCollection* params,
                                     const COVScriptParams* scriptParams) {
  if (!name || !*name) return true;
  COVScriptCollection& scripts = *loader_.GetScriptCollection();
  COVScript* script = scripts.GetAt(name);
  if (!script) return false;
  COVScriptParams args;
  if (scriptParams) args = *scriptParams;
  COVCMScriptExtend extension(this, instance, params, params ? params->GetTarget() : nullptr);
  script->ExecScript(args, scripts, &extension, nullptr);
  return args.GetReturn().ToBoolean(false);
}

// Callbacks.

bool COVModuleController::IsBarred(COVModuleInstance* instance, COVTarget* target) {
  return (instance && barredInstances_.contains(instance)) || (target && barredTargets_.contains(target));
}

COVCallbackInfo* COVModuleController::pushCallbackInfo(OV_CALLBACK_TYPE type, COVModuleInstance* instance,
                                                       COVModuleParamCollection* params, COVTarget* target,
                                                       EOVException* exception, bool merged, const char* event,
                                                       std::int32_t value, OVUserCallbackFunc function, std::int32_t id,
                                                       void* argument, COVCallbackInfo* record) {
  // A module thread posts with its own instance while the record will name the call's root: both must be alive.
  COVModuleInstance* const root = params ? params->GetRootInstance() : nullptr;
  const bool barred = IsBarred(instance, target) || IsBarred(root, nullptr) ||
                      (record && IsBarred(record->GetInstance(), record->GetTarget()));
  if (barred) {
    if (record) {
      delete record;
    } else if (exception) {
      exception->Destroy();
    }
    return nullptr;
  }
  if (record) {
    queue_.Push(record);
    semaphore_.Post();
    return nullptr;
  }
  auto made = std::make_unique<COVCallbackInfo>();
  made->SetCallbackType(type);
  made->SetInstance(instance);
  made->SetApi(GetApi());
  made->SetTarget(target);
  made->SetParams(params);
  made->SetMarge(merged);
  made->SetException(exception);
  made->SetProgressEvent(event);
  made->SetProgressValue(value);
  made->SetUserCallback(function, id, argument);
  COVCallbackInfo* const queued = made.release();
  queue_.Push(queued);
  semaphore_.Post();
  return queued;
}

void COVModuleController::PostCallbackUser(COVModuleInstance* instance, COVTarget* target, OVUserCallbackFunc function,
                                           std::int32_t id, void* argument, EOVException* exception) try {
  net::ScopedLock lock(Sync());
  if (argument && barredArguments_.contains(argument)) {
    if (exception) exception->Destroy();
    return;
  }
  pushCallbackInfo(OV_CALLBACK_USER, instance, nullptr, target, exception, false, nullptr, 0, function, id, argument,
                   nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::PostCallbackUser(COVCallbackInfo* record) try {
  if (!record) return;
  net::ScopedLock lock(Sync());
  if (record->GetCallbackParam() && barredArguments_.contains(record->GetCallbackParam())) {
    delete record;
    return;
  }
  pushCallbackInfo(record->GetCallbackType(), nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, nullptr, 0,
                   nullptr, record);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::PostCallbackProbe(COVModuleInstance* instance, COVModuleParamCollection* params,
                                            COVTarget* target, bool merged) try {
  net::ScopedLock lock(Sync());
  pushCallbackInfo(OV_CALLBACK_PROBE, instance, params, target, nullptr, merged, nullptr, 0, nullptr, 0, nullptr,
                   nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::PostCallbackDone(COVModuleInstance* instance, COVModuleParamCollection* params,
                                           COVTarget* target) try {
  net::ScopedLock lock(Sync());
  pushCallbackInfo(OV_CALLBACK_DONE, instance, params, target, nullptr, false, nullptr, 0, nullptr, 0, nullptr,
                   nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::PostCallbackStop(COVModuleInstance* instance, COVModuleParamCollection* params,
                                           COVTarget* target) try {
  net::ScopedLock lock(Sync());
  pushCallbackInfo(OV_CALLBACK_STOP, instance, params, target, nullptr, false, nullptr, 0, nullptr, 0, nullptr,
                   nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::PostCallbackTimeout(COVModuleInstance* instance, COVModuleParamCollection* params,
                                              COVTarget* target) try {
  net::ScopedLock lock(Sync());
  pushCallbackInfo(OV_CALLBACK_TIMEOUT, instance, params, target, nullptr, false, nullptr, 0, nullptr, 0, nullptr,
                   nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::PostCallbackProgress(COVModuleInstance* instance, COVModuleParamCollection* params,
                                               COVTarget* target, const char* event, std::int32_t value) try {
  net::ScopedLock lock(Sync());
  pushCallbackInfo(OV_CALLBACK_PROGRESS, instance, params, target, nullptr, false, event, value, nullptr, 0, nullptr,
                   nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::PostCallbackException(COVModuleInstance* instance, COVModuleParamCollection* params,
                                                COVTarget* target, EOVException* exception) try {
  net::ScopedLock lock(Sync());
  pushCallbackInfo(OV_CALLBACK_EXCEPTION, instance, params, target, exception, false, nullptr, 0, nullptr, 0, nullptr,
                   nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

bool COVModuleController::DispatchCallback(std::int32_t milliseconds) try {
  if (milliseconds != 0) semaphore_.Wait(milliseconds);
  std::unique_ptr<COVCallbackInfo> record;
  {
    net::ScopedLock lock(Sync());
    record.reset(queue_.Pop());
    // One token per record: a wait that took the token of a record still queued gives it back.
    if (milliseconds != 0 && queue_.GetCount() > 0 && semaphore_.GetTokenCount() == 0) semaphore_.Post();
  }
  if (!record) return false;
  if (custom_) {
    custom_->OnCallback(record.release());
  } else {
    record->Callback();
  }
  return true;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::RemoveCallbackInfo(COVModuleInstance* instance, COVTarget* target, void* argument) try {
  net::ScopedLock lock(Sync());
  removeCallbackInfo(instance, target, argument);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVModuleController::removeCallbackInfo(COVModuleInstance* instance, COVTarget* target, void* argument) {
  queue_.RemoveCallbackInfo(instance, target, argument);
  if (custom_) custom_->OnRemoveCallback(instance, target, argument);
  if (instance) barredInstances_.insert(instance);
  if (target) barredTargets_.insert(target);
  if (argument) barredArguments_.insert(argument);
}

void COVModuleController::UnlockCallbackInfo(COVModuleInstance* instance, COVTarget* target, void* argument) try {
  net::ScopedLock lock(Sync());
  if (instance) barredInstances_.erase(instance);
  if (target) barredTargets_.erase(target);
  if (argument) barredArguments_.erase(argument);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

std::size_t COVModuleController::GetQueuedCount() {
  net::ScopedLock lock(Sync());
  return static_cast<std::size_t>(queue_.GetCount());
}
