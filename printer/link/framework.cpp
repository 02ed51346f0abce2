// The entries of PrinterLink.framework.
#include <memory>
#include <string_view>

#include "platform/core/api/export.h"
#include "platform/core/api/files.h"
#include "printer/link/api/printer_access.h"
#include "printer/link/facade.h"
#include "printer/link/information_access.h"
#include "printer/xio/api/system_support.h"

using printer::link::AccessController;
using printer::link::OlvexPrinterAccessController;
using printer::link::PrinterInformationAccess;

OLVEX_EXPORT OlvexPrinterAccessController* OlvexPrinterAccessController_Create(const char* frameworkPath) {
  return platform::ExportGuard(static_cast<OlvexPrinterAccessController*>(nullptr), [&] {
    const std::string path = frameworkPath ? frameworkPath : "";
    return static_cast<OlvexPrinterAccessController*>(
        AccessController::Create(frameworkPath ? &path : nullptr).release());
  });
}

OLVEX_EXPORT void OlvexPrinterAccessController_Destroy(OlvexPrinterAccessController* controller) {
  platform::ExportGuard([controller] { delete controller; });
}

// The loader's notification name and error number as exported data; the name is the one the loader posts.
OLVEX_EXPORT constexpr char PrinterInformationAccess_PrinterAccessDidEndNotification[] =
    "com.olvex.loadPrinterInformationDidEnd";
static_assert(std::string_view(PrinterInformationAccess_PrinterAccessDidEndNotification) ==
              printer::link::kPrinterInformationDidEndNotification);
OLVEX_EXPORT printer::link::InformationErrorValue PrinterInformationAccessError;
printer::link::InformationErrorValue PrinterInformationAccessError = 0;

OLVEX_EXPORT PrinterInformationAccess* PrinterInformationAccess_Create() {
  return platform::ExportGuard(static_cast<PrinterInformationAccess*>(nullptr), []() -> PrinterInformationAccess* {
    auto facade = AccessController::Create(nullptr);
    return facade ? new printer::link::InformationAccess(std::move(facade)) : nullptr;
  });
}

OLVEX_EXPORT void PrinterInformationAccess_Destroy(PrinterInformationAccess* access) {
  platform::ExportGuard([access] { delete access; });
}

OLVEX_EXPORT std::uint32_t XTickCount() {
  return platform::ExportGuard(std::uint32_t{0}, [] { return printer::xio::XTickCount(); });
}

OLVEX_EXPORT std::int32_t OSVersion() {
  return platform::ExportGuard(printer::xio::kFallbackOSVersion, [] { return printer::xio::OSVersion(); });
}

OLVEX_EXPORT bool IsExistFilePathWithCFString(const std::string* path) {
  return platform::ExportGuard(false, [path] { return path && platform::Exists(platform::FileRef(*path)); });
}

// A property list that a caller names; the driver's are a few kilobytes.
constexpr std::uint64_t kPropertyListMostBytes = 16 << 20;

OLVEX_EXPORT bool CreatePropertyListWithCFString(const std::string* path, platform::PropertyList* list) {
  return platform::ExportGuard(false, [&] {
    if (!path || !list) return false;
    auto read = platform::PropertyList::Read(platform::FileRef(*path), kPropertyListMostBytes);
    if (!read) return false;
    *list = std::move(read.value);
    return true;
  });
}
