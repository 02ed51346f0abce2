// The plug-in's state, one set per loaded bundle. Everything runs on the host's main thread.
#pragma once

#include <cstdint>

#include "platform/core/api/resources.h"

namespace tone {

class CPlugInControler;
class CPlugInData;
class CSubclassManager;

// The bundle's own resource file, kNoResFile when it could not be opened.
extern platform::ResFileRef g_hResFile;
// Set while a dialog closes: events routed meanwhile get no idle time.
extern std::uint8_t g_bCloseDialog;
// Set while the host runs a pipette: input passes through untouched.
extern std::uint8_t g_bDoPipette;
extern CPlugInControler* g_lpPlugInControler;
extern CPlugInData* g_lpPlugInData;
extern CSubclassManager* g_lpSubclassManager;
// Written and read by the numeric edit boxes.
extern std::int32_t m_ImageSettingsFlag;

}  // namespace tone
