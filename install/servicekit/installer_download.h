// The download of an installer archive, with progress, for the views that offer software. The archive is saved
// under the name that the server suggests, which must be a plain file name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace servicekit {

// The progress bar that a download or an install drives.
class GdsProgressIndicator {
 public:
  virtual ~GdsProgressIndicator() = default;
  virtual void SetIndeterminate(bool indeterminate) = 0;
  // 0 to 1.
  virtual void SetDoubleValue(double value) = 0;
  virtual void StartAnimation() = 0;
  virtual void StopAnimation() = 0;
};

class GdsInstallerDownloadDelegate {
 public:
  virtual ~GdsInstallerDownloadDelegate() = default;
  virtual void InstallerDownloadDidBegin() {}
  virtual void InstallerDownloadDidFinish() {}
  // Without an error text when the download could not be made at all.
  virtual void InstallerDownloadDidFailWithError(const std::optional<std::string>& /*error*/) {}
};

// The name that a reply suggests for its file: Content-Disposition's filename, else the last part of the address's
// path. Absent when that is no plain file name: empty, ".", "..", or holding "/" or NUL.
std::optional<std::string> SuggestedFileName(const std::string& finalUrl, const std::string& contentDisposition);

class GdsInstallerDownloadController {
 public:
  explicit GdsInstallerDownloadController(GdsInstallerDownloadDelegate* delegate) : id_Delegate(delegate) {}
  ~GdsInstallerDownloadController();
  GdsInstallerDownloadController(const GdsInstallerDownloadController&) = delete;
  GdsInstallerDownloadController& operator=(const GdsInstallerDownloadController&) = delete;

  void SetDelegate(GdsInstallerDownloadDelegate* delegate) {
    if (delegate) id_Delegate = delegate;
  }
  // Not owned; set to 0 of 0 to 1.
  void SetProgressIndicator(GdsProgressIndicator* indicator);
  // Into `folder`, which is made when missing. The delegate hears the end on this thread's loop.
  void StartDownload(const std::optional<std::string>& url, const std::string& folder);
  void DownloadCancel();
  const std::string& DownloadedFilePath() const { return string_DownloadFilePath; }
  bool IsDownloading() const { return bool_IsDownloading; }

 private:
  struct Transfer;
  void Progress(long long received, long long expected);
  void Finished(bool ok, const std::string& error, const std::string& part, const std::string& finalUrl,
                const std::string& disposition);
  void Stop();

  GdsInstallerDownloadDelegate* id_Delegate;
  GdsProgressIndicator* progressIndicator_DownloadProgressIndicator = nullptr;
  std::string string_DownloadDestination;
  std::string string_DownloadFilePath;
  bool bool_IsDownloading = false;
  std::int32_t int_ReceivedContentLength = 0;
  std::int32_t int_ExpectedContentLength = 0;
  std::shared_ptr<Transfer> transfer_;
  std::thread worker_;
};

}  // namespace servicekit
