/*
 * Runs a wizard as a graph of screens: an event leaves the current screen by the first transition
 * that applies, and the enter procedure of the screen reached may ask for a further event.
 * ExecuteScreenTransition walks that path through findStep, logStep, runProcedures and enterScreen
 * and stores the new current screen once, at the end; GetNextScreenID makes the same search for
 * one step and runs no procedure. Failures are thrown inside and turned into a result at the outer
 * operations. The lists own the screens and steps, the maps find them by id, and both must change
 * together.
 */
#include <new>
#include <string>

#include "net/base/api/exception.h"
#include "netsetup/framework/sequence/api/es_sequence.h"
#include "netsetup/framework/sequence/es_log.h"

namespace {

constexpr const char* kUnit = "ESSequenceBase";

// What a failure inside a public operation leaves: the exception is consumed, an EOVException destroyed.
void ConsumeFailure() {
  // Rethrowing is how the handler learns the type of the exception in flight, so this may run only
  // inside a catch block: a bare throw with nothing in flight ends the process. EOVException
  // arrives as a pointer and has to be destroyed; result codes are thrown as values and need
  // nothing.
  try {
    throw;
  } catch (EOVException* error) {
    error->Destroy();
  } catch (...) {
  }
}

}  // namespace

// The lists hold plain pointers, so the screens and steps would leak if the containers were just
// left to their own destructors.
CESSequenceBase::~CESSequenceBase() { clearInstance(); }

// The entries are copied, so the caller keeps its own map and may change it later. Null leaves the
// sequence with no entries.
void CESSequenceBase::SetSequenceInfoMap(const ESSequenceInfoMap* sequenceInfo) {
  m_SequenceInfoMap.clear();
  if (sequenceInfo) m_SequenceInfoMap = *sequenceInfo;
}

// Gives null for an unknown id, which findStep turns into a failed step. The pointer stays owned
// by the sequence and is valid until that screen is removed.
const IESScreenInfoIF* CESSequenceBase::GetScreenInfo(int screenID) const {
  const auto found = m_ScreenInfoMap.find(screenID);
  return found == m_ScreenInfoMap.end() ? nullptr : found->second.pScreenInfo;
}

const IESStepInfoIF* CESSequenceBase::GetStepInfo(int stepID) const {
  const auto found = m_StepInfoMap.find(stepID);
  return found == m_StepInfoMap.end() ? nullptr : found->second;
}

// ---- walking

// A procedure that throws stops the walk: the last error says so, the log names the procedure (and its parameter, if
// it has one), and the exception goes on to the operation's own handler.
template <class Call>
auto CESSequenceBase::callProcedure(const char* function, const char* type, const char* name, const char* param,
                                    Call call) {
  // Gives back whatever the procedure gives: an event from an enter procedure, nothing from the
  // other two kinds. The rethrow keeps the original exception, so one thrown as a pointer still
  // reaches ConsumeFailure and is destroyed there.
  try {
    return call();
  } catch (...) {
    setLastError(ES_ERROR_PROCEDURE);
    if (param) {
      ES_LOG_ERROR(m_pDebugLogger, kUnit,
                   "ESSV308:[Error] An exception occurred during the execution of the callback function. Cannot "
                   "continue processing. Function=\"%s\". Callback Info [type=\"%s\", name=\"%s\", param=\"%s\"].",
                   function, type, name, param);
    } else {
      ES_LOG_ERROR(m_pDebugLogger, kUnit,
                   "ESSV308:[Error] An exception occurred during the execution of the callback function. Cannot "
                   "continue processing. Function=\"%s\". Callback Info [type=\"%s\", name=\"%s\"].",
                   function, type, name);
    }
    throw;
  }
}

