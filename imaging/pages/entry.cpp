// PageMerger's one export. It checks what the caller hands over, makes the reduced work copy of the pages, runs the
// call's work and gives back a code of 0 to 214, or -2 for a failure of its own.
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/pages/app.h"
#include "imaging/pages/file_system.h"
#include "imaging/pages/library.h"
#include "imaging/pages/script.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "platform/core/api/user_cancel.h"

namespace pages {
namespace {

void DeleteReduced(const tagMFImageInfo& record) {
  const FSSpec file = PageSpec(record.rawFile);
  if (!file.name.empty()) UFSSpec::DeleteFile(file);
}

std::int16_t InitializeLibrary() {
  Library& library = TheLibrary();
  library.appResFile = platform::CurResFile();
  const platform::BundlePtr bundle = platform::ThisBundle();
  if (!bundle || bundle->Identifier() != kBundleIdentifier) return kBundleFailure;
  const auto spec = platform::FSSpecFromPosixPath(bundle->Path());
  if (!spec) return kBundleFailure;
  library.libSpec = *spec;
  library.libResFile = platform::BundleResFile();
  library.localizedResFile = library.libResFile;
  if (library.libResFile == platform::kNoResFile) return kBundleFailure;
  platform::UseResFile(library.libResFile);
  return kDone;
}

void TerminateLibrary() { platform::UseResFile(TheLibrary().appResFile); }

std::int32_t Create(const unsigned char* applicationName, const FSSpec* reference, const tagMFImageInfo* pages,
                    const MF_LIB_INFO* fileFormat, std::uint16_t format, const FSSpec* workFolder, bool withDialog,
                    MF_FILE_SAVE_SETTING* save, HelpProc help, ModalFilterProc filter, const MF_LIB_INFO* imageFilter,
                    const MF_FORMAT_INFO* formatInfo, bool allowDuplex) {
  if (!save || !pages || !workFolder || !fileFormat || !imageFilter) return kInvalid;
  // A link in the work folder's place is refused, since what lies in it is deleted.
  if (!UFSSpec::IsExistFolder(*workFolder)) return kInvalid;
  Library& library = TheLibrary();
  library.imageFilter = imageFilter;
  library.fileFormat = fileFormat;
  library.referenceSpec = reference ? *reference : FSSpec{};
  if (const std::int16_t error = InitializeLibrary()) return error;
  struct Terminate {
    ~Terminate() { TerminateLibrary(); }
  } terminate;

  auto app = std::make_unique<CMultiImageLibApp>();
  // The work records, one for each of the caller's pages, each with its reduced copy in the work folder.
  std::vector<std::unique_ptr<tagMFImageInfo>> work;
  const auto deleteWork = [&] {
    for (const auto& record : work) DeleteReduced(*record);
  };
  std::int16_t n = 1;
  for (const tagMFImageInfo* page = pages; page; page = page->next, ++n) {
    // Reducing a long job takes a while, and the user's cancel (a host's Ctrl-C) ends it between two pages.
    if (platform::UserCancelRequested()) {
      deleteWork();
      return kCancelled;
    }
    auto record = std::make_unique<tagMFImageInfo>();
    std::int16_t code = ResizeRawFiles(page, record.get(), *workFolder, n, kReducedPageSide);
    if (code == kDone) code = CUtilityFunction::CheckImageInfoValidity(*record);
    if (code != kDone) {
      // A failed call leaves the work folder as it found it.
      DeleteReduced(*record);
      deleteWork();
      return code;
    }
    if (!work.empty()) work.back()->next = record.get();
    work.push_back(std::move(record));
  }
  if (format != kFormatPDF && format != kFormatTIFF) {
    deleteWork();
    return kInvalid;
  }
  app->SetMultiImageParametter(platform::PascalView(applicationName), work.front().get(), pages, format, *workFolder,
                               withDialog, save, help, filter, formatInfo, allowDuplex);
  app->Run();
  const std::int32_t code = CMultiImageLibApp::GetLastError();
  app.reset();
  deleteWork();
  return code < 0 || code > kCancelled ? kBundleFailure : code;
}

}  // namespace

}  // namespace pages

namespace {
void Load() {}
void Unload() {}
}  // namespace
OLVEX_BUNDLE_LIFETIME(Load, Unload);

OLVEX_EXPORT std::int32_t CreateMltPgFile(const unsigned char* applicationName, const FSSpec* reference,
                                          const tagMFImageInfo* pages, const MF_LIB_INFO* fileFormat,
                                          std::uint16_t format, const FSSpec* workFolder, bool withDialog,
                                          MF_FILE_SAVE_SETTING* save, pages::HelpProc help,
                                          pages::ModalFilterProc filter, std::uint32_t, const MF_LIB_INFO* imageFilter,
                                          std::uint32_t, const MF_FORMAT_INFO* formatInfo, bool allowDuplex) {
  return platform::ExportGuard(std::int32_t{pages::kBundleFailure}, [&] {
    return pages::Create(applicationName, reference, pages, fileFormat, format, workFolder, withDialog, save, help,
                         filter, imageFilter, formatInfo, allowDuplex);
  });
}
