// A plug-in that a bundle carries in its PlugIns finds the libraries it needs from there, whatever the bundle's place:
// in the installation or among the test bundles, and whether or not its host has loaded those libraries already.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/api/bundle.h"

namespace {

using platform::BundleFolder;

TEST(CarriedPlugIns, LoadWhereTheirHostDidNotLoadTheirLibraries) {
  // The relay needs the USB platform library, which this host does not link: the plug-in has to find it itself.
  ASSERT_EQ(dlopen("libolvex_platform_usb.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);

  const platform::BundlePtr host = platform::MainBundle();
  ASSERT_TRUE(host);
  const auto carried = platform::BundlesIn(host->FolderPath(BundleFolder::kPlugIns).c_str());
  ASSERT_FALSE(carried.empty());
  bool relay = false;
  for (const platform::BundlePtr& plugin : carried) {
    SCOPED_TRACE(plugin->Path());
    EXPECT_TRUE(plugin->Load());
    if (plugin->FileName() == "UsbRelay.plugin") {
      relay = true;
      EXPECT_NE(plugin->Symbol("UsbRelayFactory"), nullptr);
    }
    plugin->Unload();
  }
  EXPECT_TRUE(relay);
}

}  // namespace