// A walk needs a current screen and the host that its procedures act on; throws with the last error set.
void CESSequenceBase::requireWalk(const char* function) {
  // Checked once at the start of an operation, since the steps after it use both pointers without
  // a further test. The thrown code itself is dropped by the caller's handler; what remains for
  // the user of the sequence is the last error set here.
  if (m_pCurrentScreenInfo && m_pManager) return;
  setLastError(ES_ERROR_NOT_FOUND);
  ES_LOG_ERROR(m_pDebugLogger, kUnit,
               "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information is "
               "invalid. Function=\"%s\". m_pCurrentScreenInfo=\"%p\", m_pManager=\"%p\".",
               function, static_cast<const void*>(m_pCurrentScreenInfo), static_cast<const void*>(m_pManager));
  throw ES_RESULT_NO_STATE;
}

// Runs the enter procedure of the screen just entered; gives the event that it asks for next, if any. The role says
// which screen that is to the operation (the start screen, the next one).
int CESSequenceBase::enterScreen(const _ES_ONENTERSCREENPROCINFO& enter, int left, const IESScreenInfoIF& entered,
                                 int event, const char* function, const char* role) {
  // The procedure gets the screen left, the screen entered and the event that led there.
  // ES_INVALID_ID as its answer means that no further event is wanted; the callers test for it.
  // After a reset there is no screen left and no event, so both are passed as ES_INVALID_ID.
  const int further = callProcedure(function, "PESOnEnterScreenProc", es::Text(enter.strProcName), nullptr,
                                    [&] { return enter.pProc(*m_pManager, left, entered.GetScreenID(), event); });
  ES_LOG_INFO(m_pDebugLogger, kUnit,
              "  # Completed:Execute OnEnterScreenProc [name=\"%s\"]. %s ScreenInfo [id=\"%d\", name=\"%s\"].",
              es::Text(enter.strProcName), role, entered.GetScreenID(), es::Text(entered.GetInstanceName()));
  return further;
}

// Goes back to the start screen and enters it as if for the first time. It needs a current screen
// as well as a start screen, so it fails on a sequence that was cleared. The leave procedure of
// the old screen is not run.
_ES_RESULT CESSequenceBase::ResetSequence() {
  ES_LOG_INFO(m_pDebugLogger, kUnit, "+ ResetSequence().");
  try {
    if (!m_pCurrentScreenInfo || !m_pStartScreenInfo) {
      ES_LOG_ERROR(m_pDebugLogger, kUnit,
                   "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information is "
                   "invalid. Function=\"%s\". m_pCurrentScreenInfo=\"%p\", m_pStartScreenInfo=\"%p\".",
                   "CESSequenceBase::ResetSequence()", static_cast<const void*>(m_pCurrentScreenInfo),
                   static_cast<const void*>(m_pStartScreenInfo));
      throw ES_RESULT_NO_STATE;
    }
    ES_LOG_INFO(m_pDebugLogger, kUnit, "  # Info:Current ScreenInfo [id=\"%d\", name=\"%s\"].",
                m_pCurrentScreenInfo->GetScreenID(), es::Text(m_pCurrentScreenInfo->GetInstanceName()));
    ES_LOG_INFO(m_pDebugLogger, kUnit, "  # Info:Start ScreenInfo [id=\"%d\", name=\"%s\"].",
                m_pStartScreenInfo->GetScreenID(), es::Text(m_pStartScreenInfo->GetInstanceName()));
    // Has to come before the enter procedure: if that asks for an event, ExecuteScreenTransition
    // starts from the current screen. It also means that a failure further down leaves the
    // sequence on the start screen, not on the old one.
    m_pCurrentScreenInfo = m_pStartScreenInfo;

    if (const _ES_ONENTERSCREENPROCINFO* enter = m_pStartScreenInfo->GetOnEnterScreenProc()) {
      // The host matters only when there is a procedure to run, so a start screen without one can
      // be reset with no manager set.
      if (!m_pManager) throw ES_RESULT_NO_STATE;
      const int event = enterScreen(*enter, ES_INVALID_ID, *m_pStartScreenInfo, ES_INVALID_ID,
                                    "CESSequenceBase::ResetSequence()", "Start");
      // The event asked for runs as a transition of its own, with a fresh chain count and a first
      // leave procedure that is told it is not chained. ExecuteScreenTransition reports failure by
      // its result, which is thrown here to join the common failure path.
      if (event != ES_INVALID_ID && ExecuteScreenTransition(event) != ES_RESULT_SUCCESS) throw ES_RESULT_FAILED;
    }
    ES_LOG_INFO(m_pDebugLogger, kUnit, "- ResetSequence().");
    return ES_RESULT_SUCCESS;
  } catch (...) {
    ConsumeFailure();
  }
  ES_LOG_INFO(m_pDebugLogger, kUnit, "- ResetSequence().");
  return ES_RESULT_FAILED;
}

