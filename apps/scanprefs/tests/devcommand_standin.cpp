// For tests only: a DevCommand that serves what the real one refuses, the timers, the maintenance runs and the support
// queries, and hands everything else to the real DevCommand, which lies beside it as "DevCommandReal.bundle".
//
//   OLVEX_STANDIN_POWEROFF=N        the power-off time it reports (500 by default)
//   OLVEX_STANDIN_SLEEP=C,L,H       the sleep time, its lowest and its highest value (20,0,60)
//   OLVEX_STANDIN_RUNS=N            how often a run answers that it goes on before it is done (3)
//   OLVEX_STANDIN_FAIL=S,...        selectors that it serves but refuses, leaving the scanner's refusal as its word
//   OLVEX_STANDIN_SLOW_OPEN=1       opening the scanner takes 30 seconds, unless an abort comes meanwhile, which makes
//   the
//                                   open fail at once
//   OLVEX_STANDIN_LOG_EXIT=1        the exit that the settings utility asks of the real one is logged too
//   OLVEX_STANDIN_ERP=0             the scanner follows no energy rule that gives it a power-off timer (1)
//   OLVEX_STANDIN_OLD_PROTOCOL=1    an initialisation that the real one made answers false, with the word of a
//                                   scanner that speaks only the older protocol; the status queries are logged then
//
// Each call that it serves itself is written to $OLVEX_HOME/standin.log, one line each. DevCommandOld is the same
// without PMQueryHwInfo.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/core/api/export.h"
#include "scan/driver/api/errors.h"
#include "scan/driver/api/pmdd.h"
#include "scan/shared/api/bundle_location.h"

namespace {

constexpr std::uint32_t kSuccess = 0x20000;
constexpr std::uint32_t kGoesOn = 0x20014;
constexpr std::uint32_t kExit = 5;
constexpr std::uint32_t kOpen = 1;
constexpr std::uint32_t kAbort = 6;
constexpr auto kSlowOpen = std::chrono::seconds(30);
constexpr std::uint32_t kOldProtocol = kPMErrServerNewer;

struct Sleep {
  std::uint32_t current, lowest, highest;
};

std::uint32_t Number(const char* name, std::uint32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) : fallback;
}

class StandIn {
 public:
  StandIn() : real_(SiblingBundle("DevCommandReal.bundle")) {
    if (real_) {
      real_->Bind("PMSUInterface", su_);
      real_->Bind("PMQueryHwInfo", hw_);
      real_->Bind("PMQueryInterface", query_);
    }
    powerOff_ = Number("OLVEX_STANDIN_POWEROFF", 500);
    oldProtocol_ = Number("OLVEX_STANDIN_OLD_PROTOCOL", 0) != 0;
    runs_ = Number("OLVEX_STANDIN_RUNS", 3);
    erp_ = Number("OLVEX_STANDIN_ERP", 1);
    logExit_ = Number("OLVEX_STANDIN_LOG_EXIT", 0) != 0;
    slowOpen_ = Number("OLVEX_STANDIN_SLOW_OPEN", 0) != 0;
    if (const char* sleep = std::getenv("OLVEX_STANDIN_SLEEP"); sleep && *sleep) {
      std::sscanf(sleep, "%u,%u,%u", &sleep_.current, &sleep_.lowest, &sleep_.highest);
    }
    if (const char* fail = std::getenv("OLVEX_STANDIN_FAIL")) {
      std::stringstream list(fail);
      for (std::string item; std::getline(list, item, ',');) {
        if (!item.empty()) failing_.insert(static_cast<std::uint32_t>(std::stoul(item)));
      }
    }
  }

