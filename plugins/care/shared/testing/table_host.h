// A host for the care plug-ins' tests that answers every request at once from a table: the value under the
// request's key, or nothing for a key that it lacks. It remembers the keys that it was asked, in order.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/carehost/api/rlk_protocol.h"

namespace care::testing {

class TableHost final : public carehost::RlkHostProtocol, public carehost::MXPIOCall {
 public:
  TableHost() = default;
  explicit TableHost(std::map<std::string, carehost::PropertyList> answers) : answers_(std::move(answers)) {}
  // Text answers, the common case.
  explicit TableHost(const std::map<std::string, std::string>& texts) {
    for (const auto& [key, text] : texts) answers_.emplace(key, carehost::PropertyList(text));
  }

  std::shared_ptr<carehost::MXPIOCallRequest> RequestWithKey(std::string_view key, double timeout,
                                                             carehost::MXPIOCallRequestDelegate* delegate,
                                                             carehost::PropertyList userInfo) override {
    return std::make_shared<carehost::MXPIOCallRequest>(std::string(key), timeout, delegate, std::move(userInfo));
  }
  carehost::MXPIOCall& IoCall() override { return *this; }
  bool Load(std::shared_ptr<carehost::MXPIOCallRequest> request) override {
    asked.push_back(request->Key());
    const auto found = answers_.find(request->Key());
    request->Delegate()->IOCallRequestDidReceiveObject(
        *request, found == answers_.end() ? std::nullopt : std::optional(found->second));
    return true;
  }
  bool Cancel(const std::shared_ptr<carehost::MXPIOCallRequest>&) override { return true; }

  std::vector<std::string> asked;

 private:
  std::map<std::string, carehost::PropertyList> answers_;
};

}  // namespace care::testing
