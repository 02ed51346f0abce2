// Reading the SNMP extension's reply records, and the walk that finds a scanner's firmware row in the maker's table.
// A record's counts and lengths come from the network: the readers use at most 10 bindings, 512 sub-identifiers and
// 512 value bytes, and a record without a binding reads as nothing.
#pragma once

#include <atomic>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/api/property_list.h"
#include "printer/xio/api/xio.h"

namespace printer::xio {

using SnmpCodeTable = std::span<const std::pair<std::int32_t, const char*>>;

extern const SnmpCodeTable kPduTypeNames;
extern const SnmpCodeTable kErrorStatusNames;
extern const SnmpCodeTable kValueTypeNames;

// The name of a code in a table, else the code as "0x%0X".
std::string ConvertStringTable(std::int32_t code, SnmpCodeTable table);

// The reply as a dictionary: "Request OID", "Version", "PDUType", "RequestID", "ErrorStatus", "ErrorIndex",
// "BindingCount", "Reply OID", "ValueType", "ValueLen", "ValueString". Absent without a record or a first binding.
std::optional<platform::PropertyList> ParseReplyData(const SnmpPack* pack, std::string_view requestOid);

// The first binding's value bytes, one character each; absent without a first binding.
std::optional<std::string> ValueStringFromSnmpPack(const SnmpPack* pack);

// The first binding's sub-identifiers as dotted decimal text; absent without a first binding.
std::optional<std::string> ReplyOidFromSnmpPack(const SnmpPack* pack);

// Whether `reply` comes after `asked` in the order of object identifiers; false when either is not dotted decimal.
bool OidFollows(std::string_view asked, std::string_view reply);

// The maker's private enterprise number, and the two columns of its scanner firmware table.
inline constexpr char kMakerEnterprise[] = "52113";
inline constexpr char kFirmwareNameColumn[] = "1.3.6.1.4.1.52113.1.1.3.1.21.1.1.3";
inline constexpr char kFirmwareValueColumn[] = "1.3.6.1.4.1.52113.1.1.3.1.21.1.1.2";
inline constexpr char kFirmwareRowName[] = "Firmware";

// How far the walk of the name column goes before it gives the version up as not found: rows, and time on the
// platform clock. A scanner's table has a handful of rows.
inline constexpr int kFirmwareWalkMaxRows = 256;
inline constexpr std::chrono::seconds kFirmwareWalkTime{20};

// One get-next request (then a get, when that answers nothing): the reply dictionary or nothing.
using SnmpRequest = std::function<std::optional<platform::PropertyList>(const std::string& oid)>;

// The row of "Firmware" in the name column. The walk ends, not found, when a reply leaves the column (a plain text
// prefix test), does not come after the identifier asked, or passes kFirmwareWalkMaxRows or kFirmwareWalkTime.
std::optional<int> IndexOfFirmwareUpdateInfo(const SnmpRequest& request);

// The value column's entry of that row: index + 1 get-next steps from the column. A cancel flag, when given and
// raised from another thread, ends either walk before its next step; a step holds its caller for no more than the
// plug-in's own time-out.
std::optional<std::string> CopyScannerFirmwareVersion(const SnmpRequest& request,
                                                      const std::atomic<bool>* cancel = nullptr);

}  // namespace printer::xio
