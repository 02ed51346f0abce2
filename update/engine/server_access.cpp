#include "update/engine/api/server_access.h"

#include <algorithm>
#include <thread>

#include "platform/http/api/http.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {

PropertyList ErrorToPlist(const RequestError& error) {
  PropertyList value;
  value.Set("domain", Text(error.domain));
  value.Set("code", Number(error.code));
  if (!error.reason.empty()) value.Set("reason", Text(error.reason));
  return value;
}

std::optional<RequestError> ErrorFromPlist(const PropertyList* value) {
  if (!value) return std::nullopt;
  const auto domainText = TextOf(*value, "domain");
  const auto code = IntegerOf(*value, "code");
  if (!domainText || !code) return std::nullopt;
  return RequestError{*domainText, static_cast<int>(*code), TextOf(*value, "reason").value_or("")};
}

std::optional<RequestError> ErrorOf(const Notification& notification) {
  return ErrorFromPlist(notification.userInfo.Find(kRequestErrorKey));
}

std::optional<std::string> RequestNameOf(const Notification& notification) {
  return TextOf(notification.userInfo, kRequestNameKey);
}

Request::Request(Worker* worker, std::optional<std::string> name) : worker_(worker), name_(std::move(name)) {}

platform::http::Session* Request::Connections() const { return worker_ ? &worker_->Connections() : nullptr; }

platform::http::Options Request::ExchangeOptions() const {
  platform::http::Options options;
  options.session = Connections();
  options.cancel = CancelFlag();
  return options;
}

bool Request::IsOnline() const { return worker_ ? worker_->IsOnline() : IsNetworkConnecting(); }

PropertyList Request::RequestResult() const {
  PropertyList result;
  if (name_) result.Set(kRequestNameKey, Text(*name_));
  if (const auto error = Error()) result.Set(kRequestErrorKey, ErrorToPlist(*error));
  return result;
}

void Request::SetRequestError(const std::optional<RequestError>& error) {
  const std::lock_guard lock(errorMutex_);
  if (!error_ && error) error_ = error;
}

std::optional<RequestError> Request::Error() const {
  const std::lock_guard lock(errorMutex_);
  return error_;
}

void Request::PostStart() {
  if (started_.exchange(true)) return;
  const std::string_view name = StartNotificationName();
  if (name.empty()) return;
  NotificationCenter::Default().Post(
      {.name = std::string(name), .object = worker_, .userInfo = RequestInfo().value_or(PropertyList())});
}

// A request run in place, without a worker (the research application's download and install), tells no one of its
// start, end or pause: the main window would take its end for one of its own installs.
void Request::SendStart() {
  // Posted already when the previous request's end handed this one over.
  if (!worker_ || started_ || StartNotificationName().empty()) return;
  RunOnMainAndWait([&] { PostStart(); });
}

void Request::SendEnd() {
  const std::string_view name = EndNotificationName();
  if (!worker_ || name.empty()) return;
  // Only the request that the worker runs hands the next one over; one run elsewhere (inside another, or without
  // a worker) just posts its end.
  const bool working = worker_ && worker_->CurrentRequest().get() == this;
  RunOnMainAndWait([&] {
    NotificationCenter::Default().Post({.name = std::string(name), .object = worker_, .userInfo = RequestResult()});
    if (working) worker_->StartNextRequest();
  });
}

void Request::SendPause() {
  const std::string_view name = PauseNotificationName();
  if (!worker_ || name.empty()) return;
  RunOnMainAndWait([&] {
    NotificationCenter::Default().Post({.name = std::string(name), .object = this, .userInfo = RequestResult()});
  });
}

int ExchangeFailureCode(platform::http::Error error) {
  using platform::http::Error;
  switch (error) {
    case Error::kCancelled: return failure::kCancelled;
    case Error::kCertificate: return failure::kUntrusted;
    case Error::kTimedOut: return failure::kTooSlow;
    case Error::kTooLarge: return failure::kTooLarge;
    case Error::kConnectionLost: return failure::kCutShort;
    case Error::kRedirectRefused:
    case Error::kTooManyRedirects: return failure::kRedirected;
    case Error::kNoSpace: return failure::kNoSpace;
    default: return failure::kUnreachable;
  }
}