// The lines name the operation as the loader's (CESSequence) where an id is missing and as the runtime's
// (CESSequenceBase) where no transition holds.
CESSequenceBase::Step CESSequenceBase::findStep(const IESScreenInfoIF& screen, int nEventID, bool testActive,
                                                const char* operation) {
  // Both names are built up front because the log lines below need one or the other, depending on
  // which part is missing.
  const std::string function = std::string("CESSequence::") + operation;
  const std::string baseFunction = std::string("CESSequenceBase::") + operation;
  // Filled in the order event, transition, next screen. A step that comes back has all three,
  // except with testActive, where an event that is not active gives a step with the event alone.
  // Anything missing beyond that is thrown.
  Step step{screen.GetScreenEvent(nEventID), nullptr, nullptr};
  if (!step.event) {
    setLastError(ES_ERROR_NOT_FOUND);
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV304:[Error] Information \"%s(%d)\" is not found. Cannot continue processing. Function=\"%s\". "
                 "Current ScreenInfo [id=\"%d\", name=\"%s\"].",
                 "EventID", nEventID, function.c_str(), screen.GetScreenID(), es::Text(screen.GetInstanceName()));
    throw ES_RESULT_NOT_FOUND;
  }
  // An inactive event is an answer, not an error, so the last error stays untouched. The caller
  // must test step.transition before it uses the rest of the step.
  if (testActive && !step.event->IsActiveEvent()) return step;

  // The order of the list is the priority: the search stops at the first transition that says yes.
  // With answers no, yes, yes the second one is taken and the third is never asked.
  for (const IESScreenTransitionInfoIF* transition : *step.event->GetScreenTransitionInfoList()) {
    if (transition && transition->IsScreenTransition()) {
      step.transition = transition;
      break;
    }
  }
  if (!step.transition) {
    setLastError(ES_ERROR_NOT_FOUND);
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information is "
                 "invalid. Function=\"%s\". pScreenTransitionInfo=\"NULL\". Current ScreenInfo [id=\"%d\", "
                 "name=\"%s\"] -> ScreenEvent [id=\"%d\", name=\"%s\"].",
                 baseFunction.c_str(), screen.GetScreenID(), es::Text(screen.GetInstanceName()), nEventID,
                 es::Text(step.event->GetInstanceName()));
    throw ES_RESULT_NOT_FOUND;
  }
  // The target is an id that is looked up only now, so a transition may name a screen that is
  // registered later or has been removed since. It fails only if it is taken while the screen is
  // absent.
  step.next = GetScreenInfo(step.transition->GetNextScreenID());
  if (!step.next) {
    setLastError(ES_ERROR_NOT_FOUND);
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV304:[Error] Information \"%s(%d)\" is not found. Cannot continue processing. Function=\"%s\". "
                 "Current ScreenInfo [id=\"%d\", name=\"%s\"] -> ScreenEvent [id=\"%d\", name=\"%s\"].",
                 "ScreenID", step.transition->GetNextScreenID(), function.c_str(), screen.GetScreenID(),
                 es::Text(screen.GetInstanceName()), nEventID, es::Text(step.event->GetInstanceName()));
    throw ES_RESULT_NOT_FOUND;
  }
  return step;
}

