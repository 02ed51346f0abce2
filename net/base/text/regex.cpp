/*
 * Tells whether a pattern matches a whole text; null arguments and Poco exceptions, as from a
 * malformed pattern, give false.
 */
#include "net/base/api/regex.h"

#include <Poco/Exception.h>
#include <Poco/RegularExpression.h>

#include <string>

bool COVBoostWrapper::RegexMatch(const char* pattern, const char* text) try {
  if (!pattern || !text) return false;
  // Without the group, `a|b` would tie only `a` to the start and only `b` to the end.
  const Poco::RegularExpression whole(std::string("\\A(?:") + pattern + ")\\z", 0, false);
  Poco::RegularExpression::Match match;
  return whole.match(text, match) > 0;
} catch (const Poco::Exception&) {
  return false;
}
