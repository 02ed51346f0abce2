// The entries of FetchKit.framework: its two controller classes, the names of its request notifications and error
// domains, and the sort functions of its software table.
#include <dlfcn.h>

#include <string>

#include "platform/core/api/export.h"
#include "printer/xio/api/client.h"
#include "update/engine/api/gds_utility.h"
#include "update/fetchkit/api/fetchkit.h"
#include "update/fetchkit/engine_side.h"
#include "update/fetchkit/framework_controller.h"
#include "update/fetchkit/setuvia_controller.h"

namespace {

// The framework's folder, three levels above its code in Versions/A/Linux.
[[gnu::constructor]] void FindOwnBundle() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FindOwnBundle), &info) == 0 || !info.dli_fname) return;
  std::string path = info.dli_fname;
  for (int level = 0; level < 4 && !path.empty(); ++level) path = path.substr(0, path.rfind('/'));
  fetchkit::SetOwnBundlePath(path);
}

int Sort(int (*rule)(const std::string&, const std::string&, bool), const std::string* a, const std::string* b,
         const bool* ascending) {
  if (!a || !b) return 0;
  return rule(*a, *b, ascending ? *ascending : true);
}

}  // namespace

OLVEX_EXPORT fetchkit::FkfFrameworkController* FkfFrameworkController_Create(fetchkit::FkfFrameworkDelegate* delegate) {
  return platform::ExportGuard(
      static_cast<fetchkit::FkfFrameworkController*>(nullptr),
      [&]() -> fetchkit::FkfFrameworkController* { return new fetchkit::FrameworkController(delegate); });
}

OLVEX_EXPORT void FkfFrameworkController_Destroy(fetchkit::FkfFrameworkController* controller) {
  platform::ExportGuard([controller] { delete controller; });
}

OLVEX_EXPORT fetchkit::FkfSetuviaFrameworkController* FkfSetuviaFrameworkController_Create(
    const platform::PropertyList* information) {
  return platform::ExportGuard(static_cast<fetchkit::FkfSetuviaFrameworkController*>(nullptr),
                               [&]() -> fetchkit::FkfSetuviaFrameworkController* {
                                 if (!information) return nullptr;
                                 return fetchkit::SetuviaFrameworkController::Create(*information).release();
                               });
}

OLVEX_EXPORT void FkfSetuviaFrameworkController_Destroy(fetchkit::FkfSetuviaFrameworkController* controller) {
  platform::ExportGuard([controller] { delete controller; });
}

// Comparisons of two unique software names; the context says whether the order ascends.
OLVEX_EXPORT int SIM_InstallFlagSort(const std::string* a, const std::string* b, const bool* ascending) {
  return platform::ExportGuard(0, [&] { return Sort(update::SimInstallFlagSort, a, b, ascending); });
}
OLVEX_EXPORT int SIM_NameSort(const std::string* a, const std::string* b, const bool* ascending) {
  return platform::ExportGuard(0, [&] { return Sort(update::SimNameSort, a, b, ascending); });
}
OLVEX_EXPORT int SIM_VersionSort(const std::string* a, const std::string* b, const bool* ascending) {
  return platform::ExportGuard(0, [&] { return Sort(update::SimVersionSort, a, b, ascending); });
}
OLVEX_EXPORT int SIM_SizeSort(const std::string* a, const std::string* b, const bool* ascending) {
  return platform::ExportGuard(0, [&] { return Sort(update::SimSizeSort, a, b, ascending); });
}

// The request notifications are posted under these values; the first eleven lack the word "Notification".
#define FETCHKIT_STRING(name, value) OLVEX_EXPORT const char* const name = value
FETCHKIT_STRING(FchServerAccessRequestSoftwareListWillStartNotification, "FchServerAccessRequestSoftwareListWillStart");
FETCHKIT_STRING(FchServerAccessRequestSoftwareListDidFinishedNotification,
                "FchServerAccessRequestSoftwareListDidFinished");
FETCHKIT_STRING(FchServerAccessRequestModelListWillStartNotification, "FchServerAccessRequestModelListWillStart");
FETCHKIT_STRING(FchServerAccessRequestModelListDidFinishedNotification, "FchServerAccessRequestModelListDidFinished");
FETCHKIT_STRING(FchServerAccessRequestSoftwareInformationWillStartNotification,
                "FchServerAccessRequestSoftwareInformationWillStart");
FETCHKIT_STRING(FchServerAccessRequestSoftwareInformationDidFinishedNotification,
                "FchServerAccessRequestSoftwareInformationDidFinished");
FETCHKIT_STRING(FchServerAccessRequestDownloadSoftwareWillStartNotification,
                "FchServerAccessRequestDownloadSoftwareWillStart");