int ExchangeFailureCode(const platform::http::Result& result) {
  const long status = result.response.status;
  if (result.error == platform::http::Error::kStatus && status >= 300 && status < 400 && status != 304)
    return failure::kRedirected;
  return ExchangeFailureCode(result.error);
}

int ListFailureCode(const platform::http::Result& result) {
  const int code = ExchangeFailureCode(result);
  return result.error == platform::http::Error::kStatus && code != failure::kRedirected ? failure::kUnreadable : code;
}

std::optional<std::string> DownloadWithUrl(const std::optional<std::string>& url, std::optional<RequestError>& error,
                                           platform::http::Session* session, const std::atomic<bool>* cancel) {
  if (!url || url->empty()) {
    error = RequestError{std::string(domain::kModelList), 5, "no address"};
    return std::nullopt;
  }
  WriteLog("--- Access:[" + *url + "]");
  const auto fetch = [&]() -> std::optional<std::string> {
    platform::http::Options options;
    options.session = session;
    options.cancel = cancel;
    const platform::http::Result result = platform::http::Get(*url, options);
    if (!result.Ok()) {
      // A reply of no success is nobody's list: it is neither returned nor cached.
      error = RequestError{std::string(domain::kModelList), ListFailureCode(result), result.message};
      return std::nullopt;
    }
    return result.response.body;
  };
  if (SettingModeManager::Shared().IsUseCache()) {
    if (const auto key = UrlQuery(*url)) {
      CacheManager& cache = CacheManager::Shared();
      if (!cache.IsCacheExist(*key) || cache.IsNeedCacheUpdate(*key)) {
        auto body = fetch();
        cache.CacheData(body, *key);
        return body;
      }
      return cache.DataFromCache(*key);
    }
  }
  return fetch();
}

Worker::Worker() {
  // The worker lives as long as the process; its thread ends with it.
  std::thread([this] { ExecuteRequests(); }).detach();
}

void Worker::PutRequest(std::shared_ptr<Request> request) {
  if (!request) return;
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
  }
  work_.notify_all();
}

std::size_t Worker::NumOfRequests() const {
  const std::lock_guard lock(mutex_);
  return queue_.size() + (working_ ? 1 : 0);
}

void Worker::ExecuteRequests() {
  for (;;) {
    std::shared_ptr<Request> request;
    {
      std::unique_lock lock(mutex_);
      // A request that the last one's end handed over is the working one already, its start posted.
      if (!working_) {
        work_.wait(lock, [&] { return !queue_.empty(); });
        working_ = queue_.front();
        queue_.pop_front();
      }
      request = working_;
    }
    request->Execute();
    bool idle = false;
    {
      const std::lock_guard lock(mutex_);
      idle = working_ == request && queue_.empty();
    }
    // A request queued meanwhile just opens a connection anew, and reads the interfaces again.
    if (idle) {
      connections_.Close();
      online_.reset();
    }
    {
      const std::lock_guard lock(mutex_);
      if (working_ == request) working_.reset();
    }
  }
}

void Worker::StartNextRequest() {
  std::shared_ptr<Request> next;
  {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    next = queue_.front();
    queue_.pop_front();
    working_ = next;
  }
  next->PostStart();
}

bool Worker::IsOnline() {
  if (!online_) online_ = IsNetworkConnecting();
  return *online_;
}

void Worker::CancelWorkingRequest() {
  // Held while it is told, so that a request that ends meanwhile is not freed under its cancel.
  if (const std::shared_ptr<Request> request = CurrentRequest()) {
    request->cancelRequested_ = true;
    request->Cancel();
  }
}

