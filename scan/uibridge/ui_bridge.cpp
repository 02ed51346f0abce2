// TwainUiBridge's interface object and its export.
#include "scan/uibridge/api/ui_bridge.h"

#include "platform/core/api/export.h"
#include "scan/iif/application_side.h"
#include "scan/iif/common_cif.h"

namespace bridge {
namespace {

// Connect gets this by reference to keep the newest object in. The object's own destructor clears
// it, so that unloading does not delete a second time what the caller has already deleted.
IIF* g_CIF = nullptr;

// The older object asks for these switches with MSG_GET where the newer one tells current and default apart.
constexpr auto kAutoFeed = iif::kAutoFeed.ReadsWith(MSG_GET);
constexpr auto kFeedPage = iif::kFeedPage.ReadsWith(MSG_GET);
constexpr auto kClearPage = iif::kClearPage.ReadsWith(MSG_GET);
constexpr auto kAutoDeskew = iif::kAutoDeskew.ReadsWith(MSG_GET);
constexpr auto kOlVBI = iif::kOlVBI.ReadsWith(MSG_GET);
// Unlike the five above, this one keeps MSG_GETDEFAULT for one of its reads.
constexpr auto kOlSuppressDeviceError = iif::kOlSuppressDeviceError.Reads(MSG_GET, MSG_GET, MSG_GETDEFAULT);

// Overrides the switches redefined above and two of the operations that this IIF adds. The rest of
// the interface has to come from CommonCIF, since an object with a pure operation left could not
// be made.
class CIF : public iif::CommonCIF<IIF> {
 public:
  CIF() : CommonCIF(iif::Dialect::kBridge) {}
  ~CIF() override {
    // An older object may be deleted after a newer one has taken the place; without the test, the
    // newer one would then be forgotten and not deleted at unloading.
    if (g_CIF == this) g_CIF = nullptr;
  }

  bool CapAutoFeed(CapOp op, bool* value) override { return Use(kAutoFeed, op, value); }
  bool CapFeedPage(CapOp op, bool* value) override { return Use(kFeedPage, op, value); }
  bool CapClearPage(CapOp op, bool* value) override { return Use(kClearPage, op, value); }
  bool CapAutoDeskew(CapOp op, bool* value) override { return Use(kAutoDeskew, op, value); }
  bool CapOlVBI(CapOp op, bool* value) override { return Use(kOlVBI, op, value); }
  bool CapOlSuppressDeviceError(CapOp op, bool* value) override { return Use(kOlSuppressDeviceError, op, value); }
  bool CapOlCaptureScanner(CapOp op, bool* value) override { return Use(iif::kOlCaptureScanner, op, value); }
  bool CapOlQuietMode(CapOp op, std::uint32_t* value) override { return Use(iif::kOlQuietMode, op, value); }
};

// Nothing to prepare: objects are made only when IFConnectIF is called.
void IM_Initialization() {}

// Deleting null does nothing, so this also serves when no object was made or the caller has
// deleted it.
void IM_Termination() { delete g_CIF; }

}  // namespace

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);

OLVEX_EXPORT bool IFConnectIF(bool asApplication, IIF** out) {
  return platform::ExportGuard(false, [&] { return iif::Connect<CIF>(asApplication, g_CIF, out); });
}

}  // namespace bridge
