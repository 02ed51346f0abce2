// The three plug-in bundles as the host loads them from the installation: each has its factory, which answers a
// plug-in or nothing as its host's answers decide.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "plugins/care/shared/testing/table_host.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/opener.h"
#include "tests/support/api/waiting.h"

namespace {

using carehost::PropertyList;

using care::testing::TableHost;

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
    TableHost nothing;
    EXPECT_EQ(offer.factory(&nothing), nullptr) << name << ": without a printer there is nothing to offer";
  }
}

// The built plug-in hands the browser its page for a printer whose ID and serial hold the query's own characters:
// each stays one value, and the page is the service's that the plug-in's setting names.
TEST(CarePluginBundles, RegistrationPageKeepsHostileAnswersInTheirParameters) {
  const test::FakeOpener opener;
  const Loaded registration = Load("RegisterPlugin");
  ASSERT_TRUE(registration.factory);
  const std::string base = registration.bundle->InfoString("OlgRedirectURL");
  TableHost host({{std::string(carehost::kKeyDeviceID), "OLVEX PX 1&CTI=99#x"},
                  {std::string(carehost::kKeySerialID), "AB/?=%\nCD"},
                  {std::string(carehost::kKeyLanguage), "en"},
                  {std::string(carehost::kKeyRegion), "GB&LVL=0"}});
  std::unique_ptr<carehost::RlkProtocol> plugin(registration.factory(&host));
  ASSERT_TRUE(plugin);
  plugin->OrderFront(host);
  ASSERT_TRUE(test::WaitFor([&] { return opener.Settled(1); }));
  const std::string page =
      base +
      "?LGMN=en&CN2=GB%26LVL%3D0&CTI=17&PRN=PX_1%26CTI%3D99%23x&OSC=MP&WSI=1&SID=AB%2F%3F%3D%25%0ACD&"
      "LVL=1&PSI4=AB%2F%3F&OSV=MACPPC_10.9.0&MOV=1090";
  EXPECT_EQ(opener.Opened(), std::vector<std::string>{page}) << "opened once, with the whole address";
}

}  // namespace
