// DevCommand's exports, and the one driver object behind them.
#include <new>

#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "scan/driver/network/network_transport.h"
#include "scan/driver/pmdd.h"

namespace {

// Null until IM_Initialization has created the driver, and again after IM_Termination; the exports
// below test for that or pass the null on.
std::unique_ptr<PMDD::CPmdd> g_lpIPmdd;

bool ServeWord(IPmdd& driver, std::uint32_t selector, std::int32_t option, std::uint32_t* word) {
  // Each selector served here needs word for its output, so null is refused before the driver is
  // asked.
  if (!word) return false;
  switch (selector) {
    case kPMSUGetStatus: return driver.IPMGetScannerStatus(static_cast<OptionType>(option), word);
    case kPMSUGetLastError: *word = driver.IPMGetLastError(); return true;
    case kPMSUGetTotalCount: return driver.IPMGetMaintenanceCount(EMaintenanceCount::kTotal, word);
    case kPMSUGetRollerCount: return driver.IPMGetMaintenanceCount(EMaintenanceCount::kPickRoller, word);
    case kPMSUGetPadCount: return driver.IPMGetMaintenanceCount(EMaintenanceCount::kSeparationPad, word);
    default: return false;
  }
}

bool Serve(std::uint32_t selector, std::int32_t option, void* data) {
  if (!g_lpIPmdd) return false;
  IPmdd& driver = *g_lpIPmdd;
  // What data points to depends on the selector: PMSUInitArguments for kPMSUInit, an output word
  // for the queries and for kPMSUCancelNetworkInit, and nothing that is read for the others.
  auto* word = static_cast<std::uint32_t*>(data);
  switch (selector) {
    case kPMSUInit: {
      const auto* arguments = static_cast<const PMSUInitArguments*>(data);
      return arguments && driver.IPMInit(arguments->reg, arguments->interfaceType, arguments->address);
    }
    case kPMSUOpen: return driver.IPMOpenScanner(nullptr);
    // This call and the next two give no result to pass on, so the answer is true whenever a
    // driver exists.
    case kPMSUClose: driver.IPMCloseScanner(); return true;
    case kPMSUExit: driver.IPMExit(); return true;
    case kPMSUAbort: driver.IPMAbort(); return true;
    case kPMSUResetRollerCount: return driver.IPMResetMaintenanceCount(EMaintenanceCount::kPickRoller);
    case kPMSUResetPadCount: return driver.IPMResetMaintenanceCount(EMaintenanceCount::kSeparationPad);
    case kPMSUCancelNetworkInit: {
      const bool cancelled = driver.IPMCancelNetworkInit();
      // The word is optional here, unlike in ServeWord: with null, the return value alone tells
      // the outcome.
      if (word) *word = cancelled ? kPMNoError : kPMErrFile;
      return cancelled;
    }
    default: return ServeWord(driver, selector, option, word);
  }
}

constexpr OSErr kNoMemoryForModule = -152;

}  // namespace

OLVEX_EXPORT OSErr IM_Initialization() {
  return platform::ExportGuard(kNoMemoryForModule, [] {
    // A repeated call keeps the existing driver and its state, so pointers handed out by
    // PMQueryInterface stay valid.
    if (g_lpIPmdd) return platform::kNoErr;
    // The nothrow form gives null when the allocation fails, which the next line reports as
    // kNoMemoryForModule.
    g_lpIPmdd.reset(new (std::nothrow) PMDD::CPmdd(PMDD::CreateNetworkScanner));
    if (!g_lpIPmdd) return kNoMemoryForModule;
    return platform::BundleResFile() != platform::kNoResFile ? platform::kNoErr : platform::kFileNotFound;
  });
}

OLVEX_EXPORT void IM_Termination() {
  platform::ExportGuard([] { g_lpIPmdd.reset(); });
}

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);

// The caller only borrows the pointer: g_lpIPmdd keeps ownership, and the pointer dangles after
// IM_Termination.
OLVEX_EXPORT IPmdd* PMQueryInterface() {
  return platform::ExportGuard(static_cast<IPmdd*>(nullptr), [] { return static_cast<IPmdd*>(g_lpIPmdd.get()); });
}

OLVEX_EXPORT bool PMQueryHwInfo(QueryHwInfo kind, std::int32_t* size, void* buffer) {
  return platform::ExportGuard(false, [&] { return g_lpIPmdd && g_lpIPmdd->IPMQueryHwInfo(kind, size, buffer); });
}

OLVEX_EXPORT bool PMSUInterface(std::uint32_t selector, std::int32_t option, void* data) {
  return platform::ExportGuard(false, [&] { return Serve(selector, option, data); });
}
