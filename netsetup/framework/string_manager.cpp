// The framework's string tables. A table document is plain XML: a "String" root in the string-table namespace, with
// "xml:lang" and "dir" on it, and one "s" element per text with its "id" and "shortcut".
#include "netsetup/framework/api/string_manager.h"

#include <string>

#include "net/base/api/file_utility.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/base/api/xml_helpers.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/ovefw.h"

namespace {

constexpr const char* kSource = "EFWStringManager";
constexpr std::int32_t kInitializeLine = 82;
constexpr std::int32_t kTerminateLine = 98;

}  // namespace

// --- the table ---

void CEFWStringTable::Analyzes(COVXmlDocument* doc) {
  // A document that fails this check or the one on its root is passed over without an error, and
  // the table stays as it was.
  if (doc == nullptr || !COVXMLUtility::ValidateXMLDeclaration(*doc)) return;
  const COVXmlElement* root = doc->GetRootElement();
  if (root == nullptr || !COVXMLUtility::ValidateXMLElement(*root, "String", ovefw::kStringTableNamespace)) return;
  // Language and direction are overwritten by each accepted document, so the last one loaded
  // decides them.
  m_strLangCode = root->GetAttribute("xml:lang");
  m_bRightToLeft = root->GetAttribute("dir").CompareNoCase("rtl") == 0;
  const COVXmlNodeList* children = root->GetChildNodes();
  if (children == nullptr) return;
  for (IOVXmlNode* node : *children) {
    const COVXmlElement* entry = net::AsElement(node);
    if (entry == nullptr || !COVXMLUtility::ValidateXMLElement(*entry, "s", ovefw::kStringTableNamespace)) continue;
    const COVString& id = entry->GetAttribute("id");
    if (id.GetLength() == 0) continue;
    // The first text for an id wins: try_emplace leaves an existing entry alone, so a later file
    // adds ids but replaces none.
    m_Entries.try_emplace(id, _EFW_STRINGTABLE_INFO{entry->GetText(), entry->GetAttribute("shortcut")});
  }
}

COVString CEFWStringTable::GetString(const char* id, COVString* shortcut) const {
  const auto found = m_Entries.find(COVString(id));
  // An unknown id is its own text, and the caller's shortcut is left untouched.
  if (found == m_Entries.end()) return COVString(id);
  if (shortcut != nullptr) *shortcut = found->second.shortcut;
  return found->second.text;
}

void CEFWStringTable::RemoveAll() {
  m_strLangCode.Clear();
  m_bRightToLeft = false;
  m_Entries.clear();
}

// --- the manager ---

CEFWStringManager::~CEFWStringManager() {
  // An exception leaving a destructor would end the program, so a framework exception from
  // Terminate is released here.
  try {
    Terminate();
  } catch (EOVException* thrown) {
    thrown->Destroy();
  }
}

void CEFWStringManager::Initialize(COVEFW* fw, const char* /*strStringsCustomDir*/, const COVXmlElement* element) try {
  // Terminate takes and gives up the lock by itself, before this method takes it for the new
  // start.
  Terminate();
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  // The framework must be set before the element is read, because LoadStringTable asks getFW() for
  // the accepted languages.
  setFW(fw);
  if (element != nullptr) analyzeStringManagerElement(element);
  // The flag goes up last, so a failure while reading the tables leaves the manager uninitialised.
  setInitialize(true);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, kInitializeLine);
}

void CEFWStringManager::Terminate() try {
  COVThreadLock lock(getAccessSyncObject());
  if (lock.Lock()) setInitialize(false);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, kTerminateLine);
}

COVString CEFWStringManager::GetString(const char* id) const {
  std::string text(m_StringTable.GetString(id, nullptr).View());
  // Tables write a line break as a backslash and an "n"; these two characters become one real
  // break, and ++at steps over it.
  for (std::size_t at = 0; (at = text.find("\\n", at)) != std::string::npos; ++at) text.replace(at, 2, "\n");
  return COVString(text);
}

void CEFWStringManager::analyzeStringManagerElement(const COVXmlElement* element) {
  if (element == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  const COVXmlElement* info = element->GetFirstElementByTagName("StringInfo");
  const COVXmlElement* list = info != nullptr ? info->GetFirstElementByTagName("FileList") : nullptr;
  COVString basePath;
  OVXMLFileInfoList files;
  // Without a "StringInfo" or "FileList" element the list is null and no files are collected, so
  // loading is skipped and initialising still succeeds.
  analyzeFileList(list, basePath, files);
  if (!files.empty()) LoadStringTable(basePath, &files);
}

void CEFWStringManager::LoadStringTable(const char* basePath, const OVXMLFileInfoList* files) {
  if (basePath == nullptr || files == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  m_LocalizeUtility.SetRootPath(basePath);
  m_LocalizeUtility.SetDefaultFolder("Default");
  if (const COVString& accepted = getFW()->GetAcceptLang(); accepted.GetLength() > 0) {
    m_LocalizeUtility.SetAcceptLang(accepted, false);
  }
  for (const _OV_XML_FILEINFO& file : *files) {
    const COVString path = m_LocalizeUtility.GetLocalizePath(file.name);
    // A file that is absent, or listed with a format other than "xml", is skipped; the remaining
    // files are still loaded.
    if (!COVFileUtility::IsExist(path, OVFU_EXIST_FILE)) continue;
    if (file.format.CompareNoCase("xml") != 0) continue;
    COVFileStream stream;
    stream.SetFilePath(path);
    COVXmlDocument document;
    document.Load(stream);
    m_StringTable.Analyzes(&document);
  }
}
