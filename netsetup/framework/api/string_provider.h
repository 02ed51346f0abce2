// Where the framework asks its host for display texts.
#pragma once

#include "net/base/api/string.h"

class IOVEFWStringProviderIF {
 public:
  virtual COVString GetString(const char* key) const = 0;
  virtual COVString GetLangCode() const { return COVString(); }
  virtual bool IsRightToLeftLanguage() const { return false; }
  virtual ~IOVEFWStringProviderIF() = default;
};
