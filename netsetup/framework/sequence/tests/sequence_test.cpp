/*
 * Runs the sequence engine on the walk document: loading, resetting, taking transitions, splicing
 * in setup sequences and refusing broken documents. The fixture holds a manager that serves the
 * document and records procedure calls, a provider for the named procedures, and a logger; each
 * load makes a new engine that points to all three. A typical test edits the document first, then
 * loads, resets and clears the recorded calls. It then triggers events by id and compares the
 * current screen, the last error, the calls and the log lines.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "netsetup/framework/sequence/api/es_sequence.h"
#include "netsetup/framework/sequence/tests/test_host.h"

namespace {

using es_test::RecordingLogger;
using es_test::TestManager;
using es_test::TestProvider;

// A file that cannot be opened gives an empty string and no failure here, so the trouble shows up
// later, in Edited or at the first load.
std::string ReadDocument() {
  std::ifstream file(WALK_DOCUMENT);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The walk document with the first `from` replaced by `to`.
std::string Edited(const std::string& from, const std::string& to) {
  // Starts from the file, not from manager.document, so edits made by separate calls do not add
  // up.
  std::string document = ReadDocument();
  const std::size_t at = document.find(from);
  // A missing text is reported but does not stop the test, which goes on with the unedited
  // document.
  if (at == std::string::npos)
    ADD_FAILURE() << "the document has no " << from;
  else
    document.replace(at, from.size(), to);
  return document;
}

class SequenceTest : public testing::Test {
 protected:
  void SetUp() override { manager.document = ReadDocument(); }

  // A new engine on the manager's document; the result of CreateBaseSequence.
  _ES_RESULT Load() {
    // Replaces the engine of an earlier load; manager, provider and log stay, so log lines from
    // several loads add up until a test clears them.
    sequence = std::make_unique<CESSequence>();
    sequence->SetSequenceManager(&manager);
    sequence->SetProcProvider(&provider);
    sequence->SetDebugLogger(&log);
    const ESSequenceInfoMap info{{"AppMode", "0"}};
    sequence->SetSequenceInfoMap(&info);
    // Comes last because loading already needs what is set above: the manager for the document,
    // the provider to look up procedure names, the logger for errors, and the info map, which the
    // manager gets to see.
    return sequence->CreateBaseSequence();
  }
  void LoadAndReset() {
    ASSERT_EQ(Load(), ES_RESULT_SUCCESS);
    ASSERT_EQ(sequence->ResetSequence(), ES_RESULT_SUCCESS);
    // Drops the call of the start screen's enter procedure, so tests see only what they cause
    // themselves.
    manager.calls.clear();
  }
  // Needs a current screen, which a successful load provides even before the reset.
  int Current() const { return sequence->GetCurrentScreenInfo()->GetScreenID(); }

  TestManager manager;
  TestProvider provider;
  RecordingLogger log;
  // Declared last and so destroyed first, while the manager, provider and logger it points to
  // still exist.
  std::unique_ptr<CESSequence> sequence;
};

TEST_F(SequenceTest, LoadsStepsAndBaseScreensAndResetsToTheStart) {
  ASSERT_EQ(Load(), ES_RESULT_SUCCESS);
  EXPECT_EQ(manager.seenInfo.at("AppMode"), "0");
  std::vector<int> steps;
  for (const IESStepInfoIF* step : *sequence->GetStepInfoList()) steps.push_back(step->GetStepID());
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(sequence->GetStepInfo(1)->GetInstanceName(), "Device");
  EXPECT_NE(sequence->GetScreenInfo(1200), nullptr);
  EXPECT_EQ(sequence->GetScreenInfo(3000), nullptr);  // setup screens wait for their family
  // Loading makes the start screen current without running its enter procedure. That waits for
  // ResetSequence, where -1 stands for both the screen left and the event, as there is neither.
  EXPECT_EQ(Current(), 1000);
  EXPECT_TRUE(manager.calls.empty());

  ASSERT_EQ(sequence->ResetSequence(), ES_RESULT_SUCCESS);
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"enter -1,1000,-1"}));
  // A successful load writes no error, only its one completion line.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"  # Completed:Load sequance XML file. FilePath:\"walk.xml\"."}));
}

TEST_F(SequenceTest, ATransitionRunsLeaveThenTransitionThenEnterProcedures) {
  LoadAndReset();
  EXPECT_EQ(sequence->GetNextScreenID(0, false), 1001);
  EXPECT_TRUE(manager.calls.empty());  // a preview runs nothing
  // Recorded calls read as procedure, screen left, screen entered, event, then the param. The
  // second note has no param, hence the blank at its end.
  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  EXPECT_EQ(Current(), 1001);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_SUCCESS);
  // The first transition's OR condition failed; the second, without conditions, was taken.
  EXPECT_EQ(manager.calls,
            (std::vector<std::string>{"leave 1000,1001,0", "note 1000,1001,0 forward", "note 1000,1001,0 "}));

  manager.calls.clear();
  ASSERT_EQ(sequence->ExecuteScreenTransition(1), ES_RESULT_SUCCESS);
  EXPECT_EQ(Current(), 1000);
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"leave 1001,1000,1", "enter 1001,1000,1"}));
}

TEST_F(SequenceTest, AnInactiveEventStaysPutAndSucceeds) {
  LoadAndReset();
  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  manager.calls.clear();
  // Event 4 has the condition Yes with notFlag set, so it is inactive. That counts as success with
  // a warning, not as an error: a caller must compare the current screen to learn that nothing
  // moved.
  EXPECT_EQ(sequence->ExecuteScreenTransition(4), ES_RESULT_SUCCESS);
  EXPECT_EQ(Current(), 1001);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_SUCCESS);
  EXPECT_TRUE(manager.calls.empty());
  EXPECT_EQ(log.With("ESSV307:[Warning]").size(), 1u);
  // The preview does not ask whether the event is active.
  EXPECT_EQ(sequence->GetNextScreenID(4, true), 1002);
}

TEST_F(SequenceTest, FailedTransitionsLeaveTheCurrentScreenWhereItWas) {
  LoadAndReset();
  EXPECT_EQ(sequence->ExecuteScreenTransition(9), ES_RESULT_FAILED);  // no such event
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_NOT_FOUND);
  EXPECT_EQ(sequence->GetNextScreenID(9, false), ES_INVALID_ID);

  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  manager.calls.clear();
  // The setup screen is not connected: nothing runs.
  EXPECT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_FAILED);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_NOT_FOUND);
  // Event 0 leads from 1001 to 3000, which exists only after ConnectSetupSequence. The missing
  // target is noticed before the leave procedure would run, so the failure has no side effects on
  // the manager.
  EXPECT_TRUE(manager.calls.empty());
  EXPECT_EQ(log.With("ESSV304").back(),
            "ESSV304:[Error] Information \"ScreenID(3000)\" is not found. Cannot continue processing. "
            "Function=\"CESSequence::ExecuteScreenTransition()\". Current ScreenInfo [id=\"1001\", name=\"Device\"] "
            "-> ScreenEvent [id=\"0\", name=\"Next\"].");

  // An event none of whose transitions holds.
  EXPECT_EQ(sequence->ExecuteScreenTransition(3), ES_RESULT_FAILED);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_NOT_FOUND);
  EXPECT_EQ(sequence->GetNextScreenID(3, false), ES_INVALID_ID);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_NOT_FOUND);
  const auto errors = log.With("ESSV301");
  // Keeps errors.size() - 2 below from wrapping around when fewer lines exist.
  ASSERT_GE(errors.size(), 2u);
  // Taken from the end, so earlier ESSV301 lines do not matter: first the failed transition, then
  // the failed preview.
  const std::string unheld[] = {errors[errors.size() - 2], errors.back()};
  for (int i = 0; i < 2; ++i) {
    const std::string operation = i == 0 ? "ExecuteScreenTransition()" : "GetNextScreenID()";
    EXPECT_EQ(unheld[i],
              "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information "
              "is invalid. Function=\"CESSequenceBase::" +
                  operation +
                  "\". pScreenTransitionInfo=\"NULL\". Current ScreenInfo [id=\"1001\", name=\"Device\"] "
                  "-> ScreenEvent [id=\"3\", name=\"Cancel\"].");
  }
  EXPECT_EQ(Current(), 1001);

  // A transition procedure throws after one chained transition has run its procedures.
  EXPECT_EQ(sequence->ExecuteScreenTransition(101), ES_RESULT_FAILED);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_PROCEDURE);
  // The chain had passed 1200 and was on its way to 1002, yet the screen from before the call is
  // current. The procedures already run are not undone, as the calls below show.
  EXPECT_EQ(Current(), 1001);
  EXPECT_EQ(manager.calls,
            (std::vector<std::string>{"leave 1001,1200,101", "repeat 1001,1200,101", "leave 1200,1002,101 chained"}));
  EXPECT_NE(log.With("ESSV308").back().find("type=\"PESOnScreenTransitionProc\", name=\"Fail\", param=\"late\""),
            std::string::npos);
}

TEST_F(SequenceTest, ProceduresThatThrowFailTheOperation) {
  // Fail is a known procedure, so the document still loads, and the fault shows only when the
  // reset enters the start screen.
  manager.document = Edited("<OnEnterScreenProc name=\"Enter\"/>", "<OnEnterScreenProc name=\"Fail\"/>");
  ASSERT_EQ(Load(), ES_RESULT_SUCCESS);
  EXPECT_EQ(sequence->ResetSequence(), ES_RESULT_FAILED);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_PROCEDURE);
  EXPECT_NE(log.With("ESSV308").back().find("Function=\"CESSequenceBase::ResetSequence()\". Callback Info "
                                            "[type=\"PESOnEnterScreenProc\", name=\"Fail\"]"),
            std::string::npos);

  // A condition that throws: the preview gives no screen, and the last error says nothing more specific.
  manager.document = Edited("<ConditionJudgmentProc name=\"No\"/>", "<ConditionJudgmentProc name=\"Fail\"/>");
  LoadAndReset();
  EXPECT_EQ(sequence->GetNextScreenID(0, false), ES_INVALID_ID);
  // A throwing condition gives ES_ERROR_OTHER, whereas a throwing enter or transition procedure
  // gives ES_ERROR_PROCEDURE.
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_OTHER);
  EXPECT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_FAILED);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_OTHER);
  EXPECT_EQ(Current(), 1000);
}

TEST_F(SequenceTest, AnEnterProcedureThatAsksForItsEventPassesTheScreen) {
  LoadAndReset();
  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  manager.calls.clear();
  // One call crosses two screens: entering 1200 runs the procedure that asks for the event again,
  // which leads from 1200 to 1002. The event id stays 100 in each recorded call.
  ASSERT_EQ(sequence->ExecuteScreenTransition(100), ES_RESULT_SUCCESS);
  EXPECT_EQ(Current(), 1002);
  EXPECT_EQ(manager.calls,
            (std::vector<std::string>{"leave 1001,1200,100", "repeat 1001,1200,100", "leave 1200,1002,100 chained"}));
}

TEST_F(SequenceTest, ACycleOfEnterProceduresEndsAtTheGuard) {
  LoadAndReset();
  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  manager.calls.clear();
  // The enter procedures keep asking for the event, so without a limit on chained transitions this
  // call would not return.
  EXPECT_EQ(sequence->ExecuteScreenTransition(2), ES_RESULT_FAILED);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_OTHER);
  EXPECT_EQ(Current(), 1001);
  // The device screen's leave and first enter, then one enter for each chained transition that the guard allows.
  EXPECT_EQ(manager.calls.size(), 2u + CESSequenceBase::kMaxChainedTransitions);
  ASSERT_EQ(log.With("ESSV309").size(), 1u);
  // The engine is still usable afterwards.
  EXPECT_EQ(sequence->ExecuteScreenTransition(1), ES_RESULT_SUCCESS);
  EXPECT_EQ(Current(), 1000);
}

TEST_F(SequenceTest, SetupSequencesAreSplicedInByDeviceFamily) {
  LoadAndReset();
  ASSERT_EQ(sequence->ConnectSetupSequence("WiredLAN"), ES_RESULT_SUCCESS);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_SUCCESS);
  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  // The first transition goes from 1000 to 1001, the second from 1001 to 3000, which fails as long
  // as no setup sequence is connected.
  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  EXPECT_EQ(Current(), 3000);

  // Connecting again while on a setup screen goes back to the start first.
  ASSERT_EQ(sequence->ConnectSetupSequence("wiredlan"), ES_RESULT_SUCCESS);  // families match with case: "default"
  EXPECT_EQ(Current(), 1000);
  // The one line comes from the second connection, which found a setup screen current. The first,
  // made on the start screen, logged none.
  EXPECT_EQ(log.With("ESSV306").size(), 1u);
  EXPECT_EQ(sequence->GetScreenInfo(3000), nullptr);
  EXPECT_NE(sequence->GetScreenInfo(3100), nullptr);

  sequence->DisconnectSetupSequence();
  EXPECT_EQ(sequence->GetScreenInfo(3100), nullptr);
  EXPECT_NE(sequence->GetScreenInfo(1001), nullptr);
}

TEST_F(SequenceTest, ASetupScreenThatClashesFailsOnlyWhenConnected) {
  LoadAndReset();
  EXPECT_EQ(sequence->ConnectSetupSequence("Clash"), ES_RESULT_FAILED);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_OTHER);
  EXPECT_EQ(log.With("ESSV209").size(), 1u);
  EXPECT_NE(sequence->GetScreenInfo(3200), nullptr);  // built before the refused one
  // The base screen keeps its place; the refused one does not replace it.
  EXPECT_EQ(sequence->GetScreenInfo(1001)->GetInstanceName(), "Device");
}

TEST_F(SequenceTest, AnUnlistedFamilyWithoutDefaultIsRefused) {
  // Renames the fallback entry, so a family that is not listed has nothing to fall back on.
  manager.document = Edited("deviceFamily=\"default\"", "deviceFamily=\"WirelessLAN\"");
  LoadAndReset();
  ASSERT_EQ(sequence->ConnectSetupSequence("WiredLAN"), ES_RESULT_SUCCESS);
  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
  ASSERT_EQ(Current(), 3000);
  // A null family is treated like an unlisted one, and the error shows its name as empty.
  EXPECT_EQ(sequence->ConnectSetupSequence(nullptr), ES_RESULT_FAILED);
  EXPECT_EQ(sequence->GetLastError(), ES_ERROR_NOT_FOUND);
  // Disconnected before the search, which left the setup screen for the start.
  EXPECT_EQ(sequence->GetScreenInfo(3000), nullptr);
  EXPECT_EQ(Current(), 1000);
  ASSERT_EQ(log.With("ESSV306").size(), 1u);
  EXPECT_EQ(log.With("ESSV306")[0],
            "ESSV306:[Error] DisconnectSetupSequence called in the screen of the setup sequence. Go to a start "
            "screen. Current ScreenInfo [id=\"3000\", name=\"Wired\"]. "
            "Function=\"CESSequence::DisconnectSetupSequence()\". ");
  EXPECT_EQ(log.With("ESSV304").back(),
            "ESSV304:[Error] Information \"DeviceFamily()\" is not found. Cannot continue processing. "
            "Function=\"CESSequence::ConnectSetupSequence()\".");
}

TEST_F(SequenceTest, OperationsBeforeALoadFail) {
  CESSequence empty;
  EXPECT_EQ(empty.ResetSequence(), ES_RESULT_FAILED);
  EXPECT_EQ(empty.ExecuteScreenTransition(0), ES_RESULT_FAILED);
  EXPECT_EQ(empty.GetNextScreenID(0, false), ES_INVALID_ID);
  EXPECT_EQ(empty.CreateBaseSequence(), ES_RESULT_FAILED);  // no manager

  // The manager now gives no document, and the line names the path as Unknown. The engine above
  // had no logger, hence this is the only line.
  manager.serve = false;
  EXPECT_EQ(Load(), ES_RESULT_FAILED);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"ESSV103:[Error] Failed in the reading of the sequence definition file. "
                                      "FilePath:\"Unknown\"."}));
}

// Broken documents: each gives 18 and names its fault in the first error line.
struct BrokenCase {
  const char* name;
  // Only the first occurrence in the document is replaced, so the text must be long enough to hit
  // the intended element.
  const char* from;
  // May close the element it stands in and open another: in "unknown transition procedure" the
  // text ends inside the new element, and the original "/>" closes it.
  const char* to;
  const char* line;  // the start of the first line that is not the completed load
};

TEST_F(SequenceTest, BrokenDocumentsFailWithTheirLine) {
  // Some entries need a closer look. Turning xmlns= into xmlns:s= only binds a prefix, so the root
  // is left in no namespace and its URI is empty. 4294967295 fits 32 unsigned bits but not a
  // signed 32-bit id, and is refused rather than narrowed to -1. 3000 is a valid id, but its
  // screen belongs to a setup sequence that loading does not build, so no start screen is found.
  const BrokenCase cases[] = {
      {"not XML", "<StartScreen screenID=\"1000\"/>", "<StartScreen", "ESSV201:[Error] Failed in the analysis"},
      {"no encoding", " encoding=\"utf-8\"", "",
       "ESSV202:[Error] XML Declaration [version=\"1.0\", encoding=\"\"] is invalid."},
      {"root outside the namespace", "<SequenceDefinition xmlns=", "<SequenceDefinition xmlns:s=",
       "ESSV203:[Error] Root element is invalid. Must be the \"SequenceDefinition\" element. Root element "
       "[name=\"SequenceDefinition\", namespace URI=\"\"]."},
      {"root namespace", "SequenceDefinition/1-0\"", "SequenceDefinition/2-0\"",
       "ESSV203:[Error] Root element is invalid. Must be the \"SequenceDefinition\" element. Root element "
       "[name=\"SequenceDefinition\", namespace URI=\"http://www.olvex.example/OlvexNet/EasyApplicationFramework/"
       "SequenceDefinition/2-0\"]."},
      {"no start screen", "<StartScreen screenID=\"1000\"/>", "",
       "ESSV204:[Error] \"StartScreen\" element is not defined. You must define it as a child element of the "
       "\"SequenceDefinition\" element."},
      {"empty step list",
       "<StepInfo id=\"0\" name=\"Start\"/>\n    <StepInfo id=\"1\" name=\"Device\"/>\n    "
       "<StepInfo id=\"2\" name=\"Network\"/>",
       "",
       "ESSV204:[Error] \"StepInfo\" element is not defined. You must define it as a child element of the "
       "\"StepInfoList\" element."},
      {"second start screen", "<BaseSequence", "<StartScreen screenID=\"1\"/><BaseSequence",
       "ESSV205:[Error] Plural \"StartScreen\" elements are defined. This element must not define a plural number "
       "in \"SequenceDefinition\" element."},
      {"second enter procedure", "<OnEnterScreenProc name=\"Enter\"/>",
       "<OnEnterScreenProc name=\"Enter\"/><OnEnterScreenProc name=\"Enter\"/>",
       "ESSV205:[Error] Plural \"OnEnterScreenProc\" elements are defined. This element must not define a plural "
       "number in \"ScreenInfo\" element. "},
      {"second condition", "<ConditionJudgmentProc name=\"No\"/>\n                </ScreenTransitionCondition>",
       "</ScreenTransitionCondition><ScreenTransitionCondition/>",
       "ESSV205:[Error] Plural \"ScreenTransitionCondition\""},
      {"procedure without name", "<OnLeaveScreenProc name=\"Leave\"/>", "<OnLeaveScreenProc/>",
       "ESSV207:[Error] \"name\" attribute is not defined or blank. You must define it as an attribute of the "
       "\"OnLeaveScreenProc\" element. "},
      {"blank family", "deviceFamily=\"Clash\"", "deviceFamily=\"\"", "ESSV207:[Error] \"deviceFamily\" attribute"},
      {"screen without step", "relatedStepID=\"0\"", "", "ESSV207:[Error] \"relatedStepID\" attribute"},
      {"duplicate step", "<StepInfo id=\"2\"", "<StepInfo id=\"1\"",
       "ESSV209:[Error] The value [value=\"1\"] of the \"id\" attribute in the \"StepInfo\" element conflicts. You "
       "must set a unique value in this attribute."},
      {"duplicate family", "deviceFamily=\"Clash\"", "deviceFamily=\"WiredLAN\"",
       "ESSV209:[Error] The value [value=\"WiredLAN\"] of the \"deviceFamily\" attribute in the \"SetupSequence\" "
       "element conflicts."},
      {"duplicate sequence", "<Sequence id=\"4\">", "<Sequence id=\"3\">", "ESSV209:[Error] The value [value=\"3\"]"},
      {"duplicate screen", "<ScreenInfo id=\"1002\"", "<ScreenInfo id=\"1001\"",
       "ESSV209:[Error] The value [value=\"1001\"] of the \"id\" attribute in the \"ScreenInfo\" element"},
      {"duplicate event", "<ScreenEvent id=\"4\"", "<ScreenEvent id=\"2\"",
       "ESSV209:[Error] The value [value=\"2\"] of the \"id\" attribute in the \"ScreenEvent\" element"},
      {"signed id", "screenID=\"1000\"", "screenID=\"+5\"",
       "ESSV210:[Error] The value [value=\"+5\"] of the \"screenID\" attribute in the \"StartScreen\" element is "
       "invalid ID. You must set an integer value in this attribute. "},
      {"blank before id", "screenID=\"1000\"", "screenID=\" 5\"", "ESSV210:[Error] The value [value=\" 5\"]"},
      {"letters after id", "nextScreenID=\"1002\"", "nextScreenID=\"5a\"", "ESSV210:[Error] The value [value=\"5a\"]"},
      {"negative id", "<StepInfo id=\"0\"", "<StepInfo id=\"-1\"", "ESSV210:[Error] The value [value=\"-1\"]"},
      {"id beyond 32 bits", "<ScreenEvent id=\"100\"", "<ScreenEvent id=\"4294967295\"",
       "ESSV210:[Error] The value [value=\"4294967295\"]"},
      {"judgment in lower case", "judgmentType=\"AND\"", "judgmentType=\"and\"",
       "ESSV211:[Error] The value [value=\"and\"] of the \"judgmentType\" attribute in the \"ActiveEventCondition\" "
       "element is invalid. You must set \"AND\" or \"OR\" in this attribute. "},
      {"blank judgment", "judgmentType=\"OR\"", "judgmentType=\"\"", "ESSV211:[Error] The value [value=\"\"]"},
      {"unknown condition", "<ConditionJudgmentProc name=\"No\"/>", "<ConditionJudgmentProc name=\"yes\"/>",
       "ESSV212:[Error] The value [value=\"yes\"] of the \"name\" attribute in the \"ConditionJudgmentProc\" element "
       "is invalid. Callback function \"yes\" [type=\"PESConditionJudgmentProc\"] is not found. "},
      {"unknown transition procedure", "param=\"forward\"", "param=\"forward\"/><OnScreenTransitionProc name=\"Enter\"",
       "ESSV212:[Error] The value [value=\"Enter\"] of the \"name\" attribute in the \"OnScreenTransitionProc\" "
       "element is invalid. Callback function \"Enter\" [type=\"PESOnScreenTransitionProc\"] is not found. "},
      {"start only in a setup sequence", "screenID=\"1000\"", "screenID=\"3000\"",
       "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information is invalid. "
       "Function=\"CESSequence::CreateBaseSequence()\". m_pStartScreenInfo=\"NULL\"."},
      {"unlisted base sequence", "<BaseSequence sequenceID=\"1\"/>", "<BaseSequence sequenceID=\"9\"/>",
       "ESSV304:[Error] Information \"SequenceID(9)\" is not found. Cannot continue processing. "
       "Function=\"CESSequence::createScreenInfoListByXMLElement()\"."},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    manager.document = Edited(c.from, c.to);
    // The log is shared by the cases, and an old error would be taken for the first one of this
    // case.
    log.lines.clear();
    EXPECT_EQ(Load(), ES_RESULT_FAILED);
    std::vector<std::string> errors;
    // Some faults are found only after the XML was read, so a completion line may come before the
    // error.
    for (const std::string& line : log.lines) {
      if (!line.starts_with("  # Completed")) errors.push_back(line);
    }
    ASSERT_FALSE(errors.empty());
    // Only the first error is compared, since one fault may lead to more lines, and only its
    // beginning, since several expected texts stop early.
    EXPECT_TRUE(errors.front().starts_with(c.line)) << errors.front();
  }
}

TEST_F(SequenceTest, MissingRootChildrenAreAllNamedInOrder) {
  manager.document = Edited("<BaseSequence sequenceID=\"1\"/>", "");
  // The list is cut by position, from its opening tag to just past its closing tag, in the
  // document already edited. Another call of Edited would start from the file and bring
  // BaseSequence back.
  const std::size_t from = manager.document.find("<StepInfoList>");
  const std::size_t to = manager.document.find("</StepInfoList>") + std::string("</StepInfoList>").size();
  manager.document.erase(from, to - from);
  EXPECT_EQ(Load(), ES_RESULT_FAILED);
  const auto missing = log.With("ESSV204");
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_NE(missing[0].find("\"BaseSequence\""), std::string::npos);
  EXPECT_NE(missing[1].find("\"StepInfoList\""), std::string::npos);
}

TEST_F(SequenceTest, ValueFormsOfTheDocument) {
  // Leading zeros, an absent judgment type, boolean spellings, and elements of another namespace.
  manager.document = Edited("screenID=\"1000\"", "screenID=\"0001000\"");
  // Found after the edit above, which makes the text three characters longer; original is copied
  // after it too, so the offset holds in each pass.
  const std::size_t skip = manager.document.find("<ConditionJudgmentProc name=\"Yes\" notFlag=\"true\"/>");
  // Pairs of a notFlag spelling and whether event 4 is then active. TRUE, 1 and 2 count as true
  // and invert Yes, so the event is inactive; yes and the empty text count as false and leave it
  // active.
  const std::string cases[][2] = {{"TRUE", "0"}, {"1", "0"}, {"2", "0"}, {"yes", "1"}, {"", "1"}};
  const std::string original = manager.document;
  for (const auto& [flag, active] : cases) {
    SCOPED_TRACE(flag);
    manager.document = original;
    // The element of the other namespace in front has no effect: loading succeeds and the
    // condition after it still counts.
    manager.document.replace(skip, std::string("<ConditionJudgmentProc name=\"Yes\" notFlag=\"true\"/>").size(),
                             "<other:x/><ConditionJudgmentProc name=\"Yes\" notFlag=\"" + flag + "\"/>");
    LoadAndReset();
    ASSERT_EQ(sequence->ExecuteScreenTransition(0), ES_RESULT_SUCCESS);
    // Succeeds in both cases, as an inactive event is no failure, so only the screen below tells
    // them apart.
    ASSERT_EQ(sequence->ExecuteScreenTransition(4), ES_RESULT_SUCCESS);
    EXPECT_EQ(Current() == 1002, active == "1");
  }
}

}  // namespace
