// A framework that follows a script instead of sequence definitions: each page says its step, which buttons it has
// and where each move leads. It starts and ends on a thread of its own, as the real one does, and records what the
// window asked of it.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace window_test {

enum Move { kNext = 0, kBack, kChange, kSetupAgain, kDiagnosis, kWirelessSetup, kMoveCount };
enum Event { kEventNext = 0, kEventBack, kEventChange, kEventCancel, kEventSkip, kEventCount };

struct ScriptedPage {
  int category = 0;
  // Per event: -1 the page has no such button, 0 disabled, 1 enabled.
  std::array<int, kEventCount> buttons{1, 1, -1, 1, -1};
  // Where each move leads; a move without an entry stays on the page.
  std::map<int, int> moves;
  bool complete = false;
};

class ScriptedCore;

// The part of the sequence that the window asks whether a screen has a button at all.
class ScriptedSequence : public CEFWAppSequenceManager {
 public:
  explicit ScriptedSequence(const ScriptedCore& core) : core_(core) {}
  int CanGoNext() override { return State(kEventNext); }
  int CanGoBack() override { return State(kEventBack); }
  int CanGoChange() override { return State(kEventChange); }
  int CanGoCancel() override { return State(kEventCancel); }
  int CanGoSkip() override { return State(kEventSkip); }

 private:
  int State(Event event) const;
  const ScriptedCore& core_;
};

class ScriptedCore : public COVEFW {
 public:
  ScriptedCore() : sequence_(*this) {}
  ~ScriptedCore() override {
    if (worker_.joinable()) worker_.join();
  }

  // ---- the script
  std::map<int, ScriptedPage> pages;
  std::atomic<int> current{0};
  int initializeResult = 0;
  int terminateResult = 0;
  int connectionType = 3;
  int failedReturnCode = -1;
  int wirelessSetupMethod = 0;
  unsigned int uiFlags = 0;
  std::map<std::string, std::string> strings;    // a key without an entry answers itself
  std::map<std::string, std::string> resources;  // a key without an entry has no file

  // ---- what the window did
  std::atomic<int> terminations{0};
  std::atomic<int> cablelessStops{0};
  bool cablelessAvailable = false;
  std::vector<std::pair<int, int>> cablelessTimeouts;  // opening and operation, in milliseconds
  std::atomic<int> probes{0};
  std::vector<int> progressResults;  // what the window told of the cable-less set-up
  std::vector<int> visited;          // page ids, main thread
  std::vector<bool> agreements;      // what the window told of the licence

  const ScriptedPage& Page() const {
    static const ScriptedPage none;
    const auto found = pages.find(current);
    return found == pages.end() ? none : found->second;
  }

  _OVEFW_RESULT Initialize(_OVEFW_APPMODE, _OVEFW_CONNECTIONMODE, const char*, _OVEFW_PRODUCTTYPE,
                           IOVEFWCallbackIF* callback, IOVEFWStringProviderIF*, const char*, IOVStream*, const char*,
                           const char*, const char*, unsigned int flags, bool) override {
    primary_ = callback;
    if (flags != 0) uiFlags = flags;
    Run([this] { primary_->OnInitialize(static_cast<_OVEFW_RESULT>(initializeResult)); });
    return OVEFW_RESULT_SUCCESS;
  }
  _OVEFW_RESULT Terminate() override {
    ++terminations;
    if (terminateResult != 0) return static_cast<_OVEFW_RESULT>(terminateResult);
    Run([this] { primary_->OnTerminate(); });
    return OVEFW_RESULT_SUCCESS;
  }
  _OVEFW_RESULT AddCallbackIF(IOVEFWCallbackIF* callback) override {
    std::lock_guard lock(mutex_);
    others_.push_back(callback);
    return OVEFW_RESULT_SUCCESS;
  }
  void RemoveCallbackIF(IOVEFWCallbackIF* callback) override {
    std::lock_guard lock(mutex_);
    std::erase(others_, callback);
  }
  _OVEFW_RESULT CheckStartOption() const override { return OVEFW_RESULT_SUCCESS; }
  void SetAcceptEULA(bool accepted) override { agreements.push_back(accepted); }
  void SetDisplayDeviceFilter(const COVEFWDeviceFilterInfo&) override {}
  bool GetDeviceProtertyFromXML(const char*, COVString&) const override { return false; }

  // Tells every receiver added after the start of an internal error, on a thread of its own.
  void RaiseInternalError() {
    Run([this] {
      std::lock_guard lock(mutex_);
      for (IOVEFWCallbackIF* other : others_) other->OnInternalError(OVEFW_ERROR_OTHER);
    });
  }

