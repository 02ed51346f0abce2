/*
 * Sends Apple events between this test process and a separate peer program, then checks timeouts,
 * packet decoding and the opening of URLs without that peer. The fixture's cases start the peer
 * themselves, and teardown asks it to quit and waits until no program is listed, so the next case
 * finds none running. An error can surface in two places: the send's own result tells of delivery,
 * and the reply's error number tells what the receiver made of the event.
 */
#include "platform/events/api/apple_event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/api/files.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/wire.h"
#include "tests/support/api/alone.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Without a second argument the event still carries a direct object, made from a default
// descriptor.
AppleEvent Event(OSType id, AEDesc direct = {}) { return {'test', id, {{kDirectObject, std::move(direct)}}}; }

// Polls every 2 ms for up to 30 s, for conditions that another process brings about. The condition
// is not tried again after the last sleep, so one that comes true during it counts as failed.
bool Eventually(const std::function<bool()>& holds) {
  for (const Deadline deadline(30s); !deadline.Passed(); SleepFor(2ms)) {
    if (holds()) return true;
  }
  return false;
}

class TwoPrograms : public testing::Test {
 protected:
  void TearDown() override {
    // The result is ignored because the peer may be gone already: one case ends by losing it,
    // another quits it in its own loop.
    SendAppleEvent('Peer', Event('quit'));
    EXPECT_TRUE(Eventually([] { return RunningPrograms().empty(); }));
  }

  static OSErr Launch(const AppleEvent* event = nullptr) {
    return LaunchApplication(test::TestBundle("EventPeer.app"), event);
  }

  AppleEvent reply_;
};

TEST_F(TwoPrograms, AgreeOnAFileSpecification) {
  const std::filesystem::path file = test::Home() / "Scans" / "Märchen" / "page 1.png";
  std::filesystem::create_directories(file.parent_path());
  ASSERT_EQ(CreateFile(file), kNoErr);
  // The peer is already running when the folders get their ids.
  ASSERT_EQ(Launch(), kNoErr);
  // The answer shows that the peer is up and serving events before the specification is made on
  // the next line.
  ASSERT_EQ(SendAppleEvent('Peer', Event('tell'), &reply_), kNoErr);
  const FSSpec spec = *FSSpecFromPosixPath(file);

  ASSERT_EQ(SendAppleEvent('Peer', Event('path', AEDesc::Spec(spec)), &reply_), kNoErr);
  ASSERT_EQ(reply_.ErrorNumber(), kNoErr);
  // canonical() resolves symbolic links on the way to the test home; the peer's text has to equal
  // that resolved path.
  EXPECT_EQ(AsText(reply_.Find(kDirectObject)->data), std::filesystem::canonical(file).string());
  EXPECT_EQ(reply_.Find('spec')->AsSpec(), spec);
}

TEST_F(TwoPrograms, ALaunchedProgramIsListedAtOnceAndGetsItsEventsInOrder) {
  // A text and an empty list inside a list, so nesting and emptiness have to survive the trip too.
  std::vector notes{AEDesc::List({AEDesc::Of('TEXT', AsBytes("first")), AEDesc::List({})})};
  const AppleEvent launchEvent = Event('note', notes[0]);
  ASSERT_EQ(Launch(&launchEvent), kNoErr);
  // Looked up without polling: the peer has to be listed by the time the launch returns.
  const auto peer = FindRunningProgram('Peer');
  ASSERT_TRUE(peer);

  for (int i = 0; i < 20; ++i) {
    // emplace_back returns the stored element, so what is sent and what is expected later cannot
    // differ.
    ASSERT_EQ(SendAppleEvent(peer->serial, Event('note', notes.emplace_back(AEDesc::Long(i)))), kNoErr);
  }
  // A second launch only passes its event on.
  ASSERT_EQ(Launch(&launchEvent), kNoErr);
  // The expected list now has 22 entries: the launch note, the numbers 0 to 19, and the launch
  // note again.
  notes.push_back(notes[0]);
  EXPECT_EQ(RunningPrograms().size(), 1u);

  ASSERT_EQ(SendAppleEvent('Peer', Event('tell'), &reply_), kNoErr);
  EXPECT_EQ(reply_.Find(kDirectObject)->items, notes);
  EXPECT_EQ(reply_.Find('erly')->AsLong(), 1);
}

TEST_F(TwoPrograms, TheStartedProgramReadsItsLaunchOptionsAndIsListedWithItsIdentifier) {
  const std::string bundle = std::filesystem::canonical(test::TestBundle("EventPeer.app"));
  // The last set follows one with hide on, so a value left over from the launch before would show.
  for (const LaunchOptions options : {LaunchOptions{}, LaunchOptions{.hide = true, .dontSwitch = true},
                                      LaunchOptions{.hide = false, .dontSwitch = true}}) {
    ASSERT_EQ(LaunchApplication(bundle, nullptr, options), kNoErr);
    ASSERT_EQ(SendAppleEvent('Peer', Event('opts'), &reply_), kNoErr);
    EXPECT_EQ(reply_.Find('hide')->AsLong(), options.hide);
    EXPECT_EQ(reply_.Find('nosw')->AsLong(), options.dontSwitch);

    const auto running = RunningApplications();
    const auto peer = std::ranges::find(running, bundle, &RunningApplication::path);
    ASSERT_NE(peer, running.end());
    EXPECT_EQ(peer->identifier, "com.olvex.EventPeer");
    EXPECT_GT(peer->processId, 0);
    SendAppleEvent('Peer', Event('quit'));
    // The next round needs a new process, since launching a running program would leave it with
    // its old options.
    ASSERT_TRUE(Eventually([] { return RunningPrograms().empty(); }));
  }
  // This program is no application bundle, and its own options are none.
  EXPECT_EQ(ThisLaunchOptions(), LaunchOptions{});
}

