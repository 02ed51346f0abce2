#include "printer/xio/api/snmp.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/core/api/clock.h"

namespace printer::xio {
namespace {

using platform::PropertyList;

constexpr std::pair<std::int32_t, const char*> kPduTypes[] = {
    {0xA0, "GetRequest"}, {0xA1, "GetNextRequest"}, {0xA2, "GetResponce"}, {0xA3, "SetRequest"}, {0xA4, "Trap"}};
constexpr std::pair<std::int32_t, const char*> kErrorStatuses[] = {{0, "noError(0)"},    {1, "tooBig(1)"},
                                                                   {2, "noSuchName(2)"}, {3, "badValue(3)"},
                                                                   {4, "readOnly(4)"},   {5, "genErr(5)"}};
constexpr std::pair<std::int32_t, const char*> kValueTypes[] = {
    {2, "Integer"}, {4, "OctetString"}, {5, "Null"}, {6, "ObjectIdentifier"}, {0x30, "Sequence"}};

const SnmpBinding* FirstBinding(const SnmpPack* pack) {
  if (!pack || pack->bindingCount <= 0) return nullptr;
  return pack->bindings[0];
}

int Clamp(std::int32_t value, int limit) { return std::clamp<std::int32_t>(value, 0, limit); }

// One character per byte: bytes above 0x7F as the characters of the same number.
std::string ValueText(const SnmpBinding& binding) {
  std::string text;
  const int length = Clamp(binding.valueLength, kSnmpMaxValueBytes);
  for (int i = 0; i < length; ++i) {
    const std::uint8_t byte = binding.value[i];
    if (byte == 0) continue;
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else {
      text += static_cast<char>(0xC0 | byte >> 6);
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::optional<std::vector<std::uint32_t>> Arcs(std::string_view oid) {
  std::vector<std::uint32_t> arcs;
  while (!oid.empty()) {
    const std::size_t dot = oid.find('.');
    const std::string_view part = oid.substr(0, dot);
    std::uint32_t arc = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), arc);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    arcs.push_back(arc);
    if (dot == std::string_view::npos) break;
    oid.remove_prefix(dot + 1);
    if (oid.empty()) return std::nullopt;
  }
  if (arcs.empty()) return std::nullopt;
  return arcs;
}

const std::string* Text(const std::optional<PropertyList>& reply, const char* key) {
  return reply ? reply->Find<std::string>(key) : nullptr;
}
// A temporary reply would leave the text dangling.
const std::string* Text(std::optional<PropertyList>&&, const char*) = delete;

}  // namespace

const SnmpCodeTable kPduTypeNames(kPduTypes);
const SnmpCodeTable kErrorStatusNames(kErrorStatuses);
const SnmpCodeTable kValueTypeNames(kValueTypes);

std::string ConvertStringTable(std::int32_t code, SnmpCodeTable table) {
  for (const auto& [value, name] : table) {
    if (value == code) return name;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%0X", static_cast<unsigned>(code));
  return text;
}

std::optional<PropertyList> ParseReplyData(const SnmpPack* pack, std::string_view requestOid) {
  const SnmpBinding* binding = FirstBinding(pack);
  if (!binding) return std::nullopt;
  PropertyList reply;
  const auto number = [](std::int64_t value) { return PropertyList(value); };
  reply.Set("Request OID", PropertyList(std::string(requestOid)));
  reply.Set("Version", number(pack->version));
  reply.Set("PDUType", PropertyList(ConvertStringTable(pack->pduType, kPduTypeNames)));
  reply.Set("RequestID", number(pack->requestId));
  reply.Set("ErrorStatus", PropertyList(ConvertStringTable(pack->errorStatus, kErrorStatusNames)));
  reply.Set("ErrorIndex", number(pack->errorIndex));
  reply.Set("BindingCount", number(Clamp(pack->bindingCount, kSnmpMaxBindings)));
  if (binding->name.text) reply.Set("Reply OID", PropertyList(std::string(binding->name.text)));
  reply.Set("ValueType", PropertyList(ConvertStringTable(binding->valueType, kValueTypeNames)));
  reply.Set("ValueLen", number(Clamp(binding->valueLength, kSnmpMaxValueBytes)));
  reply.Set("ValueString", PropertyList(ValueText(*binding)));
  return reply;
}

std::optional<std::string> ValueStringFromSnmpPack(const SnmpPack* pack) {
  const SnmpBinding* binding = FirstBinding(pack);
  if (!binding) return std::nullopt;
  return ValueText(*binding);
}

std::optional<std::string> ReplyOidFromSnmpPack(const SnmpPack* pack) {
  const SnmpBinding* binding = FirstBinding(pack);
  if (!binding) return std::nullopt;
  std::string text;
  const int count = Clamp(binding->name.count, kSnmpMaxSubIds);
  // The record keeps each arc in a signed slot, but an arc is unsigned and may reach 2^32 - 1: one of 2^31 or more
  // is written as the number it is, never as a negative one that no identifier holds.
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(static_cast<std::uint32_t>(binding->name.subIds[i]));
  }
  return text;
}

bool OidFollows(std::string_view asked, std::string_view reply) {
  const auto before = Arcs(asked);
  const auto after = Arcs(reply);
  return before && after && std::ranges::lexicographical_compare(*before, *after);
}

namespace {

// The row of the firmware in the name column, found before `deadline`.
std::optional<int> FirmwareRowWithin(const SnmpRequest& request, const platform::Deadline& deadline,
                                     const std::atomic<bool>* cancel) {
  std::string oid = kFirmwareNameColumn;
  for (int index = 0;; ++index) {
    // An agent may go on naming rows for ever, each after the last: a table of more rows than any scanner has, or
    // one that takes longer than a person waits for one version, has no firmware row that we trust.
    if (index >= kFirmwareWalkMaxRows || deadline.Passed() || (cancel && *cancel)) return std::nullopt;
    const auto reply = request(oid);
    if (!reply) return std::nullopt;
    if (const std::string* value = Text(reply, "ValueString"); value && *value == kFirmwareRowName) return index;
    const std::string* next = Text(reply, "Reply OID");
    if (!next || !next->starts_with(kFirmwareNameColumn) || !OidFollows(oid, *next)) return std::nullopt;
    oid = *next;
  }
}

}  // namespace

std::optional<int> IndexOfFirmwareUpdateInfo(const SnmpRequest& request) {
  return FirmwareRowWithin(request, platform::Deadline(kFirmwareWalkTime), nullptr);
}

std::optional<std::string> CopyScannerFirmwareVersion(const SnmpRequest& request, const std::atomic<bool>* cancel) {
  // Both walks share one time: an agent that names the rows at once and then answers each step of the value column
  // slowly would otherwise hold the caller for as many of its time-outs as the table has rows.
  const platform::Deadline deadline(kFirmwareWalkTime);
  const auto index = FirmwareRowWithin(request, deadline, cancel);
  if (!index) return std::nullopt;
  // A real agent answers get-next past a column's end with whatever follows it in its tree, so a value column
  // shorter than the name column would give another object's value for the row: each step must stay in the
  // column and move on, and every step must answer.
  std::string oid = kFirmwareValueColumn;
  std::optional<PropertyList> reply;
  for (int step = 0; step <= *index; ++step) {
    if (deadline.Passed() || (cancel && *cancel)) return std::nullopt;
    reply = request(oid);
    if (!reply) return std::nullopt;
    const std::string* next = Text(reply, "Reply OID");
    if (!next || !next->starts_with(std::string(kFirmwareValueColumn) + ".") || !OidFollows(oid, *next)) {
      return std::nullopt;
    }
    oid = *next;
  }
  const std::string* value = Text(reply, "ValueString");
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace printer::xio
