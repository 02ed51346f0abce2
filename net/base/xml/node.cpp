#include <iterator>

#include "net/base/api/xml_document.h"

namespace {

bool ListsEqual(const COVXmlNodeList* a, const COVXmlNodeList* b) { return a && b ? a->Equals(*b) : a == b; }

const char* ParserErrorName(std::int32_t error) {
  constexpr const char* kNames[] = {"PXP_NO_ERROR",
                                    "PXP_SYNTAX_ERROR",
                                    "PXP_ENCODING_DISAGREEMENT_ERROR",
                                    "PXP_INPUT_STREAM_ERROR",
                                    "PXP_NOT_SUPPORT_ENCODING_ERROR",
                                    "PXP_MEMORY_ALLOCATION_ERROR",
                                    "PXP_BUFFER_OVERFLOW_ERROR"};
  return error >= 0 && error < std::ssize(kNames) ? kNames[error] : "Unknown";
}

}  // namespace

const COVString& IOVXmlNode::NoText() {
  static const COVString kNothing;
  return kNothing;
}

COVString IOVXmlNode::GetPrefix() const { return GetNodeName().SubString(0, GetNodeName().Find(':')); }

COVString IOVXmlNode::GetLocalName() const { return GetNodeName().SubString(GetNodeName().Find(':') + 1); }

void IOVXmlNode::splitName(COVString& prefix, COVString& localName) const {
  prefix = GetPrefix();
  localName = GetLocalName();
}

void IOVXmlNode::SetPrefix(const char* prefix) {
  COVString name = prefix;
  if (name == GetPrefix()) return;
  if (name.GetLength() > 0) name += ':';
  setNodeName(name += GetLocalName());
}

COVString IOVXmlNode::GetNamespaceURI() const {
  COVString name = "xmlns";
  if (const COVString prefix = GetPrefix(); prefix.GetLength() > 0) (name += ':') += prefix;
  const IOVXmlNode* const declaration = searchNamespaceURI(this, name);
  return declaration ? declaration->GetNodeValue() : NoText();
}

const IOVXmlNode* IOVXmlNode::searchNamespaceURI(const IOVXmlNode* node, const char* attributeName) {
  for (; node; node = node->parent_) {
    const COVXmlNamedNodeMap* const attributes = node->GetAttributes();
    if (const IOVXmlNode* found = attributes ? attributes->GetNamedItem(attributeName) : nullptr) return found;
  }
  return nullptr;
}

void IOVXmlNode::getElementsByTagName(const char* tagName, COVXmlNodeList& result, const IOVXmlNode* node) {
  if (!node || !node->GetChildNodes()) return;
  for (IOVXmlNode* child : *node->GetChildNodes()) {
    if (!net::AsElement(child)) continue;
    if (child->GetNodeName() == tagName) result.AppendChild(child);
    getElementsByTagName(tagName, result, child);
  }
}

IOVXmlNode* IOVXmlNode::AppendChild(IOVXmlNode* child) {
  if (!GetChildNodes()) return nullptr;
  GetChildNodes()->AppendChild(child)->parent_ = this;
  return child;
}

IOVXmlNode* IOVXmlNode::PrependChild(IOVXmlNode* child) {
  if (!GetChildNodes()) return nullptr;
  GetChildNodes()->PrependChild(child)->parent_ = this;
  return child;
}

IOVXmlNode* IOVXmlNode::RemoveChild(IOVXmlNode* child) {
  return GetChildNodes() ? GetChildNodes()->RemoveChild(child) : nullptr;
}

IOVXmlNode* IOVXmlNode::ReplaceChild(IOVXmlNode* newChild, IOVXmlNode* oldChild) {
  return GetChildNodes() ? GetChildNodes()->ReplaceChild(newChild, oldChild) : nullptr;
}

bool IOVXmlNode::Equals(const IOVXmlNode& other) const {
  return GetNodeType() == other.GetNodeType() && GetNodeName() == other.GetNodeName() &&
         GetNodeValue() == other.GetNodeValue() && ListsEqual(GetAttributes(), other.GetAttributes()) &&
         ListsEqual(GetChildNodes(), other.GetChildNodes());
}

COVXmlCharacterData& COVXmlCharacterData::operator=(const COVXmlCharacterData& other) {
  copy(other);
  value_ = other.value_;
  return *this;
}

const COVString& COVXmlText::GetNodeName() const {
  static const COVString kName = "#text";
  return kName;
}

const COVString& COVXmlComment::GetNodeName() const {
  static const COVString kName = "#comment";
  return kName;
}

EOVXmlException::EOVXmlException(const char* logId, const char* fileName, std::int32_t line, std::int32_t xmlError,
                                 std::int32_t parserError, const char* streamName, const IOVXmlNode* element)
    : EOVException(logId, fileName, line),
      xmlError_(xmlError),
      parserError_(parserError),
      streamName_(streamName),
      element_(element ? element->ToString(false) : COVString()) {}

COVString EOVXmlException::ToTraceString() const {
  COVString trace = GetClassName();
  trace += Labelled(": Xml error code=", xmlError_);
  if (xmlError_ == OVXML_ERROR_PARSER) {
    trace += Labelled(" : Parser error code=", parserError_);
    (trace += Labelled("(", ParserErrorName(parserError_))) += ')';
  }
  if (streamName_.GetLength() > 0) trace += Labelled(" : ", streamName_);
  if (element_.GetLength() > 0) trace += Labelled(" : ", element_);
  return trace;
}
