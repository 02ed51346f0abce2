/*
 * Exercises the screen, event and transition objects on their own, without a loaded sequence.
 * Conditions are free functions registered together with a manager; when an event or transition is
 * asked for its answer, the function gets that manager back and reads its script from it. Other
 * tests look at the logger's lines, at what a refused addition leaves behind, and at how entries
 * are removed. An object takes over what is added to it successfully, while a refused object stays
 * with the test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "netsetup/framework/sequence/api/es_objects.h"
#include "netsetup/framework/sequence/tests/test_host.h"

namespace {

using es_test::RecordingLogger;
using es_test::TestManager;

// Conditions that answer what the manager's script says, in order, and count their calls.
struct ScriptedManager : TestManager {
  // Read with at(), so asking more conditions than were scripted throws instead of reading past
  // the end.
  std::vector<bool> answers;
  // Mutable because conditions receive the host as const; it ends up as the number of conditions
  // asked.
  mutable std::size_t next = 0;
};

// The cast from the untyped pointer is unchecked, so a list that will be evaluated must register
// this function with a ScriptedManager.
bool Scripted(const IESManagerIF& host) {
  const auto& manager = *static_cast<const ScriptedManager*>(host.GetConstVoidPointer());
  return manager.answers.at(manager.next++);
}
bool Throws(const IESManagerIF&) { throw 3; }

struct JudgmentCase {
  const char* name;
  _ES_CONDITIONJUDGMENTPROCLISTTYPE type;
  // Parallel to notFlags: entry i of both describes the same condition, so they need the same
  // length.
  std::vector<bool> answers;
  std::vector<bool> notFlags;
  bool result;
  std::size_t called;
};

TEST(ScreenObjectsTest, ConditionListsStopWhereTheirTypeIsDecided) {
  // In "AND true false true" the second answer settles the list, so two conditions are asked and
  // the third is not. In "OR with not flag" the answers true, false become false, true, so the
  // second settles it as true. An empty AND list holds without asking anything.
  const JudgmentCase cases[] = {
      {"empty list", ES_CONDITIONJUDGMENTPROCLIST_AND, {}, {}, true, 0},
      {"AND true false true", ES_CONDITIONJUDGMENTPROCLIST_AND, {true, false, true}, {false, false, false}, false, 2},
      {"AND all true", ES_CONDITIONJUDGMENTPROCLIST_AND, {true, true}, {false, false}, true, 2},
      {"OR false true false", ES_CONDITIONJUDGMENTPROCLIST_OR, {false, true, false}, {false, false, false}, true, 2},
      {"OR all false", ES_CONDITIONJUDGMENTPROCLIST_OR, {false, false}, {false, false}, false, 2},
      {"not flag inverts", ES_CONDITIONJUDGMENTPROCLIST_AND, {true}, {true}, false, 1},
      {"OR with not flag", ES_CONDITIONJUDGMENTPROCLIST_OR, {true, false}, {true, true}, true, 2},
  };
  for (const JudgmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool onEvent : {true, false}) {
      // A new manager for each pass, because the position in the script moves on with each call.
      ScriptedManager manager;
      manager.answers = c.answers;
      CESScreenEvent event("Next", 0);
      CESScreenTransitionInfo transition("Go", 1, false);
      event.SetActiveEventJudgmentProcListType(c.type);
      transition.SetScreenTransitionJudgmentProcListType(c.type);
      for (std::size_t i = 0; i < c.answers.size(); ++i) {
        if (onEvent)
          event.AddActiveEventJudgmentProc("Scripted", &Scripted, c.notFlags[i], &manager);
        else
          transition.AddScreenTransitionJudgmentProc("Scripted", &Scripted, c.notFlags[i], &manager);
      }
      EXPECT_EQ(onEvent ? event.IsActiveEvent() : transition.IsScreenTransition(), c.result);
      EXPECT_EQ(manager.next, c.called);
    }
  }
}

TEST(ScreenObjectsTest, JudgmentLinesShowTheAnswerAndTheResult) {
  RecordingLogger log;
  log.SetEnableLog(true);
  ScriptedManager manager;
  manager.answers = {true};
  CESScreenEvent event("Next", 0);
  event.SetDebugLogger(&log);
  // The flag turns the answer true into false, and the log keeps both: ReturnValue="1" is the raw
  // answer, Result="0" the answer after the flag. No type was set, and the line shows "AND".
  event.AddActiveEventJudgmentProc("IsReady", &Scripted, true, &manager);
  EXPECT_FALSE(event.IsActiveEvent());
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], "+ IsActiveEvent(). ScreenEvent [id=\"0\", name=\"Next\", type=\"AND\"].");
  EXPECT_EQ(log.lines[1],
            "  # Completed:Execute ConditionJudgmentProc [name=\"IsReady\", NotFlag=\"1\"]. ReturnValue=\"1\", "
            "Result=\"0\".");
  EXPECT_EQ(log.lines[2], "- IsActiveEvent(). Result=\"0\".");
}

TEST(ScreenObjectsTest, AThrowingConditionIsReportedAndPassedOn) {
  RecordingLogger log;
  TestManager manager;
  CESScreenTransitionInfo transition("Go", 1, false);
  transition.SetDebugLogger(&log);
  transition.AddScreenTransitionJudgmentProc("Broken", &Throws, false, &manager);
  EXPECT_THROW(transition.IsScreenTransition(), int);
  ASSERT_EQ(log.With("ESSV308").size(), 1u);
  EXPECT_NE(log.lines[0].find("Function=\"CESScreenTransitionInfo::IsScreenTransition()\". Callback Info "
                              "[type=\"PESConditionJudgmentProc\", name=\"Broken\", NotFlag=\"0\"]"),
            std::string::npos);
  // This test does not switch logging on, yet the error line is written with it on, and it is off
  // again afterwards.
  EXPECT_TRUE(log.enabledWhenWritten[0]);
  EXPECT_FALSE(log.IsEnableLog());
}

TEST(ScreenObjectsTest, RefusedAdditionsThrowFourAndLeaveOwnershipWithTheCaller) {
  RecordingLogger log;
  TestManager manager;
  CESScreenInfo screen("Welcome", 1000, 0);
  screen.SetDebugLogger(&log);
  screen.AddScreenEvent(new CESScreenEvent("Next", 0));

  // The unique_ptr keeps ownership across the refused call. Had the screen kept the pointer as
  // well, the event would be deleted twice.
  auto duplicate = std::make_unique<CESScreenEvent>("Again", 0);
  // EXPECT_THROW would check only the type, so the lambda turns the thrown value into a result to
  // compare.
  EXPECT_EQ(([&] {
              try {
                screen.AddScreenEvent(duplicate.get());
              } catch (_ES_RESULT result) {
                return result;
              }
              return ES_RESULT_SUCCESS;
            }()),
            ES_RESULT_INVALID_PARAM);
  EXPECT_EQ(screen.GetScreenEvent(0)->GetInstanceName(), "Next");
  EXPECT_EQ(screen.GetScreenEventList()->size(), 1u);

  // A stack object works here only because the addition is refused; an accepted event would later
  // be deleted by the screen.
  CESScreenEvent invalid("Invalid", ES_INVALID_ID);
  EXPECT_THROW(screen.AddScreenEvent(&invalid), _ES_RESULT);
  EXPECT_THROW(screen.AddScreenEvent(nullptr), _ES_RESULT);
  CESScreenEvent event("Next", 0);
  EXPECT_THROW(event.AddScreenTransitionInfo(nullptr), _ES_RESULT);
  EXPECT_THROW(event.AddActiveEventJudgmentProc("None", nullptr, false, &manager), _ES_RESULT);
  EXPECT_THROW(event.AddActiveEventJudgmentProc("NoManager", &Scripted, false, nullptr), _ES_RESULT);
  CESScreenTransitionInfo transition("Go", 1, false);
  EXPECT_THROW(transition.AddOnScreenTransitionProc(nullptr, nullptr, "x"), _ES_RESULT);

  // Only the screen has the logger, so the refusals of the event and the transition add no lines:
  // one conflict, then two invalid parameters in call order.
  ASSERT_EQ(log.With("ESSV303").size(), 1u);
  EXPECT_EQ(log.lines[0],
            "ESSV303:[Error] Information \"EventID(0)\" conflicts. Cannot continue processing. "
            "Function=\"CESScreenInfo::AddScreenEvent()\". ScreenInfo [id=\"1000\", name=\"Welcome\"], ScreenEvent "
            "[id=\"0\", name=\"Again\"].");
  ASSERT_EQ(log.With("ESSV302").size(), 2u);
  EXPECT_TRUE(log.lines[1].ends_with("pScreenEvent=\"ES_INVALID_ID\"."));
  EXPECT_TRUE(log.lines[2].ends_with("pScreenEvent=\"NULL\"."));
}

TEST(ScreenObjectsTest, EntriesAreRemovedOneAtATimeAndProceduresOnlyCountWhenSet) {
  TestManager manager;
  CESScreenEvent event("Next", 0);
  // Scripted gets a plain TestManager here, which works because nothing evaluates the list.
  event.AddActiveEventJudgmentProc("First", &Scripted, false, &manager);
  event.AddActiveEventJudgmentProc("Other", &Throws, false, &manager);
  event.AddActiveEventJudgmentProc("Second", &Scripted, false, &manager);
  // Removal goes by function, not by name, and takes the first match: of First, Other, Second it
  // drops First and keeps Second at the end.
  event.RemoveActiveEventJudgmentProc(&Scripted);
  ASSERT_EQ(event.GetActiveEventJudgmentProcList()->size(), 2u);
  EXPECT_EQ(event.GetActiveEventJudgmentProcList()->back().strProcName, "Second");

  CESScreenInfo screen("Welcome", 1000, 0);
  screen.SetOnEnterScreenProc("Named", nullptr);
  EXPECT_EQ(screen.GetOnEnterScreenProc(), nullptr);
  EXPECT_EQ(screen.GetOnLeaveScreenProc(), nullptr);

  // Events, their transitions and the screen end together.
  auto* owned = new CESScreenEvent("Back", 1);
  owned->AddScreenTransitionInfo(new CESScreenTransitionInfo("Go", 2, true));
  screen.AddScreenEvent(owned);
  screen.RemoveScreenEvent(7);
  EXPECT_EQ(screen.GetScreenEventList()->size(), 1u);
  // The screen owns the event by now, so owned must not be used after this.
  screen.RemoveScreenEvent(1);
  EXPECT_TRUE(screen.GetScreenEventList()->empty());
  EXPECT_EQ(screen.GetScreenEvent(1), nullptr);
}

}  // namespace