// Reads the event, the transition and the next screen without a test, so it must be given a
// complete step.
void CESSequenceBase::logStep(const IESScreenInfoIF& screen, const Step& step) const {
  ES_LOG_INFO(m_pDebugLogger, kUnit, "  # Info:Work ScreenInfo [id=\"%d\", name=\"%s\"].", screen.GetScreenID(),
              es::Text(screen.GetInstanceName()));
  ES_LOG_INFO(m_pDebugLogger, kUnit, "  # Info:Work ScreenEvent [id=\"%d\", name=\"%s\"].", step.event->GetEventID(),
              es::Text(step.event->GetInstanceName()));
  ES_LOG_INFO(m_pDebugLogger, kUnit, "  # Info:Work ScreenTransitionInfo [name=\"%s\"].",
              es::Text(step.transition->GetInstanceName()));
  ES_LOG_INFO(m_pDebugLogger, kUnit, "  # Info:Next ScreenInfo [id=\"%d\", name=\"%s\"].", step.next->GetScreenID(),
              es::Text(step.next->GetInstanceName()));
}

// The leave procedure of the screen left and the procedures of the transition taken.
void CESSequenceBase::runProcedures(const IESScreenInfoIF& screen, const Step& step, int nEventID, bool chained) {
  // Runs the leave procedure first, then the transition's procedures in list order; a throw stops
  // the rest. The current screen has not moved yet, even late in a chain, so a procedure must take
  // the screens from its arguments. Only the leave procedure is told whether the step was chained.
  const char* function = "CESSequence::ExecuteScreenTransition()";
  const int left = screen.GetScreenID();
  const int next = step.next->GetScreenID();
  if (const _ES_ONLEAVESCREENPROCINFO* leave = screen.GetOnLeaveScreenProc()) {
    callProcedure(function, "PESOnLeaveScreenProc", es::Text(leave->strProcName), nullptr,
                  [&] { leave->pProc(*m_pManager, left, next, nEventID, chained); });
    ES_LOG_INFO(m_pDebugLogger, kUnit,
                "  # Completed:Execute OnLeaveScreenProc [name=\"%s\"]. Work ScreenInfo [id=\"%d\", name=\"%s\"].",
                es::Text(leave->strProcName), left, es::Text(screen.GetInstanceName()));
  }
  for (const _ES_ONSCREENTRANSITIONPROCINFO& entry : *step.transition->GetOnScreenTransitionProcList()) {
    // An entry without a function is passed over and does not stop those after it.
    if (!entry.pProc) continue;
    callProcedure(function, "PESOnScreenTransitionProc", es::Text(entry.strProcName), es::Text(entry.strParam),
                  [&] { entry.pProc(*m_pManager, left, next, nEventID, entry.strParam); });
    ES_LOG_INFO(m_pDebugLogger, kUnit,
                "  # Completed:Execute OnScreenTransitionProc [name=\"%s\", param=\"%s\"]. Work ScreenInfo [id=\"%d\", "
                "name=\"%s\"] -> ScreenEvent [id=\"%d\", name=\"%s\"] -> ScreenTransitionInfo [name=\"%s\"].",
                es::Text(entry.strProcName), es::Text(entry.strParam), left, es::Text(screen.GetInstanceName()),
                nEventID, es::Text(step.event->GetInstanceName()), es::Text(step.transition->GetInstanceName()));
  }
}

