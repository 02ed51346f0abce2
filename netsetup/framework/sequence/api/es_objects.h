// Screens, the events a screen accepts, the transitions an event can take, and the wizard's steps.
#pragma once

#include <list>
#include <map>

#include "netsetup/framework/sequence/api/es_interfaces.h"

// A numbered, named step of the wizard. Like its sibling classes it deletes itself in Destroy(),
// so an object that will be destroyed that way must come from new, not from the stack or from
// inside another object.
class CESStepInfo : public IESStepInfoIF {
 public:
  CESStepInfo(const char* name, int stepID);
  // During destruction a virtual call stops at this class, so an override of clearInstance() in a
  // derived class does not run from here. A derived class that holds resources needs to release
  // them in its own destructor. The same goes for the other classes below.
  ~CESStepInfo() override { clearInstance(); }
  CESStepInfo(const CESStepInfo&) = delete;
  CESStepInfo& operator=(const CESStepInfo&) = delete;

  COVString GetClassName() const override { return "CESStepInfo"; }
  COVString GetInstanceName() const override { return m_strInstanceName; }
  // A null name is stored as an empty string, so GetInstanceName() has a valid string to return
  // either way.
  void SetInstanceName(const char* name) override { m_strInstanceName = name ? name : ""; }
  void SetDebugLogger(COVDebugLogger* logger) override { m_pDebugLogger = logger; }
  void Destroy() override { delete this; }

  int GetStepID() const override { return m_nStepID; }
  void SetStepID(int stepID) override { m_nStepID = stepID; }

 protected:
  virtual void clearInstance();

 private:
  COVString m_strInstanceName;
  int m_nStepID;
  // Kept as a plain pointer and null until a logger is set, so code that logs has to test it, and
  // the logger must outlive its use here.
  COVDebugLogger* m_pDebugLogger = nullptr;
};

class CESScreenTransitionInfo : public IESScreenTransitionInfoIF {
 public:
  // The only place where the exclusion flag gets its value; the next screen can still be changed
  // later with SetNextScreenID().
  CESScreenTransitionInfo(const char* name, int nextScreenID, bool excludeBaseSequenceValidation);
  ~CESScreenTransitionInfo() override { clearInstance(); }
  CESScreenTransitionInfo(const CESScreenTransitionInfo&) = delete;
  CESScreenTransitionInfo& operator=(const CESScreenTransitionInfo&) = delete;

  COVString GetClassName() const override { return "CESScreenTransitionInfo"; }
  COVString GetInstanceName() const override { return m_strInstanceName; }
  void SetInstanceName(const char* name) override { m_strInstanceName = name ? name : ""; }
  void SetDebugLogger(COVDebugLogger* logger) override { m_pDebugLogger = logger; }
  void Destroy() override { delete this; }

  bool IsScreenTransition() const override;
  // One mode covers the whole list, so a mix such as "A and (B or C)" cannot be written as one
  // list. It needs a procedure that combines B and C itself, or separate transitions.
  void SetScreenTransitionJudgmentProcListType(_ES_CONDITIONJUDGMENTPROCLISTTYPE type) override {
    m_eScreenTransitionJudgmentProcListType = type;
  }
  void AddScreenTransitionJudgmentProc(const char* szProcName, PESConditionJudgmentProc proc, bool notFlag,
                                       const IESManagerIF* manager) override;
  // Points at the member itself, so it is not null even without conditions; an empty list says
  // that there are none. The caller sees later additions and removals, and must not keep the
  // pointer beyond this object's life.
  const ESConditionList* GetScreenTransitionJudgmentProcList() const override {
    return &m_ScreenTransitionJudgmentProcList;
  }
  void RemoveScreenTransitionJudgmentProc(PESConditionJudgmentProc proc) override;
  // Empties the list but leaves its mode alone: after OR was set, conditions added later are still
  // under OR until the mode is set again.
  void RemoveAllScreenTransitionJudgmentProc() override { m_ScreenTransitionJudgmentProcList.clear(); }
  int GetNextScreenID() const override { return m_nNextScreenID; }
  // Stores the number without checking it, so the target screen need not exist yet when a
  // transition is set up.
  void SetNextScreenID(int screenID) override { m_nNextScreenID = screenID; }
  const std::list<_ES_ONSCREENTRANSITIONPROCINFO>* GetOnScreenTransitionProcList() const override {
    return &m_OnScreenTransitionProcList;
  }
  void AddOnScreenTransitionProc(const char* szProcName, PESOnScreenTransitionProc proc, const char* param) override;
  void RemoveOnScreenTransitionProc(PESOnScreenTransitionProc proc) override;
  // The entries are plain values, so clear() is enough here, unlike lists that hold pointers to
  // objects.
  void RemoveAllOnScreenTransitionProc() override { m_OnScreenTransitionProcList.clear(); }
  bool IsExcludeBaseSequenceValidation() const override { return m_bExcludeBaseSequenceValidation; }

