// The resource and help maps. A map document has a "Resource" or "Help" root in its namespace and, in its first
// "FileList", one "File" per id with the mapped file's "name"; a later id replaces an earlier one.
#include "netsetup/framework/api/file_maps.h"

#include "net/base/api/file_utility.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "netsetup/base/api/ee_file_stream.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/ovefw.h"

namespace {

const CEFWFileMapManager::Kind kResources{
    .sourceFile = "EFWResourceManager",
    .initializeLine = 111,
    .terminateLine = 127,
    .infoElement = "ResourceInfo",
    .rootElement = "Resource",
    .namespaceURI = ovefw::kResourceMapNamespace,
    .defaultFile = "ovres302.dat",
};

const CEFWFileMapManager::Kind kHelp{
    .sourceFile = "EFWHelpManager",
    .initializeLine = 108,
    .terminateLine = 121,
    .infoElement = "HelpInfo",
    .rootElement = "Help",
    .namespaceURI = ovefw::kHelpMapNamespace,
    .defaultFile = "ovres303.dat",
};

}  // namespace

// --- what both share ---

COVString CEFWFileMapManager::GetMappedFileName(const char* id) const {
  if (!isInitialize()) return COVString(id);
  const auto found = m_FileMap.find(COVString(id));
  return found != m_FileMap.end() ? found->second : COVString(id);
}

COVString CEFWFileMapManager::GetMappedFilePath(const char* id, const char* prefix) const {
  if (!isInitialize()) return COVString(id);
  const auto found = m_FileMap.find(COVString(id));
  if (found == m_FileMap.end()) return COVString(id);
  COVString path(prefix);
  path += m_LocalizeUtility.GetLocalizePath(found->second);
  return path;
}

void CEFWFileMapManager::initialize(COVEFW* fw, const COVString& localizeRoot, const COVXmlElement* element) try {
  terminate();
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  setFW(fw);
  m_LocalizeUtility.SetRootPath(localizeRoot);
  m_LocalizeUtility.SetDefaultFolder("Default");
  if (const COVString& accepted = fw->GetAcceptLang(); accepted.GetLength() > 0) {
    m_LocalizeUtility.SetAcceptLang(accepted, false);
  }
  if (element != nullptr) {
    analyzeElement(element);
  } else {
    const OVXMLFileInfoList files{{m_Kind.defaultFile, "ovee"}};
    loadMap(COVFileUtility::MakeFilePath(fw->GetRootPath(), "Framework"), &files);
  }
  setInitialize(true);
} catch (...) {
  ovefw::ConvertAtManagerBorder(m_Kind.sourceFile, m_Kind.initializeLine);
}

void CEFWFileMapManager::terminate() try {
  COVThreadLock lock(getAccessSyncObject());
  if (lock.Lock()) setInitialize(false);
} catch (...) {
  ovefw::ConvertAtManagerBorder(m_Kind.sourceFile, m_Kind.terminateLine);
}

void CEFWFileMapManager::analyzeElement(const COVXmlElement* element) {
  if (element == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  const COVXmlElement* info = element->GetFirstElementByTagName(m_Kind.infoElement);
  const COVXmlElement* list = info != nullptr ? info->GetFirstElementByTagName("FileList") : nullptr;
  COVString basePath;
  OVXMLFileInfoList files;
  analyzeFileList(list, basePath, files);
  if (!files.empty()) loadMap(basePath, &files);
}

void CEFWFileMapManager::loadMap(const char* basePath, const OVXMLFileInfoList* files) {
  if (basePath == nullptr || files == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  for (const _OV_XML_FILEINFO& file : *files) {
    const COVString path = COVFileUtility::MakeFilePath(basePath, file.name);
    if (!COVFileUtility::IsExist(path, OVFU_EXIST_FILE)) continue;
    net::Owner<IOVStream> stream;
    if (file.format == "ovee") {
      stream.reset(new COVEEFileStream);
    } else if (file.format == "xml") {
      stream.reset(new COVFileStream);
    } else {
      continue;
    }
    stream->SetStreamName(path);
    COVXmlDocument document;
    document.Load(*stream);
    analyzeMap(&document);
  }
}

void CEFWFileMapManager::analyzeMap(COVXmlDocument* doc) {
  if (doc == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  const COVXmlElement* root = doc->GetRootElement();
  if (root == nullptr) return;
  if (root->GetNodeName() != m_Kind.rootElement || root->GetAttribute("xmlns") != m_Kind.namespaceURI) {
    throw OVEFW_RESULT_WRONG_DOCUMENT;
  }
  const COVXmlElement* list = root->GetFirstElementByTagName("FileList");
  if (list == nullptr || list->GetChildNodes() == nullptr) return;
  for (IOVXmlNode* node : *list->GetChildNodes()) {
    const COVXmlElement* file = net::AsElement(node);
    if (file == nullptr || file->GetNodeName() != "File") continue;
    m_FileMap.insert_or_assign(file->GetAttribute("id"), file->GetAttribute("name"));
  }
}

// --- the two managers ---

CEFWResourceManager::CEFWResourceManager() : CEFWFileMapManager(kResources) {}

CEFWResourceManager::~CEFWResourceManager() {
  net::Succeeds([&] { Terminate(); });
}

void CEFWResourceManager::Initialize(COVEFW* fw, const char* strUICustomDir, const COVXmlElement* element) {
  COVString root;
  try {
    if (fw == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
    root = COVFileUtility::MakeFilePath(COVFileUtility::MakeFilePath(fw->GetPathString("$(FWROOT_DIR)"), "UI"),
                                        strUICustomDir);
  } catch (...) {
    ovefw::ConvertAtManagerBorder(kResources.sourceFile, kResources.initializeLine);
  }
  initialize(fw, root, element);
}

void CEFWResourceManager::Terminate() { terminate(); }

CEFWHelpManager::CEFWHelpManager() : CEFWFileMapManager(kHelp) {}

CEFWHelpManager::~CEFWHelpManager() {
  net::Succeeds([&] { Terminate(); });
}

void CEFWHelpManager::Initialize(COVEFW* fw, const COVXmlElement* element) {
  COVString root;
  try {
    if (fw == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
    root = fw->GetPathString("$(DEFAULT_DIR)/Help");
  } catch (...) {
    ovefw::ConvertAtManagerBorder(kHelp.sourceFile, kHelp.initializeLine);
  }
  initialize(fw, root, element);
}

void CEFWHelpManager::Terminate() { terminate(); }
