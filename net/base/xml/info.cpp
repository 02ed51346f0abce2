/*
 * Copies parsed names into fixed buffers and reports those that do not fit.
 */
#include <algorithm>

#include "net/base/api/pxp_info.h"

namespace {

// Copies and terminates; the buffer holds `limit` bytes and the terminator.
bool Store(std::string_view text, char* buffer, std::size_t limit) {
  if (text.size() > limit) return false;
  *std::ranges::copy(text, buffer).out = '\0';
  return true;
}

}  // namespace

bool PXP_NamespaceInfo::setNamespace(std::string_view prefix, std::string_view uri) {
  // Both lengths are checked before anything is stored, so a refusal keeps the old pair whole.
  if (prefix.size() > kMaxPrefix || uri.size() > kMaxURI) return false;
  Store(prefix, prefixBuf_, kMaxPrefix);
  Store(uri, uriBuf_, kMaxURI);
  // Null stands for "no prefix".
  prefix_ = prefix.empty() ? nullptr : prefixBuf_;
  uri_ = uriBuf_;
  return true;
}

bool PXP_ElementInfo::setLocalName(std::string_view name) { return Store(name, localName_, kMaxLocalName); }
