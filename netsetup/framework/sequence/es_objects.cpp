/*
 * Holds the parts that describe a wizard sequence: steps, screens, the events of a screen and the
 * transitions of an event. A screen owns its events and an event owns its transitions; removing
 * them, singly or together, hands them to ESDestroyObject. Events and transitions also carry
 * condition lists, filled by their Add methods and judged by the shared JudgeConditions to tell
 * whether an event is active or a transition may be taken. Bad arguments to the Add methods are
 * logged and thrown as ES_RESULT_INVALID_PARAM before a container changes.
 */
#include "netsetup/framework/sequence/api/es_objects.h"

#include <algorithm>

#include "netsetup/framework/sequence/es_log.h"

namespace {

constexpr const char* kEventUnit = "ESScreenEvent";
constexpr const char* kScreenUnit = "ESScreenInfo";

const char* TypeName(_ES_CONDITIONJUDGMENTPROCLISTTYPE type) {
  return type == ES_CONDITIONJUDGMENTPROCLIST_OR ? "OR" : "AND";
}

// Judges a list of conditions: AND stops at the first false entry, OR at the first true one, and the list gives
// the result of the last entry judged. A procedure that throws gives no result; the exception goes on.
bool JudgeConditions(const ESConditionList& list, _ES_CONDITIONJUDGMENTPROCLISTTYPE type, COVDebugLogger* logger,
                     const char* unit, const char* function) {
  // The result for an empty list, under AND and OR alike; both callers answer that case themselves
  // before they get here.
  bool result = true;
  for (const _ES_CONDITIONJUDGMENTPROCINFO& entry : list) {
    bool answer = false;
    try {
      // Both pointers are used unchecked: the two Add methods that fill these lists refuse a null
      // procedure and a null manager.
      answer = entry.pProc(*entry.pManager);
    } catch (...) {
      ES_LOG_ERROR(logger, unit,
                   "ESSV308:[Error] An exception occurred during the execution of the callback function. Cannot "
                   "continue processing. Function=\"%s\". Callback Info [type=\"%s\", name=\"%s\", NotFlag=\"%d\"].",
                   function, "PESConditionJudgmentProc", es::Text(entry.strProcName), entry.bNotFlag ? 1 : 0);
      // Rethrown as it was, so the caller's closing log line is not written and the entries after
      // this one are not judged.
      throw;
    }
    // NotFlag turns the answer round before the stop test: with it set, an answer of true counts
    // as false and ends an AND list.
    result = entry.bNotFlag ? !answer : answer;
    ES_LOG_INFO(logger, unit,
                "  # Completed:Execute ConditionJudgmentProc [name=\"%s\", NotFlag=\"%d\"]. ReturnValue=\"%d\", "
                "Result=\"%d\".",
                es::Text(entry.strProcName), entry.bNotFlag ? 1 : 0, answer ? 1 : 0, result ? 1 : 0);
    // Stopping early means that later procedures are not called at all, so none may be relied on
    // for a side effect. Results of false, true, false stop an OR list at the second entry with
    // true, and an AND list at the first with false.
    if (type == ES_CONDITIONJUDGMENTPROCLIST_OR ? result : !result) break;
  }
  return result;
}

// Matches on the procedure alone, not on name, NotFlag or manager. If one procedure was added
// twice, the entry added first goes and the other stays; an unknown procedure changes nothing.
void RemoveFirst(ESConditionList& list, PESConditionJudgmentProc proc) {
  const auto found = std::ranges::find(list, proc, &_ES_CONDITIONJUDGMENTPROCINFO::pProc);
  if (found != list.end()) list.erase(found);
}

}  // namespace

// ---- steps

CESStepInfo::CESStepInfo(const char* name, int stepID) : m_strInstanceName(name ? name : ""), m_nStepID(stepID) {}

void CESStepInfo::clearInstance() {
  m_strInstanceName.Clear();
  m_nStepID = ES_INVALID_ID;
}

// ---- transitions

CESScreenTransitionInfo::CESScreenTransitionInfo(const char* name, int nextScreenID, bool excludeBaseSequenceValidation)
    : m_strInstanceName(name ? name : ""),
      m_nNextScreenID(nextScreenID),
      m_bExcludeBaseSequenceValidation(excludeBaseSequenceValidation) {}

