// Writing the pages through the file-format plug-in. TIFF and PDF share one loop; a PDF adds the page flags, the
// progress callback and, when the plug-in asks for a number of pages per file, further files.
#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/pages/app.h"
#include "imaging/pages/failure.h"
#include "imaging/pages/file_system.h"
#include "imaging/pages/library.h"
#include "imaging/pages/message_box.h"
#include "imaging/pages/plug_in.h"
#include "imaging/pages/script.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/files.h"
#include "platform/core/api/user_cancel.h"

namespace pages {
namespace {

constexpr std::size_t kBandBytes = 20 << 20;

std::int32_t NextNumber(std::int32_t number) { return number >= 999 ? 1 : number + 1; }

class Save {
 public:
  Save(bool pdf, CMultiImageLibApp& app) : pdf_(pdf), app_(app) {}

  void Bind() {
    if (!plugIn_.Find(TheLibrary().fileFormat)) Throw(kPlugInMissing);
    entry_ = reinterpret_cast<FileFormatEntry>(plugIn_.Symbol(kFormatsEntryName));
    if (!entry_) Throw(kPlugInMissing);
  }

  void FillBlock() {
    platform::CopyToPascal(app_.GetAppName(), block_.applicationName, 255);
    SetPageSpec(block_.reference, TheLibrary().referenceSpec);
    SetPageSpec(block_.workFolder, app_.GetTempFolder());
    block_.file = &file_;
  }

  std::int16_t Send(std::int16_t command, void* extra = nullptr) { return entry_(command, &block_, extra); }
  void SendOrThrow(std::int16_t command, void* extra = nullptr) { ThrowIfError(Send(command, extra)); }

  // The page's rows in bands of at most 20 MiB, packed. A page of a scan at a high resolution is hundreds of them, and
  // the host's stop (the user's cancel, as on Ctrl-C) is not kept waiting for its end: false when it came between two
  // bands, with the page unfinished.
  bool SendPageData(const tagMFImageInfo& page) {
    if (page.height <= 0 || page.rowBytes <= 0) Throw(kInvalid);
    const std::size_t rowsPerBand = std::min<std::size_t>(kBandBytes / static_cast<std::size_t>(page.rowBytes),
                                                          static_cast<std::size_t>(page.height));
    if (rowsPerBand == 0) Throw(kInvalid);  // A row longer than a band.
    if (buffer_.empty()) buffer_.resize(kBandBytes);
    auto raw = platform::File::Open(PageSpec(page.rawFile), platform::OpenMode::kRead);
    if (!raw) Throw(kPageUnreadable);
    for (std::size_t first = 0; first < static_cast<std::size_t>(page.height); first += rowsPerBand) {
      if (first != 0 && platform::UserCancelRequested()) return false;
      const std::size_t rows = std::min(rowsPerBand, static_cast<std::size_t>(page.height) - first);
      const auto count = raw->Read(std::span(buffer_).first(rows * static_cast<std::size_t>(page.rowBytes)));
      if (!count && count.error != platform::kEndOfFile) Throw(kPageUnreadable);
      const std::size_t whole = *count / static_cast<std::size_t>(page.rowBytes);
      if (whole == 0) break;
      std::int32_t rowBytes = page.rowBytes;
      CUtilityFunction::FixBufferDataForWritting(buffer_.data(), rowBytes, page.width, static_cast<std::int32_t>(whole),
                                                 page.bitsPerPixel);
      band_ = {.compression = static_cast<std::uint32_t>(page.compression),
               .rowBytes = static_cast<std::uint32_t>(rowBytes),
               .width = static_cast<std::uint32_t>(page.width),
               .rows = static_cast<std::uint32_t>(whole),
               .zero = 0,
               .firstRow = static_cast<std::uint32_t>(first),
               .byteCount = static_cast<std::uint32_t>(whole * static_cast<std::size_t>(rowBytes)),
               .data = buffer_.data()};
      file_.data = &band_;
      SendOrThrow(kBand);
      if (whole < rows) break;
    }
    if (raw->Close()) Throw(kPageUnreadable);
    return true;
  }

  CommandBlock block_{};
  FileRecord file_{};
  PdfPageFlags flags_{};
  BandRecord band_{};
  tagMFImageInfo description_{};

