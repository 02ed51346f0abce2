// Tables of cases for the research status query and its reply.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/core/api/bytes.h"
#include "update/engine/api/applet_html.h"
#include "update/engine/api/applet_reply.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"

namespace update {
namespace {

TEST(AppletQuery, IsBuiltFromItsFourValues) {
  // The base address with and without its closing slash must lead to the same query, with exactly
  // one slash before "status".
  for (const char* base : {"https://research.example/ocrp", "https://research.example/ocrp/"}) {
    AppletServerAccessDataModel query = AppletServerAccessDataModel::DefaultModel("", base);
    query.SetCountryCode("DE");
    query.SetDeviceID("Sample P100 Plus");
    query.SetCountryCode("");  // empty values are ignored
    // Spaces in the device ID become underscores, and "DE" is still there after the empty country
    // code was set.
    EXPECT_EQ(query.AppletServerURLString(),
              "https://research.example/ocrp/status?dev_id=Sample_P100_Plus&con_id=DE&os_info=0x91");
  }
  // Without a base address there is no query at all, rather than one that starts at "status".
  EXPECT_FALSE(AppletServerAccessDataModel::DefaultModel("X", "").AppletServerURLString());
  EXPECT_EQ(DefaultOSInformation(4), "0x41");
  EXPECT_EQ(DefaultOSInformation(10), "0xa0");
  // A number outside the known ones gives no value instead of a made-up one.
  EXPECT_FALSE(DefaultOSInformation(12));
}

TEST(AppletReply, ReadsRecruitmentNumbersAddressAndBanner) {
  // One reply and what must be read from it. The two flags are separate because they can differ: a
  // reply whose banner is empty still counts as recruiting, although its analysis reports failure.
  struct Case {
    const char* what;
    std::string reply;
    bool recruited;
    bool result;
    // These defaults let the cases that bring no error code and have not reached the limit leave
    // out the last two values.
    std::uint64_t state = 0;
    bool full = false;
  };
  // An "NG" reply carries an error code, sorted by its hundreds, so 305 gives 3. An "OK" reply
  // goes on with a state, the number recruited, the maximum, the address, and a title and banner
  // parted by a semicolon. In the "full" case the number and the maximum are both 10; the "numbers
  // only" case shows that the lines after them may be missing altogether, but not be wrong.
  const Case cases[] = {
      {"busy server", "NG\n305", false, false, 3},
      {"a code below 100", "NG\r\n50\r\n", false, false, 9},
      {"code 0", "NG\n0\n", false, false, 0},
      {"not recruiting", "OK\n2\n1\n10\nhttps://a.example/x\nT;B", false, false},
      {"full", "OK\n3\n10\n10\nhttps://a.example/x\nT;B", false, false, 0, true},
      {"numbers only", "OK\n3\n2\n10", true, true},
      {"three lines", "OK\n3\n2", false, false},
      {"an empty address", "OK\n3\n2\n10\n\nT;B", false, false},
      {"no address", "OK\n3\n2\n10\nnot an address\nT;B", false, false},
      {"no banner separator", "OK\n3\n2\n10\nhttps://a.example/x\nTitle", false, false},
      {"an empty banner", "OK\n3\n2\n10\nhttps://a.example/x\nTitle;", true, false},
      {"not UTF-8", "OK\n3\n2\n10\nhttps://a.example/\xff\nT;B", false, false},
      {"empty", "", false, false},
  };
  for (const Case& c : cases) {
    AppletServerRespondDataModel reply = AppletServerRespondDataModel::DefaultModel(platform::AsBytes(c.reply));
    // Asked before AnalyseData is called, so the model from DefaultModel must answer without the
    // caller starting the analysis.
    EXPECT_EQ(reply.IsAppletRecruitment(), c.recruited) << c.what;
    EXPECT_EQ(reply.AnalyseData(), c.result) << c.what;
    EXPECT_EQ(reply.ServerRespondState(), c.state) << c.what;
    EXPECT_EQ(reply.ReachedTheMaximumNumber(), c.full) << c.what;
  }

  // A whole reply with CRLF line ends, which must not show up in the values. The space in the
  // address is escaped, "%s" in the title becomes "%@", and the line after the banner's address is
  // not taken as banner text.
  const auto banner = AppletServerRespondDataModel::DefaultModel(platform::AsBytes(
      "OK\r\n3\r\n2\r\n10\r\nhttps://dl.example/Research App.pkg\r\nJoin with your %s;https://banner.example/p\r\nx"));
  EXPECT_TRUE(banner.IsAppletRecruitment());
  EXPECT_EQ(banner.DownloadURL(), "https://dl.example/Research%20App.pkg");
  EXPECT_EQ(banner.TitleString(), "Join with your %@");
  EXPECT_TRUE(banner.NeedDeviceIDToTheTitle());
  EXPECT_TRUE(banner.IsBannerURL());
  EXPECT_EQ(banner.BannerURLString(), "https://banner.example/p");
  EXPECT_TRUE(banner.BannerText().empty());
  EXPECT_EQ(banner.RecruitmentedNumber(), 2);
  EXPECT_EQ(banner.MaximumRecruitmentNumber(), 10);

  // The semicolon at the start means an empty title. On that line only the part up to the next
  // semicolon is kept, so "ignored" is lost, while the lines after it join the text.
  const auto text = AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n0\n5\nhttps://dl.example/a\n;First line;ignored\nSecond line\nThird"));
  EXPECT_TRUE(text.IsAppletRecruitment());
  EXPECT_FALSE(text.IsBannerURL());
  EXPECT_EQ(text.TitleString(), "");
  EXPECT_FALSE(text.NeedDeviceIDToTheTitle());
  EXPECT_EQ(text.BannerText(), (std::vector<std::string>{"First line", "Second line", "Third"}));
}

// Codes from 100 to 899 give their hundreds digit and 0 stays 0; everything else, such as 99, 900
// or -5, falls into class 9. The cases sit on both sides of each limit.
TEST(AppletReply, ErrorClassesByHundreds) {
  const std::pair<std::int64_t, std::uint64_t> cases[] = {{0, 0},   {1, 9},   {99, 9},  {100, 1}, {199, 1},
                                                          {305, 3}, {899, 8}, {900, 9}, {-5, 9}};
  for (const auto& [code, state] : cases) EXPECT_EQ(ErrorClassOfCode(code), state) << code;
}

TEST(AppletReply, BannerIsItsAddressOrItsTextAsThePage) {
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  // The manager is shared by the whole process, so the case starts from a cleared state to be able
  // to check the answer without a reply.
  state.ResetForTests();
  EXPECT_FALSE(state.BannerURL()) << "no reply, no banner";
  state.SetAppletServerRespondDataModel(AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n1\n9\nhttps://dl.example/a\nTitle;https://banner.example/p\n")));
  EXPECT_EQ(state.BannerURL(), "https://banner.example/p");
  state.SetAppletServerRespondDataModel(AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n1\n9\nhttps://dl.example/a\nTitle;<b>Join</b> us\nand <i>help</i>")));
  const std::string page = MachinePath(kAppletInvitationPage);
  // Banner text has no address of its own, so it is written to a page and the page's file address
  // is given out instead.
  EXPECT_EQ(state.BannerURL(), "file://" + page);
  std::string text;
  // Stops the case if the page cannot be read, as the checks below would only compare an empty
  // text.
  ASSERT_TRUE(ReadWholeFile(page, text));
  // The server's text goes into the page as it stands.
  EXPECT_NE(text.find("<body>\n<b>Join</b> us<BR>\nand <i>help</i><BR>\n<br></body></html>\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(page.c_str(), &info), 0);
  // Compares the exact permission bits: a file created with 0666 under a usual umask of 022 would
  // end up as 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666u);
  EXPECT_TRUE(AppletHtmlUtility::DeleteHTML());
  EXPECT_FALSE(PathExists(page));
  EXPECT_TRUE(AppletHtmlUtility::DeleteHTML()) << "a page that is not there counts as removed";
  // No lines of text still make a complete page, with just the closing break in its body.
  ASSERT_TRUE(AppletHtmlUtility::CreateHTML({}));
  ASSERT_TRUE(ReadWholeFile(page, text));
  EXPECT_EQ(text.substr(text.find("<body>")), "<body>\n<br></body></html>\n");
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // page begins with its document type.
  EXPECT_EQ(text.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"", 0), 0u);
  AppletHtmlUtility::DeleteHTML();
  state.ResetForTests();
}

// Writes a setting file with a dummy printer and follows the invitation from the serial check to
// the software table.
TEST(AppletInvitation, TheDebugModeInvitesItsDummyPrintersEveryTime) {
  const std::string path = MachinePath(kSettingFile);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary that closes at the end of this statement, so the whole file is on
  // disk before the code under test reads it.
  std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>AppletInvitation</key><true/>"
                         "<key>DummyPrinters</key><array><dict><key>SerialID</key><string>DUMMY0001</string>"
                         "<key>DeviceID</key><string>Dummy Printer</string></dict></array>"
                         "<key>AppletDownloadURL</key><string>https://test.example/research.pkg</string>"
                         "</dict></plist>";
  // Fixes the mode whatever the umask of the test process is.
  chmod(path.c_str(), 0644);
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  state.ResetForTests();
  state.SetIsCheckAppletInvitation(true);
  // The value set just above does not stick while this setting is on; otherwise a second request
  // would skip the check.
  EXPECT_FALSE(state.IsCheckAppletInvitation()) << "the check runs on every request";
  auto checker = InvitationCheckApplet::Create();
  ASSERT_TRUE(checker);
  EXPECT_EQ(checker->CheckSerialList(), std::vector<std::string>{"DUMMY0001"});
  checker->CheckAppletServerAccess(checker->CheckSerialList());
  EXPECT_EQ(state.AppletTargetSerial(), "DUMMY0001");
  EXPECT_EQ(state.AppletTargetModelName(), "Dummy Printer");
  EXPECT_TRUE(state.IsAppletInvitation());
  // The same question twice: the first answer must not use up the invitation.
  EXPECT_TRUE(state.IsAppletInvitation()) << "offered again and again";

  // The setting file's download address stands in for the one the research server sent.
  state.SetAppletServerRespondDataModel(AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n1\n9\nhttps://dl.example/a\nTitle;https://banner.example/p\n")));
  // Hands the applet over to the shared software table under its own unique name, which is where
  // the next check looks for the address.
  state.AppendAppletInformationToSoftwareInfoManager();
  const std::string_view name = InvitationInfoManager::AppletUniqueSoftwareName();
  EXPECT_EQ(SoftwareTable::Shared().TextValue(name, "downloadURL"), "https://test.example/research.pkg");
  // Takes the applet out of the shared table again, then clears the manager, so neither keeps
  // anything from this case.
  state.RemoveAppletInformationFormSoftwareInfoManager();
  state.ResetForTests();
}

}  // namespace
}  // namespace update
