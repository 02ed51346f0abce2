// Downloads one package into the user's private download folder, with progress and one retry.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/core/api/clock.h"
#include "platform/core/api/draft.h"
#include "platform/http/api/http.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/usage_log.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

// A download may pass the size that the list gives it by this much and twice over, no more: the list and the package
// come from the same server, and a package that grows past its size is not the one the list offered.
constexpr std::int64_t kDownloadSlackBytes = std::int64_t{8} << 20;
// How often the pause before the second attempt looks at the cancel.
constexpr platform::Duration kCancelPoll = std::chrono::milliseconds(50);

RequestError DownloadError(int code, std::string reason) {
  return RequestError{std::string(domain::kDownloadSoftware), code, std::move(reason)};
}

// The name the server suggests: the reply's file name, else the last part of the address that answered.
std::string SuggestedFileName(const platform::http::Response& response) {
  if (const auto found = response.headers.find("content-disposition"); found != response.headers.end()) {
    const std::string& value = found->second;
    if (const std::size_t at = value.find("filename="); at != std::string::npos) {
      std::string name = value.substr(at + 9);
      if (const std::size_t end = name.find(';'); end != std::string::npos) name.resize(end);
      return Trim(name, " \t\"");
    }
  }
  std::string path = response.finalUrl;
  if (const std::size_t query = path.find_first_of("?#"); query != std::string::npos) path.resize(query);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(slash + 1);
}

}  // namespace

std::optional<PropertyList> DownloadSoftwareRequest::RequestInfo() const {
  if (!UniqueSoftwareName()) return std::nullopt;
  PropertyList info;
  info.Set(kRequestNameKey, Text(*UniqueSoftwareName()));
  return info;
}

bool DownloadSoftwareRequest::Attempt(const std::string& url) {
  const std::string name = UniqueSoftwareName().value_or("");
  // The software's name becomes a folder name: names that would leave the download folder are refused.
  if (!IsSafeComponent(name)) {
    SetRequestError(RequestError{std::string(domain::kFileManager), 4, "unsafe software name"});
    return false;
  }
  const std::string base = UsableDownloadFolder();
  const std::string folder = JoinPath(base, name);
  if (base.empty() || !CreateFolders(folder, 0700)) {
    WriteLog("*** The download folder [" + DownloadFolderPath() + "] is taken or cannot be made.");
    SetRequestError(DownloadError(failure::kNoFolder, "the download folder is taken or cannot be made"));
    return false;
  }
  // Each copy of the engine writes its own partial file: two at once (two UpdateCenters, say) never write one file
  // between them, and one whose rename came first never takes the other's half as its package. The partial that a
  // killed copy left is swept here.
  platform::Result<platform::Draft> reserved = platform::Draft::Reserve(JoinPath(folder, ".download"));
  if (!reserved) {
    SetRequestError(DownloadError(failure::kNoFolder, "the download folder is taken or cannot be made"));
    return false;
  }
  const std::string partial = reserved->Path();
  platform::http::Options options;
  options.cancel = &cancelled_;
  options.stallTimeout = std::chrono::seconds(30);
  options.session = Connections();
  if (const auto megabytes = SoftwareTable::Shared().Size(name); megabytes && RealValue(*megabytes) > 0) {
    const double declared = RealValue(*megabytes) * 1024 * 1024;
    if (declared < static_cast<double>(platform::http::kMaxDownloadBytes))
      options.maxBytes = static_cast<std::int64_t>(declared) * 2 + kDownloadSlackBytes;
  }
  int lastPercent = -1;
  options.progress = [&](std::int64_t received, std::optional<std::int64_t> total) {
    const int percent =
        total && *total > 0 ? static_cast<int>(static_cast<double>(received) / static_cast<double>(*total) * 100) : 0;
    if (percent != lastPercent) {
      lastPercent = percent;
      PropertyList info;
      info.Set(kRequestNameKey, Text(name));
      info.Set(kDownloadProgressKey, Number(std::min(percent, 100)));
      void* self = this;
      PostToMain([info, self] {
        NotificationCenter::Default().Post(
            {.name = std::string(note::kDownloadSoftwareDidUpdateProgress), .object = self, .userInfo = info});
      });
    }
    return true;
  };
  const platform::http::Result result = platform::http::Download(url, partial, options);
  if (cancelled_) {
    unlink(partial.c_str());
    SetRequestError(DownloadError(1, "cancelled"));
    return false;
  }
  // Only a success's body is a package: an error page, a redirection or a part of the file is not written at all.
  if (!result.Ok()) {
    unlink(partial.c_str());
    lastFailure_ = result.message;
    lastFailureCode_ = ExchangeFailureCode(result);
    // A failure of the exchange that is no more than being unreachable stays the download's own failure.
    if (lastFailureCode_ == failure::kUnreachable) lastFailureCode_ = 8;
    return false;
  }
  const std::string suggested = SuggestedFileName(result.response);
  if (!IsSafeComponent(suggested) || suggested.starts_with(".")) {
    unlink(partial.c_str());
    lastFailure_ = "the server suggested an unsafe file name";
    lastFailureCode_ = 8;
    return false;
  }
  const std::string destination = JoinPath(folder, suggested);
  // Flushed before it takes its name: the package that a later run finds there is whole.
  if (platform::ReplaceWithFile(partial, destination) != platform::kNoErr) {
    unlink(partial.c_str());
    lastFailure_ = "the download could not be kept";
    lastFailureCode_ = 8;
    return false;
  }
  SoftwareTable::Shared().AddSoftwareInfoValue(Text(destination), "downloadFilePath", name);
  // FetchKit's build installs every download silently.
  if (Profile().fetchKitInstall) SoftwareTable::Shared().AddSoftwareInfoValue(Number(1), "SilentInstall", name);
  RunOnMainAndWait([&] { UsageLog::Shared().CountupDownloadedApplication(name); });
  return true;
}

