// The updater's research status query, its banner page and the debug invitation mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/core/api/bytes.h"
#include "tests/support/api/files.h"
#include "update/engine/api/applet_html.h"
#include "update/engine/api/applet_reply.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"

namespace update {
namespace {

TEST(AppletQuery, SendsThePrintersModelNameWhole) {
  for (const char* base : {"https://research.example/ocrp", "https://research.example/ocrp/"}) {
    AppletServerAccessDataModel query = AppletServerAccessDataModel::DefaultModel("", base);
    query.SetCountryCode("DE");
    query.SetDeviceIDAsGiven("OLVEX Sample P100 Plus");
    query.SetCountryCode("");  // empty values are ignored
    EXPECT_EQ(query.AppletServerURLString(),
              "https://research.example/ocrp/status?dev_id=OLVEX_Sample_P100_Plus&con_id=DE&os_info=0x91");
  }
  EXPECT_FALSE(AppletServerAccessDataModel::DefaultModel("X", "").AppletServerURLString());
}

TEST(AppletReply, BannerIsItsAddressOrItsTextAsThePage) {
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  state.ResetForTests();
  EXPECT_FALSE(state.BannerURL()) << "no reply, no banner";
  state.SetAppletServerRespondDataModel(AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n1\n9\nhttps://dl.example/a\nTitle;https://banner.example/p\n")));
  EXPECT_EQ(state.BannerURL(), "https://banner.example/p");
  state.SetAppletServerRespondDataModel(AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n1\n9\nhttps://dl.example/a\nTitle;<b>Join</b> us\nand <i>help</i>")));
  const std::string page = MachinePath(kAppletInvitationPage);
  EXPECT_EQ(state.BannerURL(), "file://" + page);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(page, text, ::test::kFileMostBytes));
  // The server's text goes into the page as it stands.
  EXPECT_NE(text.find("<body>\n<b>Join</b> us<BR>\nand <i>help</i><BR>\n<br></body></html>\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(page.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_TRUE(AppletHtmlUtility::DeleteHTML());
  EXPECT_FALSE(PathExists(page));
  EXPECT_TRUE(AppletHtmlUtility::DeleteHTML()) << "a page that is not there counts as removed";
  ASSERT_TRUE(AppletHtmlUtility::CreateHTML({}));
  ASSERT_TRUE(ReadWholeFile(page, text, ::test::kFileMostBytes));
  EXPECT_EQ(text.substr(text.find("<body>")), "<body>\n<br></body></html>\n");
  EXPECT_EQ(text.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"", 0), 0u);
  AppletHtmlUtility::DeleteHTML();
  state.ResetForTests();
}

TEST(AppletInvitation, TheDebugModeInvitesItsDummyPrintersEveryTime) {
  const std::string path = MachinePath(kSettingFile);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>AppletInvitation</key><true/>"
                         "<key>DummyPrinters</key><array><dict><key>SerialID</key><string>DUMMY0001</string>"
                         "<key>DeviceID</key><string>Dummy Printer</string></dict></array>"
                         "<key>AppletDownloadURL</key><string>https://test.example/research.pkg</string>"
                         "</dict></plist>";
  chmod(path.c_str(), 0644);
  SettingModeManager::Shared().ReloadForTests();
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  state.ResetForTests();
  state.SetIsCheckAppletInvitation(true);
  EXPECT_FALSE(state.IsCheckAppletInvitation()) << "the check runs on every request";
  auto checker = InvitationCheckApplet::Create();
  ASSERT_TRUE(checker);
  EXPECT_EQ(checker->CheckSerialList(), std::vector<std::string>{"DUMMY0001"});
  checker->CheckAppletServerAccess(checker->CheckSerialList());
  EXPECT_EQ(state.AppletTargetSerial(), "DUMMY0001");
  EXPECT_EQ(state.AppletTargetModelName(), "Dummy Printer");
  EXPECT_TRUE(state.IsAppletInvitation());
  EXPECT_TRUE(state.IsAppletInvitation()) << "offered again and again";

  // The setting file's download address stands in for the one the research server sent.
  state.SetAppletServerRespondDataModel(AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n1\n9\nhttps://dl.example/a\nTitle;https://banner.example/p\n")));
  state.AppendAppletInformationToSoftwareInfoManager();
  const std::string_view name = InvitationInfoManager::AppletUniqueSoftwareName();
  EXPECT_EQ(SoftwareTable::Shared().TextValue(name, "downloadURL"), "https://test.example/research.pkg");
  state.RemoveAppletInformationFormSoftwareInfoManager();
  state.ResetForTests();
  std::filesystem::remove(path);
  SettingModeManager::Shared().ReloadForTests();
}

}  // namespace
}  // namespace update