FETCHKIT_STRING(FchServerAccessRequestDownloadSoftwareDidFinishedNotification,
                "FchServerAccessRequestDownloadSoftwareDidFinished");
FETCHKIT_STRING(FchServerAccessRequestDownloadSoftwareDidUpdateProgressNotification,
                "FchServerAccessRequestDownloadSoftwareDidUpdateProgress");
FETCHKIT_STRING(FchServerAccessRequestInstallSoftwareWillStartNotification,
                "FchServerAccessRequestInstallSoftwareWillStart");
FETCHKIT_STRING(FchServerAccessRequestInstallSoftwareDidFinishedNotification,
                "FchServerAccessRequestInstallSoftwareDidFinished");
#define FETCHKIT_SELF_NAMED(name) FETCHKIT_STRING(name, #name)
FETCHKIT_SELF_NAMED(FchServerAccessRequestRCXFileListWillStartNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestRCXFileListDidEndNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestFirmwareInformationWillStartNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestFirmwareInformationDidEndNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestDownloadRCXFileWillStartNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestDownloadRCXFileDidEndNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestInstallFirmwareUpdaterWillStartNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestInstallFirmwareUpdaterDidEndNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestFirmwareVersionWillStartNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequesttFirmwareVersioDidEndNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestLaunchApplicationWillStartNotification);
FETCHKIT_SELF_NAMED(FchServerAccessRequestLaunchApplicationDidEndNotification);
FETCHKIT_STRING(SAA_ErrorDomainName, "_SmartFetchwise.ServerAccessAgent");
FETCHKIT_STRING(SAR_ErrorSoftwareListDomainName, "_SmartFetchwise.ServerAccessRequestSoftwareList");
FETCHKIT_STRING(SAR_ErrorModelListDomainName, "_SmartFetchwise.ServerAccessRequestModelList");
FETCHKIT_STRING(SAR_ErrorSoftwareInformationDomainName, "_SmartFetchwise.ServerAccessRequestSoftwareInformation");
FETCHKIT_STRING(SAR_ErrorDownloadSoftwareDomainName, "_SmartFetchwise.ServerAccessRequestDownloadSoftware");
FETCHKIT_STRING(SAR_ErrorInstallSoftwareDomainName, "_SmartFetchwise.ServerAccessRequestInstallSoftware");
FETCHKIT_STRING(SAR_ErrorLaunchApplicationDomainName, "_SmartFetchwise.SAR_ErrorLaunchApplicationDomainName");
FETCHKIT_STRING(SAR_ErrorRCXFileList, "_SmartFetchwise.FchServerAccessRequestRCXFileList");
FETCHKIT_STRING(SAR_ErrorFirmwareInfomation, "_SmartFetchwise.FchServerAccessRequestFirmwareInformation");
FETCHKIT_STRING(SAR_ErrorDownlaodRCXFile, "_SmartFetchwise.FchServerAccessRequestDownloadRCXFile");
FETCHKIT_STRING(SAR_ErrorFirmwareVersion, "_SmartFetchwise.FchServerAccessRequestFirmwareVersion");

// The printer I/O plug-in's client classes, which FetchKit carries.
OLVEX_EXPORT printer::xio::XPlugin* XPlugin_Create(const char* path, const char* type) {
  return platform::ExportGuard(static_cast<printer::xio::XPlugin*>(nullptr),
                               [&] { return new printer::xio::XPlugin(path, type); });
}
OLVEX_EXPORT void XPlugin_Destroy(printer::xio::XPlugin* plugin) {
  platform::ExportGuard([plugin] { delete plugin; });
}
OLVEX_EXPORT printer::xio::MakeXIOPortInfo* MakeXIOPortInfo_Create(const char* path) {
  return platform::ExportGuard(static_cast<printer::xio::MakeXIOPortInfo*>(nullptr),
                               [&] { return new printer::xio::MakeXIOPortInfo(path); });
}
OLVEX_EXPORT void MakeXIOPortInfo_Destroy(printer::xio::MakeXIOPortInfo* info) {
  platform::ExportGuard([info] { delete info; });
}
OLVEX_EXPORT printer::xio::XIOHandler* XIOHandler_Create(const platform::Bytes* address, const char* path,
                                                         const std::string* attribute) {
  return platform::ExportGuard(static_cast<printer::xio::XIOHandler*>(nullptr),
                               [&] { return new printer::xio::XIOHandler(address, path, attribute); });
}
OLVEX_EXPORT void XIOHandler_Destroy(printer::xio::XIOHandler* handler) {
  platform::ExportGuard([handler] { delete handler; });
}
