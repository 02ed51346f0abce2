/*
 * Sends single SNMPv1 requests through net-snmp's one-session calls and copies each reply into
 * plain structs that owe the library nothing. Open prepares the library once per process and hands
 * the session handle to an SnmpSession, which closes it on destruction. Request checks its
 * identifier with ParseOid, then blocks the calling thread until a reply comes or the tries run
 * out.
 */
#include "companions/portrelay/snmp.h"

#include <net-snmp/net-snmp-config.h>
// net-snmp-config.h first.
#include <net-snmp/net-snmp-includes.h>

#include <charconv>
#include <mutex>

#include "platform/core/api/clock.h"

namespace portrelay {
namespace {

constexpr platform::Duration kTimeout = std::chrono::seconds(2);
// One retry means two tries, so a silent agent holds a request for about twice the time-out.
constexpr int kRetries = 1;
constexpr std::size_t kLargestOid = 128;

// The library reads no configuration, MIB or persistent files of the machine's: it only encodes and sends. Its own
// messages (each MIB module it is not given, on every start) would land on the program's standard error; they go
// nowhere.
void StartLibrary() {
  static std::once_flag once;
  // Threads that open their first sessions together wait here until one of them has finished the
  // set-up.
  std::call_once(once, [] {
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS, "");
    // Comes last, because init_snmp is what reads configuration and MIBs and so must find the
    // settings above in place.
    init_snmp("portrelay");
  });
}

std::string Decimal(long value) { return std::to_string(value); }

}  // namespace

// One leading dot is allowed: ".1.3.6" and "1.3.6" both give {1, 3, 6}, while "1..3" and "1.3."
// give nothing.
std::optional<std::vector<std::uint32_t>> ParseOid(const std::string& text) {
  std::vector<std::uint32_t> parts;
  const char* at = text.data();
  const char* end = at + text.size();
  if (at != end && *at == '.') ++at;
  while (at < end) {
    std::uint32_t value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    // Also refuses a sub-identifier above 4294967295, which does not fit 32 bits.
    if (error != std::errc() || next == at) return std::nullopt;
    parts.push_back(value);
    if (next == end) break;
    if (*next != '.') return std::nullopt;
    at = next + 1;
    // Without this a trailing dot would end the loop quietly and "1.3." would pass as "1.3".
    if (at == end) return std::nullopt;
  }
  // Empty text ends here too, with no parts. Two is the least, as the encoding packs the first two
  // sub-identifiers together.
  if (parts.size() < 2 || parts.size() > kLargestOid) return std::nullopt;
  return parts;
}

std::unique_ptr<SnmpSession> SnmpSession::Open(const std::string& address, const std::string& community) {
  // The count of 2 makes the NUL part of the searched set; a NUL in the address would cut the C
  // string peername short.
  if (address.empty() || address.find_first_of("/\0", 0, 2) != std::string::npos) return nullptr;
  StartLibrary();
  netsnmp_session settings;
  snmp_sess_init(&settings);
  // An IPv6 address goes in brackets, so that its colons are not taken for a port.
  std::string peer = address.find(':') != std::string::npos && !address.starts_with('[') ? "udp6:[" + address + "]:161"
                                                                                         : "udp:" + address + ":161";
  // Peername and community are borrowed pointers; they need to last only until snmp_sess_open,
  // which copies them.
  settings.peername = peer.data();
  settings.version = SNMP_VERSION_1;
  settings.community = reinterpret_cast<u_char*>(const_cast<char*>(community.data()));
  settings.community_len = community.size();
  // net-snmp counts in microseconds: 2000 ms become 2000000.
  settings.timeout = static_cast<long>(platform::RealMilliseconds(kTimeout)) * 1000;
  settings.retries = kRetries;
  // Over UDP this sends nothing to the agent, so a session says nothing about whether one answers.
  void* session = snmp_sess_open(&settings);
  if (!session) return nullptr;
  return std::unique_ptr<SnmpSession>(new SnmpSession(session));
}

SnmpSession::~SnmpSession() { snmp_sess_close(session_); }

std::optional<SnmpReply> SnmpSession::Request(std::int32_t pduType, const std::string& oid) {
  const auto parts = ParseOid(oid);
  // Refused before a PDU exists, so there is nothing to free on this way out.
  if (!parts || (pduType != SNMP_MSG_GET && pduType != SNMP_MSG_GETNEXT)) return std::nullopt;
  std::vector<::oid> name(parts->begin(), parts->end());
  netsnmp_pdu* pdu = snmp_pdu_create(pduType);
  snmp_add_null_var(pdu, name.data(), name.size());
  netsnmp_pdu* response = nullptr;
  // The library takes over `pdu`, on failure as well; only `response` is left for this method to
  // free.
  const int status = snmp_sess_synch_response(session_, pdu, &response);
  if (status != STAT_SUCCESS || !response) {
    if (response) snmp_free_pdu(response);
    return std::nullopt;
  }
  SnmpReply reply;
  reply.pduType = response->command;
  reply.requestId = static_cast<std::int32_t>(response->reqid);
  // An agent's error is still a reply: callers have to look at errorStatus before they use the
  // bindings.
  reply.errorStatus = static_cast<std::int32_t>(response->errstat);
  reply.errorIndex = static_cast<std::int32_t>(response->errindex);
  for (const netsnmp_variable_list* variable = response->variables; variable; variable = variable->next_variable) {
    SnmpReply::Binding binding;
    binding.name.assign(variable->name, variable->name + variable->name_length);
    binding.type = variable->type;
    switch (variable->type) {
      // Copied by length, since an octet string may hold NUL bytes and need not end in one.
      case ASN_OCTET_STR: binding.value.assign(variable->val.string, variable->val.string + variable->val_len); break;
      case ASN_INTEGER:
      case ASN_COUNTER:
      case ASN_GAUGE:
      case ASN_TIMETICKS: {
        const std::string text = Decimal(*variable->val.integer);
        binding.value.assign(text.begin(), text.end());
        break;
      }
      case ASN_OBJECT_ID: {
        std::string text;
        // val_len counts bytes, not sub-identifiers: with 8-byte ones, 80 bytes are 10.
        const std::size_t count = variable->val_len / sizeof(::oid);
        for (std::size_t i = 0; i < count; ++i) text += (i ? "." : "") + std::to_string(variable->val.objid[i]);
        binding.value.assign(text.begin(), text.end());
        break;
      }
      // Other types keep their name and type, with an empty value.
      default: break;
    }
    reply.bindings.push_back(std::move(binding));
  }
  // Safe to release only now that each binding holds copies.
  snmp_free_pdu(response);
  return reply;
}

}  // namespace portrelay
