// The scan engine's error vocabulary. The numbers cross to the TWAIN layer, which maps them to
// condition codes, so they never change.
#pragma once

#include <cstdint>
#include <initializer_list>

enum ScErrCode : std::uint32_t {
  kScOk = 0,
  kScLibraryMissing = 1,
  kScNotInitialized = 2,
  kScOpenFailed = 3,
  kScWriteFailed = 4,
  kScReadFailed = 5,
  kScNoMemory = 6,
  kScNotReady = 7,
  kScBadResolution = 8,
  kScFrameOutside = 9,
  kScFrameTooLarge = 10,
  kScImageTooLarge = 11,  // also: the caller's buffer holds no whole row
  kScFocusFailed = 12,
  kScGeneralFailure = 13,
  kScCaptureRefused = 14,
  kScBadValue = 15,

  // Reaching a scanner over the network.
  kScNetFailure = 16,
  kScNetUnreachable = 17,
  kScNetUnavailable = 18,
  kScNetBadAddress = 19,
  kScNetTimeOut = 20,
  kScServerNewer = 21,
  kScServerOlder = 22,
  kScNetClosed = 23,
  kScInUseByHost = 24,
  kScInUseByHost2 = 25,
  kScReservedByHost = 26,
  kScInUseLocally = 27,
  kScInUseByHost3 = 28,
  kScInUseLocally2 = 29,
  kScInUseByHost4 = 30,
  kScServerHasNoScanner = 31,
  kScAccessDenied = 32,
  kScServerRefused = 33,
  kScNoSkewAngle = 33,
  kScBadReplyHeader = 34,
  kScUnexpectedReply = 35,
  kScBadLength = 36,
  kScNoLines = 37,
  kScBadCommand = 38,
  kScBadParameter = 39,
  kScNetSilent = 40,
  kScNetSessionFailed = 41,
  kScBlockRejected = 42,

  kScResolutionTooHighForDescreening = 43,
  kScWorkFileIo = 44,
  kScFileNotFound = 45,
  kScDiskFull = 46,
  kScResolutionTooHighForTextEnhancement = 47,
  kScResolutionTooHighForSegmentation = 48,
  kScBusy = 49,
  kScLidOpen = 50,
  kScInternal = 51,     // a missing object, a bad argument or a failed library call
  kScDeviceFault = 52,  // the device flagged a fault; its status tells which

  // What a status request answers.
  kScReady = 53,
  kScScannerError = 54,
  kScFeederError = 55,
  kScFilmUnitError = 56,
  kScCommError = 57,
  kScFeederCommError = 58,
  kScFilmUnitCommError = 59,
  kScLoaderCommError = 60,
  kScFeederEmpty = 61,
  kScFeederJam = 62,
  kScFeederOpen = 63,
  kScFilmUnitOpen = 64,
  kScFilmMissing = 65,
  kScHolderError = 66,
  kScLoaderError = 67,
  kScFilmLampError = 68,
  kScLoaderOpen = 69,
  kScLoaderJam = 70,
  kScLoaderEmpty = 71,
  kScPhotoFeederEmpty = 72,
  kScPhotoFeederJam = 73,
  kScPhotoFeederOpen = 74,

  // What an event request answers.
  kScNoEvent = 75,
  kScStartButton = 76,
  kScSessionEnded = 77,
  kScConnectionLost = 78,
  kScServerStopped = 79,
  kScServerFailed = 80,
  kScCancelled = 81,
  kScCancelledByServer = 82,
  kScSecondButton = 83,

  // Multi-pass corrections.
  kScCleaningUnavailable = 84,
  kScCleaningNoDisk = 85,
  kScCleaningNoMemory = 86,
  kScCleaningTooLarge = 87,
  kScCleaningSkipped = 88,
  kScAskNoDiskOneFrame = 89,
  kScAskNoDiskFrames = 90,
  kScAskTooLargeOneFrame = 91,
  kScAskTooLargeFrames = 92,

  kScWorkAreaMoved = 93,
  kScWorkAreaUnusable = 94,
  kScDustRemovalFailed = 95,
  kScResolutionTooHighForDeskew = 96,
  kScDepthUnsupportedForDeskew = 97,
  kScEndOfPage = 98,
  kScFeederStopped = 99,
  kScMaintenanceUnknown = 100,
  kScReplaceRoller = 101,
};

constexpr bool IsOneOf(ScErrCode code, std::initializer_list<ScErrCode> codes) {
  for (const ScErrCode listed : codes)
    if (listed == code) return true;
  return false;
}
