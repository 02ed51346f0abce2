// Control data and dialog items, for the program's dialogs. Texts are length-prefixed, at most 255 bytes. The
// operations on one control answer -50 for a null control or pointer.
#pragma once

#include <cstdint>

#include "platform/ui/api/dialog.h"

using platform::ControlRef;
using platform::DialogRef;
using platform::RGBColor;

using ControlKeyFilter = platform::KeyFilter;

OSErr GetEditTextText(ControlRef control, unsigned char* out);
OSErr SetEditTextText(ControlRef control, const unsigned char* text, bool draw);
OSErr SetEditTextKeyFilter(ControlRef control, ControlKeyFilter filter);
OSErr SetEditTextSelection(ControlRef control, std::int16_t start, std::int16_t end);
OSErr GetEditTextSelection(ControlRef control, std::int16_t* start, std::int16_t* end);
OSErr GetEditTextPasswordText(ControlRef control, unsigned char* out);
OSErr GetStaticTextText(ControlRef control, unsigned char* out);
// With `zud` the control grows to fit a wider text, on the side that the justification leaves open.
OSErr SetStaticTextText(ControlRef control, const unsigned char* text, bool zud, std::int16_t just,
                        const RGBColor* color);
OSErr GetStaticTextTextHeight(ControlRef control, std::int16_t* height);
OSErr SetProgressIndicatorState(ControlRef control, bool determinate);
OSErr GetProgressIndicatorState(ControlRef control, bool* determinate);
OSErr SetPushButtonDefaultState(ControlRef control, bool isDefault);
OSErr GetPushButtonDefaultState(ControlRef control, bool* isDefault);
OSErr GetListBoxListHandle(ControlRef control, platform::ListHandle* out);
OSErr SetListBoxKeyFilter(ControlRef control, ControlKeyFilter filter);
OSErr SetIconControlTransform(ControlRef control, std::int16_t transform);
OSErr SetIconControlAlignment(ControlRef control, std::int16_t alignment);
OSErr SetClockDateTime(ControlRef control, const platform::LongDateRec* date);
OSErr GetClockDateTime(ControlRef control, platform::LongDateRec* date);

// The dialog font, the justification and, when given, the colour.
OSErr MySetControlFontStyle(ControlRef control, std::int16_t just, const RGBColor* color);

void SetControlActivate(DialogRef dialog, std::int16_t item, bool active);
OSErr mySetStaticText(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool active,
                      std::int16_t just, bool zud, const RGBColor* color);
OSErr mySetStaticTextWithString(DialogRef dialog, std::int16_t item, const unsigned char* text, bool active,
                                std::int16_t just, bool zud, const RGBColor* color);
OSErr mySetControlTile(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool active,
                       bool zud);
OSErr mySetControlTileWithString(DialogRef dialog, std::int16_t item, const unsigned char* title, bool active,
                                 bool zud);
OSErr DrawLeftJustifiedText(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool active,
                            bool);
// A group's title; a group with controls inside also gives its first one the title.
OSErr SetCheckBoxGroupTitle(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool,
                            std::int16_t just);
void SetPopMenuHandle(DialogRef dialog, std::int16_t item, const platform::MenuLayout& menu);
void SetTabNumber(DialogRef dialog, std::int16_t item, std::uint8_t tab);
void MyActivateDialog(DialogRef dialog, std::int16_t item, bool active);
// Follows the mouse until its button is released; whether it was then inside the item.
bool WhileButtonStillDown(DialogRef dialog, std::int16_t item);
void SetMenuState(DialogRef dialog, std::int16_t item, std::int16_t value, bool active);
void ActivateControlLoop(DialogRef dialog, std::int16_t first, std::int16_t last, bool active);
void PushRadioButton(DialogRef dialog, std::int16_t chosen, std::int16_t first, std::int16_t last);
bool IsRectInBounds(const Rect* r, const Rect* bounds);
void ShowDialogItemLoop(DialogRef dialog, std::int16_t first, std::int16_t last, const Rect* bounds);
void HideDialogItemLoop(DialogRef dialog, std::int16_t first, std::int16_t last);
// Only controls that sit directly in the window move.
void MoveDialogItems(DialogRef dialog, std::int16_t first, std::int16_t last, const Rect* bounds, std::int16_t dh,
                     std::int16_t dv);
void InstallDefaultButton(DialogRef dialog, std::int16_t item);
// Shows the button pressed for a moment, as the answer to a key that stands for it.
void SimulateClickOnButton(DialogRef dialog, std::int16_t item, const platform::EventRecord* event);
OSErr AppendTabItemToDialog(DialogRef dialog, std::int16_t ditlID);
