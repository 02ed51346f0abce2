// The resource and help managers: ids of pictures, movies and help pages mapped to files, found in the user's
// language. Both read the same map documents and differ only in their names and folders.
#pragma once

#include <map>

#include "netsetup/base/api/localize_utility.h"
#include "netsetup/framework/api/manager_base.h"

class COVXmlDocument;
class COVXmlElement;

// What the two managers share: the map, its documents and the language lookup.
class CEFWFileMapManager : public CEFWManagerBase {
 public:
  // The mapped file name, or `id` itself when not initialised or not mapped.
  COVString GetMappedFileName(const char* id) const;
  // The mapped file in the first accepted language that has it, else under "Default"; `id` itself when unmapped.
  COVString GetMappedFilePath(const char* id, const char* prefix) const;

  // What tells the two apart.
  struct Kind {
    const char* sourceFile;  // where its border raises exceptions from
    std::int32_t initializeLine;
    std::int32_t terminateLine;
    const char* infoElement;  // "ResourceInfo" or "HelpInfo"
    const char* rootElement;  // "Resource" or "Help"
    const char* namespaceURI;
    const char* defaultFile;  // in the settings' "Framework" folder, when there is no element
  };

 protected:
  explicit CEFWFileMapManager(const Kind& kind) : m_Kind(kind) {}

  void initialize(COVEFW* fw, const COVString& localizeRoot, const COVXmlElement* element);
  void terminate();
  void analyzeElement(const COVXmlElement* element);
  void loadMap(const char* basePath, const OVXMLFileInfoList* files);
  void analyzeMap(COVXmlDocument* doc);

 private:
  const Kind& m_Kind;
  std::map<COVString, COVString> m_FileMap;
  COVLocalizeUtility m_LocalizeUtility;
};

class CEFWResourceManager : public CEFWFileMapManager {
 public:
  CEFWResourceManager();
  ~CEFWResourceManager() override;
  // The files are looked for under the settings' "UI" folder, in the folder named `strUICustomDir`.
  virtual void Initialize(COVEFW* fw, const char* strUICustomDir, const COVXmlElement* element);
  virtual void Terminate();
  virtual COVString GetResourceFilePath(const char* id) const { return GetMappedFilePath(id, ""); }
  virtual COVString GetResourceFileName(const char* id) const { return GetMappedFileName(id); }

 protected:
  virtual void analyzeResourceManagerElement(const COVXmlElement* element) { analyzeElement(element); }
  virtual void LoadResourceMap(const char* basePath, const OVXMLFileInfoList* files) { loadMap(basePath, files); }
  virtual void Analyzes(COVXmlDocument* doc) { analyzeMap(doc); }
};

class CEFWHelpManager : public CEFWFileMapManager {
 public:
  CEFWHelpManager();
  ~CEFWHelpManager() override;
  // The files are looked for under the program's "Help" resource folder.
  virtual void Initialize(COVEFW* fw, const COVXmlElement* element);
  virtual void Terminate();
  // A mapped file comes as a "file://" address.
  virtual COVString GetHelpFilePath(const char* id) const { return GetMappedFilePath(id, "file://"); }
  virtual COVString GetHelpFileName(const char* id) const { return GetMappedFileName(id); }

 protected:
  virtual void analyzeHelpManagerElement(const COVXmlElement* element) { analyzeElement(element); }
  virtual void LoadHelpMap(const char* basePath, const OVXMLFileInfoList* files) { loadMap(basePath, files); }
  virtual void Analyzes(COVXmlDocument* doc) { analyzeMap(doc); }
};
