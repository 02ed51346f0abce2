// Named connections: calls with a property list, served one at a time on the server's loop.
#include "platform/events/api/connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <sys/wait.h>

#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Answer = Result<std::optional<PropertyList>>;

PropertyList Dictionary(std::string_view key, PropertyList value) {
  PropertyList dictionary;
  dictionary.Set(key, std::move(value));
  return dictionary;
}

// Runs the calling thread's loop until the call, made on a thread of its own, has its answer.
Answer CallWhileServing(std::string_view name, std::string_view method, const PropertyList& argument,
                        Duration timeout = 10s) {
  // Taken on the calling thread, since Current() inside the async call would mean that thread's
  // own loop.
  const auto loop = RunLoop::Current();
  std::atomic<bool> answered = false;
  // The call blocks until it is answered, and the answer comes from this thread's loop; made here
  // directly, it would wait for itself. The captured references stay valid because get() below
  // waits for the thread to finish.
  auto answer = std::async(std::launch::async, [&] {
    Answer got = CallConnection(name, method, argument, timeout);
    // The future is ready only once this returns, after the loop has woken; the loop looks at the flag instead.
    answered = true;
    // An empty task wakes the loop so that it looks at the flag again.
    loop->Post([] {});
    return got;
  });
  // Longer than the default 10 s of the call, so a call that times out still reports its own
  // error.
  loop->RunUntil([&] { return answered.load(); }, 20s);
  return answer.get();
}

