// Finds a resource file in the folder of the first accepted language that has it.
#pragma once

#include <list>

#include "net/base/api/string.h"

class COVLocalizeUtility {
 public:
  COVLocalizeUtility();  // Accepts the system's language.
  COVLocalizeUtility(const COVLocalizeUtility&) = default;
  COVLocalizeUtility& operator=(const COVLocalizeUtility&) = default;
  virtual ~COVLocalizeUtility() = default;

  void SetRootPath(const char* path) { root_ = path; }
  const COVString& GetRootPath() const { return root_; }
  void SetDefaultFolder(const char* name) { defaultFolder_ = name; }
  const COVString& GetDefaultFolder() const { return defaultFolder_; }

  void AddAcceptLang(const char* code) { languages_.emplace_back(code); }
  // Codes parted by commas; empty pieces are skipped, and blanks are kept.
  void SetAcceptLang(const char* codes, bool append);
  COVString GetAcceptLang() const;  // Joined by commas.

  // ROOT/LANGUAGE/name for the first language, or the language without its region ("en" for "en-US"), under which
  // it exists; else ROOT/DEFAULT/name, which is not checked.
  COVString GetLocalizePath(const char* name) const;

  // "ja", or "en-US": the main bundle's "LanguageCode" and "CountryCode" strings, or for a program that is no bundle
  // the user's first language.
  static COVString GetSystemLocale();

 private:
  std::list<COVString> languages_;
  COVString root_;
  COVString defaultFolder_;
};