// Walks on the local variable work and leaves the member alone until the end. If a later step of a
// chain fails, the current screen is still the one where the walk began, but what the procedures
// already did is not undone. A procedure should not start a transition on the same sequence,
// because the assignment at the end would overwrite its outcome.
_ES_RESULT CESSequenceBase::ExecuteScreenTransition(int nEventID) {
  const char* function = "CESSequenceBase::ExecuteScreenTransition()";
  ES_LOG_INFO(m_pDebugLogger, kUnit, "+ ExecuteScreenTransition(). nEventID=\"%d\".", nEventID);
  // Set first so that a failure with no cause of its own still leaves an error. More exact causes
  // replace it on the way, and success replaces it at the end.
  setLastError(ES_ERROR_OTHER);
  try {
    requireWalk(function);
    const IESScreenInfoIF* work = m_pCurrentScreenInfo;
    int event = nEventID;
    bool chained = false;
    for (int chain = 0;; ++chain) {
      // Stops screens that keep sending each other on. Pass 0 is the event asked for, so a limit
      // of 3 would allow passes 0 to 3, one requested and three chained steps, and fail on pass 4.
      if (chain > kMaxChainedTransitions) {
        ES_LOG_ERROR(m_pDebugLogger, kUnit,
                     "ESSV309:[Error] More than %d chained screen transitions. Cannot continue processing. "
                     "Function=\"%s\". Current ScreenInfo [id=\"%d\", name=\"%s\"] -> ScreenEvent [id=\"%d\"].",
                     kMaxChainedTransitions, function, work->GetScreenID(), es::Text(work->GetInstanceName()), event);
        throw ES_RESULT_FAILED;
      }
      const Step step = findStep(*work, event, true, "ExecuteScreenTransition()");
      // The walk ends here without failing: on the first pass the sequence stays where it is, on a
      // later one it rests on the screen reached so far. Either way the result is success, so a
      // caller who wants to know whether it moved must compare screens.
      if (!step.transition) {
        ES_LOG_ERROR(m_pDebugLogger, kUnit,
                     "ESSV307:[Warning] ScreenTransitionInfo to satisfy a judgment condition was not found. Stop "
                     "screen transition. . Current ScreenInfo [id=\"%d\", name=\"%s\"] -> ScreenEvent [id=\"%d\", "
                     "name=\"%s\"]. Function=\"%s\".",
                     work->GetScreenID(), es::Text(work->GetInstanceName()), event,
                     es::Text(step.event->GetInstanceName()), function);
        break;
      }
      logStep(*work, step);
      runProcedures(*work, step, event, chained);

      const _ES_ONENTERSCREENPROCINFO* enter = step.next->GetOnEnterScreenProc();
      // Read before work moves on, because the enter procedure is told which screen was left.
      const int left = work->GetScreenID();
      work = step.next;
      if (!enter) break;
      const int further = enterScreen(*enter, left, *work, event, "CESSequence::ExecuteScreenTransition()", "Next");
      // Tells the leave procedures of later passes that no user asked for the step. If event 1
      // leads from screen 10 to 20 and the enter procedure of 20 answers 2, the next pass leaves
      // 20 with event 2 and chained true.
      chained = true;
      if (further == ES_INVALID_ID) break;
      event = further;
    }
    // Logged before the assignment, while the old and the new screen are both at hand.
    ES_LOG_INFO(m_pDebugLogger, kUnit,
                "  # Completed:Screen transition. Current ScreenInfo [id=\"%d\", name=\"%s\"] -> New ScreenInfo "
                "[id=\"%d\", name=\"%s\"].",
                m_pCurrentScreenInfo->GetScreenID(), es::Text(m_pCurrentScreenInfo->GetInstanceName()),
                work->GetScreenID(), es::Text(work->GetInstanceName()));
    m_pCurrentScreenInfo = work;
    setLastError(ES_ERROR_SUCCESS);
    ES_LOG_INFO(m_pDebugLogger, kUnit, "- ExecuteScreenTransition(). Result=\"%d\".", ES_RESULT_SUCCESS);
    return ES_RESULT_SUCCESS;
  } catch (...) {
    ConsumeFailure();
  }
  ES_LOG_INFO(m_pDebugLogger, kUnit, "- ExecuteScreenTransition(). Result=\"%d\".", ES_RESULT_FAILED);
  return ES_RESULT_FAILED;
}

// Looks one step ahead without moving or running a procedure. An inactive event still gives its
// target, and a chain that the next screen would start is not followed, so ExecuteScreenTransition
// may end elsewhere or not move. The second argument has no effect.
int CESSequenceBase::GetNextScreenID(int nEventID, bool /*flag*/) {
  const char* function = "CESSequenceBase::GetNextScreenID()";
  ES_LOG_INFO(m_pDebugLogger, kUnit, "+ GetNextScreenID(). nEventID=\"%d\".", nEventID);
  setLastError(ES_ERROR_OTHER);
  try {
    requireWalk(function);
    const Step step = findStep(*m_pCurrentScreenInfo, nEventID, false, "GetNextScreenID()");
    logStep(*m_pCurrentScreenInfo, step);
    ES_LOG_INFO(m_pDebugLogger, kUnit,
                "  # Completed:Screen transition. Current ScreenInfo [id=\"%d\", name=\"%s\"] -> New ScreenInfo "
                "[id=\"%d\", name=\"%s\"].",
                m_pCurrentScreenInfo->GetScreenID(), es::Text(m_pCurrentScreenInfo->GetInstanceName()),
                step.next->GetScreenID(), es::Text(step.next->GetInstanceName()));
    setLastError(ES_ERROR_SUCCESS);
    ES_LOG_INFO(m_pDebugLogger, kUnit, "- GetNextScreenID(). ScreenID=\"%d\".", step.next->GetScreenID());
    return step.next->GetScreenID();
  } catch (...) {
    ConsumeFailure();
  }
  ES_LOG_INFO(m_pDebugLogger, kUnit, "- GetNextScreenID(). ScreenID=\"%d\".", ES_INVALID_ID);
  return ES_INVALID_ID;
}