 protected:
  virtual void clearInstance();

 private:
  COVString m_strInstanceName;
  int m_nNextScreenID;
  bool m_bExcludeBaseSequenceValidation;
  _ES_CONDITIONJUDGMENTPROCLISTTYPE m_eScreenTransitionJudgmentProcListType = ES_CONDITIONJUDGMENTPROCLIST_AND;
  ESConditionList m_ScreenTransitionJudgmentProcList;
  std::list<_ES_ONSCREENTRANSITIONPROCINFO> m_OnScreenTransitionProcList;
  COVDebugLogger* m_pDebugLogger = nullptr;
};

// Keeps two separate lists: the conditions behind IsActiveEvent(), held as values, and the
// transitions the event can take, held as pointers.
class CESScreenEvent : public IESScreenEventIF {
 public:
  CESScreenEvent(const char* name, int eventID);
  ~CESScreenEvent() override { clearInstance(); }
  // A copied event would share its transition pointers with the original, and both would then try
  // to end the same objects.
  CESScreenEvent(const CESScreenEvent&) = delete;
  CESScreenEvent& operator=(const CESScreenEvent&) = delete;

  COVString GetClassName() const override { return "CESScreenEvent"; }
  COVString GetInstanceName() const override { return m_strInstanceName; }
  void SetInstanceName(const char* name) override { m_strInstanceName = name ? name : ""; }
  void SetDebugLogger(COVDebugLogger* logger) override { m_pDebugLogger = logger; }
  void Destroy() override { delete this; }

  int GetEventID() const override { return m_nEventID; }
  // Changes this field alone. A screen that already holds the event in its map keeps it under the
  // old key: stored under 5 and renumbered to 6, it is still found under 5. Set the ID before
  // adding the event.
  void SetEventID(int eventID) override { m_nEventID = eventID; }
  bool IsActiveEvent() const override;
  void SetActiveEventJudgmentProcListType(_ES_CONDITIONJUDGMENTPROCLISTTYPE type) override {
    m_eActiveEventJudgmentProcListType = type;
  }
  void AddActiveEventJudgmentProc(const char* szProcName, PESConditionJudgmentProc proc, bool notFlag,
                                  const IESManagerIF* manager) override;
  const ESConditionList* GetActiveEventJudgmentProcList() const override { return &m_ActiveEventJudgmentProcList; }
  void RemoveActiveEventJudgmentProc(PESConditionJudgmentProc proc) override;
  void RemoveAllActiveEventJudgmentProc() override { m_ActiveEventJudgmentProcList.clear(); }
  const std::list<const IESScreenTransitionInfoIF*>* GetScreenTransitionInfoList() const override {
    return &m_ScreenTransitionInfoList;
  }
  const IESScreenTransitionInfoIF* AddScreenTransitionInfo(const IESScreenTransitionInfoIF* transition) override;
  void RemoveScreenTransitionInfo(const IESScreenTransitionInfoIF* transition) override;
  // Not a bare clear() as for the conditions, because dropping a pointer from the list does not
  // end the transition it points to.
  void RemoveAllScreenTransitionInfo() override;

