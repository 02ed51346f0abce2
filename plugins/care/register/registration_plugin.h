// The product-registration plug-in: it asks the host for the printer and the computer, and opens the maker's
// registration page for them in the user's browser. It has no window and ends as soon as it is shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/carehost/api/rlk_protocol.h"
#include "plugins/care/register/registration_query.h"

namespace registerplugin {

// What the plug-in needs of its surroundings: the redirect service's "…/redirect.aspx" (a setting of the bundle),
// the browser, and the diagnostic log, which writes only when the debug file switches it on.
struct Surroundings {
  std::string redirectBase;
  std::function<void(const std::string& url)> openUrl;
  std::function<void(const std::string& line)> log;
};

class OlgPluginController final : public carehost::RlkProtocol, public carehost::MXPIOCallRequestDelegate {
 public:
  // Always a plug-in: asked, the host's answers are in before this returns.
  static std::unique_ptr<OlgPluginController> MakeInstance(carehost::RlkHostProtocol* host, Surroundings surroundings);

  void OrderFront(carehost::RlkHostProtocol& host) override;
  void IOCallRequestDidReceiveObject(const carehost::MXPIOCallRequest& request,
                                     const std::optional<carehost::PropertyList>& object) override;

  const std::optional<OlgSeverAccessDataModel>& ServerAccessModel() const { return serverAccessModel_; }

 private:
  explicit OlgPluginController(Surroundings surroundings) : surroundings_(std::move(surroundings)) {}
  void SetHost(carehost::RlkHostProtocol* host) { host_ = host; }
  void InitalizeIOCall();
  bool HasWhatTheQueryNeeds() const {
    return !deviceID_String_.empty() && !language_String_.empty() && !regione_String_.empty();
  }

  carehost::RlkHostProtocol* host_ = nullptr;
  std::string deviceID_String_;
  std::string serialID_String_;
  std::string language_String_;
  std::string regione_String_;
  bool internetConnection_ = false;
  Surroundings surroundings_;
  std::optional<OlgSeverAccessDataModel> serverAccessModel_;
};

}  // namespace registerplugin
