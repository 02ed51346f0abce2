// Synchronous exchanges with the maker's redirect service: a request's reply, and the address that a redirection
// finally lands on.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace servicekit {

class ServerAccessSendDataController;

class ServerAccessSendDataDelegate {
 public:
  virtual ~ServerAccessSendDataDelegate() = default;
  virtual void ConnectionDidFinish(ServerAccessSendDataController&) {}
};

// A request as the connection keeps it.
struct SendDataRequest {
  std::string url;
  std::string method = "POST";
  std::string body;
};

struct SendDataResponse {
  long status = 0;
  std::string finalUrl;
  std::map<std::string, std::string> headers;
};

class ServerAccessSendDataController {
 public:
  ServerAccessSendDataController() = default;
  explicit ServerAccessSendDataController(ServerAccessSendDataDelegate* delegate) : _delegate(delegate) {}
  ~ServerAccessSendDataController();
  ServerAccessSendDataController(const ServerAccessSendDataController&) = delete;
  ServerAccessSendDataController& operator=(const ServerAccessSendDataController&) = delete;

  void SetDelegate(ServerAccessSendDataDelegate* delegate) { _delegate = delegate; }
  ServerAccessSendDataDelegate* Delegate() const { return _delegate; }
  void SetTimeoutInterval(double seconds) { _timeoutInterval = seconds; }
  double TimeoutInterval() const { return _timeoutInterval; }
  void SetRetryInterval(double seconds) { _retryInterval = seconds; }
  double RetryInterval() const { return _retryInterval; }
  void SetNumberOfTimesRetry(std::uint64_t times) { _numberOfTimesRetry = times; }
  std::uint64_t NumberOfTimesRetry() const { return _numberOfTimesRetry; }
  std::uint64_t RetryCount() const { return _retryCount; }

  // A POST of the body to the address; false when nothing started.
  bool StartConnection(const std::string& url, std::string_view body);
  // Stops a running connection first. The end comes on the starting thread's loop.
  bool StartConnection(const std::optional<SendDataRequest>& request);
  void StopConnection();
  const std::optional<SendDataRequest>& UrlRequest() const { return _urlRequest; }
  const std::optional<SendDataResponse>& UrlResponse() const { return _urlResponse; }
  const std::optional<std::string>& ReceiveData() const { return _receiveData; }

  // The reply's body; "POST" when the method is empty; absent without an address or on a failure.
  static std::optional<std::string> SendSynchronousRequestToServer(const std::optional<std::string>& url,
                                                                   std::string_view method, std::string_view body,
                                                                   long* status = nullptr);
  // Where a POST to the address ends after its redirections; absent on a failure.
  static std::optional<std::string> GoOlvexAccess(const std::optional<std::string>& url, std::string_view body = {});
  // The redirect service answers at `base` + "/redirect.aspx?".
  static bool IsInternetConnection(const std::string& base);
  static bool IsStatusCodeSuccessful(long code) { return code >= 200 && code <= 299; }

 private:
  struct Running;
  void Finished(bool ok, SendDataResponse response, std::string body);

  double _timeoutInterval = 60.0;
  double _retryInterval = 30.0;
  std::uint64_t _numberOfTimesRetry = 0;
  std::uint64_t _retryCount = 0;
  std::optional<SendDataRequest> _urlRequest;
  std::optional<SendDataResponse> _urlResponse;
  std::optional<std::string> _receiveData;
  ServerAccessSendDataDelegate* _delegate = nullptr;
  std::shared_ptr<Running> running_;
  std::thread worker_;
};

}  // namespace servicekit