// ---- registries

void CESSequenceBase::clearInstance() {
  // The screens and steps are destroyed, while the manager and the procedure provider are only
  // forgotten, not destroyed. The logger stays, so the object can still log and be filled again.
  clearSequence();
  m_strInstanceName.Clear();
  m_pManager = nullptr;
  m_pProcProvider = nullptr;
  m_SequenceInfoMap.clear();
}

void CESSequenceBase::clearSequence() {
  removeAllStepInfo();
  removeAllScreenInfo();
  m_pStartScreenInfo = nullptr;
  m_pCurrentScreenInfo = nullptr;
}

// Refuses by throwing, so the pointer returned is never null. ES_INVALID_ID cannot be registered
// because it stands for "no id" elsewhere, and a second step with a known id is refused so that
// the list and the map keep matching one to one.
const IESStepInfoIF* CESSequenceBase::addStepInfo(int nStepID, const COVString& name) {
  const char* function = "CESSequenceBase::addStepInfo()";
  if (nStepID == ES_INVALID_ID) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "nStepID=\"ES_INVALID_ID\".",
                 "nStepID", function);
    throw ES_RESULT_INVALID_PARAM;
  }
  if (m_StepInfoMap.contains(nStepID)) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV303:[Error] Information \"%s(%d)\" conflicts. Cannot continue processing. Function=\"%s\".",
                 "StepID", nStepID, function);
    throw ES_RESULT_INVALID_PARAM;
  }
  // Without nothrow a failed allocation would leave as std::bad_alloc and pass by the log line and
  // the result code below.
  auto* step = new (std::nothrow) CESStepInfo(name, nStepID);
  if (!step) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV305:[Error] Memory allocation failed. Cannot continue processing. Function=\"%s\". "
                 "pStepInfo=\"NULL\".",
                 function);
    throw ES_RESULT_NO_STREAM;
  }
  step->SetDebugLogger(m_pDebugLogger);
  // The list is the owner and the map only finds, so a step must enter both and leave both.
  m_StepInfoList.push_back(step);
  m_StepInfoMap.emplace(nStepID, step);
  return step;
}

void CESSequenceBase::removeStepInfo(int nStepID) {
  const auto found = m_StepInfoMap.find(nStepID);
  if (found == m_StepInfoMap.end()) return;
  // The pointer is taken out first, since the iterator is no longer valid after the erase.
  // Destruction comes last, when neither container holds the step any more.
  const IESStepInfoIF* step = found->second;
  m_StepInfoMap.erase(found);
  m_StepInfoList.remove(step);
  ESDestroyObject(step);
}

void CESSequenceBase::removeAllStepInfo() {
  std::list<const IESStepInfoIF*> owned;
  // Emptying both containers before the first destruction means that no lookup can meet a step
  // that is already gone. On an empty sequence this does nothing.
  owned.swap(m_StepInfoList);
  m_StepInfoMap.clear();
  for (const IESStepInfoIF* step : owned) ESDestroyObject(step);
}

