#include "install/servicekit/send_data.h"

#include <chrono>

#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"

namespace servicekit {
namespace {

constexpr std::string_view kContentType = "application/x-unknown";

platform::http::Result Exchange(const std::string& url, std::string_view method, std::string_view body,
                                platform::http::Options options = {}) {
  if (method.empty() || method == "POST") return platform::http::Post(url, body, kContentType, options);
  options.headers["Content-Type"] = std::string(kContentType);
  return platform::http::Get(url, options);
}

}  // namespace

std::optional<std::string> ServerAccessSendDataController::SendSynchronousRequestToServer(
    const std::optional<std::string>& url, std::string_view method, std::string_view body, long* status) {
  if (!url || url->empty()) return std::nullopt;
  // The reply and its status go back to the caller, who judges them (`IsStatusCodeSuccessful`); redirections within
  // the host are followed, as a browser does.
  platform::http::Options options;
  options.anyStatus = true;
  options.followRedirects = true;
  const platform::http::Result result = Exchange(*url, method, body, options);
  if (status) *status = result.response.status;
  if (!result.Ok() || result.response.status == 0) return std::nullopt;
  return result.response.body;
}

std::optional<std::string> ServerAccessSendDataController::GoOlvexAccess(const std::optional<std::string>& url,
                                                                         std::string_view body) {
  if (!url || url->empty()) return std::nullopt;
  // The redirect service sends the query on to whichever server of the maker serves it; only the address where it
  // ends is taken from here, and never over plain http.
  platform::http::Options options;
  options.followRedirects = true;
  options.redirectHosts = {std::string(platform::http::kAnyHost)};
  // The answer is where the redirections end, not the page found there, which nothing reads.
  options.anyStatus = true;
  const platform::http::Result result = Exchange(*url, "POST", body, options);
  if (!result.Ok() || result.response.status == 0 || result.response.finalUrl.empty()) return std::nullopt;
  return result.response.finalUrl;
}

// What the worker and the loop share; `alive` goes false when the connection is stopped.
struct ServerAccessSendDataController::Running {
  std::atomic<bool> cancel = false;
  bool alive = true;  // on the loop's thread only
};

ServerAccessSendDataController::~ServerAccessSendDataController() { StopConnection(); }

bool ServerAccessSendDataController::StartConnection(const std::string& url, std::string_view body) {
  return StartConnection(SendDataRequest{.url = url, .method = "POST", .body = std::string(body)});
}

bool ServerAccessSendDataController::StartConnection(const std::optional<SendDataRequest>& request) {
  StopConnection();
  if (!request || request->url.empty()) return false;
  _urlRequest = request;
  auto running = std::make_shared<Running>();
  running_ = running;
  std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::Current();
  worker_ = std::thread([this, running, loop, request = *request] {
    platform::http::Options options;
    options.cancel = &running->cancel;
    // The connection's client is handed the response with its status, and judges it; redirections within the host
    // are followed, as a browser does.
    options.anyStatus = true;
    options.followRedirects = true;
    const platform::http::Result result = Exchange(request.url, request.method, request.body, options);
    SendDataResponse response{
        .status = result.response.status, .finalUrl = result.response.finalUrl, .headers = result.response.headers};
    const bool ok = result.Ok() && result.response.status != 0;
    loop->Post([this, running, ok, response = std::move(response), body = result.response.body]() mutable {
      if (running->alive) Finished(ok, std::move(response), std::move(body));
    });
  });
  return true;
}

void ServerAccessSendDataController::StopConnection() {
  if (running_) {
    running_->cancel = true;
    running_->alive = false;
  }
  if (worker_.joinable()) worker_.join();
  running_.reset();
}

void ServerAccessSendDataController::Finished(bool ok, SendDataResponse response, std::string body) {
  if (worker_.joinable()) worker_.join();
  running_.reset();
  if (ok) {
    _urlResponse = std::move(response);
    _receiveData = std::move(body);
    if (_delegate) _delegate->ConnectionDidFinish(*this);
    return;
  }
  // A failure is waited on as often as asked, and then nothing more happens: no new start and no report.
  if (_retryCount < _numberOfTimesRetry) {
    ++_retryCount;
    platform::RunLoop::Current()->RunFor(
        std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(_retryInterval)));
  }
}

bool ServerAccessSendDataController::IsInternetConnection(const std::string& base) {
  long status = 0;
  const auto reply = SendSynchronousRequestToServer(base + "/redirect.aspx?", "GET", {}, &status);
  return reply.has_value() && status != 0;
}

}  // namespace servicekit
