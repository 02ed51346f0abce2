/*
 * Carries a start through two stages. Create checks the options and calls the core's Initialize,
 * where 0 means only that the start is under way. The outcome comes to OnInitializeWithResult and
 * moves to the main loop, where InitializeCompleted applies the device filter, checks the start
 * option and registers the owner before it posts the notification. The error code and its details
 * are static, so they belong to the process and a new start overwrites the code of the one before.
 * The core is given raw pointers to the bridges, which therefore have to outlast its use of them.
 */
#include "apps/netsetup/app/ovefw_handle.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/start_options.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {
namespace {

using platform::PropertyList;

std::atomic<int> sErrorCode = 0;
std::mutex sErrorInfoLock;

// The caller must hold sErrorInfoLock for as long as it uses the reference.
PropertyList& ErrorInfoUnlocked() {
  static PropertyList* info = new PropertyList();  // kept for the life of the process
  return *info;
}

void SetErrorInfo(std::string_view key, PropertyList value) {
  const std::lock_guard lock(sErrorInfoLock);
  ErrorInfoUnlocked().Set(key, std::move(value));
}

// A later refusal replaces "InvalidKey", so the details name one key even when several values are
// bad.
void RejectOption(std::string_view key) {
  sErrorCode = kHandleInvalidOption;
  SetErrorInfo("InvalidKey", PropertyList(std::string(key)));
}

// Empty text passes, because all_of is true for an empty range; callers that need a number must
// test for emptiness themselves.
bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Leading digits as a number, as a loose integer reading takes them; anything unreadable is 0.
long LeadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// "0x1F" and "1F" both give 31, and text that does not begin with a hexadecimal digit gives 0.
unsigned HexadecimalFlags(const std::string& text) {
  std::string_view digits = text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  return static_cast<unsigned>(std::strtoul(std::string(digits).c_str(), nullptr, 16));
}

}  // namespace

std::unique_ptr<OVEFWHandle> OVEFWHandle::Create(IOVEFWCallbackObserver* owner, const PropertyList& options,
                                                 CoreFactory makeCore) {
  if (!makeCore) makeCore = [] { return std::make_unique<COVEFW>(); };
  std::unique_ptr<OVEFWHandle> handle(new OVEFWHandle(owner, std::move(makeCore)));
  if (!handle->SetupWithOptions(options)) return nullptr;
  return handle;
}

OVEFWHandle::OVEFWHandle(IOVEFWCallbackObserver* owner, CoreFactory makeCore)
    : m_objOwner(owner), m_makeCore(std::move(makeCore)) {}

OVEFWHandle::~OVEFWHandle() {
  *m_alive = false;
  // The core goes first: its thread may still be delivering to the bridges.
  m_poOVEFW.reset();
}

int OVEFWHandle::ErrorCode() { return sErrorCode; }

PropertyList OVEFWHandle::ErrorInfo() {
  const std::lock_guard lock(sErrorInfoLock);
  return ErrorInfoUnlocked();
}

// Stops at the first bad key, unlike the value checks in SetupWithOptions. An unknown key is
// refused whatever its type, and a known one must be a boolean, an array or a string according to
// its name.
bool OVEFWHandle::CheckOptions(const PropertyList& options) {
  const auto* entries = options.As<PropertyList::Dictionary>();
  if (entries == nullptr) return false;
  for (const auto& [key, value] : *entries) {
    const auto accepted = std::find(kStartOptionKeys.begin(), kStartOptionKeys.end(), key);
    const bool rightType = key == kLoadLocalStartOption              ? value.As<bool>() != nullptr
                           : key == kCablelessManualSettingHelpPaths ? value.As<PropertyList::Array>() != nullptr
                                                                     : value.As<std::string>() != nullptr;
    if (accepted == kStartOptionKeys.end() || !rightType) {
      RejectOption(key);
      return false;
    }
  }
  // A sign, a space or a trailing letter is refused here, so LeadingNumber later sees only digits.
  // Empty text gets through; SetupWithOptions refuses it for the connection and product types.
  for (const char* key : {"ConnectionType", "ProductType", "CablelessTimeout2"}) {
    const std::string* text = options.Find<std::string>(key);
    if (text != nullptr && !IsDigits(*text)) {
      RejectOption(key);
      return false;
    }
  }
  // A copy is kept because the hardware and model filters are read from it only when the framework
  // answers, after Create has returned.
  m_objOptions = options;
  return true;
}