  bool pdf_;
  CMultiImageLibApp& app_;
  PlugIn plugIn_;
  FileFormatEntry entry_ = nullptr;
  std::vector<std::uint8_t> buffer_;
};

void ShowProgress(CMultiImageLibApp& app) {
  app.CreateProgressDlg();
  app.GetProgressDlg()->ProcessEvent();
}

// The pages, in order. Throws a failure; `written` counts what was written before it.
std::int16_t WritePages(const std::vector<SImageThumbnail>& pages, FSSpec target, std::int32_t& written, bool pdf,
                        std::string_view prefix, bool overwrite, std::int32_t number) {
  written = 0;
  CMultiImageLibApp& app = *ThrowIfNull(CUtilityFunction::GetMultiImageLibApp());
  Naming& naming = TheNaming();
  Save save(pdf, app);
  save.Bind();
  const auto count = static_cast<std::int32_t>(pages.size());

  if (!pdf) {
    ShowProgress(app);
    app.GetProgressDlg()->SetFilesToProcess(count);
  }
  save.FillBlock();
  if (pdf) {
    if (const MF_FORMAT_INFO* format = app.GetMfFormatInfo()) save.file_.format = format->format;
    save.block_.pagesPerFile = &CMIScript::CallSetPageNumberProc;
  }
  save.SendOrThrow(kStartFile);
  if (pdf) {
    ShowProgress(app);
    app.GetProgressDlg()->SetPagesPerFile(naming.pagesPerPDF);
    app.GetProgressDlg()->SetFilesToProcess(count);
    app.GetProgressDlg()->SetPdfTicks(100 * count);
  }
  // Once the save has ended its window goes: left up, it would stand in front of the dialog that tries again.
  struct CloseProgress {
    CMultiImageLibApp& app;
    ~CloseProgress() {
      if (CProgressWindow* progress = app.GetProgressDlg()) progress->Close();
    }
  } closeProgress{app};
  const bool split = pdf && naming.pagesPerPDF >= 0;
  bool firstNewFile = true;
  bool cancelled = false;

  for (std::int32_t i = 1; i <= count; ++i) {
    const SImageThumbnail& element = pages[static_cast<std::size_t>(i - 1)];
    if (!element.page) continue;
    const tagMFImageInfo& page = *element.page;
    const std::int16_t rotation = element.rotation;
    if (pdf && (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270)) {
      save.flags_.rotation = rotation;
    }
    if (!UFSSpec::IsExistFile(PageSpec(page.rawFile))) Throw(kPageUnreadable);
    app.GetProgressDlg()->SetCurrentFile(i);
    app.GetProgressDlg()->ProcessEvent();
    if ((cancelled = CMIScript::IsCancelProgress())) break;

    save.description_ = {};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&page), kDescriptionBytes,
                reinterpret_cast<std::uint8_t*>(&save.description_));
    save.description_.append = written != 0;
    if (split) {
      if (naming.savedPageNumber == 0 && i != 1) {
        if (firstNewFile) {
          if (!prefix.empty()) platform::CopyToPascal(prefix, naming.fileSaveSetting.prefix, 255);
          naming.fileSaveSetting.overwrite = overwrite;
          naming.fileSaveSetting.number = NextNumber(number);
          firstNewFile = false;
        }
        // The file before is complete, and takes its name before the next is begun.
        if (const OSErr error = CMIScript::DeleteMovedFile(naming.pending)) Throw(error);
        FSSpec next;
        CMIScript::GenerateAddFileName(&naming.fileSaveSetting, &next);
        target = next;
        save.description_.append = 0;
        save.FillBlock();
        save.SendOrThrow(kStartFile);
      } else if (naming.savedPageNumber >= 1 && naming.savedPageNumber <= naming.pagesPerPDF - 1) {
        save.description_.append = 1;
      }
    }

    SetPageSpec(save.file_.target, target);
    save.file_.data = &save.description_;
    const std::int16_t begun = save.Send(kBeginPage, pdf ? &save.flags_ : nullptr);
    if (begun) Throw(pdf && begun == kInvalid ? kCancelled : begun);
    save.SendOrThrow(kCheckDescription);
    if (page.palette.count != 0) {
      save.file_.data = &page.palette;
      save.SendOrThrow(kPalette);
    }
    if (!save.SendPageData(page)) {
      cancelled = true;
      break;
    }

