/*
 * Sorts the scan engine's error codes for the TWAIN side by looking them up in fixed lists. One
 * table turns an error into a condition code; two separate lists tell whether the connection is in
 * doubt and whether the source can go on. DetermineReturnCode asks all three about the same error,
 * so a new code has to be considered for each of them.
 */
#include "scan/twain/triplets/errors.h"

#include <algorithm>
#include <initializer_list>

#include "scan/twain/api/ol_twain.h"

namespace {

using Errors = std::initializer_list<ScErrCode>;

// Errors only refers to its elements, so passing it by value is cheap; the lists sit at namespace
// scope, where those elements live as long as the program.
bool Contains(Errors errors, ScErrCode error) { return std::ranges::find(errors, error) != errors.end(); }

// clang-format off
const struct { Condition condition; Errors errors; } ErrScToTWCC[] = {
    {TWCC_SUCCESS, {
        kScOk, kScAccessDenied, kScLidOpen, kScDeviceFault, kScReady, kScFeederEmpty, kScFeederJam, kScFeederOpen,
        kScFilmUnitOpen, kScFilmMissing, kScHolderError, kScFilmLampError, kScLoaderOpen, kScLoaderJam,
        kScLoaderEmpty, kScPhotoFeederEmpty, kScPhotoFeederJam, kScPhotoFeederOpen, kScNoEvent, kScStartButton,
        kScSessionEnded, kScConnectionLost, kScCancelled, kScCancelledByServer, kScSecondButton, kScEndOfPage}},
    {TWCC_LOWMEMORY, {kScNoMemory}},
    {TWCC_BADVALUE, {
        kScBadResolution, kScFrameOutside, kScFrameTooLarge, kScImageTooLarge, kScFocusFailed, kScBadValue,
        kScBadReplyHeader, kScUnexpectedReply, kScBadLength, kScNoLines, kScBadCommand, kScBadParameter}},
    {TWCC_FILENOTFOUND, {kScLibraryMissing, kScFileNotFound}},
    {TWCC_FILEWRITEERROR, {kScWorkFileIo, kScDiskFull}},
    {TWCC_CHECKDEVICEONLINE, {
        kScWriteFailed, kScReadFailed, kScNotReady, kScNetFailure, kScNetUnreachable, kScNetClosed,
        kScServerHasNoScanner, kScNetSilent, kScNetSessionFailed, kScBlockRejected, kScScannerError,
        kScFeederError, kScFilmUnitError, kScCommError, kScFeederCommError, kScFilmUnitCommError,
        kScLoaderCommError, kScLoaderError, kScServerStopped, kScServerFailed}},
    {TWCC_OLDESCREENINGRESOLUTION, {kScResolutionTooHighForDescreening}},
};

// Membership does not follow from the condition code: kScBadReplyHeader maps to TWCC_BADVALUE yet
// belongs here, while kScNotReady maps to TWCC_CHECKDEVICEONLINE and does not. No code here may
// also be in kRecoverableErrors, or the source would carry on over a lost connection.
constexpr Errors kDeviceErrors = {
    kScWriteFailed, kScReadFailed, kScNetFailure, kScNetUnreachable, kScNetTimeOut, kScNetClosed, kScBadReplyHeader,
    kScUnexpectedReply, kScBadLength, kScNetSilent, kScNetSessionFailed, kScCommError, kScFeederCommError,
    kScFilmUnitCommError, kScLoaderCommError, kScSessionEnded, kScConnectionLost, kScServerStopped, kScServerFailed,
    kScCancelledByServer};

// This is not the complement of kDeviceErrors: kScFileNotFound is in neither list, so the source
// asks to be closed although the connection is not in doubt.
constexpr Errors kRecoverableErrors = {
    kScOk, kScNoMemory, kScBadResolution, kScFrameOutside, kScFrameTooLarge, kScImageTooLarge, kScAccessDenied,
    kScResolutionTooHighForDescreening, kScDiskFull, kScResolutionTooHighForTextEnhancement,
    kScResolutionTooHighForSegmentation, kScBusy, kScDeviceFault, kScFeederEmpty, kScFeederJam, kScFeederOpen,
    kScFilmUnitOpen, kScFilmMissing, kScHolderError, kScFilmLampError, kScLoaderOpen, kScLoaderJam, kScLoaderEmpty,
    kScPhotoFeederEmpty, kScPhotoFeederJam, kScPhotoFeederOpen, kScCancelled, kScDustRemovalFailed, kScEndOfPage};
// clang-format on

}  // namespace

Condition ConvertErrorCodeToConditionCode(ScErrCode error) {
  // Groups are tried from the top, so a code entered twice would get the condition of the first.
  for (const auto& group : ErrScToTWCC)
    if (Contains(group.errors, error)) return group.condition;
  // Codes missing from the table end here; kScBusy is one, although it is recoverable.
  return TWCC_BUMMER;
}

bool IsDeviceError(ScErrCode error) { return Contains(kDeviceErrors, error); }

bool IsRecoverable(ScErrCode error) { return Contains(kRecoverableErrors, error); }
