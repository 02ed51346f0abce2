#include <string>
#include <unordered_map>
#include <vector>

#include "net/base/api/pxp_parser.h"
#include "net/base/api/xml_document.h"
#include "net/base/xml/tree.h"

namespace {

constexpr net::Module kModule{"OVStd", "OVXmlElement"};

bool Holds(OVXML_JUDGE judge, int order) {
  switch (judge) {
    case OVXML_JUDGE_LESS: return order < 0;
    case OVXML_JUDGE_GREATER: return order > 0;
    case OVXML_JUDGE_LESS_EQUAL: return order <= 0;
    case OVXML_JUDGE_GREATER_EQUAL: return order >= 0;
    case OVXML_JUDGE_EQUAL: return order == 0;
    case OVXML_JUDGE_NOT_EQUAL: return order != 0;
  }
  return false;
}

COVXmlElement* FindElement(const COVXmlNodeList& nodes, const char* tagName, auto&& matches) {
  for (IOVXmlNode* node : nodes) {
    COVXmlElement* const element = net::AsElement(node);
    if (element && element->GetTagName() == tagName && matches(*element)) return element;
  }
  return nullptr;
}

void SetAttributesOf(const COVXmlElement& source, COVXmlElement& target) {
  for (const IOVXmlNode* attribute : *source.GetAttributes()) {
    target.SetAttribute(attribute->GetNodeName(), attribute->GetNodeValue());
  }
}

}  // namespace

// The children come last: `source` may be one of them.
COVXmlElement& COVXmlElement::operator=(const COVXmlElement& source) {
  if (this == &source) return *this;
  copy(source);
  name_ = source.name_;
  dropped_ = source.dropped_;
  attributes_.RemoveAll();
  SetAttributesOf(source, *this);
  CopyChildNodes(source, true);
  return *this;
}

void COVXmlElement::Clear() {
  name_.Clear();
  dropped_ = 0;
  attributes_.RemoveAll();
  children_.RemoveAll();
}

COVXmlAttribute* COVXmlElement::GetAttributeNode(const char* name) const {
  return static_cast<COVXmlAttribute*>(attributes_.GetNamedItem(name));
}

const COVString& COVXmlElement::GetAttribute(const char* name) const {
  const IOVXmlNode* const attribute = attributes_.GetNamedItem(name);
  return attribute ? attribute->GetNodeValue() : NoText();
}

std::int32_t COVXmlElement::GetAttributeLongValue(const char* name, std::int32_t fallback) const {
  return GetAttribute(name).ToLong(fallback);
}

std::int32_t COVXmlElement::GetAttributeInt32Value(const char* name, std::int32_t fallback) const {
  return GetAttribute(name).ToInt32(fallback);
}

bool COVXmlElement::GetAttributeBooleanValue(const char* name, bool fallback) const {
  return GetAttribute(name).ToBoolean(fallback);
}

void COVXmlElement::SetAttribute(const char* name, const char* value) {
  net::RequirePresent(name && value, kModule);
  if (IOVXmlNode* const existing = attributes_.GetNamedItem(name)) return existing->SetNodeValue(value);

  net::RequirePresent(GetOwnerDocument(), kModule);
  net::Owner<COVXmlAttribute> attribute(GetOwnerDocument()->CreateAttribute(name));
  attribute->SetNodeValue(value);
  attributes_.COVXmlNodeList::AppendChild(attribute.get());
  std::ignore = attribute.release();
}

COVXmlText* COVXmlElement::GetTextNode() const {
  for (IOVXmlNode* child : children_) {
    if (child->GetNodeType() == OVXML_NODE_TEXT) return static_cast<COVXmlText*>(child);
  }
  return nullptr;
}

