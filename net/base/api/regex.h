#pragma once

class COVBoostWrapper {
 public:
  // Whether the whole text matches a Perl-style pattern. False for a bad pattern and for null.
  static bool RegexMatch(const char* pattern, const char* text);
};
