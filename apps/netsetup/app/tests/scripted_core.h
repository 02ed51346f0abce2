// A framework whose answers a test sets: it records what the program passed, answers its start on a thread of its
// own as the real one does, and delivers to its receivers holding a dispatch lock, as the real one holds its callback
// lock around every delivery.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace netsetup_test {

// What Initialize received, copied so that a test can read it afterwards. Pointers are kept only
// as present or not, and a null text becomes an empty one, so the two look alike here.
struct InitializeArguments {
  _OVEFW_APPMODE appMode = OVEFW_APPMODE_EASY;
  int connectionType = 0;
  std::string destination;
  int productType = 0;
  bool hasCallback = false;
  bool hasStringProvider = false;
  bool hasRootPath = false;
  std::string deviceInfoPath;
  unsigned flags = 0;
  bool singleScanModel = false;
};

class ScriptedCore : public COVEFW {
 public:
  // --- what the test sets ---
  int initializeAnswer = 0;  // Initialize's own result
  int initializeResult = 0;  // what OnInitialize reports afterwards
  int checkStartOptionResult = 0;
  // Note gets this as an explicit answer, so an entry "Probe" in commandAnswers has no effect.
  int probeAnswer = 0;
  std::string bootMode;
  // Runs inside RemoveAllNIFInfo and StopProbe, as the framework finishing what it still delivers.
  std::function<void()> whileRemoving;
  // ExecuteCablelessSetup and SetCablelessSetupProgressStep carry their arguments in the name, so
  // a key for them needs those too. Note reads the map without a lock: change it only while no
  // command can run.
  std::map<std::string, int> commandAnswers;  // by command name; 0 when absent

  // --- what the program passed ---
  InitializeArguments arguments;
  std::atomic<int> initializeCalls = 0;
  // Without a value until a filter with that kind of filtering enabled arrives, which tells no
  // filter from an empty one.
  std::optional<std::string> hardwareFilter, modelFilter;
  std::string target;
  // Other threads may append under commandsLock_; Commands() gives a copy taken under it.
  std::vector<std::string> commands;  // in order, with the password for CheckPassword and SetDetail

  ~ScriptedCore() override {
    // The starting thread uses this object, and destroying a std::thread that is still joinable
    // would end the process. After a refused Initialize, or none, there is nothing to join.
    if (starter_.joinable()) starter_.join();
  }

  // Two stages can fail separately: initializeAnswer refuses the call itself, and no OnInitialize
  // follows; with it 0 and initializeResult 5, the call succeeds and OnInitialize then reports 5.
  // Only one call may be accepted per object, since starter_ cannot take a new thread while it is
  // joinable.
  _OVEFW_RESULT Initialize(_OVEFW_APPMODE appMode, _OVEFW_CONNECTIONMODE connectionType, const char* destination,
                           _OVEFW_PRODUCTTYPE productType, IOVEFWCallbackIF* callback, IOVEFWStringProviderIF* strings,
                           const char* rootPath, IOVStream*, const char* deviceInfoPath, const char*, const char*,
                           unsigned int flags, bool singleScanModel) override {
    ++initializeCalls;
    arguments = {appMode,
                 connectionType,
                 destination ? destination : "",
                 productType,
                 callback != nullptr,
                 strings != nullptr,
                 rootPath != nullptr,
                 deviceInfoPath ? deviceInfoPath : "",
                 flags,
                 singleScanModel};
    connectionType_ = connectionType;
    if (initializeAnswer != 0) return static_cast<_OVEFW_RESULT>(initializeAnswer);
    primary_ = callback;
    starter_ = std::thread([this] {
      // Set before the delivery, so that the receiver can already add further receivers from
      // within OnInitialize.
      initialized_ = initializeResult == 0;
      Deliver(primary_,
              [&](IOVEFWCallbackIF& receiver) { receiver.OnInitialize(static_cast<_OVEFW_RESULT>(initializeResult)); });
    });
    return OVEFW_RESULT_SUCCESS;
  }
  _OVEFW_RESULT Terminate() override {
    // Runs on the caller's thread and reaches only the receiver given to Initialize, not those
    // added later.
    Deliver(primary_, [](IOVEFWCallbackIF& receiver) { receiver.OnTerminate(); });
    return OVEFW_RESULT_SUCCESS;
  }
  // A receiver added twice is called twice for each delivery.
  _OVEFW_RESULT AddCallbackIF(IOVEFWCallbackIF* receiver) override {
    const std::lock_guard lock(dispatch_);
    if (receiver == nullptr) return OVEFW_RESULT_INVALID_PARAM;
    if (!initialized_) return OVEFW_RESULT_NOT_INITIALIZED;
    receivers_.push_back(receiver);
    return OVEFW_RESULT_SUCCESS;
  }
  void RemoveCallbackIF(IOVEFWCallbackIF* receiver) override {
    // Waits for a delivery running on another thread, so once this returns the receiver is no
    // longer called. A receiver must not remove itself during DeliverToReceivers, whose loop still
    // stands on its list node.
    const std::lock_guard lock(dispatch_);
    receivers_.remove(receiver);
  }
  std::size_t Receivers() {
    const std::lock_guard lock(dispatch_);
    return receivers_.size();
  }

