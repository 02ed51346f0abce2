#include "sim/netdevice/api/snmp_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <thread>

namespace sim {
namespace {

using platform::ByteReader;
using platform::Bytes;
using platform::ByteSpan;

constexpr std::uint8_t kInteger = 0x02, kOctetString = 0x04, kNull = 0x05, kObjectId = 0x06, kSequence = 0x30;
constexpr std::uint8_t kGet = 0xA0, kGetNext = 0xA1, kGetResponse = 0xA2;
constexpr std::uint8_t kNoSuchName = 2;
constexpr std::int64_t kVersion1 = 0;
// A datagram larger than this is no request of ours.
constexpr std::size_t kMaxDatagram = 1500;

// The maker's scanner firmware table.
const Oid kFirmwareTable{1, 3, 6, 1, 4, 1, 52113, 1, 1, 3, 1, 21, 1, 1};
constexpr std::uint32_t kValueColumn = 2, kNameColumn = 3;
constexpr char kBootVersion[] = "BT.1.00";

// The row names of the endless walk; and the value of the device-id object as an INTEGER.
constexpr char kEndlessName[] = "Module ";
constexpr std::int64_t kIntegerDeviceId = 1284;
constexpr int kNestedSequences = 600;
constexpr std::uint8_t kIndefiniteLength = 0x80;
constexpr std::uint8_t kBom[] = {0xFF, 0xFE};

struct Tlv {
  std::uint8_t tag = 0;
  ByteSpan value;
};

// One tag, a definite length of up to two bytes, and the value, within the reader's bytes.
std::optional<Tlv> Take(ByteReader& in) {
  const std::uint8_t tag = in.U8();
  std::size_t length = in.U8();
  if (length & 0x80) {
    const std::size_t count = length & 0x7F;
    if (count == 0 || count > 2) return std::nullopt;
    length = in.Unsigned(count);
  }
  const ByteSpan value = in.Take(length);
  if (in.Overran()) return std::nullopt;
  return Tlv{tag, value};
}

std::optional<ByteSpan> Expect(ByteReader& in, std::uint8_t tag) {
  const auto tlv = Take(in);
  return tlv && tlv->tag == tag ? std::optional(tlv->value) : std::nullopt;
}

std::optional<std::int64_t> IntegerOf(ByteSpan value) {
  if (value.empty() || value.size() > 4) return std::nullopt;
  std::int64_t number = (value[0] & 0x80) ? -1 : 0;
  for (const std::uint8_t byte : value) number = number << 8 | byte;
  return number;
}

std::optional<Oid> DecodeOid(ByteSpan value) {
  if (value.empty()) return std::nullopt;
  Oid oid{value[0] / 40u, value[0] % 40u};
  std::uint64_t arc = 0;
  for (std::size_t i = 1; i < value.size(); ++i) {
    arc = arc << 7 | (value[i] & 0x7F);
    if (arc > UINT32_MAX) return std::nullopt;
    if (!(value[i] & 0x80)) {
      oid.push_back(static_cast<std::uint32_t>(arc));
      arc = 0;
    } else if (i + 1 == value.size()) {
      return std::nullopt;
    }
  }
  return oid;
}

Bytes EncodeOid(const Oid& oid) {
  Bytes out{static_cast<std::uint8_t>(oid[0] * 40 + oid[1])};
  for (std::size_t i = 2; i < oid.size(); ++i) {
    Bytes digits{static_cast<std::uint8_t>(oid[i] & 0x7F)};
    for (std::uint32_t rest = oid[i] >> 7; rest; rest >>= 7)
      digits.insert(digits.begin(), static_cast<std::uint8_t>(0x80 | (rest & 0x7F)));
    out.insert(out.end(), digits.begin(), digits.end());
  }
  return out;
}

Bytes Wrap(std::uint8_t tag, ByteSpan value) {
  platform::ByteWriter out;
  out.U8(tag);
  if (value.size() >= 0x100) {
    out.U8(0x82).U16(static_cast<std::uint16_t>(value.size()));
  } else if (value.size() >= 0x80) {
    out.U8(0x81).U8(static_cast<std::uint8_t>(value.size()));
  } else {
    out.U8(static_cast<std::uint8_t>(value.size()));
  }
  out.Put(value);
  return out.Take();
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Integer(std::int64_t value) {
  Bytes bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(value & 0xFF));
    value >>= 8;
  } while (value != 0 && value != -1);
  if (value == 0 && (bytes.front() & 0x80)) bytes.insert(bytes.begin(), 0);
  if (value == -1 && !(bytes.front() & 0x80)) bytes.insert(bytes.begin(), 0xFF);
  return Wrap(kInteger, bytes);
}

}  // namespace

