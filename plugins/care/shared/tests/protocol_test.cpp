// The plug-in protocol across a real bundle boundary: the sample plug-in's factory and its end notice.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

namespace {

using carehost::MXPIOCallRequest;
using carehost::PropertyList;

// Answers from a table, as the host does: at once, with a copy, and refuses keys it does not know.
class TableHost final : public carehost::RlkHostProtocol, public carehost::MXPIOCall {
 public:
  std::shared_ptr<MXPIOCallRequest> RequestWithKey(std::string_view key, double timeout,
                                                   carehost::MXPIOCallRequestDelegate* delegate,
                                                   PropertyList userInfo) override {
    return std::make_shared<MXPIOCallRequest>(std::string(key), timeout, delegate, std::move(userInfo));
  }
  carehost::MXPIOCall& IoCall() override { return *this; }
  bool Load(std::shared_ptr<MXPIOCallRequest> request) override {
    asked.push_back(request->Key());
    const auto found = answers.find(request->Key());
    if (found == answers.end()) return false;
    if (request->Delegate()) request->Delegate()->IOCallRequestDidReceiveObject(*request, found->second);
    return true;
  }
  bool Cancel(const std::shared_ptr<MXPIOCallRequest>&) override { return true; }

  std::map<std::string, std::optional<PropertyList>> answers;
  std::vector<std::string> asked;
};

carehost::RlkProtocolMakeInstanceFunction* SampleFactory() {
  platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(test::TestBundle("CareSamplePlugin.plugin")));
  if (!bundle) return nullptr;
  carehost::RlkProtocolMakeInstanceFunction* factory = nullptr;
  bundle->Bind(carehost::kMakeInstanceExport, factory);
  (void)bundle.Detach();  // the host never unloads a plug-in
  return factory;
}

TEST(CareProtocol, FactoryAsksTheHostAndTheEndNoticeCarriesItsBool) {
  auto* factory = SampleFactory();
  ASSERT_NE(factory, nullptr);

  TableHost host;
  host.answers[std::string(carehost::kKeyDeviceID)] = PropertyList(std::string("none"));
  EXPECT_EQ(factory(&host), nullptr) << "a factory that has nothing to show answers null";
  EXPECT_EQ(factory(nullptr), nullptr);

  host.answers[std::string(carehost::kKeyDeviceID)] = PropertyList(std::string("PX-101"));
  std::unique_ptr<carehost::RlkProtocol> plugin(factory(&host));
  ASSERT_NE(plugin, nullptr);

  std::vector<std::optional<bool>> ends;
  platform::Observation observing(
      carehost::kPluginDidEndNotification, nullptr,
      [&](const platform::Notification& notice) { ends.push_back(carehost::PluginDidEndResult(notice)); });
  plugin->OrderFront(host);  // the table knows no serial: the key is refused
  host.answers[std::string(carehost::kKeySerialID)] = PropertyList(std::string("X1234"));
  plugin->OrderFront(host);
  EXPECT_EQ(ends, (std::vector<std::optional<bool>>{false, true}));

  // A notice without a bool is told apart from one that says false.
  platform::NotificationCenter::Default().Post(carehost::kPluginDidEndNotification);
  EXPECT_EQ(ends.back(), std::nullopt);
  EXPECT_EQ(carehost::RedirectKey("62"), "Host.Server.GoOlvex.CTI.62");
}

}  // namespace
