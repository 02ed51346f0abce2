// The framework's process-wide variables, exported for other code in the navigator's process. Texts are UTF-8 and
// stay valid until the value changes; null while there is none.
#pragma once

#include <cstdint>

// Seen by every code of the process that loads the framework.
#define GDS_EXPORTED __attribute__((visibility("default")))

extern "C" {
// "Online" or "Offline": the network as the last check found it.
GDS_EXPORTED extern const char* NM_ConnectionStatus;
// 1 while an internet check waits for its page, 0 once it has come.
GDS_EXPORTED extern std::uint8_t NM_ResponseFlag;

// The parameters that the redirect-service manager was made with.
GDS_EXPORTED extern const char* frameworkPathString;
GDS_EXPORTED extern const char* languageInfoString;
GDS_EXPORTED extern const char* countryInfoString;
// The information service's bundle (a platform::Bundle), while a manager holds it.
GDS_EXPORTED extern void* cfFrameworkBundle;
// The information service's entries, or null while it is not loaded or lacks them.
GDS_EXPORTED extern void* RDM_OlvexInformationService_getGoOlvexURL_Jamp;
GDS_EXPORTED extern void* RDM_OlvexInformationService_getGoOlvexURLforPosition_Jamp;
GDS_EXPORTED extern void* RDM_OlvexInformationService_getLanguage_Jamp;
GDS_EXPORTED extern void* RDM_OlvexInformationService_getCountry_Jamp;

// The maker's home page: a redirection that ends there found nothing.
GDS_EXPORTED extern const char* kOLVEXURL;
// The registration page's model line: twenty spaces, then the caption and the model.
GDS_EXPORTED extern const char* const kModelNameFormat;
GDS_EXPORTED extern const char* const kNotSerialID;
// The portal offer's serial, kept for the process.
GDS_EXPORTED extern const char* MC_String_serialID;

// The information service's entries as the framework resolved them; each gives null while its entry is not
// resolved. Texts are the service's, made with malloc, for the caller to free.
GDS_EXPORTED char* RDM_OlvexInformationService_getCountry();
GDS_EXPORTED char* RDM_OlvexInformationService_getLanguage();
GDS_EXPORTED char* RDM_OlvexInformationService_getGoOlvexURL(const char* const* keys, const char* const* values,
                                                             std::int32_t count);
GDS_EXPORTED char* RDM_OlvexInformationService_getGoOlvexURLforPosition(const char* const* keys,
                                                                        const char* const* values, std::int32_t count);
}