void DownloadSoftwareRequest::Execute() {
  SendStart();
  const std::string name = UniqueSoftwareName().value_or("");
  WriteLog("Downlaod [" + name + "] start...");
  SoftwareTable& table = SoftwareTable::Shared();
  if (DriverInfoManager::Shared().IsDriverUpdateHeaderContent(name)) {
    WriteLog("[" + name + "] is Ignore item...");
  } else if (const auto existing = table.DownloadFilePath(name); existing && PathExists(*existing)) {
    // Downloaded earlier in this run.
  } else if (!IsNetworkConnecting()) {
    SetRequestError(DownloadError(4, "no network"));
  } else if (const auto url = table.DownloadUrl(name); !url || url->empty()) {
    SetRequestError(DownloadError(6, "no download address"));
  } else {
    for (int attempt = 0; attempt < 2 && !cancelled_ && !Error(); ++attempt) {
      if (attempt == 1) {
        // A cancel ends the pause as well: slept whole, it would hold the worker as long as the quit waits for it.
        const platform::Deadline pause{std::chrono::seconds(kDownloadRetrySeconds)};
        while (!cancelled_ && !pause.Passed()) platform::SleepFor(std::min(pause.Remaining(), kCancelPoll));
      }
      if (cancelled_) break;
      if (Attempt(*url)) break;
      if (attempt == 1 && !Error()) SetRequestError(DownloadError(lastFailureCode_, lastFailure_));
    }
    if (cancelled_) SetRequestError(DownloadError(1, "cancelled"));
  }
  if (const auto error = Error(); error && error->code != 1) {
    WriteLog("*** Request Error: Download Software [" + std::to_string(error->code) + "]");
  }
  SendEnd();
}

void DownloadSoftwareRequest::Cancel() {
  cancelled_ = true;
  SetRequestError(DownloadError(1, "cancelled"));
}

}  // namespace update
