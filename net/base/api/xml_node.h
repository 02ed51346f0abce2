// The nodes of an XML tree, and the lists that hold them. All texts are UTF-8. A tree is used by one thread at a time.
#pragma once

#include <cstdint>
#include <list>

#include "net/base/api/exception.h"
#include "net/base/api/stream.h"
#include "net/base/api/string.h"
#include "net/base/api/xml_node_slab.h"

class COVXmlDocument;
class COVXmlNamedNodeMap;
class COVXmlNodeList;

enum OVXML_NODE_TYPE : std::int32_t {
  OVXML_NODE_DOCUMENT = 0,
  OVXML_NODE_ELEMENT = 1,
  OVXML_NODE_ATTRIBUTE = 2,
  OVXML_NODE_TEXT = 3,
  OVXML_NODE_COMMENT = 4,
};

// A node is made by a document and belongs to its maker's caller until it is added to a node or an owning list.
class IOVXmlNode {
 public:
  IOVXmlNode(const IOVXmlNode&) = delete;
  IOVXmlNode& operator=(const IOVXmlNode&) = delete;
  virtual ~IOVXmlNode() = default;
  void Destroy() { delete this; }

  virtual OVXML_NODE_TYPE GetNodeType() const = 0;
  virtual const COVString& GetNodeName() const = 0;
  virtual const COVString& GetNodeValue() const { return NoText(); }
  virtual void SetNodeValue(const char* /*value*/) {}
  virtual void Clear() = 0;

  COVString GetLocalName() const;
  COVString GetPrefix() const;
  void SetPrefix(const char* prefix);
  COVString GetNamespaceURI() const;

  IOVXmlNode* GetParentNode() const { return parent_; }  // Attributes have none.
  COVXmlDocument* GetOwnerDocument() const { return owner_; }
  virtual COVXmlNamedNodeMap* GetAttributes() const { return nullptr; }
  virtual COVXmlNodeList* GetChildNodes() const { return nullptr; }

  // As the list's operations; null for a node that cannot have children. ReplaceChild() sets no parent.
  IOVXmlNode* AppendChild(IOVXmlNode* child);
  IOVXmlNode* PrependChild(IOVXmlNode* child);
  IOVXmlNode* RemoveChild(IOVXmlNode* child);
  IOVXmlNode* ReplaceChild(IOVXmlNode* newChild, IOVXmlNode* oldChild);

  virtual bool Equals(const IOVXmlNode& other) const;  // The order of the attributes counts.

  // For the user; the tree only copies it.
  void* GetTag() const { return tag_; }
  void SetTag(void* tag) { tag_ = tag; }

  // `tagOnly` leaves out the content. `inText` leaves out the indentation and the line break.
  virtual void SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool inText) const = 0;

  // These two escape nothing; Save() of a document or an element does.
  COVString ToString(bool tagOnly = false) const;
  void ToStream(IOVStream& stream, bool tagOnly = false) const;

  virtual void setNodeName(const char* /*name*/) {}
  void setParentNode(IOVXmlNode* parent) { parent_ = parent; }
  void setOwnerDocument(COVXmlDocument* owner) { owner_ = owner; }
  void splitName(COVString& prefix, COVString& localName) const;

  // The nearest attribute of that name, from `node` upwards.
  static const IOVXmlNode* searchNamespaceURI(const IOVXmlNode* node, const char* attributeName);
  static void getElementsByTagName(const char* tagName, COVXmlNodeList& result, const IOVXmlNode* node);

 protected:
  IOVXmlNode() = default;
  void copy(const IOVXmlNode& other) { tag_ = other.tag_; }
  static const COVString& NoText();

  // The document whose settings this node is written with.
  const COVXmlDocument& Settings() const;

 private:
  IOVXmlNode* parent_ = nullptr;
  COVXmlDocument* owner_ = nullptr;
  void* tag_ = nullptr;
};

// Each list keeps its links in a slab of its own (see xml_node_slab.h).
using OVXmlNodeSequence = std::list<IOVXmlNode*, net::NodeSlabAllocator<IOVXmlNode*>>;

template <class Sequence, class Position>
class TOVXmlNodeIterator {
 public:
  TOVXmlNodeIterator() = default;
  explicit TOVXmlNodeIterator(Sequence& sequence) : sequence_(&sequence), position_(sequence.begin()) {}

  bool IsDone() const { return !sequence_ || position_ == sequence_->end(); }
  IOVXmlNode* Current() const { return IsDone() ? nullptr : *position_; }
  void Next() {
    if (!IsDone()) ++position_;
  }

 protected:
  Sequence* sequence_ = nullptr;
  Position position_{};
};

using COVXmlNodeConstIterator = TOVXmlNodeIterator<const OVXmlNodeSequence, OVXmlNodeSequence::const_iterator>;

class COVXmlNodeIterator : public TOVXmlNodeIterator<OVXmlNodeSequence, OVXmlNodeSequence::iterator> {
 public:
  COVXmlNodeIterator() = default;
  explicit COVXmlNodeIterator(COVXmlNodeList& list);

  void Erase();                   // Moves on to the next node.
  void Insert(IOVXmlNode* node);  // Before the current node; it becomes the current one, and gets no parent.

