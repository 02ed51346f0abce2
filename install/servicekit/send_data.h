// Synchronous exchanges with the maker's redirect service: a request's reply, and the address that a redirection
// finally lands on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace servicekit {

class ServerAccessSendDataController {
 public:
  // The reply's body; "POST" when the method is empty; absent without an address or on a failure.
  static std::optional<std::string> SendSynchronousRequestToServer(const std::optional<std::string>& url,
                                                                   std::string_view method, std::string_view body,
                                                                   long* status = nullptr);
  // Where a POST to the address ends after its redirections; absent on a failure.
  static std::optional<std::string> GoOlvexAccess(const std::optional<std::string>& url, std::string_view body = {});
  // The redirect service answers at `base` + "/redirect.aspx?".
  static bool IsInternetConnection(const std::string& base);
  static bool IsStatusCodeSuccessful(long code) { return code >= 200 && code <= 299; }
};

}  // namespace servicekit
