// The three plug-in bundles as the host loads them from the installation: each has its factory, which answers a
// plug-in or nothing as its host's answers decide.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "plugins/care/shared/testing/table_host.h"
#include "tests/support/api/folders.h"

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

}  // namespace
