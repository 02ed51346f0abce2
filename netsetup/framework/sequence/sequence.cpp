#include <charconv>
#include <functional>
#include <new>
#include <vector>

#include "net/base/api/exception.h"
#include "netsetup/base/api/xml_helpers.h"
#include "netsetup/framework/sequence/api/es_sequence.h"
#include "netsetup/framework/sequence/es_log.h"

namespace {

constexpr const char* kUnit = "ESSequence";

const char* NodeName(const COVXmlElement& element) { return element.GetNodeName(); }

}  // namespace

CESSequence::~CESSequence() { clearSequenceInfo(); }

bool CESSequence::isElement(const COVXmlElement& element, const char* name) const {
  return COVXMLUtility::ValidateXMLElement(element, name, kESSequenceDefinitionNamespace);
}

template <class Handler>
void CESSequence::walkEach(const COVXmlElement& parent, const char* name, Handler handle) {
  for (IOVXmlNode* node : *parent.GetChildNodes()) {
    const COVXmlElement* child = net::AsElement(node);
    if (child && isElement(*child, name)) handle(*child);
  }
}

void CESSequence::throwRepeated(const COVXmlElement& element, const COVXmlElement& parent) const {
  COVString location;
  makeLogOutputElementInfo(location);
  ES_LOG_ERROR(m_pDebugLogger, kUnit,
               "ESSV205:[Error] Plural \"%s\" elements are defined. This element must not define a plural number in "
               "\"%s\" element. %s",
               NodeName(element), NodeName(parent), es::Text(location));
  throw ES_RESULT_BAD_DOCUMENT;
}

template <class Handler>
void CESSequence::walkOnceEach(const COVXmlElement& parent,
                               std::initializer_list<std::pair<const char*, Handler>> handlers) {
  std::vector<bool> met(handlers.size(), false);
  for (IOVXmlNode* node : *parent.GetChildNodes()) {
    const COVXmlElement* child = net::AsElement(node);
    if (!child) continue;
    std::size_t index = 0;
    for (const auto& [name, handle] : handlers) {
      if (isElement(*child, name)) {
        if (met[index]) throwRepeated(*child, parent);
        met[index] = true;
        handle(*child);
        break;
      }
      ++index;
    }
  }
}

// ---- public operations

_ES_RESULT CESSequence::CreateBaseSequence() {
  ES_LOG_INFO(m_pDebugLogger, kUnit, "+ CreateBaseSequence().");
  try {
    clearSequenceInfo();
    loadSequenceDefinitionFile();
    analyzeSequenceDefinitionDocument();
    createStepInfoList();
    createScreenInfoListByXMLElement(ES_SEQUENCE_BASE, m_nBaseSequenceID);
    const IESScreenInfoIF* start = GetScreenInfo(m_nStartScreenID);
    if (!start) {
      ES_LOG_ERROR(m_pDebugLogger, kUnit,
                   "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information is "
                   "invalid. Function=\"%s\". m_pStartScreenInfo=\"NULL\".",
                   "CESSequence::CreateBaseSequence()");
      throw ES_RESULT_INCONSISTENT;
    }
    m_pStartScreenInfo = start;
    m_pCurrentScreenInfo = start;
    ES_LOG_INFO(m_pDebugLogger, kUnit, "- CreateBaseSequence(). Result=\"%d\".", ES_RESULT_SUCCESS);
    return ES_RESULT_SUCCESS;
  } catch (EOVException* error) {
    error->Destroy();
  } catch (...) {
  }
  ES_LOG_INFO(m_pDebugLogger, kUnit, "- CreateBaseSequence(). Result=\"%d\".", ES_RESULT_FAILED);
  return ES_RESULT_FAILED;
}

