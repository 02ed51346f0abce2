/*
 * Translates network results into the driver's own error words and events through constant tables,
 * keeping no state. A byte pipe's error takes two steps: GetPMErrorCode turns it into a network
 * result, which MapOldNetError or MapOldNetTrigger can then turn into a driver word. Pipe error 9,
 * for instance, becomes net::kConnectionLost and then kPMErrNetTimeOut.
 */
#include "scan/driver/error_handler.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

namespace net = PMDD::net;

struct Mapping {
  std::uint32_t from;
  std::uint32_t to;
};

// Several results may share a word, so the mapping cannot be reversed: kFailed, kNetworkFailed and
// kTransportFailed all give kPMErrNetFailure. A result without a row comes out as kPMNoError, so a
// new failure code needs a row here to be seen as an error.
constexpr Mapping kNetErrors[] = {
    {net::kFailed, kPMErrNetFailure},
    {net::kNetUnavailable, kPMErrNetUnavailable},
    {net::kBadAddress, kPMErrNetBadAddress},
    {net::kConnectionLost, kPMErrNetTimeOut},
    {net::kNetworkFailed, kPMErrNetFailure},
    {net::kUnreachable, kPMErrNetUnreachable},
    {net::kTimedOut, kPMErrNetSilent},
    {net::kNewerServer, kPMErrServerNewer},
    {net::kOlderServer, kPMErrServerOlder},
    {net::kClosed, kPMErrNetClosed},
    {net::kSessionFailed, kPMErrNetSessionFailed},
    {net::kInUse, kPMErrInUseByHost},
    {net::kInUseByHost2, kPMErrInUseByHost2},
    {net::kReservedByHost, kPMErrReservedByHost},
    {net::kInUseLocally, kPMErrInUseLocally},
    {net::kInUseByHost3, kPMErrInUseByHost3},
    {net::kInUseLocally2, kPMErrInUseLocally2},
    {net::kInUseByHost4, kPMErrInUseByHost4},
    {net::kServerHasNoScanner, kPMErrServerHasNoScanner},
    {net::kAccessDenied, kPMErrAccessDenied},
    {net::kServerRefused, kPMErrServerRefused},
    {net::kTrigger2, kPMErrSessionEnded},
    {net::kTrigger16, kPMErrConnectionLost},
    {net::kTrigger17, kPMErrServerStopped},
    {net::kTrigger255, kPMErrServerFailed},
    {net::kStoppedAtScanner, kPMErrStoppedAtScanner},
    {net::kCancelledByServer, kPMErrCancelledByServer},
    {net::kNotInitialised, kPMErrNotInitialised},
    {net::kTransportUnavailable, kPMErrNetUnavailable},
    {net::kTransportBadAddress, kPMErrNetBadAddress},
    {net::kNoTransport, kPMErrNetTimeOut},
    {net::kWriteUnsupported, kPMErrWrite},
    {net::kReadUnusable, kPMErrRead},
    {net::kBlockRejected, kPMErrBlockRejected},
    {net::kLibraryMissing, kPMErrNetLibraryMissing},
    {net::kWrongMagic, kPMErrBadReplyHeader},
    {net::kUnexpectedPacket, kPMErrUnexpectedReply},
    {net::kNoMemory, kPMErrMemory},
    {net::kWrongLength, kPMErrBadLength},
    {net::kUnsupportedCommand, kPMErrBadCommand},
    {net::kWrongParameter, kPMErrBadParameter},
    {net::kNoParameterBlock, kPMErrMemory},
    {net::kRefusedAck, kPMErrNoLines},
    {net::kTransportFailed, kPMErrNetFailure},
    {net::kTransportUnreachable, kPMErrNetUnreachable},
    {net::kCancelled, kPMErrCancelled},
};

// A result can stand in both tables with different meanings: kTrigger2 is kPMErrSessionEnded as an
// error but kPMEventSessionEnded as an event. One without a row here counts as no event.
constexpr Mapping kNetTriggers[] = {
    {net::kConnectionLost, kPMErrNetTimeOut},    {net::kStartButton, kPMEventStartButton},
    {net::kTrigger2, kPMEventSessionEnded},      {net::kTrigger16, kPMEventConnectionLost},
    {net::kTrigger17, kPMEventServerStopped},    {net::kTrigger255, kPMEventServerFailed},
    {net::kStoppedAtScanner, kPMEventCancelled}, {net::kCancelledByServer, kPMEventCancelledByServer},
};

// The first matching row wins, so a second row for the same result would have no effect; otherwise
// the order of the rows does not matter.
std::uint32_t Map(std::span<const Mapping> table, std::uint32_t from, std::uint32_t otherwise) {
  const auto found = std::ranges::find(table, from, &Mapping::from);
  return found == table.end() ? otherwise : found->to;
}

}  // namespace

std::uint32_t CErrorHandler::MapOldNetError(std::uint32_t result) { return Map(kNetErrors, result, kPMNoError); }

std::uint32_t CErrorHandler::MapOldNetTrigger(std::uint32_t result) { return Map(kNetTriggers, result, kPMEventNone); }

// The pipe error is the index into kResults, so the position of each entry is the mapping and a
// new one can only go at the end.
std::uint32_t CErrorHandler::GetPMErrorCode(std::int32_t pipeError) {
  // 16, behind the old table: the network pipe's peer closed or reset the connection, which is not a time-out.
  constexpr std::array<std::uint32_t, 17> kResults = {
      net::kOk,          net::kPipeNotReady,  net::kNoMemory,       net::kPipeError3, net::kFailed,
      net::kPipeError5,  net::kPipeError6,    net::kNetUnavailable, net::kBadAddress, net::kConnectionLost,
      net::kFailed,      net::kNetworkFailed, net::kSessionFailed,  net::kFailed,     net::kPipeOpenFailed,
      net::kPipeError15, net::kClosed};
  // The cast turns a negative error into a huge index, so one comparison rejects both ends: 16
  // gives net::kClosed, while 17 and -1 give 0.
  return static_cast<std::size_t>(pipeError) < kResults.size() ? kResults[pipeError] : 0;
}
