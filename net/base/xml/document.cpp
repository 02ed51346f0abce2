/*
 * Implements the document node: copying and comparing whole trees, finding and merging elements
 * from the root, and creating nodes. The Create methods tie a new node to this document but give
 * it no parent, so the caller owns it until it is adopted into the tree. Copying is recursive:
 * copyNodeList calls CreateCopyNode for each child, and assigning an element copies its own
 * children through its owner document.
 */
#include <vector>

#include "net/base/api/xml_document.h"
#include "net/base/xml/tree.h"

using net::kDocumentModule;

COVXmlDocument& COVXmlDocument::operator=(const COVXmlDocument& source) {
  if (this == &source) return *this;
  copy(source);
  version_ = source.version_;
  encoding_ = source.encoding_;
  flags_ = source.flags_;
  tab_ = source.tab_;
  fileType_ = source.fileType_;
  fileName_ = source.fileName_;
  copyNodeList(source.children_, children_, this, true);
  return *this;
}

const COVString& COVXmlDocument::GetNodeName() const {
  static const COVString kName = "#document";
  return kName;
}

bool COVXmlDocument::Equals(const IOVXmlNode& other) const {
  // Has to come first: the cast below is valid only if the base comparison has refused nodes of
  // other types.
  if (!IOVXmlNode::Equals(other)) return false;
  const auto& document = static_cast<const COVXmlDocument&>(other);
  return version_ == document.version_ && encoding_ == document.encoding_;
}

// Resets only what Load fills in; the file name, file type, tab and flags stay.
void COVXmlDocument::Clear() {
  children_.RemoveAll();
  version_ = "1.0";
  encoding_ = "utf-8";
}

COVXmlElement* COVXmlDocument::GetRootElement() const {
  for (IOVXmlNode* child : children_) {
    if (COVXmlElement* const element = net::AsElement(child)) return element;
  }
  return nullptr;
}

// The first step of the path names the root itself, and only the rest is searched below it.
COVXmlElement* COVXmlDocument::GetFirstElementByPath(const char* path, bool create) {
  const auto [head, rest] = net::SplitPath(path);
  COVXmlElement* root = GetRootElement();
  // A root is created only where there is none. An existing root with another name gives null even
  // with `create`, so no second root is added.
  if (!root && create) root = net::Adopt(*this, CreateElement(head));
  if (!root || root->GetTagName() != head) return nullptr;
  return rest.GetLength() > 0 ? root->GetFirstElementByPath(rest, create) : root;
}

void COVXmlDocument::GetElementsByTagName(const char* tagName, COVXmlNodeList& result) const {
  const net::ScopedLock lock(Sync());
  getElementsByTagName(tagName, result, this);
}

void COVXmlDocument::Marge(const COVXmlDocument& source, const char* key) {
  const COVXmlElement* const sourceRoot = source.GetRootElement();
  if (!sourceRoot) return;
  // An empty document gets a root named like the source's. An existing root is merged into
  // whatever its name.
  if (!GetRootElement()) net::Adopt(*this, CreateElement(sourceRoot->GetTagName()));
  GetRootElement()->MargeElement(*sourceRoot, key);
}

// The root itself is not tested, only the elements below it.
void COVXmlDocument::RemoveElements(const char* attributeName, const char* value, OVXML_JUDGE judge) {
  if (COVXmlElement* const root = GetRootElement()) root->RemoveElements(attributeName, value, judge);
}

template <class Node>
Node* COVXmlDocument::Create(const char* name, const char* value) try {
  // Held by a smart pointer until every setter has succeeded, so that an exception in one of them
  // frees the node.
  auto node = std::make_unique<Node>();
  node->setOwnerDocument(this);
  node->setNodeName(name);
  node->SetNodeValue(value);
  return node.release();
} catch (...) {
  net::ConvertAtBorder(kDocumentModule);
}

COVXmlElement* COVXmlDocument::CreateElement(const char* name) { return Create<COVXmlElement>(name, nullptr); }
COVXmlAttribute* COVXmlDocument::CreateAttribute(const char* name) { return Create<COVXmlAttribute>(name, nullptr); }
COVXmlText* COVXmlDocument::CreateText(const char* text) { return Create<COVXmlText>(nullptr, text); }
COVXmlComment* COVXmlDocument::CreateComment(const char* text) { return Create<COVXmlComment>(nullptr, text); }

IOVXmlNode* COVXmlDocument::CreateCopyNode(const IOVXmlNode* node) try {
  net::RequirePresent(node, kDocumentModule);
  switch (node->GetNodeType()) {
    case OVXML_NODE_DOCUMENT: return new COVXmlDocument(*static_cast<const COVXmlDocument*>(node));
    case OVXML_NODE_ELEMENT: {
      // The owner document must be set before the assignment, which creates attributes through it
      // and would skip the children without it.
      net::Owner<COVXmlElement> element(CreateElement(nullptr));
      *element = *static_cast<const COVXmlElement*>(node);
      return element.release();
    }
    case OVXML_NODE_ATTRIBUTE: return Create<COVXmlAttribute>(node->GetNodeName(), node->GetNodeValue());
    case OVXML_NODE_TEXT: return CreateText(node->GetNodeValue());
    case OVXML_NODE_COMMENT: return CreateComment(node->GetNodeValue());
  }
  return nullptr;
} catch (...) {
  net::ConvertAtBorder(kDocumentModule);
}

// All copies are made first, because `source` may be `target` or lie somewhere below it.
void COVXmlDocument::copyNodeList(const COVXmlNodeList& source, COVXmlNodeList& target, IOVXmlNode* parent,
                                  bool clear) {
  std::vector<net::Owner<IOVXmlNode>> copies;
  // With the room reserved, emplace_back cannot fail between the creation of a copy and the moment
  // an Owner holds it.
  copies.reserve(source.GetCount());
  for (const IOVXmlNode* node : source) copies.emplace_back(CreateCopyNode(node));

  // Up to here a failed copy leaves the target as it was.
  if (clear) target.RemoveAll();
  for (net::Owner<IOVXmlNode>& node : copies) {
    // Ownership passes to the list only when it accepts the node; otherwise the Owner still frees
    // it.
    if (target.AppendChild(node.get())) node.release()->setParentNode(parent);
  }
}