std::optional<Oid> ParseOid(const std::string& dotted) {
  std::string_view text = dotted;
  if (text.starts_with('.')) text.remove_prefix(1);
  Oid oid;
  while (!text.empty()) {
    std::uint32_t arc = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), arc);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    oid.push_back(arc);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty() && (text.front() != '.' || text.size() == 1)) return std::nullopt;
    if (!text.empty()) text.remove_prefix(1);
  }
  if (oid.size() < 2 || oid[0] > 2 || oid[1] >= 40) return std::nullopt;
  return oid;
}

std::string OidText(const Oid& oid) {
  std::string text;
  for (const std::uint32_t arc : oid) text += (text.empty() ? "" : ".") + std::to_string(arc);
  return text;
}

void SetNamedSnmpFault(std::string_view name, SnmpAgentOptions& options) {
  if (name == "endless-names") options.endlessNames = true;
  if (name == "deviceid-integer") options.deviceIdInteger = true;
  if (name == "deviceid-bom") options.deviceIdBom = true;
  if (name == "ber-nested") options.berNested = true;
}

Oid DeviceIdObject() { return {1, 3, 6, 1, 4, 1, 32473, 1, 2, 2, 1, 1, 1, 1, 1}; }

namespace {

// A value as the answer encodes it.
struct Value {
  Bytes encoded;
};

Value TextValue(std::string_view text) { return {Wrap(kOctetString, platform::AsBytes(text))}; }

std::map<Oid, Value> Table(const SnmpAgentOptions& options) {
  std::map<Oid, Value> table;
  for (const auto& [oid, text] : options.objects) table.emplace(oid, TextValue(text));
  if (options.deviceId.empty()) return table;
  Value id = TextValue(options.deviceId);
  if (options.deviceIdInteger) {
    id = {Integer(kIntegerDeviceId)};
  } else if (options.deviceIdBom) {
    Bytes text(std::begin(kBom), std::end(kBom));
    const ByteSpan rest = platform::AsBytes(options.deviceId);
    text.insert(text.end(), rest.begin(), rest.end());
    id = {Wrap(kOctetString, text)};
  }
  table.insert_or_assign(DeviceIdObject(), id);
  return table;
}

// The next row of the name column, whatever comes after the name asked.
std::pair<Oid, Value> NextName(const Oid& asked) {
  Oid column = kFirmwareTable;
  column.push_back(kNameColumn);
  std::uint32_t row = 1;
  if (asked.size() > column.size() && std::equal(column.begin(), column.end(), asked.begin())) {
    const std::uint32_t at = asked[column.size()];
    row = at == UINT32_MAX ? at : at + 1;
  }
  Oid next = column;
  next.push_back(row);
  return {next, TextValue(kEndlessName + std::to_string(row))};
}

Bytes Nested() {
  Bytes value;
  for (int i = 0; i < kNestedSequences; ++i) value.insert(value.end(), {kSequence, kIndefiniteLength});
  value.resize(value.size() + 2 * kNestedSequences, 0);
  return value;
}

}  // namespace

std::map<Oid, std::string> InterfaceFirmwareObjects(const std::string& version) {
  const auto cell = [](std::uint32_t column, std::uint32_t row) {
    Oid oid = kFirmwareTable;
    oid.push_back(column);
    oid.push_back(row);
    return oid;
  };
  return {{cell(kNameColumn, 1), "Boot"},
          {cell(kNameColumn, 2), "Firmware"},
          {cell(kValueColumn, 1), kBootVersion},
          {cell(kValueColumn, 2), version}};
}