_ES_RESULT CESSequence::ConnectSetupSequence(const char* szDeviceFamily) {
  const char* family = es::Text(szDeviceFamily);
  ES_LOG_INFO(m_pDebugLogger, kUnit, "+ ConnectSetupSequence(). szDeviceFamily=\"%s\".", family);
  setLastError(ES_ERROR_OTHER);
  int sequenceID = ES_INVALID_ID;
  try {
    DisconnectSetupSequence();
    auto found = m_SetupSequenceMap.find(family);
    if (found == m_SetupSequenceMap.end()) found = m_SetupSequenceMap.find("default");
    if (found == m_SetupSequenceMap.end()) {
      setLastError(ES_ERROR_NOT_FOUND);
      ES_LOG_ERROR(m_pDebugLogger, kUnit,
                   "ESSV304:[Error] Information \"%s(%s)\" is not found. Cannot continue processing. Function=\"%s\".",
                   "DeviceFamily", family, "CESSequence::ConnectSetupSequence()");
      throw ES_RESULT_INVALID_PARAM;
    }
    sequenceID = found->second;
    createScreenInfoListByXMLElement(ES_SEQUENCE_SETUP, sequenceID);
    setLastError(ES_ERROR_SUCCESS);
    ES_LOG_INFO(m_pDebugLogger, kUnit,
                "- ConnectSetupSequence(). Result=\"%d\". NIFInfo DeviceFamily=\"%s\", Select SequenceID=\"%d\".",
                ES_RESULT_SUCCESS, family, sequenceID);
    return ES_RESULT_SUCCESS;
  } catch (EOVException* error) {
    error->Destroy();
  } catch (...) {
  }
  ES_LOG_INFO(m_pDebugLogger, kUnit,
              "- ConnectSetupSequence(). Result=\"%d\". NIFInfo DeviceFamily=\"%s\", Select SequenceID=\"%d\".",
              ES_RESULT_FAILED, family, sequenceID);
  return ES_RESULT_FAILED;
}

void CESSequence::DisconnectSetupSequence() {
  ES_LOG_INFO(m_pDebugLogger, kUnit, "* DisconnectSetupSequence().");
  const auto current =
      m_pCurrentScreenInfo ? m_ScreenInfoMap.find(m_pCurrentScreenInfo->GetScreenID()) : m_ScreenInfoMap.end();
  if (current != m_ScreenInfoMap.end() && current->second.eSequenceType == ES_SEQUENCE_SETUP) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV306:[Error] DisconnectSetupSequence called in the screen of the setup sequence. Go to a start "
                 "screen. Current ScreenInfo [id=\"%d\", name=\"%s\"]. Function=\"%s\". ",
                 m_pCurrentScreenInfo->GetScreenID(), es::Text(m_pCurrentScreenInfo->GetInstanceName()),
                 "CESSequence::DisconnectSetupSequence()");
    m_pCurrentScreenInfo = m_pStartScreenInfo;
  }
  removeScreenInfoList(ES_SEQUENCE_SETUP);
}

// ---- reading the document

void CESSequence::clearSequenceInfo() {
  clearSequence();
  m_SequenceDocument.Clear();
  m_nStartScreenID = ES_INVALID_ID;
  m_nBaseSequenceID = ES_INVALID_ID;
  m_SetupSequenceMap.clear();
  m_StepIDList.clear();
  m_StepNameMap.clear();
  m_SequenceElementMap.clear();
}

void CESSequence::loadSequenceDefinitionFile() {
  if (!m_pManager) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information is "
                 "invalid. Function=\"%s\". m_pManager=\"NULL\".",
                 "CESSequence::loadSequenceDefinitionFile()");
    throw ES_RESULT_NO_STATE;
  }
  IOVStream* stream = nullptr;
  try {
    stream = m_pManager->CreateSequenceInfoStream(&m_SequenceInfoMap);
    if (!stream) throw ES_RESULT_NO_STREAM;
  } catch (...) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV103:[Error] Failed in the reading of the sequence definition file. FilePath:\"%s\".", "Unknown");
    throw;
  }
  const net::Owner<IOVStream> owned(stream);
  const COVString path = stream->GetStreamName();
  try {
    m_SequenceDocument.Load(*stream);
  } catch (EOVOpenException* error) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit, "ESSV102:[Error] Sequence definition file is not found. FilePath:\"%s\".",
                 es::Text(path));
    ES_LOG_ERROR(m_pDebugLogger, kUnit, "%d", static_cast<int>(error->GetSystemErrorCode()));
    throw;
  } catch (EOVXmlException* error) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit, "ESSV201:[Error] Failed in the analysis of the XML document. FilePath:\"%s\".",
                 es::Text(path));
    ES_LOG_ERROR(m_pDebugLogger, kUnit, "        %s", es::Text(error->ToTraceString()));
    throw;
  } catch (...) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV103:[Error] Failed in the reading of the sequence definition file. FilePath:\"%s\".",
                 es::Text(path));
    throw;
  }
  ES_LOG_ERROR(m_pDebugLogger, kUnit, "  # Completed:Load sequance XML file. FilePath:\"%s\".", es::Text(path));
}

