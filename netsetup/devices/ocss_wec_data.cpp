// The service's data format: Data, Group, List and d elements of the data namespace, written as text and found by
// dotted paths.
#include <new>
#include <string>

#include "netsetup/devices/api/ocss_manager.h"

namespace {

constexpr net::Module kUtility = ovecm::Module("OCSSWECDataUtility");

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

void Built(bool made) {
  if (!made) throw OVECM_RESULT_INTERNAL;
}

// A segment of a data path, taken apart.
struct Segment {
  _OCSS_WEC_DATATYPE kind = OCSS_WEC_DATATYPE_ANY;
  std::string id;
  std::string index;
  bool indexed = false;
};

bool ParseSegment(const std::string& text, Segment& out) {
  const std::size_t at = text.find('@');
  std::size_t idStart = 0;
  if (at != std::string::npos) {
    if (at != 1) return false;
    switch (text[0]) {
      case 'G': out.kind = OCSS_WEC_DATATYPE_GROUP; break;
      case 'L': out.kind = OCSS_WEC_DATATYPE_LIST; break;
      case 'D': out.kind = OCSS_WEC_DATATYPE_DATA; break;
      default: return false;
    }
    idStart = 2;
  }
  const std::size_t open = text.find('[');
  const std::size_t close = text.find(']');
  std::size_t idEnd = text.size();
  if (open != std::string::npos || close != std::string::npos) {
    if (open == std::string::npos || close == std::string::npos || open == 0 || open > close) return false;
    out.indexed = true;
    out.index = text.substr(open + 1, close - open - 1);
    idEnd = open;
  }
  if (idEnd < idStart) return false;
  out.id = text.substr(idStart, idEnd - idStart);
  return true;
}

}  // namespace

void COCSSWECDataUtility::ConvertPredefinedEntities(const char* text, COVString& out) {
  Built(COVXMLUtility::ConvertPredefinedEntities(text, out));
}

void COCSSWECDataUtility::MakeXMLAttribute(COVString& out, const char* name, const char* prefix, const char* value) {
  Built(COVXMLUtility::MakeXMLAttribute(out, name, prefix, value));
}

void COCSSWECDataUtility::MakeXMLNamespaceDeclaration(COVString& out, const char* uri, const char* prefix) {
  Built(COVXMLUtility::MakeXMLNamespaceDeclaration(out, uri, prefix));
}

void COCSSWECDataUtility::MakeXMLElementTag(COVString& out, _OV_XML_TAGTYPE type, const char* name,
                                            const char* prefix) {
  Built(COVXMLUtility::MakeXMLElementTag(out, type, name, prefix));
}

void COCSSWECDataUtility::MakeNodeName(COVString& out, const char* name, const char* prefix) {
  Built(COVXMLUtility::MakeNodeName(out, name, prefix));
}

void COCSSWECDataUtility::MakeWECElementStartTag(COVString& out, const char* name, const char* id, const char* index,
                                                 const char* prefix, bool keepOpen) try {
  if (Empty(name) || Empty(id)) throw OVECM_RESULT_INVALID_ARGUMENT;
  COVString tag;
  MakeXMLElementTag(tag, OV_XML_TAG_OPEN, name, prefix);
  std::string text(tag.View());
  text += " id=\"" + std::string(id) + "\"";
  if (!Empty(index)) text += " index=\"" + std::string(index) + "\"";
  if (!keepOpen) text += ">";
  out = COVString(text.c_str());
} catch (...) {
  ovecm::ConvertAtBorder(kUtility);
}

void COCSSWECDataUtility::MakeWECDataElement(COVString& out, const char* id, const char* index, const char* value,
                                             const char* prefix) try {
  if (Empty(id)) throw OVECM_RESULT_INVALID_ARGUMENT;
  COVString start;
  MakeWECElementStartTag(start, "d", id, index, prefix, false);
  COVString escaped;
  ConvertPredefinedEntities(value ? value : "", escaped);
  COVString end;
  MakeXMLElementTag(end, OV_XML_TAG_END, "d", prefix);
  out = start;
  out += escaped;
  out += end;
} catch (...) {
  ovecm::ConvertAtBorder(kUtility);
}

COVXmlElement* COCSSWECDataUtility::GetElement(const COVXmlElement& parent, _OCSS_WEC_DATATYPE kind, const char* id,
                                               const char* index) {
  if (Empty(id) || (index != nullptr && *index == '\0')) return nullptr;
  static constexpr const char* kNames[] = {nullptr, "Group", "List", "d"};
  if (kind < OCSS_WEC_DATATYPE_ANY || kind > OCSS_WEC_DATATYPE_DATA) return nullptr;
  COVXmlElement* found = nullptr;
  ocss::ForEachChildElement(parent, [&](const COVXmlElement& child) {
    const bool accepted = kind == OCSS_WEC_DATATYPE_ANY
                              ? COVXMLUtility::ValidateNamespaceURI(child, ocss::kDataNamespace)
                              : ocss::IsElement(child, kNames[kind], ocss::kDataNamespace);
    if (!accepted || child.GetAttribute("id") != id) return true;
    if (index != nullptr && child.GetAttribute("index") != index) return true;
    found = const_cast<COVXmlElement*>(&child);
    return false;
  });
  return found;
}

COVXmlElement* COCSSWECDataUtility::GetElementByPath(const COVXmlElement& root, const char* path) {
  if (Empty(path)) return nullptr;
  std::string rest(path);
  const COVXmlElement* current = &root;
  while (true) {
    const std::size_t dot = rest.find('.');
    if (dot == 0) return nullptr;
    const std::string text = dot == std::string::npos ? rest : rest.substr(0, dot);
    Segment segment;
    if (!ParseSegment(text, segment)) return nullptr;
    current = GetElement(*current, segment.kind, segment.id.c_str(), segment.indexed ? segment.index.c_str() : nullptr);
    if (current == nullptr) return nullptr;
    if (dot == std::string::npos) return const_cast<COVXmlElement*>(current);
    rest = rest.substr(dot + 1);
    if (rest.empty()) return nullptr;
  }
}

bool COCSSWECDataUtility::GetData(const COVXmlElement& root, const char* path, COVString& value) {
  value.Clear();
  const COVXmlElement* element = GetElementByPath(root, path);
  if (element == nullptr || !ocss::IsElement(*element, "d", ocss::kDataNamespace)) return false;
  // A value cut by a CDATA section, a comment or an instruction is no answer: a piece of it must not pass for it.
  const COVString* text = net::WholeText(*element);
  if (text == nullptr) return false;
  value = *text;
  return true;
}
