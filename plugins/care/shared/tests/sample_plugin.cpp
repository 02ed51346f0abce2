// The least plug-in of CareHost. Its factory asks the host for the printer's device ID and makes nothing when the
// host knows none or names "none"; shown, it asks for the serial and ends, completed when the host knew one. For a
// device ID that ends in "-Wait", a copy named SurveyPlugin.plugin stays shown instead, so that a window test sees
// the host's list while a plug-in runs.
#include <memory>
#include <optional>
#include <string>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"

namespace {

using carehost::MXPIOCallRequest;
using carehost::PropertyList;

class Answer final : public carehost::MXPIOCallRequestDelegate {
 public:
  void IOCallRequestDidReceiveObject(const MXPIOCallRequest&, const std::optional<PropertyList>& object) override {
    const std::string* text = object ? object->As<std::string>() : nullptr;
    value = text ? std::optional(*text) : std::nullopt;
  }
  std::optional<std::string> value;
};

std::optional<std::string> Ask(carehost::RlkHostProtocol& host, std::string_view key) {
  Answer answer;
  if (!host.IoCall().Load(host.RequestWithKey(key, 30.0, &answer, {}))) return std::nullopt;
  return answer.value;
}

class SamplePlugin final : public carehost::RlkProtocol {
 public:
  explicit SamplePlugin(bool stays) : stays_(stays) {}
  void OrderFront(carehost::RlkHostProtocol& host) override {
    if (!stays_) carehost::PostPluginDidEnd(Ask(host, carehost::kKeySerialID).has_value(), this);
  }

 private:
  bool stays_;
};

bool Stays(const std::string& deviceID) {
  const platform::BundlePtr self = platform::ThisBundle();
  return deviceID.ends_with("-Wait") && self && self->FileName() == "SurveyPlugin.plugin";
}

}  // namespace

OLVEX_EXPORT carehost::RlkProtocol* RlkProtocolMakeInstance(carehost::RlkHostProtocol* host) {
  return platform::ExportGuard(static_cast<carehost::RlkProtocol*>(nullptr), [host]() -> carehost::RlkProtocol* {
    if (!host) return nullptr;
    const auto deviceID = Ask(*host, carehost::kKeyDeviceID);
    if (!deviceID || deviceID->empty() || *deviceID == "none") return nullptr;
    return new SamplePlugin(Stays(*deviceID));
  });
}