void CESSequence::analyzeSequenceDefinitionDocument() {
  if (!COVXMLUtility::ValidateXMLDeclaration(m_SequenceDocument)) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV202:[Error] XML Declaration [version=\"%s\", encoding=\"%s\"] is invalid. Must set \"1.0\" in a "
                 "version attribute. Must set \"utf-8\" in an encoding attribute.",
                 es::Text(m_SequenceDocument.GetVersion()), es::Text(m_SequenceDocument.GetEncoding()));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  const COVXmlElement* root = m_SequenceDocument.GetRootElement();
  if (!root) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information is "
                 "invalid. Function=\"%s\". pRootElement=\"NULL\".",
                 "CESSequence::analyzeSequenceDefinitionDocument()");
    throw ES_RESULT_INCONSISTENT;
  }
  if (!isElement(*root, "SequenceDefinition")) {
    COVString uri;
    net::Succeeds([&] { uri = root->GetNamespaceURI(); });
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV203:[Error] Root element is invalid. Must be the \"%s\" element. Root element [name=\"%s\", "
                 "namespace URI=\"%s\"].",
                 "SequenceDefinition", NodeName(*root), es::Text(uri));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  analyzeSequenceDefinitionElement(*root);
  ES_LOG_INFO(m_pDebugLogger, kUnit, "  # Completed:Analyze sequance XML file.");
}

void CESSequence::analyzeSequenceDefinitionElement(const COVXmlElement& root) {
  using Handler = void (CESSequence::*)(const COVXmlElement&);
  static constexpr std::pair<const char*, Handler> kChildren[] = {
      {"StartScreen", &CESSequence::analyzeStartScreenElement},
      {"BaseSequence", &CESSequence::analyzeBaseSequenceElement},
      {"SetupSequenceList", &CESSequence::analyzeSetupSequenceListElement},
      {"StepInfoList", &CESSequence::analyzeStepInfoListElement},
      {"SequenceList", &CESSequence::analyzeSequenceListElement},
  };
  bool met[std::size(kChildren)] = {};
  for (IOVXmlNode* node : *root.GetChildNodes()) {
    const COVXmlElement* child = net::AsElement(node);
    if (!child) continue;
    for (std::size_t i = 0; i < std::size(kChildren); ++i) {
      if (!isElement(*child, kChildren[i].first)) continue;
      if (met[i]) {
        ES_LOG_ERROR(m_pDebugLogger, kUnit,
                     "ESSV205:[Error] Plural \"%s\" elements are defined. This element must not define a plural "
                     "number in \"%s\" element.",
                     NodeName(*child), NodeName(root));
        throw ES_RESULT_BAD_DOCUMENT;
      }
      met[i] = true;
      (this->*kChildren[i].second)(*child);
      break;
    }
  }
  bool missing = false;
  for (std::size_t i = 0; i < std::size(kChildren); ++i) {
    if (met[i]) continue;
    missing = true;
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV204:[Error] \"%s\" element is not defined. You must define it as a child element of the \"%s\" "
                 "element.",
                 kChildren[i].first, NodeName(root));
  }
  if (missing) throw ES_RESULT_BAD_DOCUMENT;
}

void CESSequence::analyzeStartScreenElement(const COVXmlElement& element) {
  m_nStartScreenID = getIDByXMLAttribute(element, "screenID", nullptr);
}

void CESSequence::analyzeBaseSequenceElement(const COVXmlElement& element) {
  m_nBaseSequenceID = getIDByXMLAttribute(element, "sequenceID", nullptr);
}