const COVString* net::WholeText(const COVXmlElement& element) {
  if (element.GetDroppedContent() & COVXmlElement::kDroppedCdata) return nullptr;
  const COVXmlText* first = nullptr;
  bool text = false;
  bool elements = false;
  int pieces = 0;
  bool interrupted = (element.GetDroppedContent() & COVXmlElement::kDroppedInstruction) != 0;
  for (const IOVXmlNode* child : *element.GetChildNodes()) {
    if (child->GetNodeType() == OVXML_NODE_COMMENT) interrupted = true;
    if (child->GetNodeType() == OVXML_NODE_ELEMENT) elements = true;
    if (child->GetNodeType() != OVXML_NODE_TEXT) continue;
    ++pieces;
    if (!first) first = static_cast<const COVXmlText*>(child);
    if (child->GetNodeValue().View().find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    if (child != first) return nullptr;
    text = true;
  }
  if (text && interrupted) return nullptr;
  // Blank text is layout only between child elements, never a value; without them it is the value, and two pieces
  // of it were cut.
  if (!elements && pieces > 1) return nullptr;
  static const COVString kNone;
  if (elements && !text) return &kNone;
  return first ? &first->GetNodeValue() : &kNone;
}

const COVString& net::ValueText(const COVXmlElement& element) {
  const COVString* text = WholeText(element);
  if (!text) net::Throw<EOVXmlException>(kModule, OVXML_ERROR_PARSER, PXP_SYNTAX_ERROR);
  return *text;
}

bool net::TextsWhole(const COVXmlElement& element) {
  if (!WholeText(element)) return false;
  for (IOVXmlNode* child : *element.GetChildNodes()) {
    if (const COVXmlElement* below = AsElement(child); below && !TextsWhole(*below)) return false;
  }
  return true;
}

const COVString& COVXmlElement::GetText() const {
  const COVXmlText* const text = GetTextNode();
  return text ? text->GetNodeValue() : NoText();
}

void COVXmlElement::SetText(const char* text) {
  COVXmlText* const node = GetTextNode();
  if (!text || !*text) {
    if (node) RemoveChild(node);
  } else if (node) {
    node->SetNodeValue(text);
  } else if (GetOwnerDocument()) {
    net::Adopt(*this, GetOwnerDocument()->CreateText(text));
  }
}

COVXmlElement* COVXmlElement::GetFirstElementByTagName(const char* tagName) const {
  return FindElement(children_, tagName, [](const COVXmlElement&) { return true; });
}

COVXmlElement* COVXmlElement::GetFirstElementByAttribute(const char* tagName, const char* attributeName,
                                                         const char* value) const {
  return FindElement(children_, tagName, [&](const COVXmlElement& element) {
    const IOVXmlNode* const attribute = element.GetAttributeNode(attributeName);
    return attribute && attribute->GetNodeValue() == value;
  });
}

COVXmlElement* COVXmlElement::GetFirstElementByPath(const char* path, bool create) {
  const auto [head, rest] = net::SplitPath(path);
  COVXmlElement* child = GetFirstElementByTagName(head);
  if (!child && create && GetOwnerDocument()) child = net::Adopt(*this, GetOwnerDocument()->CreateElement(head));
  return child && rest.GetLength() > 0 ? child->GetFirstElementByPath(rest, create) : child;
}

void COVXmlElement::GetElementsByTagName(const char* tagName, COVXmlNodeList& result) const {
  getElementsByTagName(tagName, result, this);
}

void COVXmlElement::CopyChildNodes(const COVXmlElement& source, bool clear) {
  if (GetOwnerDocument()) GetOwnerDocument()->copyNodeList(source.children_, children_, this, clear);
}

namespace {

// What a child element is matched by in a merge: its name and, with a key, the key's value (empty when the element
// has no such attribute).
std::string MergeKey(const COVXmlElement& element, const char* key) {
  std::string text(element.GetTagName().View());
  if (key && *key) (text += '\0') += element.GetAttribute(key).View();
  return text;
}

}  // namespace

namespace {

// The first child element of each name (and key value) of an element merged into, found once for the whole merge
// rather than by a walk per source child: many source children may be merged into one element, each adding its own
// children to it. Only the merge appends to the tree while it runs, and it keeps each table up to date.
using MergeIndex = std::unordered_map<std::string, COVXmlElement*>;
using MergeIndexes = std::unordered_map<const COVXmlElement*, MergeIndex>;

MergeIndex& IndexOf(COVXmlElement& target, const char* key, MergeIndexes& indexes) {
  const auto [found, added] = indexes.try_emplace(&target);
  if (added) {
    for (IOVXmlNode* own : *target.GetChildNodes()) {
      if (COVXmlElement* const element = net::AsElement(own))
        found->second.try_emplace(MergeKey(*element, key), element);
    }
  }
  return found->second;
}

void Merge(COVXmlElement& target, const COVXmlElement& source, const char* key, MergeIndexes& indexes) {
  COVXmlDocument* const owner = target.GetOwnerDocument();
  if (!owner) return;
  // An element merged into itself would take its own texts and duplicates again: it stays as it is.
  if (&source == &target) return;
  SetAttributesOf(source, target);
  // Texts are appended without a table, so that an element that many merges fill with texts alone needs none.
  MergeIndex* index = nullptr;
  // Merging an element into one below it lengthens the list that is walked.
  const std::vector<IOVXmlNode*> children(source.GetChildNodes()->begin(), source.GetChildNodes()->end());
  for (IOVXmlNode* child : children) {
    if (const COVXmlElement* const element = net::AsElement(child)) {
      if (!index) index = &IndexOf(target, key, indexes);
      if (const auto found = index->find(MergeKey(*element, key)); found != index->end()) {
        Merge(*found->second, *element, key, indexes);
        continue;
      }
    }
    // A copy appended on the way becomes the first of its kind only where there was none.
    IOVXmlNode* const copy = net::Adopt(target, owner->CreateCopyNode(child));
    if (COVXmlElement* const added = index ? net::AsElement(copy) : nullptr) {
      index->try_emplace(MergeKey(*added, key), added);
    }
  }
}

}  // namespace

void COVXmlElement::MargeElement(const COVXmlElement& source, const char* key) {
  MergeIndexes indexes;
  Merge(*this, source, key, indexes);
}

void COVXmlElement::RemoveElements(const char* attributeName, const char* value, OVXML_JUDGE judge) {
  const COVString limit = value;  // It may be the value of an attribute that goes.
  for (COVXmlNodeIterator child = children_.Iterator(); !child.IsDone();) {
    COVXmlElement* const element = net::AsElement(child.Current());
    const IOVXmlNode* const attribute = element ? element->GetAttributeNode(attributeName) : nullptr;
    if (attribute && Holds(judge, attribute->GetNodeValue().Compare(limit))) {
      child.Erase();
      continue;
    }
    if (element) element->RemoveElements(attributeName, limit, judge);
    child.Next();
  }
}