bool CESScreenTransitionInfo::IsScreenTransition() const {
  // A transition without conditions is open, and this is answered before anything is logged.
  if (m_ScreenTransitionJudgmentProcList.empty()) return true;
  ES_LOG_INFO(m_pDebugLogger, kScreenUnit, "+ IsScreenTransition(). ScreenTransitionInfo [name=\"%s\", type=\"%s\"].",
              es::Text(m_strInstanceName), TypeName(m_eScreenTransitionJudgmentProcListType));
  const bool result = JudgeConditions(m_ScreenTransitionJudgmentProcList, m_eScreenTransitionJudgmentProcListType,
                                      m_pDebugLogger, kScreenUnit, "CESScreenTransitionInfo::IsScreenTransition()");
  ES_LOG_INFO(m_pDebugLogger, kScreenUnit, "- IsScreenTransition(). Result=\"%d\".", result ? 1 : 0);
  return result;
}

void CESScreenTransitionInfo::AddScreenTransitionJudgmentProc(const char* szProcName, PESConditionJudgmentProc proc,
                                                              bool notFlag, const IESManagerIF* manager) {
  const char* function = "CESScreenTransitionInfo::AddScreenTransitionJudgmentProc()";
  if (!proc) {
    ES_LOG_ERROR(m_pDebugLogger, kScreenUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "szProcName=\"%s\", pScreenTransitionJudgmentProc=\"NULL\".",
                 "pScreenTransitionJudgmentProc", function, es::Text(szProcName));
    throw ES_RESULT_INVALID_PARAM;
  }
  if (!manager) {
    ES_LOG_ERROR(m_pDebugLogger, kScreenUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "szProcName=\"%s\", pManager=\"NULL\".",
                 "pManager", function, es::Text(szProcName));
    throw ES_RESULT_INVALID_PARAM;
  }
  // The manager is kept as a pointer and handed to the procedure at each judgment, so it must
  // outlive this entry. Adding the same procedure again makes a second entry of its own.
  m_ScreenTransitionJudgmentProcList.push_back({es::Text(szProcName), proc, notFlag, manager});
}

void CESScreenTransitionInfo::RemoveScreenTransitionJudgmentProc(PESConditionJudgmentProc proc) {
  RemoveFirst(m_ScreenTransitionJudgmentProcList, proc);
}

void CESScreenTransitionInfo::AddOnScreenTransitionProc(const char* szProcName, PESOnScreenTransitionProc proc,
                                                        const char* param) {
  // Unlike a condition, this entry holds no manager, so the procedure is the one argument that is
  // checked; a null name or parameter is stored as empty text.
  if (!proc) {
    ES_LOG_ERROR(m_pDebugLogger, kScreenUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "szProcName=\"%s\", pOnScreenTransitionProc=\"NULL\".",
                 "pOnScreenTransitionProc", "CESScreenTransitionInfo::AddOnScreenTransitionProc()",
                 es::Text(szProcName));
    throw ES_RESULT_INVALID_PARAM;
  }
  m_OnScreenTransitionProcList.push_back({es::Text(szProcName), proc, es::Text(param)});
}

void CESScreenTransitionInfo::RemoveOnScreenTransitionProc(PESOnScreenTransitionProc proc) {
  const auto found = std::ranges::find(m_OnScreenTransitionProcList, proc, &_ES_ONSCREENTRANSITIONPROCINFO::pProc);
  if (found != m_OnScreenTransitionProcList.end()) m_OnScreenTransitionProcList.erase(found);
}

// Besides emptying both lists this puts the list type back to AND, so that conditions added later
// are not judged under an OR left from earlier use.
void CESScreenTransitionInfo::clearInstance() {
  m_ScreenTransitionJudgmentProcList.clear();
  m_OnScreenTransitionProcList.clear();
  m_strInstanceName.Clear();
  m_nNextScreenID = ES_INVALID_ID;
  m_eScreenTransitionJudgmentProcListType = ES_CONDITIONJUDGMENTPROCLIST_AND;
}

// ---- events