bool OVEFWHandle::SetupWithOptions(const PropertyList& options) {
  // Clears what an earlier handle left. The test for kHandleInvalidOption further down relies on
  // this, since an old refusal would otherwise stop a good start.
  sErrorCode = kHandleNotStarted;
  if (!CheckOptions(options)) return false;
  m_poOVEFWCallbackCocoaBridge = std::make_unique<OVEFWCallbackBridge>(this);
  m_poOVEFWStringProviderCocoaBridge = std::make_unique<OVEFWStringProviderBridge>();

  // Every value is read, so that the last one refused is the one reported.
  const auto text = [&](const char* key) { return options.Find<std::string>(key); };
  const auto is = [](const std::string* value, std::string_view word) {
    return value != nullptr && EqualsIgnoringCase(*value, word);
  };
  // A missing option is accepted and leaves its default; the words are compared without regard to
  // case.
  if (text("Mode") != nullptr && !is(text("Mode"), "Easy")) RejectOption("Mode");
  const std::string destination = is(text("SetupSequence"), "Japan") ? "JP" : "";
  int connectionType = OVEFW_CONNECTIONMODE_FURTHER_10;
  if (const std::string* value = text("ConnectionType")) {
    const long number = LeadingNumber(*value);
    // "7" and "007" both choose 7, while "0", "11" and empty text are refused. A number too long
    // for a long is clamped by strtol to its maximum, so it fails the range test too.
    if (value->empty() || number < 1 || number > 10) {
      RejectOption("ConnectionType");
    } else {
      connectionType = static_cast<int>(number);
    }
  }
  int productType = OVEFW_PRODUCTTYPE_NONE;
  if (const std::string* value = text("ProductType")) {
    const long number = LeadingNumber(*value);
    if (value->empty() || (number != 0 && number != 1)) {
      RejectOption("ProductType");
    } else {
      productType = static_cast<int>(number);
    }
  }
  bool singleScanModel = false;
  if (const std::string* value = text("DeviceType")) {
    singleScanModel = is(value, "scanner");
    if (!singleScanModel && !is(value, "printer")) RejectOption("DeviceType");
  }
  // Only checked here; the value is not handed to Initialize.
  if (const std::string* value = text("ScanSetting");
      value != nullptr && !is(value, "Enable") && !is(value, "Disable")) {
    RejectOption("ScanSetting");
  }
  const std::string* deviceInfo = text("DeviceInfoFilePath");
  const unsigned flags = text("UI") != nullptr ? HexadecimalFlags(*text("UI")) : 0;

  // After a refusal no core is made at all, and the function falls through to the common clean-up
  // with the code and "InvalidKey" already set.
  int started = sErrorCode == kHandleInvalidOption ? kHandleInvalidOption : kHandleNotStarted;
  if (started != kHandleInvalidOption) {
    m_poOVEFW = m_makeCore();
    started = m_poOVEFW->Initialize(OVEFW_APPMODE_EASY, static_cast<_OVEFW_CONNECTIONMODE>(connectionType),
                                    destination.c_str(), static_cast<_OVEFW_PRODUCTTYPE>(productType),
                                    m_poOVEFWCallbackCocoaBridge.get(), m_poOVEFWStringProviderCocoaBridge.get(),
                                    nullptr, nullptr, deviceInfo != nullptr ? deviceInfo->c_str() : nullptr, nullptr,
                                    nullptr, flags, singleScanModel);
    // The framework's thread may have told the outcome of the start already: a result that it left stands.
    if (started != 0) {
      sErrorCode = started;
    } else {
      // The exchange succeeds only while the code is still kHandleNotStarted, so 0 cannot cover a
      // result stored in the meantime.
      int untouched = kHandleNotStarted;
      sErrorCode.compare_exchange_strong(untouched, 0);
    }
  }
  if (m_poOVEFW && started == 0) return true;
  // The core goes before the two bridges, because it was given their bare addresses.
  m_poOVEFW.reset();
  m_poOVEFWStringProviderCocoaBridge.reset();
  m_poOVEFWCallbackCocoaBridge.reset();
  m_objCallbackList.clear();
  return false;
}

