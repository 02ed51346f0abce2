/*
 * Turns a TWAIN condition code into the one sentence that the user is told; a code without a case
 * gets the general one. The views point to literals and stay valid.
 */
#include "companions/scan/api/sentences.h"

#include "scan/twain/api/ol_twain.h"

std::string_view ConditionSentence(TW_UINT16 condition) {
  switch (condition) {
    case TWCC_LOWMEMORY: return "There is not enough memory for this scan.";
    case TWCC_BADVALUE: return "The scanner cannot scan with these settings.";
    case TWCC_FILEWRITEERROR: return "The scan's work files could not be written.";
    case TWCC_CHECKDEVICEONLINE: return "The scanner stopped answering.";
    case TWCC_OLDESCREENINGRESOLUTION: return "The resolution is too high for descreening.";
    default: return "The scanner stopped before the scan was finished.";
  }
}
