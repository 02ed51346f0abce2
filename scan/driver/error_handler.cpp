#include "scan/driver/error_handler.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

struct Mapping {
  std::uint32_t from;
  std::uint32_t to;
};

constexpr Mapping kNetErrors[] = {
    {1, kPMErrNetFailure},
    {122, kPMErrNetUnavailable},
    {123, kPMErrNetBadAddress},
    {124, kPMErrNetTimeOut},
    {125, kPMErrNetFailure},
    {126, kPMErrNetUnreachable},
    {128, kPMErrNetAddressMissing},
    {129, kPMErrServerNewer},
    {130, kPMErrServerOlder},
    {131, kPMErrNetClosed},
    {132, kPMErrNetSessionFailed},
    {136, kPMErrInUseByHost},
    {137, kPMErrInUseByHost2},
    {138, kPMErrReservedByHost},
    {139, kPMErrInUseLocally},
    {140, kPMErrInUseByHost3},
    {141, kPMErrInUseLocally2},
    {142, kPMErrInUseByHost4},
    {143, kPMErrServerHasNoScanner},
    {144, kPMErrAccessDenied},
    {145, kPMErrServerRefused},
    {147, kPMErrSessionEnded},
    {148, kPMErrConnectionLost},
    {149, kPMErrServerStopped},
    {150, kPMErrServerFailed},
    {151, kPMErrStoppedAtScanner},
    {152, kPMErrCancelledByServer},
    {157, kPMErrNotInitialised},
    {158, kPMErrNetUnavailable},
    {159, kPMErrNetBadAddress},
    {160, kPMErrNetTimeOut},
    {162, kPMErrWrite},
    {163, kPMErrRead},
    {164, kPMErrBlockRejected},
    {165, kPMErrNetLibraryMissing},
    {166, kPMErrBadReplyHeader},
    {167, kPMErrUnexpectedReply},
    {168, kPMErrMemory},
    {169, kPMErrBadLength},
    {170, kPMErrBadCommand},
    {171, kPMErrBadParameter},
    {172, kPMErrMemory},
    {174, kPMErrNoLines},
    {175, kPMErrNetFailure},
    {176, kPMErrNetUnreachable},
    {178, kPMErrCancelled},
};

constexpr Mapping kNetTriggers[] = {
    {124, kPMErrNetTimeOut},       {146, kPMEventStartButton},       {147, kPMEventSessionEnded},
    {148, kPMEventConnectionLost}, {149, kPMEventServerStopped},     {150, kPMEventServerFailed},
    {151, kPMEventCancelled},      {152, kPMEventCancelledByServer},
};

std::uint32_t Map(std::span<const Mapping> table, std::uint32_t from, std::uint32_t otherwise) {
  const auto found = std::ranges::find(table, from, &Mapping::from);
  return found == table.end() ? otherwise : found->to;
}

}  // namespace

std::uint32_t CErrorHandler::MapOldNetError(std::uint32_t result) { return Map(kNetErrors, result, kPMNoError); }

std::uint32_t CErrorHandler::MapOldNetTrigger(std::uint32_t result) { return Map(kNetTriggers, result, kPMEventNone); }

std::uint32_t CErrorHandler::GetPMErrorCode(std::int32_t pipeError) {
  constexpr std::array<std::uint32_t, 16> kResults = {0, 17, 168, 21, 1, 7, 31, 122, 123, 124, 1, 125, 132, 1, 32, 22};
  return static_cast<std::size_t>(pipeError) < kResults.size() ? kResults[pipeError] : 0;
}
