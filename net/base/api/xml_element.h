#pragma once

#include "net/base/api/xml_node.h"

// How an attribute's text must compare with the given one for RemoveElements() to remove its element.
enum OVXML_JUDGE : std::int32_t {
  OVXML_JUDGE_LESS = 0,
  OVXML_JUDGE_GREATER = 1,
  OVXML_JUDGE_LESS_EQUAL = 2,
  OVXML_JUDGE_GREATER_EQUAL = 3,
  OVXML_JUDGE_EQUAL = 4,
  OVXML_JUDGE_NOT_EQUAL = 5,
};

// Names include their prefix and compare exactly. An element without an owner document can create no nodes.
class COVXmlElement : public IOVXmlNode {
 public:
  COVXmlElement() = default;
  COVXmlElement& operator=(const COVXmlElement& source);  // Deep; parent and owner stay.

  OVXML_NODE_TYPE GetNodeType() const override { return OVXML_NODE_ELEMENT; }
  const COVString& GetNodeName() const override { return name_; }
  const COVString& GetTagName() const { return name_; }
  void setNodeName(const char* name) override { name_ = name; }
  void SetNodeName(const char* name) { name_ = name; }
  COVXmlNamedNodeMap* GetAttributes() const override { return &attributes_; }
  COVXmlNodeList* GetChildNodes() const override { return &children_; }
  void Clear() override;

  COVXmlAttribute* GetAttributeNode(const char* name) const;
  const COVString& GetAttribute(const char* name) const;  // Empty when there is none.
  std::int32_t GetAttributeLongValue(const char* name, std::int32_t fallback) const;
  std::int32_t GetAttributeInt32Value(const char* name, std::int32_t fallback) const;
  bool GetAttributeBooleanValue(const char* name, bool fallback) const;
  void SetAttribute(const char* name, const char* value);
  IOVXmlNode* SetAttributeNode(COVXmlAttribute* attribute) { return attributes_.SetNamedItem(attribute); }
  bool RemoveAttribute(const char* name) { return attributes_.RemoveNamedItem(name) != nullptr; }

  // Only the first text child counts, even if it is white space. A reader of a value takes net::WholeText() instead.
  COVXmlText* GetTextNode() const;
  const COVString& GetText() const;
  void SetText(const char* text);  // An empty text removes the node.

  // Among the children; null when there is no match.
  COVXmlElement* GetFirstElementByTagName(const char* tagName) const;
  COVXmlElement* GetFirstElementByAttribute(const char* tagName, const char* attributeName, const char* value) const;
  COVXmlElement* GetFirstElementByPath(const char* path, bool create);  // "Body/Response/Status"

  // Appends all descendants of that name, in document order. `result` must not be an owning list.
  void GetElementsByTagName(const char* tagName, COVXmlNodeList& result) const;

  void CopyChildNodes(const COVXmlElement& source, bool clear);

  // Lays `source` over this element. Child elements are matched by name, and by their attribute `key` if one is named;
  // all that finds no match, texts included, is appended.
  void MargeElement(const COVXmlElement& source, const char* key);

  void RemoveElements(const char* attributeName, const char* value, OVXML_JUDGE judge);  // At any depth.

  void Save(IOVStream& stream, bool escape) const;
  void SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool inText) const override;

  // What loading passed over in the element's own content (not its children's), which has no node in the model.
  enum Dropped : std::uint8_t { kDroppedCdata = 1, kDroppedInstruction = 2 };
  std::uint8_t GetDroppedContent() const { return dropped_; }

 private:
  friend class COVXmlDocument;  // Load() notes what it drops.

  COVString name_;
  std::uint8_t dropped_ = 0;
  mutable COVXmlNamedNodeMap attributes_{true};
  mutable COVXmlNodeList children_{true};
};

namespace net {

// Null for a node of another type.
inline COVXmlElement* AsElement(IOVXmlNode* node) {
  return node && node->GetNodeType() == OVXML_NODE_ELEMENT ? static_cast<COVXmlElement*>(node) : nullptr;
}

// The element's own text read as one value, or null when it is not one whole text and so must be refused: when a
// CDATA section stands in it, when a comment or an instruction stands in it beside text that is not blank, or when
// text that is not blank lies elsewhere than in its first text child (around a child element). Blank text (spaces,
// tabs, line ends) between child elements is layout: it is no value (the empty text is given), and comments among it
// leave the element's text whole. In an element without child elements blank text is the value, and a comment or an
// instruction that cuts it refuses it too.
const COVString* WholeText(const COVXmlElement& element);

// The same, throwing EOVXmlException (code 5, a syntax error) for a text that is not whole. The exception leaves the
// text out: a value may be a secret.
const COVString& ValueText(const COVXmlElement& element);

// Whether the text of the element and of every element below it is whole. Saving keeps no trace of a dropped CDATA
// section, so a tree that goes out as text and is read back is held to this first.
bool TextsWhole(const COVXmlElement& element);

}  // namespace net