 private:
  COVXmlNodeList* list_ = nullptr;
};

// An owning list destroys every node that leaves it, so the pointer that RemoveChild() or ReplaceChild() returns only
// tells that the node was found. A null node throws EOVXmlException.
class COVXmlNodeList {
 public:
  explicit COVXmlNodeList(bool owning) : owning_(owning) {}
  COVXmlNodeList(const COVXmlNodeList&) = delete;
  COVXmlNodeList& operator=(const COVXmlNodeList&) = delete;
  virtual ~COVXmlNodeList() { RemoveAll(); }

  std::int32_t GetCount() const { return static_cast<std::int32_t>(nodes_.size()); }
  IOVXmlNode* Item(std::int32_t index) const;  // Walks from the index that was last asked for.
  COVXmlNodeIterator Iterator() { return COVXmlNodeIterator(*this); }
  COVXmlNodeConstIterator ConstIterator() const { return COVXmlNodeConstIterator(nodes_); }
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }

  virtual IOVXmlNode* AppendChild(IOVXmlNode* node);
  virtual IOVXmlNode* PrependChild(IOVXmlNode* node);
  virtual IOVXmlNode* ReplaceChild(IOVXmlNode* newChild, IOVXmlNode* oldChild);
  IOVXmlNode* RemoveChild(IOVXmlNode* node);
  void RemoveAll();

  bool Equals(const COVXmlNodeList& other) const;

 private:
  friend class COVXmlNodeIterator;
  using Position = OVXmlNodeSequence::iterator;

  Position Insert(Position before, IOVXmlNode* node);
  Position Erase(Position position);
  void onErase(IOVXmlNode* node) const;

  net::NodeSlab slab_;  // Before the nodes, which go back to it.
  OVXmlNodeSequence nodes_{net::NodeSlabAllocator<IOVXmlNode*>(slab_)};
  mutable OVXmlNodeSequence::const_iterator cursor_;
  mutable std::int32_t cursorIndex_ = -1;  // -1 when the cursor stands nowhere.
  bool owning_;
};

// A list that is filled by name only. It keeps the order in which names were first set.
class COVXmlNamedNodeMap : public COVXmlNodeList {
 public:
  using COVXmlNodeList::COVXmlNodeList;

  IOVXmlNode* GetNamedItem(const char* name) const;
  IOVXmlNode* RemoveNamedItem(const char* name);

  // Return the node that was replaced, or null. The second form gives the node that name.
  IOVXmlNode* SetNamedItem(IOVXmlNode* node);
  IOVXmlNode* SetNamedItem(const char* name, IOVXmlNode* node);

  IOVXmlNode* AppendChild(IOVXmlNode*) override { return nullptr; }
  IOVXmlNode* PrependChild(IOVXmlNode*) override { return nullptr; }
  IOVXmlNode* ReplaceChild(IOVXmlNode*, IOVXmlNode*) override { return nullptr; }
};

class COVXmlCharacterData : public IOVXmlNode {
 public:
  COVXmlCharacterData& operator=(const COVXmlCharacterData& other);

  const COVString& GetNodeValue() const override { return value_; }
  void SetNodeValue(const char* value) override { value_ = value; }
  void Clear() override { value_.Clear(); }

 private:
  COVString value_;
};

class COVXmlAttribute : public COVXmlCharacterData {
 public:
  OVXML_NODE_TYPE GetNodeType() const override { return OVXML_NODE_ATTRIBUTE; }
  const COVString& GetNodeName() const override { return name_; }
  void setNodeName(const char* name) override { name_ = name; }
  void SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool inText) const override;

 private:
  COVString name_;
};

class COVXmlText : public COVXmlCharacterData {
 public:
  OVXML_NODE_TYPE GetNodeType() const override { return OVXML_NODE_TEXT; }
  const COVString& GetNodeName() const override;
  void SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool inText) const override;
};

class COVXmlComment : public COVXmlCharacterData {
 public:
  OVXML_NODE_TYPE GetNodeType() const override { return OVXML_NODE_COMMENT; }
  const COVString& GetNodeName() const override;
  void SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool inText) const override;
};

enum OVXML_ERROR : std::int32_t {
  OVXML_ERROR_VERSION = 1,  // The declaration names another version than "1.0".
  OVXML_ERROR_INDEX = 2,
  OVXML_ERROR_NULL = 4,  // A null argument, or a node without the owner document that it needs.
  OVXML_ERROR_PARSER = 5,
};

class EOVXmlException : public EOVException {
 public:
  EOVXmlException(const char* logId, const char* fileName, std::int32_t line, std::int32_t xmlError,
                  std::int32_t parserError = 0, const char* streamName = nullptr, const IOVXmlNode* element = nullptr);

  COVString GetClassName() const override { return "EOVXmlException"; }
  COVString ToTraceString() const override;
  std::int32_t GetXmlErrorCode() const { return xmlError_; }
  std::int32_t GetParserErrorCode() const { return parserError_; }
  const COVString& GetStreamName() const { return streamName_; }
  const COVString& GetElementString() const { return element_; }  // The element that was read last.

 private:
  std::int32_t xmlError_;
  std::int32_t parserError_;
  COVString streamName_;
  COVString element_;
};
