// What the source files of the document model share.
#pragma once

#include <utility>

#include "net/base/api/xml_node.h"

namespace net {

inline constexpr Module kDocumentModule{"OVStd", "OVXmlDocument"};

inline void RequirePresent(bool present, Site site) {
  if (!present) Throw<EOVXmlException>(site, OVXML_ERROR_NULL);
}

// Makes a new node the last child of `parent`. It is destroyed if that fails.
template <class Node>
Node* Adopt(IOVXmlNode& parent, Node* node) {
  Owner<Node> owner(node);
  parent.AppendChild(node);
  return owner.release();
}

// The first segment of a path, and the rest. A leading '/' is no separator.
inline std::pair<COVString, COVString> SplitPath(const COVString& path) {
  const std::int32_t slash = path.Find('/');
  if (slash <= 0) return {path, {}};
  return {path.SubString(0, slash), path.SubString(slash + 1)};
}

}  // namespace net
