// Small helpers for the dialogs of the scanning deliverables. `resourceFile` holds the dialog font, 'DLGF' 5000.
// A null dialog or a missing item makes them do nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/api/resources.h"
#include "platform/ui/api/dialog.h"

// Font 'DLGF' `id` of a file; the desktop's at 9 points when there is none.
platform::Font ReadDialogFont(platform::ResFileRef resourceFile, std::int16_t id);

void MyGetFontID(std::int16_t* fontId, std::int16_t* size, platform::ResFileRef resourceFile);
OSErr MySetControlFontStyle(platform::ControlRef control, platform::Justification justification,
                            platform::ResFileRef resourceFile, const platform::RGBColor* color);
void MySetDialogFont(platform::DialogRef dialog, platform::ResFileRef resourceFile);
void MySetControlTitle(platform::DialogRef dialog, std::int16_t item, std::string_view title,
                       platform::ResFileRef resourceFile);
void MySetStaticText(platform::DialogRef dialog, std::int16_t item, std::string_view text,
                     platform::ResFileRef resourceFile);
void MySetDefaultButton(platform::DialogRef dialog, std::int16_t item);

// Shows an enabled button pressed for a moment, as the answer to a key that stands for it.
void SimulateClick(platform::DialogRef dialog, std::int16_t item);

// Whether the key of an event with the command key is the period, in whatever keyboard layout.
bool CommandDot(const platform::EventRecord* event);