// Follows the same rules as addStepInfo, with one list for each of the two types, so that the
// setup screens can be dropped while the base screens stay. The related step id is handed on
// without a check that such a step exists.
IESScreenInfoIF* CESSequenceBase::addScreenInfo(_ES_SEQUENCE_TYPE eSequenceType, int nScreenID, const COVString& name,
                                                int relatedStepID) {
  const char* function = "CESSequenceBase::addScreenInfo()";
  if (eSequenceType != ES_SEQUENCE_BASE && eSequenceType != ES_SEQUENCE_SETUP) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "eSequenceType=\"%d\".",
                 "eSequenceType", function, static_cast<int>(eSequenceType));
    throw ES_RESULT_INVALID_PARAM;
  }
  if (nScreenID == ES_INVALID_ID) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "nScreenID=\"ES_INVALID_ID\".",
                 "nScreenID", function);
    throw ES_RESULT_INVALID_PARAM;
  }
  if (m_ScreenInfoMap.contains(nScreenID)) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV303:[Error] Information \"%s(%d)\" conflicts. addScreenInfo continue processing. "
                 "Function=\"%s\". ScreenInfo [id=\"%d\", name=\"%s\"].",
                 "ScreenID", nScreenID, function, nScreenID, es::Text(name));
    throw ES_RESULT_INVALID_PARAM;
  }
  auto* screen = new (std::nothrow) CESScreenInfo(name, nScreenID, relatedStepID);
  if (!screen) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV305:[Error] Memory allocation failed. Cannot continue processing. Function=\"%s\". "
                 "pScreenInfo=\"NULL\". ScreenInfo [id=\"%d\", name=\"%s\"].",
                 function, nScreenID, es::Text(name));
    throw ES_RESULT_NO_STREAM;
  }
  screen->SetDebugLogger(m_pDebugLogger);
  (eSequenceType == ES_SEQUENCE_BASE ? m_BaseScreenInfoList : m_SetupScreenInfoList).push_back(screen);
  // The type is stored with the screen so that removeScreenInfo knows which list to take it from.
  m_ScreenInfoMap.emplace(nScreenID, _ES_SCREEN_INFO{eSequenceType, screen});
  return screen;
}

// A screen that the start or the current screen names is forgotten there too, so that neither points at a screen
// that is gone.
void CESSequenceBase::removeScreenInfo(int nScreenID) {
  const auto found = m_ScreenInfoMap.find(nScreenID);
  if (found == m_ScreenInfoMap.end()) return;
  // A copy, because the erase on the next line destroys the entry that found points to.
  const _ES_SCREEN_INFO entry = found->second;
  m_ScreenInfoMap.erase(found);
  (entry.eSequenceType == ES_SEQUENCE_BASE ? m_BaseScreenInfoList : m_SetupScreenInfoList).remove(entry.pScreenInfo);
  if (m_pStartScreenInfo == entry.pScreenInfo) m_pStartScreenInfo = nullptr;
  if (m_pCurrentScreenInfo == entry.pScreenInfo) m_pCurrentScreenInfo = nullptr;
  ESDestroyObject(entry.pScreenInfo);
}

// Drops the screens of one type and keeps the other's. An unknown type is ignored here, while
// addScreenInfo throws for it.
void CESSequenceBase::removeScreenInfoList(_ES_SEQUENCE_TYPE eSequenceType) {
  if (eSequenceType != ES_SEQUENCE_BASE && eSequenceType != ES_SEQUENCE_SETUP) return;
  std::list<const IESScreenInfoIF*> owned;
  owned.swap(eSequenceType == ES_SEQUENCE_BASE ? m_BaseScreenInfoList : m_SetupScreenInfoList);
  for (const IESScreenInfoIF* screen : owned) {
    // The id comes from the screen itself, so it has to be read before the screen is destroyed.
    m_ScreenInfoMap.erase(screen->GetScreenID());
    if (m_pStartScreenInfo == screen) m_pStartScreenInfo = nullptr;
    if (m_pCurrentScreenInfo == screen) m_pCurrentScreenInfo = nullptr;
    ESDestroyObject(screen);
  }
}

void CESSequenceBase::removeAllScreenInfo() {
  removeScreenInfoList(ES_SEQUENCE_BASE);
  removeScreenInfoList(ES_SEQUENCE_SETUP);
  m_ScreenInfoMap.clear();
}