std::optional<Bytes> AnswerSnmp(const SnmpAgentOptions& options, ByteSpan request) {
  ByteReader datagram(request);
  const auto message = Expect(datagram, kSequence);
  if (!message) return std::nullopt;
  ByteReader in(*message);
  const auto version = Expect(in, kInteger);
  const auto community = Expect(in, kOctetString);
  const auto pdu = Take(in);
  if (!version || IntegerOf(*version) != kVersion1 || !community || !pdu || (pdu->tag != kGet && pdu->tag != kGetNext))
    return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(community->data()), community->size()) != options.community)
    return std::nullopt;
  ByteReader body(pdu->value);
  const auto id = Expect(body, kInteger);
  const auto errorStatus = Expect(body, kInteger);
  const auto errorIndex = Expect(body, kInteger);
  const auto bindings = Expect(body, kSequence);
  if (!id || !IntegerOf(*id) || !errorStatus || !errorIndex || !bindings) return std::nullopt;
  ByteReader list(*bindings);
  const auto binding = Expect(list, kSequence);
  if (!binding) return std::nullopt;
  ByteReader pair(*binding);
  const auto name = Expect(pair, kObjectId);
  const auto asked = name ? DecodeOid(*name) : std::nullopt;
  if (!asked) return std::nullopt;

  // Only the first binding is answered; the agent's devices are never asked for more at once.
  const std::map<Oid, Value> table = Table(options);
  std::optional<std::pair<Oid, Value>> found;
  if (options.endlessNames && pdu->tag == kGetNext) {
    found = NextName(*asked);
  } else if (options.stuck && pdu->tag == kGetNext && !table.empty()) {
    found = *table.begin();
  } else if (pdu->tag == kGet) {
    if (const auto at = table.find(*asked); at != table.end()) found = *at;
  } else if (const auto at = table.upper_bound(*asked); at != table.end()) {
    found = *at;
  }
  Bytes value = found ? found->second.encoded : Wrap(kNull, {});
  if (options.berNested) value = Nested();
  const Bytes answered = Wrap(kSequence, Join({Wrap(kObjectId, EncodeOid(found ? found->first : *asked)), value}));
  const Bytes reply =
      Join({Wrap(kInteger, *id), Integer(found ? 0 : kNoSuchName), Integer(found ? 0 : 1), Wrap(kSequence, answered)});
  return Wrap(kSequence, Join({Wrap(kInteger, *version), Wrap(kOctetString, *community), Wrap(kGetResponse, reply)}));
}

class SnmpAgent::Impl {
 public:
  explicit Impl(SnmpAgentOptions options) : options_(std::move(options)) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    if (socket_ < 0 || ::inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1 ||
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const int error = errno;
      if (socket_ >= 0) ::close(socket_);
      throw std::system_error(error, std::generic_category(), "no SNMP port on " + options_.address);
    }
    thread_ = std::thread([this] { Serve(); });
  }

  ~Impl() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }

  int Answered() const { return answered_; }

 private:
  void Serve() {
    constexpr int kPollMilliseconds = 50;
    while (!stop_) {
      pollfd wait{socket_, POLLIN, 0};
      if (::poll(&wait, 1, kPollMilliseconds) <= 0) continue;
      Bytes in(kMaxDatagram);
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t got = ::recvfrom(socket_, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got <= 0) continue;
      in.resize(static_cast<std::size_t>(got));
      if (const auto reply = AnswerSnmp(options_, in)) {
        // Counted before it goes, so that a client that has its answer finds it counted.
        ++answered_;
        ::sendto(socket_, reply->data(), reply->size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
      }
    }
  }

  const SnmpAgentOptions options_;
  int socket_ = -1;
  std::atomic<bool> stop_ = false;
  std::atomic<int> answered_ = 0;
  std::thread thread_;
};

SnmpAgent::SnmpAgent(SnmpAgentOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
SnmpAgent::~SnmpAgent() = default;
int SnmpAgent::Answered() const { return impl_->Answered(); }

}  // namespace sim