void Worker::CancelAllRequest() {
  {
    const std::lock_guard lock(mutex_);
    queue_.clear();
  }
  CancelWorkingRequest();
}

std::shared_ptr<Request> Worker::CurrentRequest() const {
  const std::lock_guard lock(mutex_);
  return working_;
}

ServerAccessAgent& ServerAccessAgent::Shared() {
  static ServerAccessAgent agent;
  return agent;
}

Worker* ServerAccessAgent::CurrentWorker() {
  const std::lock_guard lock(mutex_);
  return worker_;
}

QueueResult ServerAccessAgent::Queue(const std::function<std::shared_ptr<Request>(Worker*)>& make) {
  Worker* worker = nullptr;
  {
    const std::lock_guard lock(mutex_);
    if (!worker_) worker_ = new Worker();
    worker = worker_;
  }
  std::shared_ptr<Request> request = make ? make(worker) : nullptr;
  if (!request) return RequestError{std::string(domain::kAgent), 2, "the request could not be made"};
  worker->PutRequest(std::move(request));
  return std::nullopt;
}

QueueResult ServerAccessAgent::RequestToModelList() {
  return Queue([](Worker* worker) { return std::make_shared<ModelListRequest>(worker); });
}

QueueResult ServerAccessAgent::RequestToSoftwareList() {
  return Queue([](Worker* worker) { return std::make_shared<SoftwareListRequest>(worker); });
}

QueueResult ServerAccessAgent::RequestToSoftwareInformation(const std::string& name) {
  return Queue([&](Worker* worker) { return std::make_shared<SoftwareInformationRequest>(worker, name); });
}

QueueResult ServerAccessAgent::RequestToDownloadSoftware(const std::string& name) {
  return Queue([&](Worker* worker) { return std::make_shared<DownloadSoftwareRequest>(worker, name); });
}

QueueResult ServerAccessAgent::RequestToInstallSoftware(const std::optional<std::string>& name) {
  if (!name) return RequestError{std::string(domain::kAgent), 2, "no software named"};
  const std::string ownKey = Profile().selfUpdateKey ? SoftwareKeyToUpdateSelf() : OwnSoftwareKey();
  if (!ownKey.empty() && *name == ownKey) {
    return Queue([&](Worker* worker) { return std::make_shared<InstallOwnSoftwareRequest>(worker, *name); });
  }
  return Queue([&](Worker* worker) { return std::make_shared<InstallSoftwareRequest>(worker, *name); });
}

QueueResult ServerAccessAgent::RequestToDriverInformation() {
  if (!Profile().driverInformation) return RequestError{std::string(domain::kAgent), 2, "no driver information here"};
  return Queue([](Worker* worker) { return std::make_shared<DriverUpdateRequest>(worker); });
}

QueueResult ServerAccessAgent::RequestRCXFileList() {
  return Queue([](Worker* worker) { return std::make_shared<RcxFileListRequest>(worker); });
}

QueueResult ServerAccessAgent::RequestFirmwareInformation() {
  return Queue([](Worker* worker) { return std::make_shared<FirmwareInformationRequest>(worker); });
}

QueueResult ServerAccessAgent::RequestToRCXFileFromServer(const std::string& model) {
  return Queue([&](Worker* worker) { return std::make_shared<DownloadRcxFileRequest>(worker, model); });
}

QueueResult ServerAccessAgent::RequestToFirmwareVersion(const std::string& queue, const std::string& mdl) {
  return Queue([&](Worker* worker) { return std::make_shared<FirmwareVersionRequest>(worker, queue, mdl); });
}

QueueResult ServerAccessAgent::RequestToScannerFirmwareVersion(const FirmwareScanner& scanner) {
  if (!Profile().scannerFirmware) return RequestError{std::string(domain::kAgent), 2, "no scanner firmware here"};
  return Queue([&](Worker* worker) { return std::make_shared<FirmwareVersionRequest>(worker, scanner); });
}

