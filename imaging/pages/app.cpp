/*
 * Carries one call from its arguments to its result code. The constructor registers the object
 * with the library and clears the code, SetMultiImageParametter stores the arguments, and Run
 * saves the pages or shows the dialog, then deletes the work list's raw files. The destructor
 * removes the temporary folders and the progress window. The code is kept outside the object, so
 * it can still be read once the object is gone.
 */
#include "imaging/pages/app.h"

#include "imaging/pages/arrange_dialog.h"
#include "imaging/pages/failure.h"
#include "imaging/pages/file_system.h"
#include "imaging/pages/library.h"
#include "imaging/pages/script.h"
#include "imaging/pages/utility.h"
#include "imaging/pages/virtual_image.h"

namespace pages {
namespace {

std::int32_t& LastError() {
  static std::int32_t code = 0;  // msLastError
  return code;
}

}  // namespace

CMultiImageLibApp::CMultiImageLibApp() {
  SetLastError(0);
  TheLibrary().app = this;
  CVirtualImage::Initialize();
}

CMultiImageLibApp::~CMultiImageLibApp() {
  CVirtualImage::Terminate();
  CUtilityFunction::CleanupMISaveImageTempDir(true);
  CUtilityFunction::CleanupMICopyImageTempDir(true);
  if (progress_) progress_->Close();
  progress_.reset();
  // Cleared last, so that the library still points to this object while the steps above run.
  TheLibrary().app = nullptr;
}

void CMultiImageLibApp::SetMultiImageParametter(std::string_view applicationName, const tagMFImageInfo* workList,
                                                const tagMFImageInfo* callerList, std::uint16_t format,
                                                const FSSpec& workFolder, bool showDialog,
                                                MF_FILE_SAVE_SETTING* settings, HelpProc help, ModalFilterProc filter,
                                                const MF_FORMAT_INFO* formatInfo, bool allowDuplex) {
  // Cut to 255 bytes, the most a Str255 holds. The lists, settings and format info are kept as
  // pointers and have to outlive Run.
  applicationName_ = std::string(applicationName.substr(0, 255));
  workList_ = workList;
  callerList_ = callerList;
  format_ = format;
  tempFolder_ = workFolder;
  showDialog_ = showDialog;
  settings_ = settings;
  help_ = help;
  filter_ = filter;
  formatInfo_ = formatInfo;
  allowDuplex_ = allowDuplex;
  // This only records the code; Run overwrites it, so it has to be read before Run is called.
  if (format != kFormatPDF && format != kFormatTIFF) SetLastError(kInvalid);
}

void CMultiImageLibApp::Run() {
  // Whatever ends the step, the call must not report a save that did not happen.
  try {
    SetLastError(CreateMltPgFile());
  } catch (const Failure& failure) {
    SetLastError(failure.code);
  } catch (const std::bad_alloc&) {
    SetLastError(kOutOfMemory);
  } catch (...) {
    SetLastError(kBundleFailure);
  }
  // Stands after the handlers so that the raw files are deleted after a failure too.
  DoQuit();
}

std::int32_t CMultiImageLibApp::CreateMltPgFile() {
  if (showDialog_) {
    return RunArrangeDialog({.app = this,
                             .workList = workList_,
                             .callerList = callerList_,
                             .settings = settings_,
                             .help = help_,
                             .filter = filter_,
                             .allowDuplex = allowDuplex_});
  }
  // Works on the caller's list, not the work list. Failures have to arrive as exceptions, since a
  // normal return counts as kDone.
  CMIScript::SaveToTargetFile(callerList_, settings_);
  return kDone;
}

void CMultiImageLibApp::DoQuit() {
  if (quit_) return;
  quit_ = true;
  DeleteRawFiles(workList_);
}

void CMultiImageLibApp::DeleteRawFiles(const tagMFImageInfo* list) {
  for (const tagMFImageInfo* page = list; page; page = page->next) {
    // Records without a file name are skipped. Only the file on disk goes; the record stays, so
    // next can still be read.
    if (const FSSpec file = PageSpec(page->rawFile); !file.name.empty()) UFSSpec::DeleteFile(file);
  }
}

bool CMultiImageLibApp::CreateProgressDlg() {
  // An earlier window is closed here because the assignment below builds the new one before it
  // destroys the old.
  if (progress_) progress_->Close();
  progress_ = std::make_unique<CProgressWindow>();
  progress_->SetTargetFileType(format_);
  progress_->ProcessEvent();
  return true;
}

void CMultiImageLibApp::SetLastError(std::int32_t code) { LastError() = code; }
std::int32_t CMultiImageLibApp::GetLastError() { return LastError(); }

}  // namespace pages
