// The numbers through which the driver reports failures, unit conditions and
// device events.
#pragma once

#include <cstdint>

// One number space: the scan engine converts all three kinds through a single
// table.
enum PMErrorCode : std::uint32_t {
  // Unit conditions, answered by the status operations. A few double as error
  // words.
  kPMStatusReady = 0,
  kPMStatusFatal = 1,
  kPMStatusPaperEmpty = 2,
  kPMStatusPaperJam = 3,
  kPMStatusFeederCoverOpen = 4,
  kPMStatusFilmCoverOpen = 5,
  kPMStatusHolderError = 7,
  kPMStatusFilmLampError = 8,
  kPMStatusLoaderCoverOpen = 9,
  kPMStatusLoaderJam = 10,
  kPMStatusLoaderEmpty = 11,
  kPMStatusPhotoFeederEmpty = 12,
  kPMStatusPhotoFeederJam = 13,
  kPMStatusPhotoFeederCoverOpen = 14,

  // Device events. 0x12 to 0x17 come from network scanners only.
  kPMEventNone = 0x10,
  kPMEventStartButton = 0x11,
  kPMEventSessionEnded = 0x12,
  kPMEventCancelled = 0x13,
  kPMEventConnectionLost = 0x14,
  kPMEventServerStopped = 0x15,
  kPMEventServerFailed = 0x16,
  kPMEventCancelledByServer = 0x17,
  kPMEventSecondButton = 0x18,
  kPMEndOfPage = 0x19,  // the scanner itself ended the page

  // Work files. These three really have four digits.
  kPMErrFile = 0x201A,
  kPMErrFileTransfer = 0x201B,
  kPMErrDiskFull = 0x201C,

  kPMNoError = 0x20000,
  kPMErrDeviceMissing = 0x20002,  // the byte pipe or the interpreter could not be bound
  kPMErrDeviceOpen = 0x20003,
  kPMErrMemory = 0x20004,
  kPMErrGeneral = 0x20005,  // unusable description, identity or reply
  kPMErrWrite = 0x20006,
  kPMErrRead = 0x20007,
  kPMErrSize = 0x2000C,  // unusable scan area or buffer size
  kPMErrResolution = 0x2000D,
  kPMErrAreaRange = 0x2000E,
  kPMErrAreaOutside = 0x2000F,
  kPMErrRefused = 0x20010,  // by the scanner, or an invalid argument
  kPMErrFocusPosition = 0x20011,
  kPMErrUnsupported = 0x20012,
  kPMErrWrongUnit = 0x20013,
  kPMErrNotReady = 0x20014,
  kPMErrInUse = 0x20015,
  kPMStatusLidOpen = 0x20016,
  kPMErrFocus = 0x20017,
  kPMErrFatal = 0x20018,
  kPMErrAreaRefused = 0x20019,
  kPMErrSending = 0x2001D,  // the release command is still on its way
  kPMErrCancelled = 0x2004F,
  kPMErrCaptureUnsupported = 0x20090,

  // The network transports: the connection and the exchange.
  kPMErrNotInitialised = 0x20001,
  kPMErrNetFailure = 0x20040,
  kPMErrNetClosed = 0x20041,
  kPMErrNetUnreachable = 0x20042,
  kPMErrNetUnavailable = 0x20043,
  kPMErrNetBadAddress = 0x20044,
  kPMErrNetTimeOut = 0x20045,
  kPMErrBadReplyHeader = 0x20046,
  kPMErrUnexpectedReply = 0x20047,
  kPMErrBadLength = 0x20048,
  kPMErrNoLines = 0x20049,
  kPMErrBadCommand = 0x2004A,
  kPMErrBadParameter = 0x2004B,
  kPMErrServerNewer = 0x2004C,
  kPMErrServerOlder = 0x2004D,
  kPMErrBlockRejected = 0x2004E,
  kPMErrNetSessionFailed = 0x20050,
  kPMErrNetLibraryMissing = 0x20051,
  kPMErrNetAddressMissing = 0x20052,
  // The scan server: who holds the scanner, and how a session ended.
  kPMErrInUseByHost = 0x20080,
  kPMErrInUseByHost2 = 0x20081,
  kPMErrReservedByHost = 0x20082,
  kPMErrInUseLocally = 0x20083,
  kPMErrInUseByHost3 = 0x20084,
  kPMErrInUseLocally2 = 0x20085,
  kPMErrInUseByHost4 = 0x20086,
  kPMErrServerHasNoScanner = 0x20087,
  kPMErrAccessDenied = 0x20088,
  kPMErrServerRefused = 0x20089,
  kPMErrSessionEnded = 0x2008A,
  kPMErrStoppedAtScanner = 0x2008B,
  kPMErrConnectionLost = 0x2008C,
  kPMErrServerStopped = 0x2008D,
  kPMErrServerFailed = 0x2008E,
  kPMErrCancelledByServer = 0x2008F,
};