TEST(Connection, NamesAreOneToFortyEightBytesOfAnyKind) {
  const struct {
    // The lengths 48 and 49 stand on either side of the limit. The last name needs its explicit
    // length of 6, as a zero byte comes first.
    std::string name;
    bool valid;
  } cases[] = {{"", false},
               {"a", true},
               {std::string(48, 'x'), true},
               {std::string(49, 'x'), false},
               {std::string("\0/../\xff", 6), true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsConnectionName(c.name), c.valid) << c.name.size();
    auto server = ConnectionServer::Register(c.name, [](auto, auto&, auto&) { return std::nullopt; });
    EXPECT_EQ(server.error, c.valid ? kNoErr : kBadParameter) << c.name.size();
    if (!c.valid) {
      // The caller's side checks the name as well, and reports a bad name rather than a missing
      // server.
      EXPECT_EQ(CallConnection(c.name, "m", {}).error, kBadParameter);
    }
  }
  // The socket's file is the name in hexadecimal, in the private runtime folder, and goes with the server.
  const std::string file = FolderPath(Folder::kRuntime) + "/2f2e2e";
  {
    // Used as it stands, this name would lead out of the folder. Its bytes 2f, 2e and 2e make a
    // plain file name instead.
    auto server = ConnectionServer::Register("/..", [](auto, auto&, auto&) { return std::nullopt; });
    ASSERT_TRUE(server);
    EXPECT_TRUE(std::filesystem::is_socket(file));
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Connection, AnswersAValueOrNilAndTellsTheHandlerWhoCalls) {
  // The handler runs on this thread's loop, so it can fill these without a lock.
  std::vector<std::string> methods;
  ConnectionPeer caller;
  auto server = ConnectionServer::Register("OlvexSetup-1",
                                           [&](std::string_view method, const PropertyList& argument,
                                               const ConnectionPeer& peer) -> std::optional<PropertyList> {
                                             methods.emplace_back(method);
                                             caller = peer;
                                             if (method == "nothing:") return std::nullopt;
                                             // Find gives null when the argument has no such text,
                                             // which becomes -1 below; "/Applications" gives 13.
                                             const auto* path = argument.Find<std::string>("path");
                                             return PropertyList(std::int64_t(path ? path->size() : -1));
                                           });
  ASSERT_TRUE(server);

  const Answer value = CallWhileServing("OlvexSetup-1", "length:", Dictionary("path", PropertyList("/Applications")));
  ASSERT_EQ(value.error, kNoErr);
  // Two layers: the error tells whether the call went through, and the optional inside tells a
  // value from nil. Nil is therefore an answer without an error.
  ASSERT_TRUE(value.value.has_value());
  EXPECT_EQ(*value.value->As<std::int64_t>(), 13);

  const Answer nil = CallWhileServing("OlvexSetup-1", "nothing:", {});
  ASSERT_EQ(nil.error, kNoErr);
  EXPECT_FALSE(nil.value.has_value());

  EXPECT_EQ(methods, (std::vector<std::string>{"length:", "nothing:"}));
  // The calling thread belongs to this process, so the peer's ids are our own.
  EXPECT_EQ(caller.processId, getpid());
  EXPECT_EQ(caller.userId, geteuid());

  EXPECT_EQ(CallConnection("OlvexSetup-2", "length:", {}).error, kProcessNotFound);
  // This thread makes the call itself and its loop is not running, so the server could not have
  // answered: the size is refused on the caller's side.
  EXPECT_EQ(CallConnection("OlvexSetup-1", "big", PropertyList(std::string(70000, 'a'))).error, kBadParameter);
}

TEST(Connection, HangsUpUnansweredOnACallerThatIsRefused) {
  // Counts runs of the handler. The last argument to Register admits just the parent process,
  // while the call comes from this one, so the count has to stay 0.
  int served = 0;
  auto server = ConnectionServer::Register(
      "only-the-parent",
      [&](auto, auto&, auto&) {
        ++served;
        return std::optional(PropertyList(true));
      },
      [](const ConnectionPeer& peer) { return peer.processId == getppid(); });
  ASSERT_TRUE(server);
  EXPECT_EQ(CallWhileServing("only-the-parent", "m", {}).error, kConnectionLost);
  EXPECT_EQ(served, 0);
}

TEST(Connection, TakesOverANameLeftByAnEndedServerButNotALiveOne) {
  // Stays registered to the end of the case, which is what makes the second registration fail.
  auto first = ConnectionServer::Register("taken", [](auto, auto&, auto&) { return std::nullopt; });
  ASSERT_TRUE(first);
  EXPECT_EQ(ConnectionServer::Register("taken", [](auto, auto&, auto&) { return std::nullopt; }).error, kDuplicateName);

  // A server that was killed leaves its socket behind.
  const pid_t child = fork();
  if (child == 0) {
    auto left = ConnectionServer::Register("left-behind", [](auto, auto&, auto&) { return std::nullopt; });
    // _exit runs no destructors, so the server object never removes its socket file, as if the
    // process had been killed.
    _exit(left ? 0 : 1);
  }
  int status = 0;
  // The name counts as left behind only once the child has ended, so this wait has to come before
  // the call.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // A socket file with nobody listening gives the same error as a name that was never registered.
  EXPECT_EQ(CallConnection("left-behind", "m", {}).error, kProcessNotFound);
  auto again =
      ConnectionServer::Register("left-behind", [](auto, auto&, auto&) { return std::optional(PropertyList(1.5)); });
  ASSERT_TRUE(again);
  const Answer answer = CallWhileServing("left-behind", "m", {});
  ASSERT_TRUE(answer && answer.value);
  // The value comes from the new handler, so the name really has changed hands.
  EXPECT_EQ(*answer.value->As<double>(), 1.5);
}

TEST(Connection, ServesOneCallAtATimeAndTheCallerGivesUpAfterItsTimeOut) {
  std::atomic<int> inside = 0, most = 0, served = 0;
  auto server = ConnectionServer::Register("slow", [&](auto, auto&, auto&) {
    // Two handlers running at once would raise inside to 2, and most would keep that value.
    most = std::max(most.load(), ++inside);
    // A handler that waits runs the loop meanwhile, as a launch that waits for its program does.
    RunLoop::Current()->RunFor(300ms);
    --inside;
    ++served;
    return std::optional(PropertyList(true));
  });
  ASSERT_TRUE(server);
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < 3; ++i) {
    // Served one after another, four calls of 300 ms take about 1.2 s, well within these 10 s.
    answers.push_back(std::async(std::launch::async, [] { return CallConnection("slow", "m", {}, 10s); }));
  }
  // Its 100 ms are shorter than a single run of the handler, so this call times out even if it is
  // served first.
  auto hasty = std::async(std::launch::async, [] { return CallConnection("slow", "m", {}, 100ms); });
  // Waits for four and not three: the call whose sender has given up is still handled.
  RunLoop::Current()->RunUntil([&] { return served == 4; }, 20s);
  // The futures are read after the loop has run, because the answers depend on this thread serving
  // them.
  for (auto& answer : answers) EXPECT_EQ(answer.get().error, kNoErr);
  EXPECT_EQ(hasty.get().error, kEventTimedOut);
  EXPECT_EQ(most, 1);
}

}  // namespace
}  // namespace platform
