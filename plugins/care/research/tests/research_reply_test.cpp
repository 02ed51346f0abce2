// The research status query, the reply's lines, and the invitation page.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/api/bytes.h"
#include "plugins/care/research/api/research_page.h"
#include "plugins/care/research/api/research_query.h"
#include "plugins/care/research/api/research_reply.h"

namespace care {
namespace {

APLIServerRespondDataModel Parse(const std::string& reply) {
  return APLIServerRespondDataModel::DefaultModel(platform::AsBytes(reply));
}

TEST(ResearchQuery, IsBuiltFromItsValues) {
  for (const char* base : {"https://research.example/ocrp", "https://research.example/ocrp/"}) {
    APLIAppletServerAccessDataModel query = APLIAppletServerAccessDataModel::DefaultModel("OLVEX PX-740 Series", base);
    query.SetCountryCode("DE");
    query.SetCountryCode("");  // ignored
    EXPECT_EQ(query.AppletServerURLString(),
              "https://research.example/ocrp/status?dev_id=PX-740_Series&con_id=DE&os_info=0x91");
    EXPECT_EQ(query.AppletServerURL(), query.AppletServerURLString());
  }
  EXPECT_FALSE(APLIAppletServerAccessDataModel::DefaultModel("X", "").AppletServerURLString());
  EXPECT_FALSE(APLIAppletServerAccessDataModel::DefaultModel("X", "").AppletServerURL());
}

TEST(ResearchQuery, TakesTheMakersWordsOutOfTheDeviceID) {
  struct Case {
    const char* given;
    const char* kept;
  };
  const Case cases[] = {
      {"Olvex_PX 1", "PX 1"}, {"OLVEX_OLVEX PX", "PX"}, {"PX Olvex 2", "PX 2"}, {"PX", "PX"}, {"Olvex ", ""},
  };
  for (const Case& c : cases) {
    APLIAppletServerAccessDataModel query = APLIAppletServerAccessDataModel::DefaultModel("Old", "https://r.example");
    query.SetDeviceID(c.given);
    EXPECT_EQ(query.DeviceID(), c.kept) << c.given;
  }
  APLIAppletServerAccessDataModel query = APLIAppletServerAccessDataModel::DefaultModel("Old", "https://r.example");
  query.SetDeviceID("");
  EXPECT_EQ(query.DeviceID(), "Old") << "an empty ID is ignored";
}

TEST(ResearchQuery, KeepsAPrintersTextInsideItsParameter) {
  APLIAppletServerAccessDataModel query = APLIAppletServerAccessDataModel::DefaultModel("PX&con_id=XX#", "http://r");
  query.SetCountryCode("US");
  EXPECT_EQ(query.AppletServerURLString(), "http://r/status?dev_id=PX%26con_id%3DXX%23&con_id=US&os_info=0x91");
}

TEST(ResearchQuery, KnowsTheOSCodesOfItsTable) {
  EXPECT_EQ(APLIAppletServerAccessDataModel::DefaultOSInformation(4), "0x41");
  EXPECT_EQ(APLIAppletServerAccessDataModel::DefaultOSInformation(9), "0x91");
  EXPECT_EQ(APLIAppletServerAccessDataModel::DefaultOSInformation(10), "0xa0");
  EXPECT_EQ(APLIAppletServerAccessDataModel::DefaultOSInformation(11), "0xa1");
  for (int other : {3, 12, -1}) EXPECT_FALSE(APLIAppletServerAccessDataModel::DefaultOSInformation(other)) << other;
}

TEST(ResearchReply, ClassesErrorCodesByHundreds) {
  struct Case {
    const char* code;
    std::uint32_t state;
  };
  const Case cases[] = {{"0", 0},    {"x", 0},   {"", 0},    {"100", 1},   {"199", 1},
                        {"305", 3},  {"350", 3}, {"899", 8}, {"99", 9},    {"1", 9},
                        {"-350", 9}, {"-5", 9},  {"900", 9}, {"12abc", 9}, {"99999999999999999999", 9}};
  for (const Case& c : cases) {
    EXPECT_EQ(SRDM_AnalyseErrorCode(c.code), c.state) << c.code;
    EXPECT_EQ(Parse(std::string("NG\n") + c.code).ServerRespondState(), c.state) << c.code;
  }
}

TEST(ResearchReply, ReadsItsLinesByTheirRules) {
  struct Case {
    const char* what;
    std::string reply;
    bool recruiting;
    bool full = false;
    std::uint32_t state = 0;
    // The reading stopped at a banner line without a banner, the reply still recruiting.
    bool bannerless = false;
  };
  const Case cases[] = {
      {"error reply", "NG\n350\n3\n1\n10", false, false, 3},
      {"busy server", "NG\n305", false, false, 3},
      {"a code below 100, crlf", "NG\r\n50\r\n", false, false, 9},
      {"code 0", "NG\n0\n", false},
      {"a lone NG", "NG", false},
      {"not recruiting", "OK\n2\n1\n10\nhttp://a.example/x.zip\nT;B", false},
      {"numbers only", "OK\n3\n5\n10", true},
      {"numbers and a break: the empty fifth line is no address", "OK\n3\n5\n10\n", false},
      {"three lines", "OK\n3\n5", false},
      {"two lines", "OK\n3", false},
      {"full", "OK\n3\n10\n10\nhttp://a.example/x.zip\nT;B", false, true},
      {"over full", "OK\n3\n11\n10", false, true},
      {"no address", "OK\n3\n1\n10\nnot an address\"\nT;B", false},
      {"an address without a scheme", "OK\n3\n1\n10\nnot an address\nT;B", false},
      {"an empty address", "OK\n3\n1\n10\n\nT;B", false},
      {"an empty banner", "OK\n3\n1\n10\nhttps://a.example/x\nTitle;", true, false, 0, true},
      {"an address not in UTF-8", "OK\n3\n2\n10\nhttps://a.example/\xff\nT;B", false},
      {"banner line of one field", "OK\n3\n1\n10\nhttp://a.example/x.zip\nTitle only", false},
      {"complete", "OK\n3\n1\n10\nhttp://a.example/x.zip\nT;B", true},
      {"crlf", "OK\r\n3\r\n1\r\n10\r\nhttp://a.example/x.zip\r\nT;B\r\n", true},
      {"not UTF-8", "OK\n3\n1\n10\xff", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    APLIServerRespondDataModel reply = Parse(c.reply);
    EXPECT_EQ(reply.IsAppletRecruitment(), c.recruiting) << c.what;
    EXPECT_EQ(reply.ReachedTheMaximumNumber(), c.full) << c.what;
    EXPECT_EQ(reply.ServerRespondState(), c.state) << c.what;
    EXPECT_EQ(reply.AnalyseData(), c.recruiting && !c.bannerless) << c.what;
    EXPECT_EQ(reply.IsAppletRecruitment(), c.recruiting) << c.what << ": parsing again gives the same";
  }
  const APLIServerRespondDataModel numbers = Parse("OK\n3\n5\n10");
  EXPECT_EQ(numbers.RecruitmentedNumber(), 5);
  EXPECT_EQ(numbers.MaximumRecruitmentNumber(), 10);
  EXPECT_FALSE(numbers.DownloadURL());
  EXPECT_TRUE(numbers.BannerText().empty());
}

TEST(ResearchReply, ReadsTheTitleAndATextBanner) {
  const APLIServerRespondDataModel reply =
      Parse("OK\n3\n1\n10\nhttp://a.example/Research Kit.zip\nJoin us, %s owner;Line <b>one</b>;ignored\nTwo\n\n");
  EXPECT_TRUE(reply.IsAppletRecruitment());
  EXPECT_EQ(reply.DownloadURL(), "http://a.example/Research%20Kit.zip");
  EXPECT_EQ(reply.TitleString(), "Join us, %@ owner");
  EXPECT_TRUE(reply.NeedDeviceIDToTheTitle());
  EXPECT_FALSE(reply.IsBannerURL());
  EXPECT_EQ(reply.BannerText(), (std::vector<std::string>{"Line <b>one</b>", "Two", "", ""}));
}

TEST(ResearchReply, ReadsTheNumbersAndABannerAddressAcrossCrLf) {
  const APLIServerRespondDataModel reply = Parse(
      "OK\r\n3\r\n2\r\n10\r\nhttps://dl.example/Research App.pkg\r\nJoin with your %s;https://banner.example/p\r\nx");
  EXPECT_TRUE(reply.IsAppletRecruitment());
  EXPECT_EQ(reply.DownloadURL(), "https://dl.example/Research%20App.pkg");
  EXPECT_EQ(reply.TitleString(), "Join with your %@");
  EXPECT_TRUE(reply.NeedDeviceIDToTheTitle());
  EXPECT_TRUE(reply.IsBannerURL());
  EXPECT_EQ(reply.BannerURLString(), "https://banner.example/p");
  EXPECT_TRUE(reply.BannerText().empty());
  EXPECT_EQ(reply.RecruitmentedNumber(), 2);
  EXPECT_EQ(reply.MaximumRecruitmentNumber(), 10);
}

TEST(ResearchReply, ReadsATextBannerWithoutATitle) {
  const APLIServerRespondDataModel reply =
      Parse("OK\n3\n0\n5\nhttps://dl.example/a\n;First line;ignored\nSecond line\nThird");
  EXPECT_TRUE(reply.IsAppletRecruitment());
  EXPECT_FALSE(reply.IsBannerURL());
  EXPECT_EQ(reply.TitleString(), "");
  EXPECT_FALSE(reply.NeedDeviceIDToTheTitle());
  EXPECT_EQ(reply.BannerText(), (std::vector<std::string>{"First line", "Second line", "Third"}));
}

TEST(ResearchReply, ReadsABannerAddressAndIgnoresLaterLines) {
  const APLIServerRespondDataModel reply = Parse("OK\n3\n1\n10\nhttp://a.example/x.zip\nPlain;https://b.example/p\nX");
  EXPECT_TRUE(reply.IsAppletRecruitment());
  EXPECT_TRUE(reply.IsBannerURL());
  EXPECT_FALSE(reply.NeedDeviceIDToTheTitle());
  EXPECT_EQ(reply.BannerURL(), "https://b.example/p");
  EXPECT_TRUE(reply.BannerText().empty());
}

TEST(ResearchReply, KeepsRecruitingWithATitleAndNoBanner) {
  const APLIServerRespondDataModel reply = Parse("OK\n3\n1\n10\nhttp://a.example/x.zip\nA title;\nnot read");
  EXPECT_TRUE(reply.IsAppletRecruitment());
  EXPECT_EQ(reply.TitleString(), "A title");
  EXPECT_TRUE(reply.BannerText().empty());
  EXPECT_FALSE(reply.BannerURL());
}

TEST(ResearchReply, KeepsItsBytesAndIgnoresEmptyOnes) {
  APLIServerRespondDataModel reply = Parse("NG\n350");
  reply.SetServerRespondData({});
  EXPECT_EQ(reply.ServerRespondData().size(), 6u);
  reply.SetServerRespondData(platform::AsBytes("OK\n3\n1\n10"));
  EXPECT_TRUE(reply.AnalyseData());
  EXPECT_EQ(reply.ServerRespondState(), 0u) << "a new parse starts clean";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr const char* kHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
    "<html><head><meta content=\"text/html; charset=UTF8\" http-equiv=\"content-type\">"
    "<title>Olvex Invitation</title></head>\n<body>\n";

TEST(InvitationPage, HoldsEachLineWithABreak) {
  EXPECT_EQ(APLIHtmlUtility::PageText({}), std::string(kHead) + "<br></body></html>\n");
  const auto path = APLIHtmlUtility::CreateHTML({"One <i>x</i>", "Two"});
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, APLIHtmlUtility::PagePath());
  EXPECT_EQ(ReadAll(*path), std::string(kHead) + "One <i>x</i><BR>\nTwo<BR>\n<br></body></html>\n");
  struct stat info {};
  ASSERT_EQ(stat(path->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_TRUE(APLIHtmlUtility::DeleteHTML());
  EXPECT_FALSE(std::filesystem::exists(*path));
  EXPECT_TRUE(APLIHtmlUtility::DeleteHTML()) << "no page is a page deleted";
}

TEST(InvitationPage, ReplacesALinkPlantedAtItsPlaceWithoutWritingThroughIt) {
  const std::string path = APLIHtmlUtility::PagePath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string victim = path + ".victim";
  std::ofstream(victim) << "keep";
  std::filesystem::remove(path);
  std::filesystem::create_symlink(victim, path);
  ASSERT_TRUE(APLIHtmlUtility::CreateHTML({"x"}));
  EXPECT_EQ(ReadAll(victim), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  std::filesystem::create_symlink(victim, path + ".link");
  std::filesystem::rename(path + ".link", path);
  EXPECT_TRUE(APLIHtmlUtility::DeleteHTML());
  EXPECT_EQ(ReadAll(victim), "keep") << "deleting takes the link, not its target";
}

}  // namespace
}  // namespace care
