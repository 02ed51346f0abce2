#include "netsetup/base/api/localize_utility.h"

#include <string>

#include "net/base/api/file_utility.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/system.h"

COVLocalizeUtility::COVLocalizeUtility() { AddAcceptLang(GetSystemLocale()); }

void COVLocalizeUtility::SetAcceptLang(const char* codes, bool append) {
  if (!append) languages_.clear();
  const std::string text = codes ? codes : "";
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    if (end > start) AddAcceptLang(text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

COVString COVLocalizeUtility::GetAcceptLang() const {
  COVString joined;
  for (const COVString& language : languages_) {
    if (&language != &languages_.front()) joined += ',';
    joined += language;
  }
  return joined;
}

COVString COVLocalizeUtility::GetLocalizePath(const char* name) const {
  const auto inFolder = [&](const COVString& folder) {
    return COVFileUtility::MakeFilePath(COVFileUtility::MakeFilePath(root_, folder), name);
  };
  for (const COVString& language : languages_) {
    if (COVString path = inFolder(language); COVFileUtility::IsExist(path, OVFU_EXIST_ANY)) return path;
    if (const std::int32_t dash = language.Find('-'); dash > 0) {
      if (COVString path = inFolder(language.SubString(0, dash)); COVFileUtility::IsExist(path, OVFU_EXIST_ANY)) {
        return path;
      }
    }
  }
  return inFolder(defaultFolder_);
}

COVString COVLocalizeUtility::GetSystemLocale() {
  std::string language;
  std::string country;
  if (const platform::BundlePtr bundle = platform::MainBundle()) {
    language = bundle->LocalizedString("LanguageCode");
    country = bundle->LocalizedString("CountryCode");
  } else if (const auto languages = platform::PreferredLanguages(); !languages.empty()) {
    const std::string& first = languages.front();  // "de_AT"
    language = first.substr(0, first.find('_'));
    if (first.find('_') != std::string::npos) country = first.substr(first.find('_') + 1);
  }
  if (language.empty()) return {};
  return COVString((country.empty() ? language : language + '-' + country).c_str());
}
