#include <algorithm>
#include <cstdlib>

#include "net/base/xml/tree.h"

namespace {

constexpr net::Module kList{"OVStd", "OVXmlNodeList"};
constexpr net::Module kMap{"OVStd", "OVXmlNamedNodeMap"};

}  // namespace

COVXmlNodeIterator::COVXmlNodeIterator(COVXmlNodeList& list) : TOVXmlNodeIterator(list.nodes_), list_(&list) {}

void COVXmlNodeIterator::Erase() {
  if (!IsDone()) position_ = list_->Erase(position_);
}

void COVXmlNodeIterator::Insert(IOVXmlNode* node) {
  if (list_) position_ = list_->Insert(position_, node);
}

COVXmlNodeList::Position COVXmlNodeList::Insert(Position before, IOVXmlNode* node) {
  net::RequirePresent(node, kList);
  cursorIndex_ = -1;
  return nodes_.insert(before, node);
}

COVXmlNodeList::Position COVXmlNodeList::Erase(Position position) {
  cursorIndex_ = -1;
  onErase(*position);
  return nodes_.erase(position);
}

void COVXmlNodeList::onErase(IOVXmlNode* node) const {
  if (owning_) node->Destroy();
}

IOVXmlNode* COVXmlNodeList::Item(std::int32_t index) const {
  if (index < 0 || index >= GetCount()) net::Throw<EOVXmlException>(kList, OVXML_ERROR_INDEX);
  if (cursorIndex_ < 0 || index < std::abs(index - cursorIndex_)) {
    cursor_ = nodes_.begin();
    cursorIndex_ = 0;
  }
  std::advance(cursor_, index - cursorIndex_);
  cursorIndex_ = index;
  return *cursor_;
}

IOVXmlNode* COVXmlNodeList::AppendChild(IOVXmlNode* node) { return *Insert(nodes_.end(), node); }

IOVXmlNode* COVXmlNodeList::PrependChild(IOVXmlNode* node) { return *Insert(nodes_.begin(), node); }

IOVXmlNode* COVXmlNodeList::ReplaceChild(IOVXmlNode* newChild, IOVXmlNode* oldChild) {
  net::RequirePresent(newChild && oldChild, kList);
  const Position position = std::ranges::find(nodes_, oldChild);
  if (position == nodes_.end()) return nullptr;
  *position = newChild;
  if (newChild != oldChild) onErase(oldChild);
  return oldChild;
}

IOVXmlNode* COVXmlNodeList::RemoveChild(IOVXmlNode* node) {
  net::RequirePresent(node, kList);
  const Position position = std::ranges::find(nodes_, node);
  if (position == nodes_.end()) return nullptr;
  Erase(position);
  return node;
}

void COVXmlNodeList::RemoveAll() {
  while (!nodes_.empty()) Erase(nodes_.begin());
}

bool COVXmlNodeList::Equals(const COVXmlNodeList& other) const {
  return std::ranges::equal(nodes_, other.nodes_, [](IOVXmlNode* a, IOVXmlNode* b) { return a->Equals(*b); });
}

// An element has a handful of attributes, so a search beats an index, and it cannot miss a node that was renamed.
IOVXmlNode* COVXmlNamedNodeMap::GetNamedItem(const char* name) const {
  net::RequirePresent(name, kMap);
  const std::string_view wanted = name;
  const auto found =
      std::find_if(begin(), end(), [&](IOVXmlNode* node) { return node->GetNodeName().View() == wanted; });
  return found == end() ? nullptr : *found;
}

IOVXmlNode* COVXmlNamedNodeMap::RemoveNamedItem(const char* name) {
  IOVXmlNode* const node = GetNamedItem(name);
  return node ? RemoveChild(node) : nullptr;
}

IOVXmlNode* COVXmlNamedNodeMap::SetNamedItem(IOVXmlNode* node) {
  net::RequirePresent(node, kMap);
  if (IOVXmlNode* const old = GetNamedItem(node->GetNodeName())) return COVXmlNodeList::ReplaceChild(node, old);
  COVXmlNodeList::AppendChild(node);
  return nullptr;
}

IOVXmlNode* COVXmlNamedNodeMap::SetNamedItem(const char* name, IOVXmlNode* node) {
  net::RequirePresent(name && node, kMap);
  node->setNodeName(name);
  return SetNamedItem(node);
}