  bool Serve(std::uint32_t selector, std::int32_t option, void* data) {
    // A slow open waits outside the lock, so that the abort which breaks it off can come in.
    if (selector == kAbort) aborted_ = true;
    if (selector == kOpen && slowOpen_) {
      const auto until = std::chrono::steady_clock::now() + kSlowOpen;
      while (!aborted_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (aborted_) return false;
    }
    const std::lock_guard lock(mutex_);
    if (selector <= 11 || selector == 18) {
      if (selector == 4 && ownWord_) {
        if (!data) return false;
        *static_cast<std::uint32_t*>(data) = word_;
        return true;
      }
      ownWord_ = false;
      const bool done = su_ && su_(selector, option, data);
      if (oldProtocol_ && selector == 0) Log(selector, done, nullptr);
      if (oldProtocol_ && selector == 0 && done) {
        ownWord_ = true;
        word_ = kOldProtocol;
        return false;
      }
      // What the scanner answered to the status query shows whether a test went past the initialisation.
      if (oldProtocol_ && selector == 3) Log(selector, done, nullptr);
      if (logExit_ && selector == kExit) Log(selector, done, nullptr);
      return done;
    }
    Log(selector, option, data);
    if (failing_.count(selector)) {
      ownWord_ = true;
      word_ = kPMErrRefused;
      return false;
    }
    switch (selector) {
      case 12:
      case 13:
        left_ = runs_;
        ownWord_ = true;
        word_ = kSuccess;
        return true;
      case 14:
        ownWord_ = true;
        word_ = left_ > 0 ? kGoesOn : kSuccess;
        if (left_ > 0) --left_;
        return true;
      case 19: return Put(data, powerOff_);
      case 20:
        if (!data) return false;
        powerOff_ = *static_cast<std::uint32_t*>(data);
        return true;
      case 21:
      case 22:
      case 23:
        if (!data) return false;
        *static_cast<std::uint8_t*>(data) = selector != 23;
        return true;
      case 24: return Put(data, 0);
      case 26: return Put(data, erp_);
      case 27: return Put(data, 1);
      case 28:
        if (!data) return false;
        *static_cast<Sleep*>(data) = sleep_;
        return true;
      case 29:
        if (!data) return false;
        sleep_.current = *static_cast<std::uint32_t*>(data);
        return true;
      default: return true;
    }
  }

  bool QueryHwInfo(QueryHwInfo kind, std::int32_t* size, void* buffer) { return hw_ && hw_(kind, size, buffer); }
  IPmdd* QueryInterface() { return query_ ? query_() : nullptr; }

 private:
  static bool Put(void* data, std::uint32_t value) {
    if (!data) return false;
    *static_cast<std::uint32_t*>(data) = value;
    return true;
  }

  void Log(std::uint32_t selector, std::int32_t option, const void* data) {
    const char* home = std::getenv("OLVEX_HOME");
    if (!home) return;
    std::FILE* log = std::fopen((std::string(home) + "/standin.log").c_str(), "a");
    if (!log) return;
    const bool writes = (selector == 20 || selector == 29) && data;
    std::fprintf(log, "%u %d %u\n", selector, option, writes ? *static_cast<const std::uint32_t*>(data) : 0);
    std::fclose(log);
  }

  platform::BundlePtr real_;
  decltype(&PMSUInterface) su_ = nullptr;
  decltype(&PMQueryHwInfo) hw_ = nullptr;
  decltype(&PMQueryInterface) query_ = nullptr;
  std::mutex mutex_;
  std::uint32_t powerOff_ = 500;
  std::uint32_t erp_ = 1;
  Sleep sleep_{20, 0, 60};
  std::uint32_t runs_ = 3;
  std::uint32_t left_ = 0;
  std::set<std::uint32_t> failing_;
  bool oldProtocol_ = false;
  bool logExit_ = false;
  bool slowOpen_ = false;
  std::atomic<bool> aborted_ = false;
  bool ownWord_ = false;
  std::uint32_t word_ = kSuccess;
};

StandIn& TheStandIn() {
  static StandIn standIn;
  return standIn;
}

}  // namespace

OLVEX_EXPORT bool PMSUInterface(std::uint32_t selector, std::int32_t option, void* data) {
  return platform::ExportGuard(false, [&] { return TheStandIn().Serve(selector, option, data); });
}

// Built without it, it stands for an older driver, which the settings utility reaches past it.
#ifndef OLVEX_STANDIN_WITHOUT_HWINFO
OLVEX_EXPORT bool PMQueryHwInfo(QueryHwInfo kind, std::int32_t* size, void* buffer) {
  return platform::ExportGuard(false, [&] { return TheStandIn().QueryHwInfo(kind, size, buffer); });
}
#endif

OLVEX_EXPORT IPmdd* PMQueryInterface() {
  return platform::ExportGuard(static_cast<IPmdd*>(nullptr), [] { return TheStandIn().QueryInterface(); });
}
