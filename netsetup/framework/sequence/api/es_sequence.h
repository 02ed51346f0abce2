// The screen-sequence engine: the runtime that walks screens event by event (CESSequenceBase), and the loader that
// builds it from a sequence definition document and splices in the setup sequence of a device family (CESSequence).
#pragma once

#include <list>
#include <map>

#include "net/base/api/xml_document.h"
#include "netsetup/framework/sequence/api/es_objects.h"

enum _ES_SEQUENCE_TYPE : std::int32_t {
  ES_SEQUENCE_BASE = 0,
  ES_SEQUENCE_SETUP = 1,
};

// Records which part a screen came from next to the screen itself. The fields have no defaults,
// and reading the ID map with [] for an unknown ID would insert a base entry with a null screen,
// so look screens up with find().
struct _ES_SCREEN_INFO {
  _ES_SEQUENCE_TYPE eSequenceType;
  const IESScreenInfoIF* pScreenInfo;
};

// The namespace of sequence definition documents.
inline constexpr const char* kESSequenceDefinitionNamespace =
    "http://www.olvex.example/OlvexNet/EasyApplicationFramework/SequenceDefinition/1-0";

// Stays abstract: building, connecting and disconnecting sequences, validation, the class name and
// Destroy() are left to the derived class, while this class holds the screens and steps and does
// the walking.
class CESSequenceBase : public IESSequenceIF {
 public:
  // On-enter procedures that keep asking for further events stop the walk after this many chained transitions.
  static constexpr int kMaxChainedTransitions = 64;

  CESSequenceBase() = default;
  ~CESSequenceBase() override;
  CESSequenceBase(const CESSequenceBase&) = delete;
  CESSequenceBase& operator=(const CESSequenceBase&) = delete;

  COVString GetInstanceName() const override { return m_strInstanceName; }
  void SetInstanceName(const char* name) override { m_strInstanceName = name ? name : ""; }
  void SetDebugLogger(COVDebugLogger* logger) override { m_pDebugLogger = logger; }

  void SetSequenceManager(IESManagerIF* manager) override { m_pManager = manager; }
  void SetProcProvider(IESProcProviderIF* provider) override { m_pProcProvider = provider; }
  void SetSequenceInfoMap(const ESSequenceInfoMap* sequenceInfo) override;
  _ES_RESULT ResetSequence() override;
  int GetNextScreenID(int nEventID, bool flag) override;
  _ES_RESULT ExecuteScreenTransition(int nEventID) override;
  const IESScreenInfoIF* GetCurrentScreenInfo() const override { return m_pCurrentScreenInfo; }
  const IESScreenInfoIF* GetScreenInfo(int screenID) const override;
  const IESStepInfoIF* GetStepInfo(int stepID) const override;
  const std::list<const IESStepInfoIF*>* GetStepInfoList() const override { return &m_StepInfoList; }
  _ES_ERROR GetLastError() const override { return m_eLastError; }

 protected:
  virtual void clearInstance();
  virtual void clearSequence();
  virtual const IESStepInfoIF* addStepInfo(int nStepID, const COVString& name);
  virtual void removeStepInfo(int nStepID);
  virtual void removeAllStepInfo();
  // Returns a screen that can still be changed, unlike addStepInfo(), because the loader goes on
  // to fill in its procedures and events after it is registered.
  virtual IESScreenInfoIF* addScreenInfo(_ES_SEQUENCE_TYPE eSequenceType, int nScreenID, const COVString& name,
                                         int relatedStepID);
  virtual void removeScreenInfo(int nScreenID);
  // Working by part lets the setup screens be taken out while the base screens stay. The list of
  // that part and the shared ID map have to be kept in step.
  virtual void removeScreenInfoList(_ES_SEQUENCE_TYPE eSequenceType);
  virtual void removeAllScreenInfo();
  // Overwrites whatever was there, so the error set last is the one that GetLastError() reports.
  virtual void setLastError(_ES_ERROR error) { m_eLastError = error; }