    SetPageSpec(save.file_.target, target);
    if (pdf) {
      save.block_.progress = &CMIScript::CallCreatePDFProc;
      save.flags_.firstOfFile = i == 1 || (split && naming.savedPageNumber == 0);
      save.flags_.lastOfFile = i == count || (split && naming.savedPageNumber == naming.pagesPerPDF - 1);
    }
    save.SendOrThrow(kEndPage, pdf ? &save.flags_ : nullptr);
    ++written;
    if (split && ++naming.savedPageNumber >= naming.pagesPerPDF) naming.savedPageNumber = 0;
    if (!pdf) {
      app.GetProgressDlg()->SetPosition(i);
      app.GetProgressDlg()->ProcessEvent();
      if ((cancelled = CMIScript::IsCancelProgress())) break;
    } else if ((cancelled = naming.cancelProgress)) {
      break;
    }
  }

  if (cancelled) {
    naming.cancelProgress = false;
    save.block_.cancel = 1;
    const std::int16_t deleted = save.Send(kDeleteFile, pdf ? &save.flags_ : nullptr);
    // The draft of the file that was begun goes, as for every failure.
    Throw(deleted ? deleted : kCancelled);
  }
  return written == 0 ? kSaveFailed : kDone;
}

// A PDF broken off leaves no half-written file under its name: its draft is deleted, and the file that it would have
// replaced stays. Files of a split save that were finished have their names already.
std::int16_t WritePdf(const std::vector<SImageThumbnail>& pages, const FSSpec& target, std::int32_t& written,
                      std::string_view prefix, bool overwrite, std::int32_t number) {
  Naming& naming = TheNaming();
  naming.savedPageNumber = 0;
  try {
    const std::int16_t code = WritePages(pages, target, written, true, prefix, overwrite, number);
    naming.savedPageNumber = 0;
    return code;
  } catch (...) {
    naming.savedPageNumber = 0;
    naming.cancelProgress = false;
    CMIScript::RestoreMovedFile(naming.pending);
    throw;
  }
}

}  // namespace

std::int16_t CMIScript::SaveToTIFF(const std::vector<SImageThumbnail>& pages, const FSSpec& target,
                                   std::int32_t& written) {
  try {
    return WritePages(pages, target, written, false, {}, false, 0);
  } catch (...) {
    TheNaming().cancelProgress = false;
    throw;
  }
}

std::int16_t CMIScript::SaveToPDF(const std::vector<SImageThumbnail>& pages, const FSSpec& target,
                                  std::int32_t& written, std::string_view prefix, bool overwrite, std::int32_t number) {
  return WritePdf(pages, target, written, prefix, overwrite, number);
}

std::int16_t CMIScript::CallSetPageNumberProc(std::int16_t pages) {
  TheNaming().pagesPerPDF = pages;
  return 0;
}

bool CMIScript::CallCreatePDFProc(std::uint8_t percent, void*) {
  CMultiImageLibApp* app = CUtilityFunction::GetMultiImageLibApp();
  if (!app || !app->GetProgressDlg()) return false;
  CProgressWindow& progress = *app->GetProgressDlg();
  progress.SetPosition(100 * progress.GetCurrentSavingFileIndex() + percent - 100);
  progress.ProcessEvent();
  return !IsCancelProgress();
}

bool CMIScript::IsCancelProgress() {
  CMultiImageLibApp* app = CUtilityFunction::GetMultiImageLibApp();
  if (!app || !app->GetProgressDlg()) return false;
  if (TheNaming().cancelProgress) return true;
  // A host that saves without the dialog stops the save through the user's cancel, as on Ctrl-C: already asked.
  if (platform::UserCancelRequested()) {
    TheNaming().cancelProgress = true;
    return true;
  }
  if (!app->GetProgressDlg()->IsCancelPushed()) return false;
  if (CMessageBox::ShowMsgBoxByErrorCode(kAskStopSaving) == 1) {
    TheNaming().cancelProgress = true;
    return true;
  }
  app->GetProgressDlg()->ProcessEvent();
  return false;
}

}  // namespace pages
