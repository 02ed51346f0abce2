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
  kPMErrNetSilent = 0x20052,  // an open connection on which the scanner stopped answering: a read, write or job start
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

namespace PMDD::net {

// The network clients' and transports' results, which the driver turns into the words above (0 is success). A few
// names are older than their meaning in the tables: kConnectionLost gives the time-out word, kTimedOut (a read,
// write or job start that timed out on an open connection) the silent scanner's, and the triggers keep the scanner's
// own numbers.
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kFailed = 1;
inline constexpr std::uint32_t kNetUnavailable = 122;
inline constexpr std::uint32_t kBadAddress = 123;
inline constexpr std::uint32_t kConnectionLost = 124;
inline constexpr std::uint32_t kNetworkFailed = 125;
inline constexpr std::uint32_t kUnreachable = 126;
inline constexpr std::uint32_t kTimedOut = 128;
inline constexpr std::uint32_t kNewerServer = 129;
inline constexpr std::uint32_t kOlderServer = 130;
inline constexpr std::uint32_t kClosed = 131;
inline constexpr std::uint32_t kSessionFailed = 132;
// Who holds the scanner, as the scan server answers a session request.
inline constexpr std::uint32_t kInUse = 136;
inline constexpr std::uint32_t kInUseByHost2 = 137;
inline constexpr std::uint32_t kReservedByHost = 138;
inline constexpr std::uint32_t kInUseLocally = 139;
inline constexpr std::uint32_t kInUseByHost3 = 140;
inline constexpr std::uint32_t kInUseLocally2 = 141;
inline constexpr std::uint32_t kInUseByHost4 = 142;
inline constexpr std::uint32_t kServerHasNoScanner = 143;
inline constexpr std::uint32_t kAccessDenied = 144;
inline constexpr std::uint32_t kServerRefused = 145;
// Triggers: what the scanner or its server reports while the client waits.
inline constexpr std::uint32_t kStartButton = 146;
inline constexpr std::uint32_t kTrigger2 = 147;
inline constexpr std::uint32_t kTrigger16 = 148;
inline constexpr std::uint32_t kTrigger17 = 149;
inline constexpr std::uint32_t kTrigger255 = 150;
inline constexpr std::uint32_t kStoppedAtScanner = 151;
inline constexpr std::uint32_t kCancelledByServer = 152;
// The transports.
inline constexpr std::uint32_t kNotInitialised = 157;
inline constexpr std::uint32_t kTransportUnavailable = 158;
inline constexpr std::uint32_t kTransportBadAddress = 159;
inline constexpr std::uint32_t kNoTransport = 160;
inline constexpr std::uint32_t kWriteUnsupported = 162;
inline constexpr std::uint32_t kReadUnusable = 163;
inline constexpr std::uint32_t kBlockRejected = 164;
inline constexpr std::uint32_t kLibraryMissing = 165;
inline constexpr std::uint32_t kWrongMagic = 166;
inline constexpr std::uint32_t kUnexpectedPacket = 167;
inline constexpr std::uint32_t kNoMemory = 168;
inline constexpr std::uint32_t kWrongLength = 169;
inline constexpr std::uint32_t kUnsupportedCommand = 170;
inline constexpr std::uint32_t kWrongParameter = 171;
inline constexpr std::uint32_t kNoParameterBlock = 172;
inline constexpr std::uint32_t kRefusedAck = 174;
inline constexpr std::uint32_t kTransportFailed = 175;
inline constexpr std::uint32_t kTransportUnreachable = 176;
inline constexpr std::uint32_t kCancelled = 178;
// What the byte pipe's own errors become; these have no word, so they count as success.
inline constexpr std::uint32_t kPipeNotReady = 17;
inline constexpr std::uint32_t kPipeError3 = 21;
inline constexpr std::uint32_t kPipeError5 = 7;
inline constexpr std::uint32_t kPipeError6 = 31;
inline constexpr std::uint32_t kPipeOpenFailed = 32;
inline constexpr std::uint32_t kPipeError15 = 22;

}  // namespace PMDD::net
