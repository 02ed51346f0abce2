// The registration plug-in against a host that answers from a table: the query it opens, what its log shows of the
// serial, and that it ends completed whatever the host knew.
#include <gtest/gtest.h>

#include <map>

#include "plugins/care/register/registration_plugin.h"
#include "plugins/care/shared/testing/table_host.h"

namespace registerplugin {
namespace {

using carehost::PropertyList;

constexpr char kBase[] = "https://go.example/redirect.aspx";

using care::testing::TableHost;

PropertyList Text(const char* text) { return PropertyList(std::string(text)); }

struct Outcome {
  std::vector<std::string> opened;
  std::vector<std::string> logged;
  std::vector<std::optional<bool>> ends;
};

Outcome Show(std::map<std::string, PropertyList> answers, int times = 1, const std::string& base = kBase) {
  Outcome run;
  TableHost host(std::move(answers));
  platform::Observation ends(carehost::kPluginDidEndNotification, nullptr, [&](const platform::Notification& notice) {
    run.ends.push_back(carehost::PluginDidEndResult(notice));
  });
  Surroundings surroundings{base, [&](const std::string& url) { run.opened.push_back(url); },
                            [&](const std::string& line) { run.logged.push_back(line); }};
  auto plugin = OlgPluginController::MakeInstance(&host, surroundings);
  EXPECT_EQ(host.asked, (std::vector<std::string>{"Printer.Information.DeviceID", "Printer.Condition.SerialID",
                                                  "Pc.Information.Language", "Pc.Information.Region"}));
  for (int i = 0; i < times; ++i) plugin->OrderFront(host);
  return run;
}

TEST(Registration, OpensTheQueryWithTheWholeSerialAndLogsOnlyItsEnd) {
  const Outcome run = Show({{"Printer.Information.DeviceID", Text("OLVEX_PX-1000 Series")},
                            {"Printer.Condition.SerialID", Text("AB12345678")},
                            {"Pc.Information.Language", Text("de")},
                            {"Pc.Information.Region", Text("AT")}});
  ASSERT_EQ(run.opened.size(), 1u);
  EXPECT_EQ(run.opened[0],
            "https://go.example/redirect.aspx?LGMN=de&CN2=AT&CTI=17&PRN=PX-1000_Series&OSC=MP&WSI=1&SID=AB12345678&"
            "LVL=1&PSI4=AB12&OSV=MACPPC_10.9.0&MOV=1090");
  ASSERT_EQ(run.logged.size(), 1u);
  EXPECT_EQ(run.logged[0].find("AB12"), std::string::npos) << run.logged[0];
  EXPECT_NE(run.logged[0].find("SID=******5678&"), std::string::npos) << run.logged[0];
  EXPECT_TRUE(run.logged[0].starts_with("OLG: Access URL is [https://go.example/redirect.aspx?")) << run.logged[0];
  EXPECT_EQ(run.ends, (std::vector<std::optional<bool>>{true}));
}

TEST(Registration, WithoutASerialTheQueryCarriesNeitherItNorItsStart) {
  const Outcome run = Show({{"Printer.Information.DeviceID", Text("Olvex PX 20")},
                            {"Pc.Information.Language", Text("en GB")},
                            {"Pc.Information.Region", Text("GB")}},
                           2);
  ASSERT_EQ(run.opened.size(), 2u) << "shown twice, opened twice";
  EXPECT_EQ(run.opened[0], run.opened[1]);
  EXPECT_EQ(run.opened[0],
            "https://go.example/redirect.aspx?LGMN=en_GB&CN2=GB&CTI=17&PRN=PX_20&OSC=MP&WSI=1&LVL=1&"
            "OSV=MACPPC_10.9.0&MOV=1090");
}

TEST(Registration, WhatTheQueryNeedsMissingOpensNothingAndStillEndsCompleted) {
  const std::map<std::string, PropertyList> whole = {{"Printer.Information.DeviceID", Text("PX-1")},
                                                     {"Pc.Information.Language", Text("en")},
                                                     {"Pc.Information.Region", Text("US")}};
  for (const auto& [key, value] : whole) {
    for (const bool asAddress : {false, true}) {
      auto answers = whole;
      answers.erase(key);
      // An address is no answer to these questions either.
      if (asAddress) answers[key] = Text("https://elsewhere.example/");
      const Outcome run = Show(answers);
      EXPECT_TRUE(run.opened.empty()) << key << asAddress;
      EXPECT_EQ(run.ends, (std::vector<std::optional<bool>>{true})) << key << asAddress;
    }
  }
  const Outcome onlyMaker = Show({{"Printer.Information.DeviceID", Text("OLVEX ")},
                                  {"Pc.Information.Language", Text("en")},
                                  {"Pc.Information.Region", Text("US")}});
  ASSERT_EQ(onlyMaker.opened.size(), 1u);
  EXPECT_NE(onlyMaker.opened[0].find("&PRN=&"), std::string::npos) << onlyMaker.opened[0];
}

// What the printer or the computer answered is one value each, whatever it holds: the page opened is still the
// service's, with the same keys, and only its blanks became "_".
TEST(Registration, HostileAnswersStayWithinTheirParameters) {
  const struct Case {
    const char *device, *serial, *language, *query;
  } cases[] = {
      {"PX-1&CTI=99", "", "en", "LGMN=en&CN2=US&CTI=17&PRN=PX-1%26CTI%3D99&OSC=MP&WSI=1&LVL=1&"},
      {"PX 1#top", "A=B&C", "en",
       "LGMN=en&CN2=US&CTI=17&PRN=PX_1%23top&OSC=MP&WSI=1&SID=A%3DB%26C&LVL=1&PSI4=A%3DB%26&"},
      {"OLVEX PX/../x?y", "",
       "en\nLocation:", "LGMN=en%0ALocation%3A&CN2=US&CTI=17&PRN=PX%2F..%2Fx%3Fy&OSC=MP&WSI=1&LVL=1&"},
      {"PX-100%", "", "fr", "LGMN=fr&CN2=US&CTI=17&PRN=PX-100%25&OSC=MP&WSI=1&LVL=1&"},
      {"Caf\xC3\xA9 PX", "", "en", "LGMN=en&CN2=US&CTI=17&PRN=Caf%C3%A9_PX&OSC=MP&WSI=1&LVL=1&"},
  };
  for (const Case& c : cases) {
    std::map<std::string, PropertyList> answers = {{"Printer.Information.DeviceID", Text(c.device)},
                                                   {"Pc.Information.Language", Text(c.language)},
                                                   {"Pc.Information.Region", Text("US")}};
    if (*c.serial) answers["Printer.Condition.SerialID"] = Text(c.serial);
    const Outcome run = Show(answers);
    ASSERT_EQ(run.opened.size(), 1u) << c.device;
    EXPECT_EQ(run.opened[0], std::string(kBase) + "?" + c.query + "OSV=MACPPC_10.9.0&MOV=1090") << c.device;
  }
}

TEST(Registration, OpensOnlyAWebPageOfTheService) {
  const std::map<std::string, PropertyList> answers = {{"Printer.Information.DeviceID", Text("PX-1")},
                                                       {"Pc.Information.Language", Text("en")},
                                                       {"Pc.Information.Region", Text("US")}};
  for (const char* base : {"file:///etc/redirect.aspx", "javascript:alert(1)//redirect.aspx",
                           "https://user@elsewhere.example/redirect.aspx"}) {
    const Outcome run = Show(answers, 1, base);
    EXPECT_TRUE(run.opened.empty()) << base;
    EXPECT_EQ(run.ends, (std::vector<std::optional<bool>>{true})) << base;
  }
  EXPECT_EQ(Show(answers, 1, "http://go.example/redirect.aspx").opened.size(), 1u);
}

TEST(Registration, AShortSerialIsItsOwnStartAndOnlyModeOneMakesAQuery) {
  OlgSeverAccessDataModel model = OlgSeverAccessDataModel::DefaultModel();
  model.SetSerial("AB1");
  model.SetURLMode(1);
  EXPECT_NE(model.AccessURLString(kBase).value().find("SID=AB1&LVL=1&PSI4=AB1&"), std::string::npos);
  EXPECT_NE(model.LoggedAccessURLString(kBase).value().find("SID=AB1&LVL=1&PSI4=***&"), std::string::npos);
  model.SetURLMode(0);
  EXPECT_FALSE(model.AccessURLString(kBase)) << "only mode 1 makes a query";
}

}  // namespace
}  // namespace registerplugin