namespace {

// A list element that holds none of the children it is for.
[[noreturn]] void ThrowEmptyList(COVDebugLogger* logger, const char* child, const COVXmlElement& list) {
  ES_LOG_ERROR(logger, kUnit,
               "ESSV204:[Error] \"%s\" element is not defined. You must define it as a child element of the \"%s\" "
               "element.",
               child, NodeName(list));
  throw ES_RESULT_BAD_DOCUMENT;
}

}  // namespace

void CESSequence::analyzeSetupSequenceListElement(const COVXmlElement& element) {
  walkEach(element, "SetupSequence", [this](const COVXmlElement& child) { analyzeSetupSequenceElement(child); });
  if (m_SetupSequenceMap.empty()) ThrowEmptyList(m_pDebugLogger, "SetupSequence", element);
}

void CESSequence::analyzeSetupSequenceElement(const COVXmlElement& element) {
  const COVString& family = element.GetAttribute("deviceFamily");
  if (family.GetLength() == 0) {
    COVString location;
    makeLogOutputElementInfo(location);
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV207:[Error] \"%s\" attribute is not defined or blank. You must define it as an attribute of the "
                 "\"%s\" element. %s",
                 "deviceFamily", NodeName(element), es::Text(location));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  const int sequenceID = getIDByXMLAttribute(element, "sequenceID", nullptr);
  if (m_SetupSequenceMap.contains(family)) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV209:[Error] The value [value=\"%s\"] of the \"%s\" attribute in the \"%s\" element conflicts. "
                 "You must set a unique value in this attribute.",
                 es::Text(family), "deviceFamily", NodeName(element));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  m_SetupSequenceMap.emplace(family, sequenceID);
}

void CESSequence::analyzeStepInfoListElement(const COVXmlElement& element) {
  walkEach(element, "StepInfo", [this](const COVXmlElement& child) { analyzeStepInfoElement(child); });
  if (m_StepIDList.empty()) ThrowEmptyList(m_pDebugLogger, "StepInfo", element);
}

void CESSequence::analyzeStepInfoElement(const COVXmlElement& element) {
  const int id = getIDByXMLAttribute(element, "id", nullptr);
  if (m_StepNameMap.contains(id)) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV209:[Error] The value [value=\"%d\"] of the \"%s\" attribute in the \"%s\" element conflicts. "
                 "You must set a unique value in this attribute.",
                 id, "id", NodeName(element));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  m_StepIDList.push_back(id);
  m_StepNameMap.emplace(id, element.GetAttribute("name"));
}

void CESSequence::analyzeSequenceListElement(const COVXmlElement& element) {
  walkEach(element, "Sequence", [this](const COVXmlElement& child) { analyzeSequenceElement(child); });
  if (m_SequenceElementMap.empty()) ThrowEmptyList(m_pDebugLogger, "Sequence", element);
}

namespace {

[[noreturn]] void ThrowConflict(COVDebugLogger* logger, int id, const COVXmlElement& element, const char* location) {
  ES_LOG_ERROR(logger, kUnit,
               "ESSV209:[Error] The value [value=\"%d\"] of the \"%s\" attribute in the \"%s\" element conflicts. You "
               "must set a unique value in this attribute. %s",
               id, "id", NodeName(element), location);
  throw ES_RESULT_BAD_DOCUMENT;
}

}  // namespace

void CESSequence::analyzeSequenceElement(const COVXmlElement& element) {
  COVString location;
  makeLogOutputElementInfo(location);
  const int id = getIDByXMLAttribute(element, "id", location);
  if (m_SequenceElementMap.contains(id)) ThrowConflict(m_pDebugLogger, id, element, location);
  m_SequenceElementMap.emplace(id, &element);
}

void CESSequence::createStepInfoList() {
  for (const int id : m_StepIDList) {
    const auto found = m_StepNameMap.find(id);
    if (found == m_StepNameMap.end()) {
      ES_LOG_ERROR(m_pDebugLogger, kUnit,
                   "ESSV304:[Error] Information \"%s(%d)\" is not found. Cannot continue processing. Function=\"%s\".",
                   "StepID", id, "CESSequence::createStepInfoList()");
      throw ES_RESULT_INCONSISTENT;
    }
    addStepInfo(id, found->second);
  }
}

