// The download of an installer archive, with progress, for the installer services' views and the care plug-ins
// that offer software. The archive is saved in the given folder under the name that the server suggests, or under
// "download.zip" when that is no plain file name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace care {

// The progress bar that a download or an install drives.
class ProgressIndicator {
 public:
  virtual ~ProgressIndicator() = default;
  virtual void SetIndeterminate(bool indeterminate) = 0;
  // 0 to 1.
  virtual void SetDoubleValue(double value) = 0;
  virtual void StartAnimation() = 0;
  virtual void StopAnimation() = 0;
};

class InstallerDownloadDelegate {
 public:
  virtual ~InstallerDownloadDelegate() = default;
  virtual void InstallerDownloadDidBegin() {}
  virtual void InstallerDownloadDidFinish() {}
  // Without an error text when the download could not be made at all.
  virtual void InstallerDownloadDidFailWithError(const std::optional<std::string>& /*error*/) {}
};

inline constexpr std::string_view kFallbackFileName = "download.zip";

// The name that a reply suggests for its file: Content-Disposition's filename, else the last part of the address's
// path. A name from the server never becomes more than one path component: one that is empty, ".", "..", or holds
// "/" or NUL gives kFallbackFileName instead.
std::string SuggestedFileName(const std::string& finalUrl, const std::string& contentDisposition);

class InstallerDownloadController {
 public:
  explicit InstallerDownloadController(InstallerDownloadDelegate* delegate) : id_Delegate(delegate) {}
  ~InstallerDownloadController();
  InstallerDownloadController(const InstallerDownloadController&) = delete;
  InstallerDownloadController& operator=(const InstallerDownloadController&) = delete;

  void SetDelegate(InstallerDownloadDelegate* delegate) {
    if (delegate) id_Delegate = delegate;
  }
  // Not owned; set to 0 of 0 to 1.
  void SetProgressIndicator(ProgressIndicator* indicator);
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

  InstallerDownloadDelegate* id_Delegate;
  ProgressIndicator* progressIndicator_DownloadProgressIndicator = nullptr;
  std::string string_DownloadDestination;
  std::string string_DownloadFilePath;
  bool bool_IsDownloading = false;
  // In 64 bits, so that an archive above 2 GB still shows its progress.
  std::int64_t int_ReceivedContentLength = 0;
  std::int64_t int_ExpectedContentLength = 0;
  std::shared_ptr<Transfer> transfer_;
  std::thread worker_;
};

}  // namespace care
