// The status fetch against a loopback server in a private network: busy answers asked again, 3 s apart on the
// sped-up clock; an empty answer ends the asking.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/api/clock.h"
#include "plugins/care/research/api/research_access.h"
#include "tests/support/api/network.h"
#include "update/engine/tests/fixture.h"

namespace care {
namespace {

class ResearchAccess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool entered = (test::EnterPrivateNetwork(), true);
    (void)entered;
    // Fast enough that a busy server's pauses of 3 s take little over half a real second, and slow enough that the
    // exchanges' stall bound stays twelve: at fifty times it was a second, which a loaded machine can pass.
    platform::SetClockSpeed(5);
  }
  static void TearDownTestSuite() { platform::SetClockSpeed(1); }

  // Answers the status path with `replies` in turn, the last one from then on.
  void Serve(std::vector<update::testing::Reply> replies) {
    server_.SetHook([this, replies](const std::string& request) -> std::optional<update::testing::Reply> {
      if (!request.starts_with("/status")) return std::nullopt;
      const std::size_t index = std::min<std::size_t>(asked_++, replies.size() - 1);
      return replies[index];
    });
  }
  std::optional<std::string> Url() const { return server_.Base() + "/status?dev_id=PX&con_id=US&os_info=0x91"; }

  update::testing::FakeServer server_;
  std::atomic<std::size_t> asked_ = 0;
};

TEST_F(ResearchAccess, AsksABusyServerFourTimesThreeSecondsApart) {
  Serve({{.body = "NG\n350"}});
  // Slow enough that the four exchanges have a second and a half of real time between them; a pause after the last
  // try would add 3 s of the clock.
  platform::SetClockSpeed(2);
  const platform::Duration start = platform::Now();
  const auto reply = APLIAppletServerAccess().ServerAccess(Url());
  const platform::Duration took = platform::Now() - start;
  platform::SetClockSpeed(5);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->ServerRespondState(), 3u);
  EXPECT_EQ(asked_, 4u);
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(12));
}

TEST_F(ResearchAccess, StopsAtTheFirstAnswerThatIsNotBusy) {
  struct Case {
    const char* what;
    std::vector<update::testing::Reply> replies;
    std::size_t asked;
    bool reply;
    std::uint32_t state = 0;
    bool recruiting = false;
  };
  const Case cases[] = {
      {"recruiting after a busy answer", {{.body = "NG\n301"}, {.body = "OK\n3\n1\n10"}}, 2, true, 0, true},
      {"another error class at once", {{.body = "NG\n701"}}, 1, true, 7},
      {"an empty answer keeps the one before", {{.body = "NG\n399"}, {.body = ""}}, 2, true, 3},
      {"nothing on the first try", {{.body = ""}}, 1, false},
      {"a page that is not found", {{.status = 404, .body = "OK\n3\n1\n10"}}, 1, false},
  };
  for (const Case& c : cases) {
    asked_ = 0;
    Serve(c.replies);
    const auto reply = APLIAppletServerAccess().ServerAccess(Url());
    EXPECT_EQ(asked_, c.asked) << c.what;
    ASSERT_EQ(reply.has_value(), c.reply) << c.what;
    if (!reply) continue;
    EXPECT_EQ(reply->ServerRespondState(), c.state) << c.what;
    EXPECT_EQ(reply->IsAppletRecruitment(), c.recruiting) << c.what;
  }
}

TEST_F(ResearchAccess, AsksNothingWithoutAnAddress) {
  EXPECT_FALSE(APLIAppletServerAccess().ServerAccess(std::nullopt));
  EXPECT_FALSE(APLIAppletServerAccess().ServerAccess(""));
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace care