// ---- building screens

void CESSequence::createScreenInfoListByXMLElement(_ES_SEQUENCE_TYPE eSequenceType, int sequenceID) {
  const auto found = m_SequenceElementMap.find(sequenceID);
  if (found == m_SequenceElementMap.end()) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV304:[Error] Information \"%s(%d)\" is not found. Cannot continue processing. Function=\"%s\".",
                 "SequenceID", sequenceID, "CESSequence::createScreenInfoListByXMLElement()");
    throw ES_RESULT_INVALID_PARAM;
  }
  if (!found->second) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV301:[Error] An unexpected error occurred. Cannot continue processing. Inside information is "
                 "invalid. Function=\"%s\". pSequenceElement=\"NULL\".",
                 "CESSequence::createScreenInfoListByXMLElement()");
    throw ES_RESULT_INCONSISTENT;
  }
  removeScreenInfoList(eSequenceType);
  const COVXmlElement& sequence = *found->second;
  walkEach(sequence, "ScreenInfo",
           [&](const COVXmlElement& child) { createScreenInfoByXMLElement(eSequenceType, child, sequence); });
}

void CESSequence::createScreenInfoByXMLElement(_ES_SEQUENCE_TYPE eSequenceType, const COVXmlElement& screenInfo,
                                               const COVXmlElement& /*sequence*/) {
  COVString location;
  makeLogOutputElementInfo(location);
  const int id = getIDByXMLAttribute(screenInfo, "id", location);
  const COVString& name = screenInfo.GetAttribute("name");
  const int relatedStepID = getIDByXMLAttribute(screenInfo, "relatedStepID", location);
  if (m_ScreenInfoMap.contains(id)) ThrowConflict(m_pDebugLogger, id, screenInfo, location);

  IESScreenInfoIF& screen = *addScreenInfo(eSequenceType, id, name, relatedStepID);
  using Handler = std::function<void(const COVXmlElement&)>;
  walkOnceEach<Handler>(
      screenInfo, {{"OnEnterScreenProc", [&](const COVXmlElement& e) { setOnEnterScreenProcByXMLElement(screen, e); }},
                   {"OnLeaveScreenProc", [&](const COVXmlElement& e) { setOnLeaveScreenProcByXMLElement(screen, e); }},
                   {"ScreenEventList", [&](const COVXmlElement& e) { createScreenEventListByXMLElement(screen, e); }}});
}

template <class Proc>
Proc CESSequence::resolve(const COVXmlElement& element, const char* typeName, COVString& name,
                          Proc (IESProcProviderIF::*lookup)(const char*, IESManagerIF*, const ESSequenceInfoMap*)) {
  COVString location;
  makeLogOutputElementInfo(location);
  name = element.GetAttribute("name");
  if (name.GetLength() == 0) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV207:[Error] \"%s\" attribute is not defined or blank. You must define it as an attribute of the "
                 "\"%s\" element. %s",
                 "name", NodeName(element), es::Text(location));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  Proc proc = m_pProcProvider ? (m_pProcProvider->*lookup)(name, m_pManager, &m_SequenceInfoMap) : nullptr;
  if (!proc) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV212:[Error] The value [value=\"%s\"] of the \"name\" attribute in the \"%s\" element is invalid. "
                 "Callback function \"%s\" [type=\"%s\"] is not found. %s",
                 es::Text(name), NodeName(element), es::Text(name), typeName, es::Text(location));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  return proc;
}

void CESSequence::setOnEnterScreenProcByXMLElement(IESScreenInfoIF& screen, const COVXmlElement& element) {
  COVString name;
  const auto proc = resolve(element, "PESOnEnterScreenProc", name, &IESProcProviderIF::GetOnEnterScreenProc);
  screen.SetOnEnterScreenProc(name, proc);
}

void CESSequence::setOnLeaveScreenProcByXMLElement(IESScreenInfoIF& screen, const COVXmlElement& element) {
  COVString name;
  const auto proc = resolve(element, "PESOnLeaveScreenProc", name, &IESProcProviderIF::GetOnLeaveScreenProc);
  screen.SetOnLeaveScreenProc(name, proc);
}