  void SetDisplayDeviceFilter(const COVEFWDeviceFilterInfo& filter) override {
    if (filter.IsEnableHardwareTypeFiltering()) hardwareFilter = filter.GetHardwareTypeFilter().View();
    if (filter.IsEnableModelnameFiltering()) modelFilter = filter.GetModelnameFilter().View();
  }
  _OVEFW_RESULT CheckStartOption() const override { return static_cast<_OVEFW_RESULT>(checkStartOptionResult); }
  _OVEFW_CONNECTIONMODE GetConnectionType() const override { return connectionType_; }
  COVString GetAppBootMode() const override { return COVString(bootMode.c_str()); }
  // The key serves as its own text, so tests can expect keys such as TEXT_WIRED_LAN.
  COVString GetStringEx(const char* key) const override { return COVString(key); }
  COVString GetResourceFilePath(const char*) const override { return COVString(); }
  _OVEFW_WIRELESS_SETUP_METHOD GetWirelessSetupMethod() const override { return {}; }

  _OVEFW_RESULT Probe() override { return Note("Probe", probeAnswer); }
  _OVEFW_RESULT StopProbe() override {
    // Called with no lock held here, so a delivery that the hook starts on another thread can take
    // dispatch_.
    if (whileRemoving) whileRemoving();
    return Note("StopProbe");
  }
  _OVEFW_RESULT RemoveAllNIFInfo() override {
    if (whileRemoving) whileRemoving();
    return Note("RemoveAllNIFInfo");
  }
  _OVEFW_RESULT SetTargetNIFInfo(const char* mac) override {
    // Recorded even when commandAnswers makes the command fail.
    target = mac;
    return Note("SetTargetNIFInfo");
  }
  _OVEFW_RESULT GetDetail(_OVEFW_USE_CONNECT_TYPE) override { return Note("GetDetail"); }
  _OVEFW_RESULT CheckPassword(_OVEFW_USE_CONNECT_TYPE, const char* password) override {
    return Note("CheckPassword", std::nullopt, password);
  }
  _OVEFW_RESULT SetDetail(_OVEFW_USE_CONNECT_TYPE, const char* password, const char*) override {
    return Note("SetDetail", std::nullopt, password);
  }
  bool cablelessAvailable = false;
  bool IsCablelessSetupAvailable() const override { return cablelessAvailable; }
  _OVEFW_RESULT ExecuteCablelessSetup(int opening, int operation, bool singleScanModel) override {
    return Note("ExecuteCablelessSetup " + std::to_string(opening) + " " + std::to_string(operation) + " " +
                (singleScanModel ? "scanner" : "any"));
  }
  void SetCablelessSetupProgressStep(_OVECS_STEP step) override {
    Note("SetCablelessSetupProgressStep " + std::to_string(step));
  }
  void SetNIFPasswordCanceled(bool canceled) override {
    if (canceled) Note("SetNIFPasswordCanceled");
  }

  // Hands `call` to every further receiver under the dispatch lock, as a framework thread would.
  void DeliverToReceivers(const std::function<void(IOVEFWCallbackIF&)>& call) {
    // Held through every call: a receiver that waits for a lock blocks the other deliveries and
    // AddCallbackIF too.
    const std::lock_guard lock(dispatch_);
    for (IOVEFWCallbackIF* receiver : receivers_) call(*receiver);
  }
  std::vector<std::string> Commands() {
    const std::lock_guard lock(commandsLock_);
    return commands;
  }

 private:
  // Records the command and picks its result: the explicit answer first, then commandAnswers, then
  // 0. The detail goes into the record but not into the lookup: SetDetail with the password
  // "right" is recorded as "SetDetail right" and answered by the entry "SetDetail".
  _OVEFW_RESULT Note(const std::string& command, std::optional<int> answer = std::nullopt,
                     const char* detail = nullptr) {
    {
      const std::lock_guard lock(commandsLock_);
      commands.push_back(detail != nullptr ? command + " " + detail : command);
    }
    const auto scripted = commandAnswers.find(command);
    return static_cast<_OVEFW_RESULT>(answer ? *answer : scripted != commandAnswers.end() ? scripted->second : 0);
  }
  void Deliver(IOVEFWCallbackIF* receiver, const std::function<void(IOVEFWCallbackIF&)>& call) {
    const std::lock_guard lock(dispatch_);
    if (receiver != nullptr) call(*receiver);
  }

  // Recursive, because a receiver may call AddCallbackIF or Terminate from within a delivery on
  // the same thread.
  std::recursive_mutex dispatch_;
  std::mutex commandsLock_;
  std::list<IOVEFWCallbackIF*> receivers_;
  IOVEFWCallbackIF* primary_ = nullptr;
  // Atomic because the starting thread writes it without holding dispatch_.
  std::atomic<bool> initialized_ = false;
  _OVEFW_CONNECTIONMODE connectionType_ = OVEFW_CONNECTIONMODE_NONE;
  std::thread starter_;
};

// A device record of the framework's own kind, with the facts that the list shows.
inline std::unique_ptr<COVEFWNIFInfo> MakeDevice(const std::string& mac) {
  auto nif = std::make_unique<COVEFWNIFInfo>();
  nif->SetMACAddress(mac.c_str());
  return nif;
}

}  // namespace netsetup_test
