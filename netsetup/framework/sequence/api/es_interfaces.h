// The interfaces of the screen-sequence engine: the host, the procedure provider, the named procedures, and the
// screens, events, transitions and steps that a sequence is made of.
#pragma once

#include <list>
#include <map>

#include "net/base/api/stream.h"
#include "net/base/api/string.h"
#include "netsetup/framework/api/es_types.h"

// Ends an object that a list holds as a pointer to constant.
inline void ESDestroyObject(const IESObjectIF* object) {
  // Destroy() is not const, so the constness that the list adds has to be cast away here. A null
  // pointer is skipped. The screen, event, transition and step classes implement Destroy() as
  // "delete this", so the caller's pointer dangles afterwards and must be dropped without being
  // read.
  if (object) const_cast<IESObjectIF*>(object)->Destroy();
}

// The host of a sequence: the object that the named procedures act on and that serves the definition document.
class IESManagerIF {
 public:
  virtual COVString GetClassName() const = 0;
  virtual IESManagerIF* GetPointer() = 0;
  virtual void* GetVoidPointer() = 0;
  virtual const IESManagerIF* GetConstPointer() const = 0;
  virtual const void* GetConstVoidPointer() const = 0;
  // A new stream, not yet opened, over the definition document that the map chooses; the caller ends it.
  virtual IOVStream* CreateSequenceInfoStream(const ESSequenceInfoMap* sequenceInfo) = 0;
  virtual ~IESManagerIF() = default;
};

using PESConditionJudgmentProc = bool (*)(const IESManagerIF& manager);
using PESOnEnterScreenProc = ES_EVENT_ID (*)(IESManagerIF& manager, ES_SCREEN_ID previous, ES_SCREEN_ID entered,
                                             ES_EVENT_ID event);
using PESOnLeaveScreenProc = void (*)(IESManagerIF& manager, ES_SCREEN_ID left, ES_SCREEN_ID next, ES_EVENT_ID event,
                                      bool chained);
using PESOnScreenTransitionProc = void (*)(IESManagerIF& manager, ES_SCREEN_ID left, ES_SCREEN_ID next,
                                           ES_EVENT_ID event, const COVString& param);

// Finds the procedures that a definition document names.
class IESProcProviderIF {
 public:
  // The four lookups share one parameter list and differ in name and result type.
  // CESSequence::resolve takes a lookup as a member pointer of exactly that shape, so a parameter
  // changed here has to change in the other three and in resolve too.
  virtual PESOnEnterScreenProc GetOnEnterScreenProc(const char* name, IESManagerIF* manager,
                                                    const ESSequenceInfoMap* sequenceInfo) = 0;
  virtual PESOnLeaveScreenProc GetOnLeaveScreenProc(const char* name, IESManagerIF* manager,
                                                    const ESSequenceInfoMap* sequenceInfo) = 0;
  virtual PESOnScreenTransitionProc GetOnScreenTransitionProc(const char* name, IESManagerIF* manager,
                                                              const ESSequenceInfoMap* sequenceInfo) = 0;
  // Conditions are the one kind of procedure that gets the host by constant reference, so judging
  // one cannot change the host through that argument. Enter, leave and transition procedures get a
  // host they may change.
  virtual PESConditionJudgmentProc GetConditionJudgmentProc(const char* name, IESManagerIF* manager,
                                                            const ESSequenceInfoMap* sequenceInfo) = 0;
  virtual ~IESProcProviderIF() = default;
};

// The mode belongs to a whole condition list, not to a single condition. New events and new
// transitions start with AND.
enum _ES_CONDITIONJUDGMENTPROCLISTTYPE : std::int32_t {
  ES_CONDITIONJUDGMENTPROCLIST_AND = 0,
  ES_CONDITIONJUDGMENTPROCLIST_OR = 1,
};

struct _ES_CONDITIONJUDGMENTPROCINFO {
  COVString strProcName;
  PESConditionJudgmentProc pProc = nullptr;
  // The procedure's signature has no place for this flag, so the procedure cannot see it. It is
  // meant for the code that reads the entry.
  bool bNotFlag = false;
  // Carried by the entry because IsActiveEvent() and IsScreenTransition() take no arguments from
  // which a host could come. It must be set before pProc is called, since the procedure needs a
  // reference, and the entry does not own it.
  const IESManagerIF* pManager = nullptr;
};

struct _ES_ONSCREENTRANSITIONPROCINFO {
  COVString strProcName;
  PESOnScreenTransitionProc pProc = nullptr;
  // Matches the last parameter of PESOnScreenTransitionProc. As the text is kept per entry, one
  // procedure can stand in a list several times with different parameters.
  COVString strParam;
};

// A null pProc stands for "no procedure", and CESScreenInfo then hands out null instead of the
// record. The event ID that the procedure returns is how entering a screen can ask for a further
// event.
struct _ES_ONENTERSCREENPROCINFO {
  COVString strProcName;
  PESOnEnterScreenProc pProc = nullptr;
};

// Follows the same null convention as the on-enter record. The procedure returns nothing, so
// leaving a screen cannot ask for a further event.
struct _ES_ONLEAVESCREENPROCINFO {
  COVString strProcName;
  PESOnLeaveScreenProc pProc = nullptr;
};

using ESConditionList = std::list<_ES_CONDITIONJUDGMENTPROCINFO>;

class IESStepInfoIF : public IESObjectIF {
 public:
  virtual int GetStepID() const = 0;
  virtual void SetStepID(int stepID) = 0;
};