void CESSequence::createScreenEventListByXMLElement(IESScreenInfoIF& screen, const COVXmlElement& element) {
  walkEach(element, "ScreenEvent", [&](const COVXmlElement& child) { createScreenEventByXMLElement(screen, child); });
}

void CESSequence::createScreenEventByXMLElement(IESScreenInfoIF& screen, const COVXmlElement& element) {
  COVString location;
  makeLogOutputElementInfo(location);
  const int id = getIDByXMLAttribute(element, "id", location);
  if (screen.GetScreenEvent(id)) ThrowConflict(m_pDebugLogger, id, element, location);

  auto* created = new (std::nothrow) CESScreenEvent(element.GetAttribute("name"), id);
  if (!created) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV305:[Error] Memory allocation failed. Cannot continue processing. Function=\"%s\". "
                 "pScreenEvent=\"NULL\". %s",
                 "CESSequence::createScreenEventByXMLElement()", es::Text(location));
    throw ES_RESULT_NO_STREAM;
  }
  created->SetDebugLogger(m_pDebugLogger);
  try {
    screen.AddScreenEvent(created);
  } catch (...) {
    created->Destroy();
    throw;
  }
  IESScreenEventIF& event = *created;
  using Handler = std::function<void(const COVXmlElement&)>;
  walkOnceEach<Handler>(
      element,
      {{"ActiveEventCondition", [&](const COVXmlElement& e) { setActiveEventConditionByXMLElement(event, e); }},
       {"ScreenTransitionInfoList",
        [&](const COVXmlElement& e) { createScreenTransitionInfoListByXMLElement(event, e); }}});
}

namespace {

// "judgmentType": "AND" when absent, else exactly "AND" or "OR".
_ES_CONDITIONJUDGMENTPROCLISTTYPE ReadJudgmentType(COVDebugLogger* logger, const COVXmlElement& element,
                                                   const char* location) {
  if (!element.GetAttributeNode("judgmentType")) return ES_CONDITIONJUDGMENTPROCLIST_AND;
  const COVString& value = element.GetAttribute("judgmentType");
  if (value.View() == "AND") return ES_CONDITIONJUDGMENTPROCLIST_AND;
  if (value.View() == "OR") return ES_CONDITIONJUDGMENTPROCLIST_OR;
  ES_LOG_ERROR(logger, kUnit,
               "ESSV211:[Error] The value [value=\"%s\"] of the \"judgmentType\" attribute in the \"%s\" element is "
               "invalid. You must set \"AND\" or \"OR\" in this attribute. %s",
               es::Text(value), NodeName(element), location);
  throw ES_RESULT_BAD_DOCUMENT;
}

}  // namespace

void CESSequence::setActiveEventConditionByXMLElement(IESScreenEventIF& event, const COVXmlElement& element) {
  COVString location;
  makeLogOutputElementInfo(location);
  event.SetActiveEventJudgmentProcListType(ReadJudgmentType(m_pDebugLogger, element, location));
  walkEach(element, "ConditionJudgmentProc", [&](const COVXmlElement& child) {
    COVString name;
    bool notFlag = false;
    analyzeConditionJudgmentProcElement(child, name, notFlag);
    const auto proc = resolve(child, "PESConditionJudgmentProc", name, &IESProcProviderIF::GetConditionJudgmentProc);
    event.AddActiveEventJudgmentProc(name, proc, notFlag, m_pManager);
  });
}

void CESSequence::createScreenTransitionInfoListByXMLElement(IESScreenEventIF& event, const COVXmlElement& element) {
  walkEach(element, "ScreenTransitionInfo",
           [&](const COVXmlElement& child) { createScreenTransitionInfoByXMLElement(event, child); });
}

