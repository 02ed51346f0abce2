// The framework's own display texts: string tables in the user's language, by string id. It is also the string
// provider the framework falls back on when its host gives none.
#pragma once

#include <map>

#include "netsetup/base/api/localize_utility.h"
#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/string_provider.h"

class COVXmlDocument;
class COVXmlElement;

struct _EFW_STRINGTABLE_INFO {
  COVString text;
  COVString shortcut;
};

// The texts of every loaded document; the first definition of an id wins.
class CEFWStringTable {
 public:
  virtual ~CEFWStringTable() = default;
  // Reads one string-table document; one of another declaration, root or namespace adds nothing.
  virtual void Analyzes(COVXmlDocument* doc);
  // The text for `id`, or `id` itself. When there is an entry and `shortcut` is given, its shortcut goes there.
  virtual COVString GetString(const char* id, COVString* shortcut) const;
  virtual COVString GetLangCode() const { return m_strLangCode; }
  virtual bool IsRightToLeftLanguage() const { return m_bRightToLeft; }
  virtual void RemoveAll();

 private:
  COVString m_strLangCode;
  bool m_bRightToLeft = false;
  std::map<COVString, _EFW_STRINGTABLE_INFO> m_Entries;
};

class CEFWStringManager : public CEFWManagerBase, public IOVEFWStringProviderIF {
 public:
  ~CEFWStringManager() override;

  // Loads the tables of the element's list; without an element nothing is loaded. The custom folder is not used:
  // the list's base path names the folder.
  virtual void Initialize(COVEFW* fw, const char* strStringsCustomDir, const COVXmlElement* element);
  // Keeps the table: a later Initialize adds to it.
  virtual void Terminate();
  virtual COVString GetStringID(const char* id) const { return COVString(id); }
  // The table's text with each backslash-n made a line break, or the id itself.
  COVString GetString(const char* id) const override;
  COVString GetLangCode() const override { return m_StringTable.GetLangCode(); }
  bool IsRightToLeftLanguage() const override { return m_StringTable.IsRightToLeftLanguage(); }

 protected:
  virtual void analyzeStringManagerElement(const COVXmlElement* element);
  virtual void LoadStringTable(const char* basePath, const OVXMLFileInfoList* files);

 private:
  CEFWStringTable m_StringTable;
  COVLocalizeUtility m_LocalizeUtility;
};
