// The work of one call: it holds the call's arguments, runs the arrangement dialog or saves at once, and cleans the
// work folder when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/pages/api/page_merger.h"
#include "imaging/pages/progress.h"

namespace pages {

class CMultiImageLibApp {
 public:
  CMultiImageLibApp();
  ~CMultiImageLibApp();

  void SetMultiImageParametter(std::string_view applicationName, const tagMFImageInfo* workList,
                               const tagMFImageInfo* callerList, std::uint16_t format, const FSSpec& workFolder,
                               bool showDialog, MF_FILE_SAVE_SETTING* settings, HelpProc help, ModalFilterProc filter,
                               const MF_FORMAT_INFO* formatInfo, bool allowDuplex);

  // Runs the one step of the call, then quits.
  void Run();

  bool CreateProgressDlg();
  CProgressWindow* GetProgressDlg() { return progress_.get(); }

  FSSpec GetTempFolder() const { return tempFolder_; }
  const std::string& GetAppName() const { return applicationName_; }
  std::uint16_t GetTargetFileType() const { return format_; }
  const MF_FORMAT_INFO* GetMfFormatInfo() const { return formatInfo_; }
  const tagMFImageInfo* GetWorkList() const { return workList_; }

  static void SetLastError(std::int32_t code);
  static std::int32_t GetLastError();

  // Deletes the raw file of each record of the list.
  static void DeleteRawFiles(const tagMFImageInfo* list);

 private:
  std::int32_t CreateMltPgFile();
  void DoQuit();

  const tagMFImageInfo* callerList_ = nullptr;
  const tagMFImageInfo* workList_ = nullptr;  // mImageInfoList
  MF_FILE_SAVE_SETTING* settings_ = nullptr;
  std::string applicationName_;
  HelpProc help_ = nullptr;
  ModalFilterProc filter_ = nullptr;
  bool showDialog_ = false;
  std::uint16_t format_ = kFormatPDF;
  std::unique_ptr<CProgressWindow> progress_;
  const MF_FORMAT_INFO* formatInfo_ = nullptr;
  bool allowDuplex_ = false;
  FSSpec tempFolder_{};  // mTempFolderPath
  bool quit_ = false;
};

}  // namespace pages