void CESSequence::createScreenTransitionInfoByXMLElement(IESScreenEventIF& event, const COVXmlElement& element) {
  COVString location;
  makeLogOutputElementInfo(location);
  const int next = getIDByXMLAttribute(element, "nextScreenID", location);
  const bool exclude = element.GetAttributeBooleanValue("excludeBaseSequenceValidation", false);
  auto* created = new (std::nothrow) CESScreenTransitionInfo(element.GetAttribute("name"), next, exclude);
  if (!created) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV305:[Error] Memory allocation failed. Cannot continue processing. Function=\"%s\". "
                 "pScreenTransitionInfo=\"NULL\". %s",
                 "CESSequence::createScreenTransitionInfoByXMLElement()", es::Text(location));
    throw ES_RESULT_NO_STREAM;
  }
  created->SetDebugLogger(m_pDebugLogger);
  try {
    event.AddScreenTransitionInfo(created);
  } catch (...) {
    created->Destroy();
    throw;
  }
  IESScreenTransitionInfoIF& transition = *created;
  using Handler = std::function<void(const COVXmlElement&)>;
  walkOnceEach<Handler>(element,
                        {{"ScreenTransitionCondition",
                          [&](const COVXmlElement& e) { setScreenTransitionConditionByXMLElement(transition, e); }},
                         {"OnScreenTransitionProcList",
                          [&](const COVXmlElement& e) { setOnScreenTransitionProcListByXMLElement(transition, e); }}});
}

void CESSequence::setScreenTransitionConditionByXMLElement(IESScreenTransitionInfoIF& transition,
                                                           const COVXmlElement& element) {
  COVString location;
  makeLogOutputElementInfo(location);
  transition.SetScreenTransitionJudgmentProcListType(ReadJudgmentType(m_pDebugLogger, element, location));
  walkEach(element, "ConditionJudgmentProc", [&](const COVXmlElement& child) {
    COVString name;
    bool notFlag = false;
    analyzeConditionJudgmentProcElement(child, name, notFlag);
    const auto proc = resolve(child, "PESConditionJudgmentProc", name, &IESProcProviderIF::GetConditionJudgmentProc);
    transition.AddScreenTransitionJudgmentProc(name, proc, notFlag, m_pManager);
  });
}

void CESSequence::setOnScreenTransitionProcListByXMLElement(IESScreenTransitionInfoIF& transition,
                                                            const COVXmlElement& element) {
  walkEach(element, "OnScreenTransitionProc",
           [&](const COVXmlElement& child) { setOnScreenTransitionProcByXMLElement(transition, child); });
}

void CESSequence::setOnScreenTransitionProcByXMLElement(IESScreenTransitionInfoIF& transition,
                                                        const COVXmlElement& element) {
  COVString name;
  const auto proc = resolve(element, "PESOnScreenTransitionProc", name, &IESProcProviderIF::GetOnScreenTransitionProc);
  transition.AddOnScreenTransitionProc(name, proc, element.GetAttribute("param"));
}

void CESSequence::analyzeConditionJudgmentProcElement(const COVXmlElement& element, COVString& name, bool& notFlag) {
  // The name is checked and resolved with the other procedure names.
  name = element.GetAttribute("name");
  notFlag = element.GetAttributeBooleanValue("notFlag", false);
}

// Ids are unsigned decimal numbers that fit 32 bits: no sign, no blanks, nothing after the digits.
int CESSequence::getIDByXMLAttribute(const COVXmlElement& element, const char* attribute, const char* location) const {
  const COVString& value = element.GetAttribute(attribute);
  const std::string_view digits = value.View();
  if (digits.empty()) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV207:[Error] \"%s\" attribute is not defined or blank. You must define it as an attribute of the "
                 "\"%s\" element. %s",
                 attribute, NodeName(element), es::Text(location));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  std::int32_t id = 0;
  const bool allDigits = digits.find_first_not_of("0123456789") == std::string_view::npos;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (!allDigits || error != std::errc() || end != digits.data() + digits.size()) {
    ES_LOG_ERROR(m_pDebugLogger, kUnit,
                 "ESSV210:[Error] The value [value=\"%s\"] of the \"%s\" attribute in the \"%s\" element is invalid "
                 "ID. You must set an integer value in this attribute. %s",
                 es::Text(value), attribute, NodeName(element), es::Text(location));
    throw ES_RESULT_BAD_DOCUMENT;
  }
  return id;
}
