// The host's side of the plug-in protocol: it loads the plug-in bundles, owns what their factories make, and answers
// their requests at once.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/carehost/api/rlk_protocol.h"
#include "apps/carehost/redirect_access.h"

namespace carehost {

class TmoPluginController;

class HostIOCall final : public MXPIOCall {
 public:
  explicit HostIOCall(TmoPluginController& manager) : manager_(manager) {}
  bool Load(std::shared_ptr<MXPIOCallRequest> request) override;
  bool Cancel(const std::shared_ptr<MXPIOCallRequest>&) override { return true; }

 private:
  TmoPluginController& manager_;
  std::shared_ptr<MXPIOCallRequest> request_;  // the last one, until the next
};

class TmoPluginController final : public RlkHostProtocol {
 public:
  TmoPluginController();
  ~TmoPluginController() override;

  // Empty values change nothing.
  void SetDeviceID(const std::string& deviceID);
  void SetSerialID(const std::string& serialID);
  const std::string& DeviceID() const { return deviceID_; }
  const std::string& SerialID() const { return serialID_; }

  // True when the bundle's factory made an instance, which replaces the one before.
  bool LoadPluginWithPath(const std::string& path);
  void LaunchPlugin();
  // Code -> bundle path, and the codes to load: the codes that loaded, in the list's order.
  std::vector<int> LoadPlugins(const std::map<int, std::string>& paths, const std::vector<int>& codes);
  void LaunchPluginWithKey(int code);

  bool CheckSupportConditionInfoKey(std::string_view key) const;
  std::optional<PropertyList> DidConditionReplyWithKeyword(std::string_view key);

  // The redirect service's base address and the query's answer, through the debug file first.
  void SetRedirectBase(std::string base) { redirectBase_ = std::move(base); }
  std::optional<std::string> GoOlvexAccess(const std::string& cti);

  std::shared_ptr<MXPIOCallRequest> RequestWithKey(std::string_view key, double timeoutInterval,
                                                   MXPIOCallRequestDelegate* delegate, PropertyList userInfo) override;
  MXPIOCall& IoCall() override;

 private:
  std::unique_ptr<RlkProtocol> LoadOne(const std::string& path);

  std::unique_ptr<RlkProtocol> myPlugin_;
  std::unique_ptr<HostIOCall> iocall_;
  std::vector<std::string> supportIocallList_;
  std::optional<TmoRDServerAccessDataModel> serverAccessDataModel_;
  std::string deviceID_;
  std::string serialID_;
  std::map<int, std::unique_ptr<RlkProtocol>> pluginDictionary_;
  std::string redirectBase_;
};

}  // namespace carehost