CESScreenEvent::CESScreenEvent(const char* name, int eventID)
    : m_strInstanceName(name ? name : ""), m_nEventID(eventID) {}

bool CESScreenEvent::IsActiveEvent() const {
  // No conditions means active, the same rule as for a transition.
  if (m_ActiveEventJudgmentProcList.empty()) return true;
  ES_LOG_INFO(m_pDebugLogger, kEventUnit, "+ IsActiveEvent(). ScreenEvent [id=\"%d\", name=\"%s\", type=\"%s\"].",
              m_nEventID, es::Text(m_strInstanceName), TypeName(m_eActiveEventJudgmentProcListType));
  const bool result = JudgeConditions(m_ActiveEventJudgmentProcList, m_eActiveEventJudgmentProcListType, m_pDebugLogger,
                                      kEventUnit, "CESScreenEvent::IsActiveEvent()");
  ES_LOG_INFO(m_pDebugLogger, kEventUnit, "- IsActiveEvent(). Result=\"%d\".", result ? 1 : 0);
  return result;
}

void CESScreenEvent::AddActiveEventJudgmentProc(const char* szProcName, PESConditionJudgmentProc proc, bool notFlag,
                                                const IESManagerIF* manager) {
  const char* function = "CESScreenEvent::AddActiveEventJudgmentProc()";
  if (!proc) {
    ES_LOG_ERROR(m_pDebugLogger, kEventUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "szProcName==\"%s\", pActiveEventJudgmentProc=\"NULL\".",
                 "pActiveEventJudgmentProc", function, es::Text(szProcName));
    throw ES_RESULT_INVALID_PARAM;
  }
  if (!manager) {
    ES_LOG_ERROR(m_pDebugLogger, kEventUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "szProcName==\"%s\", pManager=\"NULL\".",
                 "pManager", function, es::Text(szProcName));
    throw ES_RESULT_INVALID_PARAM;
  }
  m_ActiveEventJudgmentProcList.push_back({es::Text(szProcName), proc, notFlag, manager});
}

void CESScreenEvent::RemoveActiveEventJudgmentProc(PESConditionJudgmentProc proc) {
  RemoveFirst(m_ActiveEventJudgmentProcList, proc);
}

// Takes over the transition: from here on RemoveScreenTransitionInfo or
// RemoveAllScreenTransitionInfo destroys it, so the caller must not. Each list entry is destroyed
// in its turn, so a pointer belongs in one event's list, and there once.
const IESScreenTransitionInfoIF* CESScreenEvent::AddScreenTransitionInfo(const IESScreenTransitionInfoIF* transition) {
  if (!transition) {
    ES_LOG_ERROR(m_pDebugLogger, kEventUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "pScreenTransitionInfo=\"NULL\".",
                 "pScreenTransitionInfo", "CESScreenEvent::AddScreenTransitionInfo()");
    throw ES_RESULT_INVALID_PARAM;
  }
  m_ScreenTransitionInfoList.push_back(transition);
  return transition;
}

void CESScreenEvent::RemoveScreenTransitionInfo(const IESScreenTransitionInfoIF* transition) {
  const auto found = std::ranges::find(m_ScreenTransitionInfoList, transition);
  // A pointer that this event does not hold is left alone, not destroyed.
  if (found == m_ScreenTransitionInfoList.end()) return;
  m_ScreenTransitionInfoList.erase(found);
  ESDestroyObject(transition);
}

void CESScreenEvent::RemoveAllScreenTransitionInfo() {
  std::list<const IESScreenTransitionInfoIF*> owned;
  // The swap empties the member before the first object is destroyed, so code that runs during the
  // destruction finds an empty list and no dead pointers.
  owned.swap(m_ScreenTransitionInfoList);
  for (const IESScreenTransitionInfoIF* transition : owned) ESDestroyObject(transition);
}

void CESScreenEvent::clearInstance() {
  m_ActiveEventJudgmentProcList.clear();
  // Transitions are owned and have to be destroyed, while condition entries merely borrow their
  // manager and can be dropped.
  RemoveAllScreenTransitionInfo();
  m_strInstanceName.Clear();
  m_nEventID = ES_INVALID_ID;
  m_eActiveEventJudgmentProcListType = ES_CONDITIONJUDGMENTPROCLIST_AND;
}

