// The framework's exported variables and the wrappers of the information service's entries.
#include "install/servicekit/api/process_variables.h"

#include <cstdint>

#include "platform/core/api/export.h"

const char* frameworkPathString = nullptr;
const char* languageInfoString = nullptr;
const char* countryInfoString = nullptr;
void* cfFrameworkBundle = nullptr;
void* RDM_OlvexInformationService_getGoOlvexURL_Jamp = nullptr;
void* RDM_OlvexInformationService_getGoOlvexURLforPosition_Jamp = nullptr;
void* RDM_OlvexInformationService_getLanguage_Jamp = nullptr;
void* RDM_OlvexInformationService_getCountry_Jamp = nullptr;
const char* kOLVEXURL = nullptr;
const char* const kModelNameFormat = "                    %@ %@";
const char* const kNotSerialID = "**********";
const char* MC_String_serialID = nullptr;

namespace {

using TextEntry = char*();
using RedirectEntry = char*(const char* const*, const char* const*, std::int32_t);

template <class Entry, class... Arguments>
char* Call(void* entry, Arguments... arguments) {
  return entry ? reinterpret_cast<Entry*>(entry)(arguments...) : nullptr;
}

}  // namespace

char* RDM_OlvexInformationService_getCountry() {
  return platform::ExportGuard(static_cast<char*>(nullptr),
                               [] { return Call<TextEntry>(RDM_OlvexInformationService_getCountry_Jamp); });
}
char* RDM_OlvexInformationService_getLanguage() {
  return platform::ExportGuard(static_cast<char*>(nullptr),
                               [] { return Call<TextEntry>(RDM_OlvexInformationService_getLanguage_Jamp); });
}
char* RDM_OlvexInformationService_getGoOlvexURL(const char* const* keys, const char* const* values,
                                                std::int32_t count) {
  return platform::ExportGuard(static_cast<char*>(nullptr), [&] {
    return Call<RedirectEntry>(RDM_OlvexInformationService_getGoOlvexURL_Jamp, keys, values, count);
  });
}
char* RDM_OlvexInformationService_getGoOlvexURLforPosition(const char* const* keys, const char* const* values,
                                                           std::int32_t count) {
  return platform::ExportGuard(static_cast<char*>(nullptr), [&] {
    return Call<RedirectEntry>(RDM_OlvexInformationService_getGoOlvexURLforPosition_Jamp, keys, values, count);
  });
}