 protected:
  virtual void clearInstance();

 private:
  COVString m_strInstanceName;
  int m_nEventID;
  _ES_CONDITIONJUDGMENTPROCLISTTYPE m_eActiveEventJudgmentProcListType = ES_CONDITIONJUDGMENTPROCLIST_AND;
  ESConditionList m_ActiveEventJudgmentProcList;
  std::list<const IESScreenTransitionInfoIF*> m_ScreenTransitionInfoList;
  COVDebugLogger* m_pDebugLogger = nullptr;
};

class CESScreenInfo : public IESScreenInfoIF {
 public:
  CESScreenInfo(const char* name, int screenID, int relatedStepID);
  ~CESScreenInfo() override { clearScreenInfo(); }
  CESScreenInfo(const CESScreenInfo&) = delete;
  CESScreenInfo& operator=(const CESScreenInfo&) = delete;

  COVString GetClassName() const override { return "CESScreenInfo"; }
  COVString GetInstanceName() const override { return m_strInstanceName; }
  void SetInstanceName(const char* name) override { m_strInstanceName = name ? name : ""; }
  void SetDebugLogger(COVDebugLogger* logger) override { m_pDebugLogger = logger; }
  void Destroy() override { delete this; }

  int GetScreenID() const override { return m_nScreenID; }
  // Has no effect on a sequence that already lists the screen by its ID, so the number should be
  // settled before the screen is registered.
  void SetScreenID(int screenID) override { m_nScreenID = screenID; }
  int GetRelatedStepID() const override { return m_nRelatedStepID; }
  void SetRelatedStepID(int stepID) override { m_nRelatedStepID = stepID; }
  const IESScreenEventIF* GetScreenEvent(int eventID) const override;
  const std::list<const IESScreenEventIF*>* GetScreenEventList() const override { return &m_ScreenEventList; }
  const IESScreenEventIF* AddScreenEvent(const IESScreenEventIF* event) override;
  void RemoveScreenEvent(int eventID) override;
  void RemoveAllScreenEvent() override;
  // The function pointer decides, not the name: a record with a name but a null pProc is reported
  // as no procedure. Callers can therefore call pProc without a second test once the result is not
  // null.
  const _ES_ONENTERSCREENPROCINFO* GetOnEnterScreenProc() const override {
    return m_OnEnterScreenProc.pProc ? &m_OnEnterScreenProc : nullptr;
  }
  void SetOnEnterScreenProc(const char* name, PESOnEnterScreenProc proc) override;
  const _ES_ONLEAVESCREENPROCINFO* GetOnLeaveScreenProc() const override {
    return m_OnLeaveScreenProc.pProc ? &m_OnLeaveScreenProc : nullptr;
  }
  void SetOnLeaveScreenProc(const char* name, PESOnLeaveScreenProc proc) override;

 protected:
  virtual void clearScreenInfo();

 private:
  COVString m_strInstanceName;
  int m_nScreenID;
  int m_nRelatedStepID;
  // Keeps the events in the order they were added, which the map below, sorted by ID, cannot do.
  // Both hold the same pointers, so adding or removing must update the two together, and an event
  // must be ended just once.
  std::list<const IESScreenEventIF*> m_ScreenEventList;
  // Allows one event per ID, since a second event with the same number has no entry of its own.
  std::map<int, const IESScreenEventIF*> m_ScreenEventMap;
  _ES_ONENTERSCREENPROCINFO m_OnEnterScreenProc;
  _ES_ONLEAVESCREENPROCINFO m_OnLeaveScreenProc;
  COVDebugLogger* m_pDebugLogger = nullptr;
};
