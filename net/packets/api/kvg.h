// The packet protocol library: packets of three UDP protocols (OVPC, OlvexSLP, SNMPv1) built from an embedded
// definition document, exchanged through operators on datagram ports, with every outcome a KVERR code.
//
// Call the four support functions once at load, then Initialize; Terminate last. No exception leaves a function of
// this header.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>

namespace kvg {

// The result of every operation: 0 success, every failure has the top bit set.
enum KVERR : std::uint32_t {
  KVERR_SUCCESS = 0,
  KVERR_ERROR = 0x80000000,
  KVERR_INITIALIZED = 0x80000001,
  KVERR_UNINITIALIZED = 0x80000002,
  KVERR_INVALID_PARAM = 0x80000003,
  KVERR_NOT_SUPPORT = 0x80000004,
  KVERR_NO_MEMORY = 0x80000005,
  KVERR_OVERFLOW = 0x80000006,
  KVERR_TIMEOUT = 0x80000007,
  KVERR_LOG_ERROR = 0x80001000,
  KVERR_PORT_ERROR = 0x80002000,
  KVERR_PORT_INIT = 0x80002001,
  KVERR_PORT_POLL = 0x80002002,
  KVERR_PORT_ENUM = 0x80002003,
  KVERR_PORT_OPEN = 0x80002004,
  KVERR_PORT_COMMUNICATION = 0x80002005,
  KVERR_PORT_NODATA = 0x80002006,
  KVERR_PORT_OPTION = 0x80002007,
  KVERR_PROTOCOL_ERROR = 0x80003000,
  KVERR_PROTOCOL_PARSER = 0x80003001,
  KVERR_PROTOCOL_NOT_SUPPORT = 0x80003002,
  KVERR_PROTOCOL_FORMAT = 0x80003003,
  KVERR_PROTOCOL_MOREDATA = 0x80003004,
  KVERR_OPERATION_ERROR = 0x80004000,
  KVERR_OPERATION_OPENED = 0x80004001,
  KVERR_OPERATION_UNOPENED = 0x80004002,
  KVERR_OPERATION_IN_OPERATION = 0x80004003,
  KVERR_OPERATION_NO_OPERATION = 0x80004004,
  KVERR_OPERATION_BUSY = 0x80004005,
  KVERR_OPERATION_CANCELLED = 0x80004006,
};

constexpr bool Failed(KVERR code) { return (code & 0x80000000u) != 0; }

enum KV_LOG_LEVEL : std::int32_t {
  KV_LOG_LEVEL_NONE = 0,
  KV_LOG_LEVEL_ERROR = 1,
  KV_LOG_LEVEL_DEBUG = 2,
  KV_LOG_LEVEL_TRACE = 3,
};

// A byte count (1 .. 0x0FFFFFFF), 0 for a length held by another field, or a tagged ASN.1 type.
using KV_FIELD_TYPE = std::uint32_t;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_SIZE_MASK = 0x0FFFFFFF;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_TAGGED = 0x80000000;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_INTEGER = 0x80000002;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_OCTET_STRING = 0x80000004;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_OBJECT_IDENTIFIER = 0x80000006;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_IPADDRESS = 0x80000040;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_COUNTER = 0x80000041;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_GAUGE = 0x80000042;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_TIMETICKS = 0x80000043;
inline constexpr KV_FIELD_TYPE KV_FIELD_TYPE_OPAQUE = 0x80000044;

enum KV_PRIVACY_MODE : std::int32_t { KV_PRIVACY_MODE_NONE = 0 };

// Option names of the operators; port options are named "UDP:" and one of the port option names.
inline constexpr const char* OPERATION_RETRY = "RETRY";
inline constexpr const char* OPERATION_DISOVER_RETRY = "DISCOVER_RETRY";
inline constexpr const char* OPERATION_DISOVER_RETRY_INTERVAL = "DISCOVER_RETRY_INTERVAL";
inline constexpr const char* PORT_NAME_UDP = "UDP";
inline constexpr const char* PORT_TIMEOUT = "TIMEOUT";
inline constexpr const char* PORT_IP_IPVER = "IPVER";
inline constexpr const char* PORT_TTL = "TTL";

// A packet: named fields of bytes in definition order, bound to its protocol's codec. Texts are byte strings.
// `long` here means 32 bits, whatever the platform's long is.
class IKVPacket {
 public:
  virtual KVERR EnumFields(std::list<std::string>& names) const = 0;
  virtual KVERR GetFieldType(const std::string& name, KV_FIELD_TYPE& type) const = 0;
  virtual KVERR GetFieldTypeName(const std::string& name, std::string& typeName) const = 0;
  virtual KVERR AddField(const std::string& name, KV_FIELD_TYPE type, const std::string& typeName) = 0;
  virtual KVERR GetField(const std::string& name, std::string& value) const = 0;
  virtual KVERR GetField(const std::string& name, std::int64_t& value) const = 0;
  virtual KVERR GetField(const std::string& name, int& value) const = 0;
  virtual KVERR GetField32(const std::string& name, std::int32_t& value) const = 0;  // "long"
  virtual KVERR GetField(const std::string& name, short& value) const = 0;
  virtual KVERR GetField(const std::string& name, signed char& value) const = 0;
  virtual KVERR GetField(const std::string& name, std::uint64_t& value) const = 0;
  virtual KVERR GetField(const std::string& name, unsigned int& value) const = 0;
  virtual KVERR GetField32(const std::string& name, std::uint32_t& value) const = 0;  // "unsigned long"
  virtual KVERR GetField(const std::string& name, unsigned short& value) const = 0;
  virtual KVERR GetField(const std::string& name, unsigned char& value) const = 0;
  virtual KVERR SetField(const std::string& name, const std::string& value) = 0;
  virtual KVERR SetField(const std::string& name, std::int64_t value) = 0;
  virtual KVERR SetField(const std::string& name, int value) = 0;
  virtual KVERR SetField32(const std::string& name, std::int32_t value) = 0;
  virtual KVERR SetField(const std::string& name, short value) = 0;
  virtual KVERR SetField(const std::string& name, signed char value) = 0;
  virtual KVERR SetField(const std::string& name, std::uint64_t value) = 0;
  virtual KVERR SetField(const std::string& name, unsigned int value) = 0;
  virtual KVERR SetField32(const std::string& name, std::uint32_t value) = 0;
  virtual KVERR SetField(const std::string& name, unsigned short value) = 0;
  virtual KVERR SetField(const std::string& name, unsigned char value) = 0;
  // Not given a key, or a null one, means no key.
  virtual KVERR ToBinary(std::string& out, KV_PRIVACY_MODE mode = KV_PRIVACY_MODE_NONE,
                         const std::string* key = nullptr) const = 0;
  virtual KVERR IsPaired(const IKVPacket& reply, bool& paired) const = 0;
  virtual KVERR GetProtocolName(std::string& name) const = 0;
  // SNMPv1 only: the variable-binding indexes split into groups that each fit a request.
  virtual KVERR GetSeparateIndex(std::list<std::int32_t>& groups, std::int32_t reserve) const = 0;
  virtual ~IKVPacket() = default;
};

// Receives each reply of an exchange: the sender ("host:port", empty for the final cancellation), the reply (null
// with a failure; the callback owns and deletes it), the result and the user value. Runs on the library's one
// callback thread, in order; it must not call back into an operator or a locking entry function.
using KV_REPLY_CALLBACK = void (*)(std::string source, const IKVPacket* reply, KVERR error, void* user);

// Exchanges packets with one port address such as "UDP:192.0.2.10:161" or "UDP:[FF02::140]:427".
class IKVPacketOperator {
 public:
  // A request without callback: wait for its reply with RecvPacket.
  virtual KVERR SendPacket(const IKVPacket& packet) = 0;
  // The oldest queued entry (the caller owns it); timeout in ms, -1 without limit. Each entry carries its own code.
  virtual KVERR RecvPacket(const IKVPacket*& reply, std::int32_t timeout) = 0;
  // interval < 0: a request; >= 0: a discovery sending 1 + DISCOVER_RETRY times, interval ms apart. A null
  // callback queues the replies for RecvPacket.
  virtual KVERR SendRecvPacketAsync(const IKVPacket& packet, KV_REPLY_CALLBACK callback, std::int32_t interval,
                                    void* user) = 0;
  virtual KVERR Cancel() = 0;
  virtual ~IKVPacketOperator() = default;
};

// Registration of the codecs and the port type, once each, before Initialize.
KVERR SupportOVPC();
KVERR SupportOlvexSLP();
KVERR SupportSNMPv1();
// Whether the text is an object identifier that an SNMP message can carry: dotted decimal arcs, the first at most 2,
// the second at most 39, the others at most 2^32 - 1, one point in front at most and no other empty arc. Every OID
// text of the library and of NetStreamKit is read by this one rule.
bool IsSNMPv1Oid(const std::string& text);
// The same OID as a reply names it: without the point in front, each arc in decimal without leading zeros.
std::optional<std::string> CanonicalOid(const std::string& text);
KVERR SupportUDP();

// The packet definitions built into the library: a zero-terminated XML text.
const char* PacketFormatText();
// The maker's values that the definitions carry: its SNMP private enterprise number (also in the SLP attribute
// tags, "x-NUMBER-p-...") and its SLP service URL. Set at build time; 32473 unless configured otherwise.
std::uint32_t EnterpriseNumber();
const char* SlpServiceUrl();

KVERR Initialize(const std::string& definitions, KV_LOG_LEVEL level, const std::string& logFile, int logSizeKb);
// Cancels every running exchange and waits for the library's workers before it stops.
void Terminate();
// Frees what the library keeps from one start to the next (its log, with the log's thread), for a bundle that holds
// the library and is being unloaded: call it after Terminate, once no thread uses the library. A library still
// started keeps it all, since its workers may still write. Anything used afterwards is made afresh.
void Unload();
KVERR CreatePacket(const std::string& name, IKVPacket*& packet);
KVERR CreatePacketFromBinary(const std::string& bytes, IKVPacket*& packet, KV_PRIVACY_MODE mode,
                             const std::string* key);
KVERR GetOption(const std::string& name, std::int32_t& value);
KVERR SetOption(const std::string& name, std::int32_t value);
KVERR GetCommandFromKeyName(const std::string& keyName, const std::string& protocol, std::string& command);

KVERR CreatePacketOperator(const std::string& address, IKVPacketOperator*& op, bool unicast);
KVERR DeletePacketOperator(IKVPacketOperator* op);
// tagPrefix (may be null) goes in front of an OlvexSLP request's "tag-list".
KVERR StartDiscovery(const std::string& name, KV_REPLY_CALLBACK callback, IKVPacketOperator*& op,
                     const std::string& address, void* user, const std::string* tagPrefix);
KVERR StopDiscovery(IKVPacketOperator* op);

}  // namespace kvg
