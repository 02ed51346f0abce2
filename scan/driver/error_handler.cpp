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
    {1, 0x20040},   {122, 0x20043},      {123, 0x20044},    {124, 0x20045},         {125, 0x20040}, {126, 0x20042},
    {128, 0x20052}, {129, 0x2004C},      {130, 0x2004D},    {131, 0x20041},         {132, 0x20050}, {136, 0x20080},
    {137, 0x20081}, {138, 0x20082},      {139, 0x20083},    {140, 0x20084},         {141, 0x20085}, {142, 0x20086},
    {143, 0x20087}, {144, 0x20088},      {145, 0x20089},    {147, 0x2008A},         {148, 0x2008C}, {149, 0x2008D},
    {150, 0x2008E}, {151, 0x2008B},      {152, 0x2008F},    {157, 0x20001},         {158, 0x20043}, {159, 0x20044},
    {160, 0x20045}, {162, kPMErrWrite},  {163, kPMErrRead}, {164, 0x2004E},         {165, 0x20051}, {166, 0x20046},
    {167, 0x20047}, {168, kPMErrMemory}, {169, 0x20048},    {170, 0x2004A},         {171, 0x2004B}, {172, kPMErrMemory},
    {174, 0x20049}, {175, 0x20040},      {176, 0x20042},    {178, kPMErrCancelled},
};

constexpr Mapping kNetTriggers[] = {
    {124, 0x20045}, {146, kPMEventStartButton}, {147, 0x12}, {148, 0x14}, {149, 0x15}, {150, 0x16}, {151, 0x13},
    {152, 0x17},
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