  _OVEFW_PAGE GetCurrentPageID() const override { return static_cast<_OVEFW_PAGE>(current.load()); }
  _OVEFW_PAGE DoNextPage() override { return Go(kNext); }
  _OVEFW_PAGE DoBackPage() override { return Go(kBack); }
  _OVEFW_PAGE DoChangePage() override { return Go(kChange); }
  _OVEFW_PAGE DoSetupAgainPage() override { return Go(kSetupAgain); }
  _OVEFW_PAGE DoDiagnosisPage() override { return Go(kDiagnosis); }
  _OVEFW_PAGE DoWirelessSetupPage() override { return Go(kWirelessSetup); }
  bool CanGoNext() const override { return Page().buttons[kEventNext] == 1; }
  bool CanGoBack() const override { return Page().buttons[kEventBack] == 1; }
  bool CanGoChange() const override { return Page().buttons[kEventChange] == 1; }
  bool CanGoCancel() const override { return Page().buttons[kEventCancel] == 1; }
  bool CanGoSkip() const override { return Page().buttons[kEventSkip] == 1; }
  CEFWAppSequenceManager* GetAppSequenceManager() const override { return const_cast<ScriptedSequence*>(&sequence_); }
  int GetCategolyID() const override { return Page().category; }
  bool GetCompleteButtonStatus() const override { return Page().complete; }
  _OVEFW_CONNECTIONMODE GetConnectionType() const override {
    return static_cast<_OVEFW_CONNECTIONMODE>(connectionType);
  }
  int GetAppReturnCodeBySetupFailed() const override { return failedReturnCode; }
  _OVEFW_WIRELESS_SETUP_METHOD GetWirelessSetupMethod() const override {
    return static_cast<_OVEFW_WIRELESS_SETUP_METHOD>(wirelessSetupMethod);
  }
  bool IsSkipFirewall() override { return (uiFlags & OVEFW_UIOPTION_SKIP_FIREWALL) != 0; }
  bool IsSkipComplateDialog() override { return (uiFlags & OVEFW_UIOPTION_SKIP_COMPLETE_DIALOG) != 0; }
  bool IsSkipErrorDialog() override { return (uiFlags & OVEFW_UIOPTION_SKIP_ERROR_DIALOG) != 0; }
  bool IsChangeWACCancelBtnToBack() override { return (uiFlags & OVEFW_UIOPTION_WAC_CANCEL_AS_BACK) != 0; }
  _OVEFW_RESULT StopCablelessSetupAsync() override {
    ++cablelessStops;
    return OVEFW_RESULT_SUCCESS;
  }
  COVString GetStringEx(const char* key) const override {
    const auto found = strings.find(key);
    return COVString(found == strings.end() ? key : found->second.c_str());
  }
  COVString GetResourceFilePath(const char* key) const override {
    const auto found = resources.find(key);
    return COVString(found == resources.end() ? "" : found->second.c_str());
  }

  // The device commands: accepted, answered by nobody.
  _OVEFW_RESULT Probe() override {
    ++probes;
    return OVEFW_RESULT_SUCCESS;
  }
  void SetCablelessSetupProgressResult(_OVECS_RESULT result) override { progressResults.push_back(result); }
  bool IsCablelessSetupAvailable() const override { return cablelessAvailable; }
  _OVEFW_RESULT ExecuteCablelessSetup(int openingTimeout, int operationTimeout, bool) override {
    cablelessTimeouts.emplace_back(openingTimeout, operationTimeout);
    return OVEFW_RESULT_SUCCESS;
  }
  _OVEFW_RESULT StopProbe() override { return OVEFW_RESULT_SUCCESS; }
  _OVEFW_RESULT RemoveAllNIFInfo() override { return OVEFW_RESULT_SUCCESS; }

 private:
  _OVEFW_PAGE Go(Move move) {
    const auto leads = Page().moves.find(move);
    if (leads != Page().moves.end()) current = leads->second;
    visited.push_back(current);
    return static_cast<_OVEFW_PAGE>(current.load());
  }
  template <class Work>
  void Run(Work work) {
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread(work);
  }

  ScriptedSequence sequence_;
  IOVEFWCallbackIF* primary_ = nullptr;
  std::mutex mutex_;
  std::vector<IOVEFWCallbackIF*> others_;
  std::thread worker_;
};

inline int ScriptedSequence::State(Event event) const { return core_.Page().buttons[event]; }

}  // namespace window_test
