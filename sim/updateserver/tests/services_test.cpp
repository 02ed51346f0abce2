// The redirect service's and the research server's answers, request by request, without a network.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/core/api/property_list.h"
#include "sim/updateserver/packages.h"
#include "sim/updateserver/redirect.h"
#include "sim/updateserver/research.h"

namespace {

using platform::PropertyList;
using sim::update::RedirectService;
using sim::update::ResearchServer;

// Feeds property lists written inline to the loaders of the redirect rules and the research
// replies, and compares the answers as whole strings. The wrapper here adds the XML header and the
// plist element, so a test gives just the inner element; a body that does not parse counts as a
// failure and gives an empty list. Redirect answers keep the mark {server}, and a separate
// function puts a real address in its place. The research server counts its busy answers between
// queries, so the order of the queries in its test matters.
PropertyList Plist(const std::string& body) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
  auto list = PropertyList::Parse(platform::AsBytes(text));
  EXPECT_TRUE(list) << body;
  return list ? *list : PropertyList();
}

// The keys are the content numbers that a query carries as CTI or CTC. A rule is either a plain
// address or a dictionary, whose Via paths are walked in order before Location, or before the
// model's own address when PRN names one under Models.
constexpr char kRules[] = R"(<dict>
  <key>24</key><dict><key>Location</key><string>{server}/research</string>
    <key>Via</key><array><string>/hop/one</string><string>/hop/two</string></array>
    <key>Models</key><dict><key>Model_B</key><string>{server}/</string></dict></dict>
  <key>62</key><string>{server}/portal/Setup.zip?msg={server}/banners/portal.html</string>
  <key>17</key><string>{server}/registration</string>
</dict>)";