QueueResult ServerAccessAgent::RequestLaunchApplication(const std::string& path) {
  return Queue([&](Worker* worker) { return std::make_shared<LaunchApplicationRequest>(worker, path); });
}

QueueResult ServerAccessAgent::RequestToCheckInvitation() {
  return Queue([](Worker* worker) { return std::make_shared<InvitationCheckRequest>(worker); });
}

template <class Single>
static QueueResult EachInTurn(const std::vector<std::string>& names, Single single) {
  for (const std::string& name : names) {
    if (QueueResult error = single(name)) return error;
  }
  return std::nullopt;
}

QueueResult ServerAccessAgent::RequestToSoftwareInformation(const std::vector<std::string>& names) {
  return EachInTurn(names, [this](const std::string& name) { return RequestToSoftwareInformation(name); });
}

QueueResult ServerAccessAgent::RequestToDownloadSoftware(const std::vector<std::string>& names) {
  return EachInTurn(names, [this](const std::string& name) { return RequestToDownloadSoftware(name); });
}

QueueResult ServerAccessAgent::RequestToInstallSoftware(const std::vector<std::string>& names) {
  return EachInTurn(names, [this](const std::string& name) { return RequestToInstallSoftware(name); });
}

void ServerAccessAgent::CancelCurrentRequest() {
  if (Worker* worker = CurrentWorker()) worker->CancelWorkingRequest();
}

void ServerAccessAgent::CancelAllRequest() {
  if (Worker* worker = CurrentWorker()) worker->CancelAllRequest();
}

std::string ServerAccessAgent::DownloadFolderPath() const { return update::DownloadFolderPath(); }

int ServerAccessAgent::AlertMessageTypeWithError(const std::optional<RequestError>& error) {
  if (!error) return 0;
  const std::string& d = error->domain;
  const int code = error->code;
  if (d == domain::kAgent && code == 2) return 5000;
  if ((d == domain::kSoftwareList || d == domain::kModelList || d == domain::kSoftwareInformation) && code == 4) {
    return 3000;
  }
  if (d == domain::kDownloadSoftware && code == 4) return 3000;
  if (d == domain::kDownloadSoftware && code == 8) return 3001;
  // How an exchange of the road failed, each with its own sentence.
  if (d == domain::kSoftwareList || d == domain::kModelList || d == domain::kSoftwareInformation ||
      d == domain::kDownloadSoftware || d == domain::kRcxFileList || d == domain::kFirmwareInformation ||
      d == domain::kDownloadRcxFile) {
    switch (code) {
      case failure::kUntrusted: return 3003;
      case failure::kTooSlow: return 3004;
      case failure::kTooLarge: return 3005;
      case failure::kCutShort: return 3006;
      case failure::kRedirected: return 3007;
      case failure::kNoSpace: return 3002;
      case failure::kNoFolder: return 3009;
      default: break;
    }
  }
  if ((d == domain::kSoftwareList || d == domain::kModelList) && code == failure::kUnreadable) return 3008;
  if (d == domain::kInstallSoftware && code == unpack::kTooLarge) return 5003;
  if (d == domain::kInstallSoftware && code == unpack::kNoRoom) return 3002;
  if (d == domain::kInstallSoftware && code == unpack::kRefused) return 5010;
  if (d == domain::kInstallSoftware && code == install::kOlderRefused) return 5005;
  if (d == domain::kInstallSoftware && code == install::kNoStaging) return 5006;
  if (d == domain::kInstallSoftware && code == install::kBusy) return 5007;
  if (d == domain::kInstallSoftware && code == install::kNoRoom) return 5008;
  if (d == domain::kInstallSoftware && code == install::kOutsideInstallation) return 5009;
  if (d == domain::kInstallSoftware && (code == 9 || (code >= 11 && code <= 16))) return 5001;
  // A file of a kind that cannot be installed, or not in the way its information says: nothing of it was installed,
  // which the end of the run must not read as handled.
  if (d == domain::kInstallSoftware && code == 5) return 5004;
  return 0;
}

}  // namespace update
