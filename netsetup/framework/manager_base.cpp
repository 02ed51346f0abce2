// The manager base. Its two bordered operations raise what fails as exceptions of the framework's family, from the
// lines that the framework's traces have always named.
#include "netsetup/framework/api/manager_base.h"

#include "net/base/api/xml_element.h"
#include "net/base/api/xml_node.h"
#include "netsetup/framework/api/ovefw.h"

namespace {

constexpr const char* kSource = "EFWManagerBase";
constexpr std::int32_t kSetFWLine = 54;
constexpr std::int32_t kAnalyzeFileListLine = 137;

}  // namespace

void CEFWManagerBase::setFW(COVEFW* fw) try {
  if (fw == nullptr) throw new EOVUnexpectedException(ovefw::kLogId, kSource, kSetFWLine);
  m_pFW = fw;
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, kSetFWLine);
}

COVEFW* CEFWManagerBase::getFW() const {
  if (m_pFW == nullptr) throw OVEFW_RESULT_NOT_INITIALIZED;
  return m_pFW;
}

void CEFWManagerBase::analyzeFileList(const COVXmlElement* fileList, COVString& basePath,
                                      OVXMLFileInfoList& files) const try {
  if (fileList == nullptr || fileList->GetNodeName() != "FileList") return;
  basePath = getFW()->GetPathString(fileList->GetAttribute("basePath"));
  const COVXmlNodeList* children = fileList->GetChildNodes();
  if (children == nullptr) return;
  for (IOVXmlNode* node : *children) {
    const COVXmlElement* entry = net::AsElement(node);
    if (entry == nullptr) continue;
    files.push_back({entry->GetAttribute("name"), entry->GetAttribute("format")});
  }
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, kAnalyzeFileListLine);
}
