// Loading plug-ins and answering their requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/carehost/plugin_controller.h"
#include "platform/core/api/folders.h"
#include "tests/support/api/folders.h"

namespace {

using carehost::MXPIOCallRequest;
using carehost::PropertyList;
using carehost::TmoPluginController;

// Drives a plug-in controller with two test bundles, one that has the factory and one that lacks
// it, and with requests sent through its own call object. RequestWithKey makes a request, Load
// sends it, and the answer reaches the delegate before Load returns, so a case can look at the
// recorded answers straight away. The device ID and serial set on the controller decide what the
// sample plug-in does and what the host answers, so they must be set before the step that needs
// them.
const std::string kSample = test::TestBundle("CareSamplePlugin.plugin").string();
const std::string kNoFactory = test::TestBundle("CareNoFactoryPlugin.plugin").string();

struct Recorder final : carehost::MXPIOCallRequestDelegate {
  void IOCallRequestDidReceiveObject(const MXPIOCallRequest& request,
                                     const std::optional<PropertyList>& object) override {
    // An empty object is recorded too, which tells a key answered with no value from a key that
    // was never answered.
    answers.emplace_back(request.Key(), object);
  }
  std::vector<std::pair<std::string, std::optional<PropertyList>>> answers;
};

// Asks for the serial as soon as the device ID comes, from inside the answer, with requests that only the host holds.
struct ChainedAsker final : carehost::MXPIOCallRequestDelegate {
  explicit ChainedAsker(TmoPluginController& host) : host_(host) {}
  void IOCallRequestDidReceiveObject(const MXPIOCallRequest& request, const std::optional<PropertyList>&) override {
    // Only the device ID triggers a new request; asking on each answer would recurse without end.
    if (request.Key() == carehost::kKeyDeviceID)
      host_.IoCall().Load(host_.RequestWithKey(carehost::kKeySerialID, 1.0, this, PropertyList()));
    // The key is read after the nested Load has returned. The serial's answer has therefore been
    // pushed first, and this request must have outlived the inner one.
    keys.push_back(request.Key());
  }
  // Held by reference, so the controller must outlive the asker.
  TmoPluginController& host_;
  std::vector<std::string> keys;
};

TEST(CareHostPlugins, AnAnswerMayAskAgain) {
  TmoPluginController controller;
  controller.SetDeviceID("PX-101");
  ChainedAsker asker(controller);
  EXPECT_TRUE(controller.IoCall().Load(controller.RequestWithKey(carehost::kKeyDeviceID, 1.0, &asker, PropertyList())));
  EXPECT_EQ(asker.keys,
            (std::vector<std::string>{std::string(carehost::kKeySerialID), std::string(carehost::kKeyDeviceID)}))
      << "the first request is still whole when its answer's own request has come back";
}

TEST(CareHostPlugins, WhatLoadsAndWhatDoesNot) {
  TmoPluginController controller;
  EXPECT_FALSE(controller.LoadPluginWithPath("")) << "no path";
  EXPECT_FALSE(controller.LoadPluginWithPath(kNoFactory)) << "a bundle without the factory";
  EXPECT_FALSE(controller.LoadPluginWithPath(kSample)) << "its factory answers null without a device ID";
  // A device ID that is set but reads "none" does not load the sample either.
  controller.SetDeviceID("none");
  EXPECT_FALSE(controller.LoadPluginWithPath(kSample));

  TmoPluginController printer;
  printer.SetDeviceID("PX-101");
  EXPECT_TRUE(printer.LoadPluginWithPath(kSample));
  // Bundle 2 lacks the factory and the path for 1 does not exist, so {2, 3, 1} comes back as {3}:
  // one failure does not stop the rest.
  EXPECT_EQ(printer.LoadPlugins({{2, kNoFactory}, {3, kSample}, {1, "/nowhere/RegisterPlugin.plugin"}}, {2, 3, 1}),
            std::vector<int>{3});
  // With no paths nothing new loads, yet plug-in 3 stays loaded from the call before, as its
  // launch below shows.
  EXPECT_EQ(printer.LoadPlugins({}, {3}), std::vector<int>{});

  std::vector<bool> ends;
  // The observation lasts as long as this object, so it has to stay in scope across the launches.
  // It is declared after the vector it fills and so goes first. A notice without a result counts
  // as false.
  platform::Observation observing(carehost::kPluginDidEndNotification, nullptr,
                                  [&](const platform::Notification& notice) {
                                    ends.push_back(carehost::PluginDidEndResult(notice).value_or(false));
                                  });
  printer.LaunchPluginWithKey(2);  // did not load: nothing
  printer.LaunchPluginWithKey(3);  // no serial known
  printer.SetSerialID("SN-0001");
  printer.LaunchPlugin();
  EXPECT_EQ(ends, (std::vector<bool>{false, true}));
}

TEST(CareHostPlugins, Answers) {
  TmoPluginController controller;
  controller.SetDeviceID("OLVEX PX-101");
  EXPECT_EQ(&controller.IoCall(), &controller.IoCall());

  Recorder recorder;
  auto ask = [&](std::string_view key) {
    return controller.IoCall().Load(controller.RequestWithKey(key, 5.0, &recorder, PropertyList()));
  };
  // A key the host does not take makes Load return false with no callback. A key it takes but has
  // no value for returns true and calls back with nullopt, as the serial does below.
  EXPECT_FALSE(ask("Pc.Information.InternetAvailable")) << "not among the keys the host takes";
  EXPECT_TRUE(recorder.answers.empty()) << "and nothing is called back";

  EXPECT_TRUE(ask(carehost::kKeySerialID));
  EXPECT_TRUE(ask(carehost::kKeyDeviceID));
  EXPECT_TRUE(ask(carehost::kKeyRedirectPrefix));
  ASSERT_EQ(recorder.answers.size(), 3u);
  EXPECT_EQ(recorder.answers[0].second, std::nullopt) << "no serial";
  EXPECT_EQ(recorder.answers[1].second, PropertyList(std::string("OLVEX PX-101")));
  EXPECT_EQ(recorder.answers[2].second, std::nullopt) << "no CTI number";

  // The debug file answers a CTI number without the network, when no one else could have written it.
  const std::string debug = platform::SystemPath("/Users/Shared/com.olvex.tumelo.debug.plist");
  std::filesystem::create_directories(std::filesystem::path(debug).parent_path());
  {
    std::ofstream(debug) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>62</key>"
                            "<string>https://updates.test/x.zip?msg=https://updates.test/</string></dict></plist>";
  }
  // Set outright, since the umask might leave the new file writable by the group and so unread.
  std::filesystem::permissions(debug, std::filesystem::perms(0644));
  // The base points back at this machine, so a lookup that gets past the debug file does not go
  // out to the network.
  controller.SetRedirectBase("http://127.0.0.1:9/redirect.aspx?");
  EXPECT_TRUE(ask(carehost::RedirectKey("62")));
  // The address comes back whole, including the second address after "msg=".
  EXPECT_EQ(recorder.answers.back().second,
            PropertyList(std::string("https://updates.test/x.zip?msg=https://updates.test/")));
  std::filesystem::permissions(debug, std::filesystem::perms(0666));
  // The same key now gets no value, so the earlier answer was not kept: the file's permissions
  // count at each request.
  EXPECT_TRUE(ask(carehost::RedirectKey("62")));
  EXPECT_EQ(recorder.answers.back().second, std::nullopt) << "a debug file that anyone may write is not read";

  EXPECT_TRUE(controller.IoCall().Cancel(nullptr));
  const PropertyList* internet = nullptr;
  // Whether the machine is online varies, so the check covers just the answer's type, a bool.
  EXPECT_TRUE(ask(carehost::kKeyInternetAvailable));
  // This points into the recorder's vector; another answer could move the elements and leave it
  // dangling.
  internet = recorder.answers.back().second ? &*recorder.answers.back().second : nullptr;
  ASSERT_NE(internet, nullptr);
  EXPECT_NE(internet->As<bool>(), nullptr);
}

}  // namespace
