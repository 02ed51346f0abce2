#include "install/servicekit/send_data.h"

#include "platform/http/api/http.h"

namespace servicekit {
namespace {

constexpr std::string_view kContentType = "application/x-unknown";

platform::http::Result Exchange(const std::string& url, std::string_view method, std::string_view body) {
  platform::http::Options options;
  if (method.empty() || method == "POST") return platform::http::Post(url, body, kContentType, options);
  options.headers["Content-Type"] = std::string(kContentType);
  return platform::http::Get(url, options);
}

}  // namespace

std::optional<std::string> ServerAccessSendDataController::SendSynchronousRequestToServer(
    const std::optional<std::string>& url, std::string_view method, std::string_view body, long* status) {
  if (!url || url->empty()) return std::nullopt;
  const platform::http::Result result = Exchange(*url, method, body);
  if (status) *status = result.response.status;
  if (!result.Ok() || result.response.status == 0) return std::nullopt;
  return result.response.body;
}

std::optional<std::string> ServerAccessSendDataController::GoOlvexAccess(const std::optional<std::string>& url,
                                                                         std::string_view body) {
  if (!url || url->empty()) return std::nullopt;
  const platform::http::Result result = Exchange(*url, "POST", body);
  if (!result.Ok() || result.response.status == 0 || result.response.finalUrl.empty()) return std::nullopt;
  return result.response.finalUrl;
}

bool ServerAccessSendDataController::IsInternetConnection(const std::string& base) {
  long status = 0;
  const auto reply = SendSynchronousRequestToServer(base + "/redirect.aspx?", "GET", {}, &status);
  return reply.has_value() && status != 0;
}

}  // namespace servicekit