  // The chosen transition of an event on a screen and the screen it leads to; throws with the last error set.
  struct Step {
    // The three pointers are borrowed from the sequence, so a Step must not be kept once its
    // screens are removed.
    const IESScreenEventIF* event;
    const IESScreenTransitionInfoIF* transition;
    const IESScreenInfoIF* next;
  };
  // Works on the screen it is given rather than on the current one, so a next screen can be worked
  // out without moving the sequence.
  Step findStep(const IESScreenInfoIF& screen, int nEventID, bool testActive, const char* operation);
  void logStep(const IESScreenInfoIF& screen, const Step& step) const;
  // Takes a Step that has already been chosen, so the event's transitions need not be judged
  // again. Of the procedure types, the leave procedure alone has a parameter for the chained flag.
  void runProcedures(const IESScreenInfoIF& screen, const Step& step, int nEventID, bool chained);
  // The deduced return type lets one wrapper serve enter procedures, which return an event ID, and
  // leave and transition procedures, which return nothing. It also means that the body must come
  // before its first use in a source file.
  template <class Call>
  auto callProcedure(const char* function, const char* type, const char* name, const char* param, Call call);
  void requireWalk(const char* function);
  // Takes the enter record by reference, so the caller has to rule out the null that
  // GetOnEnterScreenProc() gives for a screen without a procedure.
  int enterScreen(const _ES_ONENTERSCREENPROCINFO& enter, int left, const IESScreenInfoIF& entered, int event,
                  const char* function, const char* role);

  COVString m_strInstanceName;
  IESManagerIF* m_pManager = nullptr;
  IESProcProviderIF* m_pProcProvider = nullptr;
  ESSequenceInfoMap m_SequenceInfoMap;
  // Keeps the order of the steps for GetStepInfoList(), while the map beside it serves lookup by
  // ID. Both refer to the same step objects.
  std::list<const IESStepInfoIF*> m_StepInfoList;
  std::map<int, const IESStepInfoIF*> m_StepInfoMap;
  std::list<const IESScreenInfoIF*> m_BaseScreenInfoList;
  std::list<const IESScreenInfoIF*> m_SetupScreenInfoList;
  // Base and setup screens share this one ID space, so a setup screen numbered 100 cannot have its
  // own entry beside a base screen numbered 100.
  std::map<int, _ES_SCREEN_INFO> m_ScreenInfoMap;
  const IESScreenInfoIF* m_pStartScreenInfo = nullptr;
  // Borrowed, like the start screen above, from the screens in the lists. Removing a screen must
  // not leave either pointer aimed at it.
  const IESScreenInfoIF* m_pCurrentScreenInfo = nullptr;
  _ES_ERROR m_eLastError = ES_ERROR_SUCCESS;
  COVDebugLogger* m_pDebugLogger = nullptr;
};

class CESSequence : public CESSequenceBase {
 public:
  CESSequence() = default;
  ~CESSequence() override;

  COVString GetClassName() const override { return "CESSequence"; }
  void Destroy() override { delete this; }
  _ES_RESULT CreateBaseSequence() override;
  // The device family is text, so it is turned into an element in two lookups: m_SetupSequenceMap
  // gives a sequence ID, and m_SequenceElementMap gives the element for that ID.
  _ES_RESULT ConnectSetupSequence(const char* szDeviceFamily) override;
  void DisconnectSetupSequence() override;
  void ValidateAllSequence() override {}

