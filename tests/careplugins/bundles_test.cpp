// The three plug-in bundles as the host loads them from the installation: each has its factory, which answers a
// plug-in or nothing as its host's answers decide.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

namespace {

using carehost::PropertyList;

class TableHost final : public carehost::RlkHostProtocol, public carehost::MXPIOCall {
 public:
  explicit TableHost(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {}
  std::shared_ptr<carehost::MXPIOCallRequest> RequestWithKey(std::string_view key, double timeout,
                                                             carehost::MXPIOCallRequestDelegate* delegate,
                                                             PropertyList userInfo) override {
    return std::make_shared<carehost::MXPIOCallRequest>(std::string(key), timeout, delegate, std::move(userInfo));
  }
  carehost::MXPIOCall& IoCall() override { return *this; }
  bool Load(std::shared_ptr<carehost::MXPIOCallRequest> request) override {
    asked.push_back(request->Key());
    const auto found = answers_.find(request->Key());
    request->Delegate()->IOCallRequestDidReceiveObject(
        *request, found == answers_.end() ? std::nullopt : std::optional(PropertyList(found->second)));
    return true;
  }
  bool Cancel(const std::shared_ptr<carehost::MXPIOCallRequest>&) override { return true; }
  std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> answers_;
};

struct Loaded {
  platform::BundlePtr bundle;
  carehost::RlkProtocolMakeInstanceFunction* factory = nullptr;
};

Loaded Load(const std::string& name) {
  Loaded loaded;
  loaded.bundle =
      platform::OpenBundle(platform::FileRef(test::StageFolder() / "Library/Olvex/CarePlugins" / (name + ".plugin")));
  if (loaded.bundle) loaded.bundle->Bind(carehost::kMakeInstanceExport, loaded.factory);
  return loaded;
}

TEST(CarePluginBundles, EachHasItsFactoryAndItsSettings) {
  const Loaded registration = Load("RegisterPlugin");
  ASSERT_TRUE(registration.factory);
  EXPECT_EQ(registration.bundle->Identifier(), "com.olvex.RegisterPlugin");
  EXPECT_TRUE(registration.bundle->InfoString("OlgRedirectURL").ends_with("/redirect.aspx"));
  TableHost asked({{std::string(carehost::kKeyDeviceID), "PX-1"}});
  std::unique_ptr<carehost::RlkProtocol> plugin(registration.factory(&asked));
  EXPECT_TRUE(plugin) << "the registration plug-in always answers";
  EXPECT_EQ(asked.asked.size(), 4u);

  for (const char* name : {"DownloaderPlugin", "SurveyPlugin"}) {
    const Loaded offer = Load(name);
    ASSERT_TRUE(offer.factory) << name;
    EXPECT_EQ(offer.bundle->LocalizedString("Remind Me Later"), "Remind Me Later") << name;
    TableHost nothing({});
    EXPECT_EQ(offer.factory(&nothing), nullptr) << name << ": without a printer there is nothing to offer";
  }
}

}  // namespace