// The weak pointer and its flag guard against a handle that has gone before the posted work runs;
// `this` is touched only after both have been checked.
void OVEFWHandle::OnInitializeWithResult(int result) {
  // The framework tells this holding its callback lock, and asking it anything from here would take its access lock
  // after that one, against its order: the answer is handled on the main loop.
  platform::RunLoop::Main()->Post([this, result, alive = std::weak_ptr<bool>(m_alive)] {
    if (const auto flag = alive.lock(); flag && *flag) InitializeCompleted(result);
  });
}

// The error code is settled on every branch before the notification is posted, so a listener can
// read ErrorCode() at once.
void OVEFWHandle::InitializeCompleted(int result) {
  if (result != 0) {
    sErrorCode = result;
  } else {
    if (m_objOptions) {
      COVEFWDeviceFilterInfo filter;
      const std::string* hardware = m_objOptions->Find<std::string>("HardwareType");
      const std::string* model = m_objOptions->Find<std::string>("ModelName");
      if (hardware != nullptr && !hardware->empty()) filter.SetHardwareTypeFilter(hardware->c_str());
      if (model != nullptr && !model->empty()) filter.SetModelnameFilter(model->c_str());
      // With neither a hardware type nor a model name, or with both empty, no filter is set on the
      // core.
      if (filter.IsEnableFilterInfo()) m_poOVEFW->SetDisplayDeviceFilter(filter);
    }
    // A non-zero check turns a start that the framework reported as successful into an invalid
    // option; the owner is then not registered and m_bIsInitialized stays false.
    if (const int check = m_poOVEFW->CheckStartOption(); check != 0) {
      sErrorCode = kHandleInvalidOption;
      SetErrorInfo("CheckResult", PropertyList(std::int64_t{check}));
    } else if (AddCallbackWithOwner(m_objOwner)) {
      m_bIsInitialized = true;
      sErrorCode = 0;
    } else {
      sErrorCode = kHandleNotStarted;
    }
  }
  platform::NotificationCenter::Default().Post(OVInitializeFrameworkCompletedNotification);
  m_objOptions.reset();
}

void OVEFWHandle::OnTerminate() {
  platform::NotificationCenter::Default().Post(OVTerminateFrameworkCompletedNotification);
}

void OVEFWHandle::OnInternalErrorWithInfoProperty(const OVEFWErrorProperty& property) {
  // Once initialised, the owner has a bridge of its own and hears it there.
  if (!m_bIsInitialized && m_objOwner != nullptr) m_objOwner->OnInternalErrorWithInfoProperty(property);
}

bool OVEFWHandle::AddCallbackWithOwner(IOVEFWCallbackObserver* observer) {
  if (!m_poOVEFW || observer == nullptr) return false;
  auto bridge = std::make_unique<OVEFWCallbackBridge>(observer);
  // The bridge joins the list only after the core has accepted it. On a refusal the unique_ptr
  // deletes it on return, so the list holds no bridge that was never registered.
  if (m_poOVEFW->AddCallbackIF(bridge.get()) != 0) return false;
  m_objCallbackList.push_back({observer, std::move(bridge)});
  return true;
}

void OVEFWHandle::RemoveCallbackWithOwner(IOVEFWCallbackObserver* observer) {
  // An observer added twice has two entries, and one call takes out the earlier one; a second call
  // is needed for the other.
  const auto found = std::find_if(m_objCallbackList.begin(), m_objCallbackList.end(),
                                  [&](const Registration& entry) { return entry.observer == observer; });
  if (found == m_objCallbackList.end()) return;
  // Once the framework has let go of it, no delivery to it is under way and none starts.
  if (m_poOVEFW) m_poOVEFW->RemoveCallbackIF(found->bridge.get());
  m_objCallbackList.erase(found);
}

// False means that there is no core or that it refused. The core itself is kept, so GetOVEFW()
// still returns it afterwards.
bool OVEFWHandle::Terminate() {
  if (!m_poOVEFW) return false;
  // The bridges stay allocated until the handle goes: a delivery that the framework began may still reach them.
  for (const Registration& entry : m_objCallbackList) m_poOVEFW->RemoveCallbackIF(entry.bridge.get());
  return m_poOVEFW->Terminate() == 0;
}

}  // namespace netsetup
