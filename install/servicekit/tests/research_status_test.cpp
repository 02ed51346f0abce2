// The research invitation's two flags, row by row of its table.
#include <gtest/gtest.h>

#include "install/servicekit/research_status.h"
#include "platform/core/api/bytes.h"

namespace servicekit {
namespace {

TEST(ResearchStatus, JudgesTheReplyLineByLine) {
  struct Case {
    const char* what;
    std::string reply;
    bool recruitment;
    bool applet;
    std::uint32_t state = 0;
  };
  const Case cases[] = {
      {"an error reply", "NG\n350", false, false, 3},
      {"an error of no class", "NG\n950", false, false, 8},
      {"not recruiting now", "OK\n2\n1\n10", true, false},
      {"full", "OK\n3\n10\n10\nhttp://r/kit.zip\nT;B", false, false},
      {"no address", "OK\n3\n1\n10\nno address\"\nT;B", false, false},
      {"a banner line without its separator", "OK\n3\n1\n10\nhttp://r/kit.zip\nTitle", false, false},
      {"an empty banner", "OK\n3\n1\n10\nhttp://r/kit.zip\nTitle;", false, true},
      {"complete", "OK\n3\n1\n10\nhttp://r/Research Kit.zip\nTitle;Banner;more", true, true},
      {"fewer lines", "OK\n3\n1", true, true},
      {"up to the address", "OK\r\n3\r\n1\r\n10\r\nhttp://r/kit.zip", true, true},
  };
  for (const Case& c : cases) {
    const ResearchStatus status = JudgeResearchReply(care::APLIServerRespondDataModel(platform::AsBytes(c.reply)));
    EXPECT_EQ(status.isRecruitment, c.recruitment) << c.what;
    EXPECT_EQ(status.isAppletRecruitment, c.applet) << c.what;
    EXPECT_EQ(status.state, c.state) << c.what;
  }
  EXPECT_FALSE(JudgeResearchReply(care::APLIServerRespondDataModel()).isRecruitment) << "no reply";
}

TEST(ResearchStatus, AsksWithTheRegionAndTheSystemsCode) {
  const GdsAppletServerAccessController access("PX-740 Series", "https://research.example/ocrp/", "DE");
  EXPECT_EQ(access.AppletServerURLString(),
            "https://research.example/ocrp/status?dev_id=PX-740_Series&con_id=DE&os_info=0x91");
  EXPECT_FALSE(GdsAppletServerAccessController("PX", "", "DE").CheckPrinterStatus()) << "no base, no query";
}

}  // namespace
}  // namespace servicekit