 protected:
  virtual void clearSequenceInfo();
  virtual void loadSequenceDefinitionFile();
  // The analyze methods take an element but no screen or sequence type, so what they find is kept
  // in the members at the end of this class. The create methods turn that into steps and screens
  // and so have to run afterwards.
  virtual void analyzeSequenceDefinitionDocument();
  virtual void analyzeSequenceDefinitionElement(const COVXmlElement& root);
  virtual void analyzeStartScreenElement(const COVXmlElement& element);
  virtual void analyzeBaseSequenceElement(const COVXmlElement& element);
  virtual void analyzeSetupSequenceListElement(const COVXmlElement& element);
  virtual void analyzeSetupSequenceElement(const COVXmlElement& element);
  virtual void analyzeStepInfoListElement(const COVXmlElement& element);
  virtual void analyzeStepInfoElement(const COVXmlElement& element);
  virtual void analyzeSequenceListElement(const COVXmlElement& element);
  virtual void analyzeSequenceElement(const COVXmlElement& element);
  virtual void createStepInfoList();
  // Serves both parts: the type says where the new screens belong, and the ID selects the sequence
  // element to read them from.
  virtual void createScreenInfoListByXMLElement(_ES_SEQUENCE_TYPE eSequenceType, int sequenceID);
  virtual void createScreenInfoByXMLElement(_ES_SEQUENCE_TYPE eSequenceType, const COVXmlElement& screenInfo,
                                            const COVXmlElement& sequence);
  virtual void setOnEnterScreenProcByXMLElement(IESScreenInfoIF& screen, const COVXmlElement& element);
  virtual void setOnLeaveScreenProcByXMLElement(IESScreenInfoIF& screen, const COVXmlElement& element);
  virtual void createScreenEventListByXMLElement(IESScreenInfoIF& screen, const COVXmlElement& element);
  virtual void createScreenEventByXMLElement(IESScreenInfoIF& screen, const COVXmlElement& element);
  virtual void setActiveEventConditionByXMLElement(IESScreenEventIF& event, const COVXmlElement& element);
  virtual void createScreenTransitionInfoListByXMLElement(IESScreenEventIF& event, const COVXmlElement& element);
  virtual void createScreenTransitionInfoByXMLElement(IESScreenEventIF& event, const COVXmlElement& element);
  virtual void setScreenTransitionConditionByXMLElement(IESScreenTransitionInfoIF& transition,
                                                        const COVXmlElement& element);
  virtual void setOnScreenTransitionProcListByXMLElement(IESScreenTransitionInfoIF& transition,
                                                         const COVXmlElement& element);
  virtual void setOnScreenTransitionProcByXMLElement(IESScreenTransitionInfoIF& transition,
                                                     const COVXmlElement& element);
  // Gives back the name and the flag through its reference parameters but not the function, which
  // has to be looked up separately. Conditions of events and of transitions need the same two
  // values.
  virtual void analyzeConditionJudgmentProcElement(const COVXmlElement& element, COVString& name, bool& notFlag);
  // Being const, it cannot record an error through setLastError(); the same holds for isElement()
  // and throwRepeated().
  virtual int getIDByXMLAttribute(const COVXmlElement& element, const char* attribute, const char* location) const;
  // The location text that closes several messages. Nothing in these documents calls for one yet, so it is empty.
  virtual void makeLogOutputElementInfo(COVString& text) const { text.Clear(); }

 private:
  // Reads the children of `parent` that a table names, each at most once (a second one is refused).
  template <class Handler>
  void walkOnceEach(const COVXmlElement& parent, std::initializer_list<std::pair<const char*, Handler>> handlers);
  // The children of `parent` of one name, in document order.
  template <class Handler>
  void walkEach(const COVXmlElement& parent, const char* name, Handler handle);
  bool isElement(const COVXmlElement& element, const char* name) const;
  void throwRepeated(const COVXmlElement& element, const COVXmlElement& parent) const;
  // Proc follows from the lookup passed in: with &IESProcProviderIF::GetOnLeaveScreenProc it
  // becomes PESOnLeaveScreenProc, so one body covers the four kinds of procedure without casts.
  template <class Proc>
  Proc resolve(const COVXmlElement& element, const char* typeName, COVString& name,
               Proc (IESProcProviderIF::*lookup)(const char*, IESManagerIF*, const ESSequenceInfoMap*));

  // Has to stay loaded as long as m_SequenceElementMap is in use, since that map holds pointers to
  // elements and not copies. Clear the map whenever the document is replaced.
  COVXmlDocument m_SequenceDocument;
  // ES_INVALID_ID marks a start screen or base sequence that has not been read yet.
  int m_nStartScreenID = ES_INVALID_ID;
  int m_nBaseSequenceID = ES_INVALID_ID;
  std::map<COVString, int> m_SetupSequenceMap;
  // Holds the step IDs in sequence, which the name map cannot: IDs read as 30, 10, 20 would come
  // out of the map as 10, 20, 30.
  std::list<int> m_StepIDList;
  std::map<int, COVString> m_StepNameMap;
  std::map<int, const COVXmlElement*> m_SequenceElementMap;
};