TEST(RedirectService, LeadsThroughItsStepsToTheAddressOfTheContent) {
  const auto service = RedirectService::Load(Plist(kRules));
  ASSERT_TRUE(service);
  const std::string research = "LG2=EN&CN2=US&CTI=24&PRN=Model_A&WSI=1&OSC=MI&PSI4=AB12";
  // A query for content 24 enters at /redirect.aspx, goes on to /hop/one and /hop/two, and only
  // the answer of the last step is the Location, without the query.
  const struct Case {
    const char* path;
    std::string query;
    bool homeOnly;
    // Empty means that the path is not served at all, which is different from an unknown content
    // number: that one is still answered with the home page.
    std::optional<std::string> next;
  } cases[] = {
      // Each step carries the query on to the next, and the last leads to the research server.
      {"/redirect.aspx", research, false, "{server}/hop/one?" + research},
      {"/hop/one", research, false, "{server}/hop/two?" + research},
      {"/hop/two", research, false, "{server}/research"},
      // A model of its own goes elsewhere at the end of the same steps.
      {"/hop/two", "CTI=24&PRN=Model_B", false, "{server}/"},
      {"/redirect.aspx", "LGMN=en&CN2=US&CTI=62&PRN=AB-100&OSC=MI&WSI=1&OSV=MACINTEL_10.9.0&MOV=1090", false,
       "{server}/portal/Setup.zip?msg={server}/banners/portal.html"},
      {"/redirect.aspx", "CTC=17&PRN=X", false, "{server}/registration"},
      // Content that the service does not know, a query without any, and the home fault: the home page.
      {"/redirect.aspx", "CTI=99&PRN=X", false, "{server}/"},
      {"/redirect.aspx", "", false, "{server}/"},
      {"/redirect.aspx", research, true, "{server}/"},
      // Paths that are no step of the query's rule are no part of the service.
      {"/hop/one", "CTI=62", false, std::nullopt},
      {"/hop/one", "", false, std::nullopt},
      {"/research", research, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(service->Next(c.path, c.query, c.homeOnly), c.next) << c.path << "?" << c.query;
}

TEST(RedirectService, RefusesRulesOfNoKnownForm) {
  // Each text is a well-formed list, which Plist checks, so a refusal comes from Load. The forms
  // are a top level that is no dictionary, a rule without Location, a step with the path of the
  // entry, which would then stand for two places in the chain, and a rule that is a number.
  for (const char* rules : {"<array/>", "<dict><key>24</key><dict/></dict>",
                            "<dict><key>24</key><dict><key>Location</key><string>x</string><key>Via</key><array>"
                            "<string>/redirect.aspx</string></array></dict></dict>",
                            "<dict><key>24</key><integer>3</integer></dict>"}) {
    EXPECT_FALSE(RedirectService::Load(Plist(rules))) << rules;
  }
}

TEST(RedirectService, PutsItsOwnAddressInPlaceOfTheMark) {
  // Both marks are replaced, the one inside the query as well as the one at the start.
  EXPECT_EQ(sim::update::WithServer("{server}/a?msg={server}/b", "https://localhost:4431"),
            "https://localhost:4431/a?msg=https://localhost:4431/b");
  EXPECT_EQ(sim::update::WithServer("no mark", "https://x"), "no mark");
}

TEST(ResearchReplies, AreWrittenLineByLine) {
  // An entry of Recruited 2 and Maximum 10 gives OK, the state 3, then 2 and 10, each on its own
  // line. Download adds a line, and Title and Banner share the next one, parted by a semicolon
  // that stays even without a banner. A plain string is sent as it is; its carriage return is
  // written as a character reference because XML parsers turn a bare one into a line feed.
  const struct Case {
    const char* entry;
    const char* text;
  } cases[] = {
      {"<dict><key>Recruited</key><integer>2</integer><key>Maximum</key><integer>10</integer>"
       "<key>Download</key><string>https://h/research/Survey App.pkg</string>"
       "<key>Title</key><string>Research for %s</string><key>Banner</key><string>https://h/banners/r.html</string>"
       "</dict>",
       "OK\n3\n2\n10\nhttps://h/research/Survey App.pkg\nResearch for %s;https://h/banners/r.html"},
      // A text banner goes on over the lines that follow.
      {"<dict><key>Recruited</key><integer>0</integer><key>Maximum</key><integer>5</integer>"
       "<key>Download</key><string>https://h/a.zip</string><key>Title</key><string>T</string>"
       "<key>Banner</key><string>First line</string><key>Text</key><array><string>Second</string><string/></array>"
       "<key>CRLF</key><true/></dict>",
       "OK\r\n3\r\n0\r\n5\r\nhttps://h/a.zip\r\nT;First line\r\nSecond\r\n"},
      // The lines end where the entry does.
      {"<dict><key>Recruited</key><integer>10</integer><key>Maximum</key><integer>10</integer></dict>",
       "OK\n3\n10\n10"},
      {"<dict><key>Recruited</key><integer>2</integer><key>Maximum</key><integer>10</integer>"
       "<key>FinalBreak</key><true/></dict>",
       "OK\n3\n2\n10\n"},
      {"<dict><key>State</key><string>2</string></dict>", "OK\n2"},
      {"<dict><key>Recruited</key><integer>1</integer><key>Maximum</key><integer>4</integer>"
       "<key>Download</key><string>https://h/a.zip</string><key>Title</key><string>T</string></dict>",
       "OK\n3\n1\n4\nhttps://h/a.zip\nT;"},
      {"<dict><key>Error</key><integer>301</integer></dict>", "NG\n301"},
      {"<string>as it stands&#13;\n</string>", "as it stands\r\n"},
  };
  for (const Case& c : cases) {
    const auto reply = sim::update::ResearchReplyOf(Plist(c.entry));
    // Stops the test here, since the next line reads through the optional.
    ASSERT_TRUE(reply) << c.entry;
    EXPECT_EQ(reply->text, c.text) << c.entry;
  }
  EXPECT_FALSE(sim::update::ResearchReplyOf(Plist("<integer>1</integer>")));
  // One item of Text that is not a string refuses the whole entry; the line is not just left out.
  EXPECT_FALSE(sim::update::ResearchReplyOf(
      Plist("<dict><key>Recruited</key><integer>1</integer><key>Maximum</key><integer>4</integer><key>Download</key>"
            "<string>x</string><key>Title</key><string>T</string><key>Text</key><array><integer>1</integer></array>"
            "</dict>")));
}

TEST(ResearchServer, AnswersEachDeviceAndIsBusyForAsLongAsItIsTold) {
  auto server = ResearchServer::Load(Plist(R"(<dict><key>Base</key><string>/survey</string><key>Replies</key><dict>
      <key>Model_A_100</key><dict><key>Busy</key><integer>2</integer>
        <key>Recruited</key><integer>1</integer><key>Maximum</key><integer>9</integer></dict>
      <key>Model_B</key><dict><key>Error</key><integer>305</integer></dict>
    </dict></dict>)"));
  ASSERT_TRUE(server);
  EXPECT_EQ(server->Base(), "/survey");
  const std::string a = "dev_id=Model_A_100&con_id=US&os_info=0x91";
  // Busy is 2, so this device hears the busy answer twice, here and two queries further on, before
  // its real reply.
  EXPECT_EQ(server->Answer(a), "NG\n305");
  // The same text, but from this model's own Error entry. Asked in between, it shows that another
  // device's query does not use up the first one's count.
  EXPECT_EQ(server->Answer("dev_id=Model_B&con_id=US&os_info=0x91"), "NG\n305");
  EXPECT_EQ(server->Answer(a), "NG\n305");
  // The count is used up, and from now on the answer stays the same.
  EXPECT_EQ(server->Answer(a), "OK\n3\n1\n9");
  EXPECT_EQ(server->Answer(a), "OK\n3\n1\n9");
  // A device without a reply is not recruited; a query that names none is no status query.
  EXPECT_EQ(server->Answer("dev_id=Other&con_id=US&os_info=0x91"), "OK\n0");
  EXPECT_EQ(server->Answer("con_id=US&os_info=0x91"), std::nullopt);
  EXPECT_EQ(server->Answer("dev_id=&con_id=US"), std::nullopt);

  // The key * answers for a device that has no entry of its own, and a list without Base is served
  // under /research.
  auto fallback = ResearchServer::Load(Plist(
      "<dict><key>Replies</key><dict><key>*</key><dict><key>Error</key><integer>50</integer></dict></dict></dict>"));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->Base(), "/research");
  EXPECT_EQ(fallback->Answer("dev_id=Anything"), "NG\n50");
  EXPECT_FALSE(ResearchServer::Load(Plist("<dict><key>Base</key><string>/research/</string></dict>")));
}

TEST(BannerPages, HoldEachLineOnALineOfItsOwn) {
  // The lines go into the page unescaped, so the link stays a link, and each one is followed by a
  // break.
  EXPECT_EQ(sim::update::BannerPage({"Join our research.", "<a href=\"https://x/\">More</a>"}),
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Olvex</title></head>\n<body>\n"
            "Join our research.<br>\n<a href=\"https://x/\">More</a><br>\n</body></html>\n");
}

}  // namespace
