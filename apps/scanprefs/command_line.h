// What other programs ask of the settings utility with one argument, answered by the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/api/types.h"

enum eCmdlineResult : int { kCmdFailed = 0, kCmdDone = 1, kCmdListFull = 2, kCmdNoScanner = 4 };

inline constexpr OSType kSettingUtilitySignature = 'oSUt';
inline constexpr OSType kQueryEventClass = 'OLsc';
inline constexpr OSType kQueryEventId = 'WXir';
inline constexpr OSType kQueryReplyType = 'WXti';
inline constexpr std::size_t kQueryReplySize = 258;

// Whether the argument names one of the options, which ExecuteCmdLine would then handle.
bool IsCommandLineOption(const char* argument);

// False when the window is to open instead.
bool ExecuteCmdLine(int count, const char* argument, eCmdlineResult* result);
bool ExecuteCmdOVPC(std::string_view argument, eCmdlineResult* result);
bool ExecuteCmdT(std::string_view argument, eCmdlineResult* result);
bool ExecuteCmdS(std::string_view argument, eCmdlineResult* result);

// Cuts the value of `option` out of `argument`, and for a quoted name replaces it by its data source's identifier,
// which sets `result`. The position behind the value, or nothing when the option is absent.
std::optional<std::size_t> GetOptionData(std::string_view argument, std::string_view option, std::size_t size,
                                         std::string* value, eCmdlineResult* result);

eCmdlineResult ChangeDSNameToID(std::string_view name, std::string* identifier);
eCmdlineResult ChangeOVPCToID(std::string_view name, std::string* identifier);
eCmdlineResult ChangeESCfToDSProductName(std::string_view text, std::string* modelName);

std::uint32_t ASCIIToHex(std::string_view text, std::size_t count);
// 8 digits become a dotted IPv4 address, 32 an IPv6 address in eight groups; the address check must accept it.
bool ConversionIPAddress(std::string_view hex, std::string* out, std::size_t size);
void DeleteScopeID(unsigned char* text, std::size_t size);

eCmdlineResult SetIPAddress(std::string_view identifier, const char* address, const char* mac);

// One item of the open-application event that a launching program may send: a data source's identifier and the view
// to show, "CN" network or "CL" local. 16 bytes: two length-prefixed texts of at most 7 characters in 8-byte slots.
inline constexpr OSType kAppaType = 'appa';
struct AppaItem {
  std::string dsId;
  std::string view;
};
std::optional<AppaItem> ParseAppaItem(std::span<const std::uint8_t> bytes);

// The reply of a product-id query, for the given request text.
struct QueryAnswer {
  eCmdlineResult result;
  std::uint16_t status;
  std::string modelName;
};
QueryAnswer AnswerQuery(std::string_view request);