class IESScreenTransitionInfoIF : public IESObjectIF {
 public:
  virtual bool IsScreenTransition() const = 0;
  virtual void SetScreenTransitionJudgmentProcListType(_ES_CONDITIONJUDGMENTPROCLISTTYPE type) = 0;
  virtual void AddScreenTransitionJudgmentProc(const char* szProcName, PESConditionJudgmentProc proc, bool notFlag,
                                               const IESManagerIF* manager) = 0;
  virtual const ESConditionList* GetScreenTransitionJudgmentProcList() const = 0;
  // Matches by function pointer alone. A procedure entered once with notFlag and once without it
  // cannot be told apart by this call.
  virtual void RemoveScreenTransitionJudgmentProc(PESConditionJudgmentProc proc) = 0;
  virtual void RemoveAllScreenTransitionJudgmentProc() = 0;
  virtual int GetNextScreenID() const = 0;
  virtual void SetNextScreenID(int screenID) = 0;
  virtual const std::list<_ES_ONSCREENTRANSITIONPROCINFO>* GetOnScreenTransitionProcList() const = 0;
  virtual void AddOnScreenTransitionProc(const char* szProcName, PESOnScreenTransitionProc proc, const char* param) = 0;
  virtual void RemoveOnScreenTransitionProc(PESOnScreenTransitionProc proc) = 0;
  virtual void RemoveAllOnScreenTransitionProc() = 0;
  // Has no matching setter: CESScreenTransitionInfo takes the value in its constructor.
  virtual bool IsExcludeBaseSequenceValidation() const = 0;
};

class IESScreenEventIF : public IESObjectIF {
 public:
  virtual int GetEventID() const = 0;
  virtual void SetEventID(int eventID) = 0;
  virtual bool IsActiveEvent() const = 0;
  virtual void SetActiveEventJudgmentProcListType(_ES_CONDITIONJUDGMENTPROCLISTTYPE type) = 0;
  virtual void AddActiveEventJudgmentProc(const char* szProcName, PESConditionJudgmentProc proc, bool notFlag,
                                          const IESManagerIF* manager) = 0;
  virtual const ESConditionList* GetActiveEventJudgmentProcList() const = 0;
  virtual void RemoveActiveEventJudgmentProc(PESConditionJudgmentProc proc) = 0;
  virtual void RemoveAllActiveEventJudgmentProc() = 0;
  virtual const std::list<const IESScreenTransitionInfoIF*>* GetScreenTransitionInfoList() const = 0;
  // Both the argument and the result are pointers to constant. Set the conditions, the procedures
  // and the next screen through the original pointer before adding, because what comes back offers
  // no setters.
  virtual const IESScreenTransitionInfoIF* AddScreenTransitionInfo(const IESScreenTransitionInfoIF* transition) = 0;
  // A transition has no ID of its own, so its address identifies it, whereas a screen removes its
  // events by event ID.
  virtual void RemoveScreenTransitionInfo(const IESScreenTransitionInfoIF* transition) = 0;
  virtual void RemoveAllScreenTransitionInfo() = 0;
};

class IESScreenInfoIF : public IESObjectIF {
 public:
  virtual int GetScreenID() const = 0;
  virtual void SetScreenID(int screenID) = 0;
  virtual int GetRelatedStepID() const = 0;
  virtual void SetRelatedStepID(int stepID) = 0;
  virtual const IESScreenEventIF* GetScreenEvent(int eventID) const = 0;
  virtual const std::list<const IESScreenEventIF*>* GetScreenEventList() const = 0;
  virtual const IESScreenEventIF* AddScreenEvent(const IESScreenEventIF* event) = 0;
  virtual void RemoveScreenEvent(int eventID) = 0;
  virtual void RemoveAllScreenEvent() = 0;
  virtual const _ES_ONENTERSCREENPROCINFO* GetOnEnterScreenProc() const = 0;
  virtual void SetOnEnterScreenProc(const char* name, PESOnEnterScreenProc proc) = 0;
  virtual const _ES_ONLEAVESCREENPROCINFO* GetOnLeaveScreenProc() const = 0;
  virtual void SetOnLeaveScreenProc(const char* name, PESOnLeaveScreenProc proc) = 0;
};

// A screen sequence: the steps and screens of a definition, with a current screen that events move.
class IESSequenceIF : public IESObjectIF {
 public:
  // The calls that build and connect sequences have no parameters for the host, the provider or
  // the info map. These three setters supply them and therefore have to come first.
  virtual void SetSequenceManager(IESManagerIF* manager) = 0;
  virtual void SetProcProvider(IESProcProviderIF* provider) = 0;
  virtual void SetSequenceInfoMap(const ESSequenceInfoMap* sequenceInfo) = 0;
  virtual _ES_RESULT CreateBaseSequence() = 0;
  virtual _ES_RESULT ConnectSetupSequence(const char* szDeviceFamily) = 0;
  virtual void DisconnectSetupSequence() = 0;
  virtual _ES_RESULT ResetSequence() = 0;
  // The result is a screen ID rather than a result code, so the reason for a failure has to be
  // read from GetLastError().
  virtual int GetNextScreenID(int nEventID, bool flag) = 0;
  virtual _ES_RESULT ExecuteScreenTransition(int nEventID) = 0;
  // Null while no current screen is set, as in a newly constructed sequence, so test it before
  // use.
  virtual const IESScreenInfoIF* GetCurrentScreenInfo() const = 0;
  virtual const IESScreenInfoIF* GetScreenInfo(int screenID) const = 0;
  virtual const IESStepInfoIF* GetStepInfo(int stepID) const = 0;
  virtual const std::list<const IESStepInfoIF*>* GetStepInfoList() const = 0;
  virtual _ES_ERROR GetLastError() const = 0;
  virtual void ValidateAllSequence() = 0;
};
