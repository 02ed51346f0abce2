// SNMPv1 requests to one agent through net-snmp: get and get-next of one object, with the community that the
// plug-in's settings name and time-outs on the platform clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace portrelay {

struct SnmpReply {
  std::int32_t pduType = 0;
  std::int32_t requestId = 0;
  std::int32_t errorStatus = 0;
  std::int32_t errorIndex = 0;
  struct Binding {
    std::vector<std::uint32_t> name;
    std::int32_t type = 0;
    std::vector<std::uint8_t> value;  // an octet string's bytes, an integer's decimal text, an identifier's text
  };
  std::vector<Binding> bindings;
};

class SnmpSession {
 public:
  // Null when no session can be opened to the address.
  static std::unique_ptr<SnmpSession> Open(const std::string& address, const std::string& community);
  ~SnmpSession();
  SnmpSession(const SnmpSession&) = delete;
  SnmpSession& operator=(const SnmpSession&) = delete;

  // One request (0xA0 get, 0xA1 get-next) for the dotted identifier; nothing on a time-out or a malformed one.
  std::optional<SnmpReply> Request(std::int32_t pduType, const std::string& oid);

 private:
  explicit SnmpSession(void* session) : session_(session) {}
  void* session_;
};

// The dotted identifier's sub-identifiers; nothing for text that is none.
std::optional<std::vector<std::uint32_t>> ParseOid(const std::string& text);

}  // namespace portrelay