TEST_F(TwoPrograms, FailuresReachTheSender) {
  EXPECT_EQ(SendAppleEvent('Peer', Event('tell')), kProcessNotFound);
  EXPECT_EQ(LaunchApplication(test::Home()), kFileNotFound);
  ASSERT_EQ(Launch(), kNoErr);

  // Delivery succeeds here, so the send reports no error and the peer's failure is found in the
  // reply.
  EXPECT_EQ(SendAppleEvent('Peer', Event('fail'), &reply_), kNoErr);
  EXPECT_EQ(reply_.ErrorNumber(), kFileBusy);
  EXPECT_EQ(SendAppleEvent('Peer', Event('what'), &reply_), kNoErr);
  EXPECT_EQ(reply_.ErrorNumber(), kEventNotHandled);
  EXPECT_EQ(SendAppleEvent('Peer', Event('note', AEDesc::Of('data', Bytes(70'000)))), kBadParameter);
  EXPECT_EQ(SendAppleEvent('Peer', Event('dies'), &reply_), kConnectionLost);
}

TEST(AppleEvent, AReplyThatNeverComesTimesOut) {
  // A process listens for events under one signature for good, and is listed while it runs.
  if (!test::RunsAlone()) return;
  ASSERT_EQ(ListenForEvents('Self'), kNoErr);
  AppleEvent reply;
  // Sender and receiver share this thread, and it processes no event while it waits, so the 20 ms
  // run out.
  EXPECT_EQ(SendAppleEvent('Self', Event('slow'), &reply, 20ms), kEventTimedOut);
  // Answering a sender that has gone does no harm.
  ASSERT_TRUE(RunLoop::Current()->RunUntil(IsAppleEventWaiting, 30s));
  EXPECT_EQ(ProcessAppleEvent(), kEventNotHandled);
  EXPECT_FALSE(IsAppleEventWaiting());
}

TEST(AppleEvent, CutOrBottomlessPacketsAreRefused) {
  const AppleEvent event = Event('note', AEDesc::List({AEDesc::Long(7), AEDesc::Of('TEXT', AsBytes("abc"))}));
  const Bytes packet = wire::Encode(event);
  EXPECT_EQ(wire::Decode(packet), event);
  constexpr std::size_t kHeader = 12;  // On its own, an event without parameters.
  for (std::size_t size = 0; size < packet.size(); ++size) {
    // A cut at 12 bytes has to decode and cuts at 11 or 13 have to fail, as does a cut inside the
    // nested list.
    EXPECT_EQ(wire::Decode(ByteSpan(packet).first(size)).has_value(), size == kHeader) << size;
  }

  AEDesc deep;
  // Wraps the descriptor 40 lists deep, which the decoder has to refuse.
  for (int i = 0; i < 40; ++i) deep = AEDesc::List({deep});
  EXPECT_FALSE(wire::Decode(wire::Encode(Event('deep', deep))));
}

TEST(OpenUrl, ReachesTheOpenerAsOneArgument) {
  const std::string opener = test::Home() / "xdg-open";
  ASSERT_EQ(SaveFile(opener, AsBytes("#!/bin/sh\nprintf '%s %s' $# \"$1\" >\"$0.seen\"\n")), kNoErr);
  ASSERT_EQ(SetAccessMode(opener, 0700), kNoErr);
  // The search path goes back at the end, for the cases that run after this one in the same process.
  struct KeptPath {
    std::string path = std::getenv("PATH");
    ~KeptPath() { setenv("PATH", path.c_str(), 1); }
  } const kept;
  // With the test home as the whole search path, the script above is the opener that is found.
  setenv("PATH", test::Home().c_str(), 1);

  for (const char* refused : {"", "--help", "-x:y", "page.html", ":"}) EXPECT_EQ(OpenUrl(refused), kBadParameter);
  // The space, quotes, semicolon and $() would split or change the URL if a shell read it.
  const std::string url = "file:///help/a b.html?$(true);'\"";
  ASSERT_EQ(OpenUrl(url), kNoErr);
  // The leading 1 is the argument count. Polling covers the time in which the script has not
  // started or has written nothing yet.
  EXPECT_TRUE(Eventually([&] { return AsText(*ReadFile(opener + ".seen", ::test::kFileMostBytes)) == "1 " + url; }));
}

}  // namespace
}  // namespace platform
