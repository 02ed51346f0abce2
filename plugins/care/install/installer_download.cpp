#include "plugins/care/install/api/installer_download.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/core/api/draft.h"
#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"
#include "update/engine/api/gds_utility.h"

namespace care {
namespace {

namespace fs = std::filesystem;

constexpr char kPartName[] = ".download.part";

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

std::string SuggestedFileName(const std::string& finalUrl, const std::string& contentDisposition) {
  std::string name;
  if (const std::size_t at = contentDisposition.find("filename="); at != std::string::npos) {
    name = contentDisposition.substr(at + 9);
    name = Unquoted(name.substr(0, name.find(';')));
  } else {
    std::string path = finalUrl.substr(0, finalUrl.find_first_of("?#"));
    if (const std::size_t scheme = path.find("://"); scheme != std::string::npos) {
      const std::size_t slash = path.find('/', scheme + 3);
      path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    name = path.substr(path.rfind('/') + 1);
  }
  return IsPlainFileName(name) ? name : std::string(kFallbackFileName);
}

// What the worker and the loop share. `alive` goes false when the controller goes, so a late report does nothing.
// The worker keeps the latest counts here and has at most one report waiting on the loop: the sheet shows every
// change as soon as the loop runs, and a fast download does not flood the loop.
struct InstallerDownloadController::Transfer {
  std::atomic<bool> cancel = false;
  std::atomic<long long> received = 0;
  std::atomic<long long> expected = 0;
  std::atomic<bool> reportWaiting = false;
  bool alive = true;  // read and written on the loop's thread only
};

InstallerDownloadController::~InstallerDownloadController() { Stop(); }

void InstallerDownloadController::Stop() {
  if (transfer_) {
    transfer_->cancel = true;
    transfer_->alive = false;
  }
  if (worker_.joinable()) worker_.join();
  transfer_.reset();
}

void InstallerDownloadController::SetProgressIndicator(ProgressIndicator* indicator) {
  if (!indicator) return;
  progressIndicator_DownloadProgressIndicator = indicator;
  indicator->SetDoubleValue(0);
}

void InstallerDownloadController::StartDownload(const std::optional<std::string>& url, const std::string& folder) {
  if (!url || url->empty() || folder.empty()) return;
  string_DownloadDestination = folder;
  Stop();
  int_ReceivedContentLength = int_ExpectedContentLength = 0;
  string_DownloadFilePath.clear();
  if (!update::CreateFolderAtPath(folder)) {
    if (id_Delegate) id_Delegate->InstallerDownloadDidFailWithError(std::nullopt);
    return;
  }
  auto transfer = std::make_shared<Transfer>();
  transfer_ = transfer;
  bool_IsDownloading = true;
  const std::string part = (fs::path(folder) / kPartName).string();
  std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::Current();
  worker_ = std::thread([this, transfer, loop, url = *url, part] {
    platform::http::Options options;
    options.cancel = &transfer->cancel;
    options.progress = [&](std::int64_t received, std::optional<std::int64_t> total) {
      transfer->expected = total.value_or(0);
      transfer->received = received;
      if (!transfer->reportWaiting.exchange(true)) {
        loop->Post([this, transfer] {
          transfer->reportWaiting = false;
          if (transfer->alive) Progress(transfer->received, transfer->expected);
        });
      }
      return true;
    };
    const platform::http::Result result = platform::http::Download(url, part, options);
    const bool ok = result.Ok() && result.response.status >= 200 && result.response.status < 300;
    std::string error = result.Ok() ? "The server answered " + std::to_string(result.response.status) + "."
                                    : std::string(platform::http::ErrorName(result.error));
    const auto found = result.response.headers.find("content-disposition");
    std::string disposition = found == result.response.headers.end() ? std::string() : found->second;
    loop->Post([this, transfer, ok, error, part, finalUrl = result.response.finalUrl, disposition] {
      if (transfer->alive) Finished(ok, error, part, finalUrl, disposition);
    });
  });
  if (id_Delegate) id_Delegate->InstallerDownloadDidBegin();
}

void InstallerDownloadController::Progress(long long received, long long expected) {
  if (int_ExpectedContentLength <= 0 && expected > 0) {
    int_ExpectedContentLength = expected;
    if (progressIndicator_DownloadProgressIndicator) {
      progressIndicator_DownloadProgressIndicator->SetIndeterminate(false);
      progressIndicator_DownloadProgressIndicator->SetDoubleValue(0);
    }
  }
  // Without an announced length nothing is counted.
  if (int_ExpectedContentLength <= 0) return;
  int_ReceivedContentLength = received;
  if (progressIndicator_DownloadProgressIndicator) {
    progressIndicator_DownloadProgressIndicator->SetDoubleValue(static_cast<double>(int_ReceivedContentLength) /
                                                                int_ExpectedContentLength);
  }
}

void InstallerDownloadController::Finished(bool ok, const std::string& error, const std::string& part,
                                           const std::string& finalUrl, const std::string& disposition) {
  if (worker_.joinable()) worker_.join();
  transfer_.reset();
  bool_IsDownloading = false;
  progressIndicator_DownloadProgressIndicator = nullptr;
  std::string failure = error;
  if (ok) {
    // The server names the file, but only as a plain name inside our folder.
    string_DownloadFilePath =
        (fs::path(string_DownloadDestination) / SuggestedFileName(finalUrl, disposition)).string();
    // Flushed first, and an older download of that name lends it its mode, as every replacement does.
    if (platform::ReplaceWithFile(part, string_DownloadFilePath) != platform::kNoErr) {
      ok = false;
      failure = "The download could not be put in its place.";
      string_DownloadFilePath.clear();
    }
  }
  if (!ok) unlink(part.c_str());
  if (!id_Delegate) return;
  if (ok) {
    id_Delegate->InstallerDownloadDidFinish();
  } else {
    id_Delegate->InstallerDownloadDidFailWithError(failure);
  }
}

void InstallerDownloadController::DownloadCancel() {
  if (!bool_IsDownloading) return;
  bool_IsDownloading = false;
  Stop();
}

}  // namespace care