// ---- screens

CESScreenInfo::CESScreenInfo(const char* name, int screenID, int relatedStepID)
    : m_strInstanceName(name ? name : ""), m_nScreenID(screenID), m_nRelatedStepID(relatedStepID) {}

const IESScreenEventIF* CESScreenInfo::GetScreenEvent(int eventID) const {
  // Finds an event by the ID it had when it was added; an unknown ID gives null, which the caller
  // must expect.
  const auto found = m_ScreenEventMap.find(eventID);
  return found == m_ScreenEventMap.end() ? nullptr : found->second;
}

const IESScreenEventIF* CESScreenInfo::AddScreenEvent(const IESScreenEventIF* event) {
  const char* function = "CESScreenInfo::AddScreenEvent()";
  // The null test must come first, as the second test reads the event. ES_INVALID_ID is refused
  // because it is the value a cleared event carries and so cannot name one.
  if (!event || event->GetEventID() == ES_INVALID_ID) {
    ES_LOG_ERROR(m_pDebugLogger, kScreenUnit,
                 "ESSV302:[Error] Parameter \"%s\" is invalid. Cannot continue processing. Function=\"%s\". "
                 "pScreenEvent=\"%s\".",
                 "pScreenEvent", function, event ? "ES_INVALID_ID" : "NULL");
    throw ES_RESULT_INVALID_PARAM;
  }
  const int id = event->GetEventID();
  // An ID may occur once per screen. The check comes before either container changes, so a refused
  // event is not stored and stays with the caller.
  if (m_ScreenEventMap.contains(id)) {
    ES_LOG_ERROR(m_pDebugLogger, kScreenUnit,
                 "ESSV303:[Error] Information \"%s(%d)\" conflicts. Cannot continue processing. Function=\"%s\". "
                 "ScreenInfo [id=\"%d\", name=\"%s\"], ScreenEvent [id=\"%d\", name=\"%s\"].",
                 "EventID", id, function, m_nScreenID, es::Text(m_strInstanceName), id,
                 es::Text(event->GetInstanceName()));
    throw ES_RESULT_INVALID_PARAM;
  }
  // The same pointer goes into both containers: the list keeps the order of adding, the map finds
  // an event by ID. Code that changes one must change the other.
  m_ScreenEventList.push_back(event);
  m_ScreenEventMap.emplace(id, event);
  return event;
}

void CESScreenInfo::RemoveScreenEvent(int eventID) {
  const auto found = m_ScreenEventMap.find(eventID);
  if (found == m_ScreenEventMap.end()) return;
  // Read before the erase, which makes the iterator unusable. The event then leaves both
  // containers before it is destroyed.
  const IESScreenEventIF* event = found->second;
  m_ScreenEventMap.erase(found);
  m_ScreenEventList.remove(event);
  ESDestroyObject(event);
}

void CESScreenInfo::RemoveAllScreenEvent() {
  std::list<const IESScreenEventIF*> owned;
  owned.swap(m_ScreenEventList);
  m_ScreenEventMap.clear();
  // Destruction runs over the list alone: the map held the same pointers, and going through it as
  // well would destroy each event twice.
  for (const IESScreenEventIF* event : owned) ESDestroyObject(event);
}

// Replaces the earlier procedure, if there was one. A null procedure is accepted here, unlike in
// the Add methods.
void CESScreenInfo::SetOnEnterScreenProc(const char* name, PESOnEnterScreenProc proc) {
  m_OnEnterScreenProc = {es::Text(name), proc};
}

void CESScreenInfo::SetOnLeaveScreenProc(const char* name, PESOnLeaveScreenProc proc) {
  m_OnLeaveScreenProc = {es::Text(name), proc};
}

void CESScreenInfo::clearScreenInfo() {
  RemoveAllScreenEvent();
  m_strInstanceName.Clear();
  m_nScreenID = ES_INVALID_ID;
  m_nRelatedStepID = ES_INVALID_ID;
  // An empty record drops both name and procedure, so a screen object that is filled again does
  // not keep the old hooks.
  m_OnEnterScreenProc = {};
  m_OnLeaveScreenProc = {};
}
