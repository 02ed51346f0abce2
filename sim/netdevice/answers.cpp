// What a device says, in the two protocols.

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "sim/netdevice/api/net_device.h"

namespace sim {
namespace {

using platform::ByteReader;
using platform::Bytes;
using platform::ByteWriter;

constexpr std::string_view kOvpcId = "OLVEX";
constexpr std::uint16_t kExtendedIdentity = 0xE000;

enum DeviceType : std::uint8_t { kInterface = 0, kPrinter = 2, kScanner = 4 };
enum Function : std::uint16_t { kIdentity = 0x0000, kIpSettings = 0x0010 };

constexpr std::uint8_t kSlpVersion = 2, kAttributeRequest = 6, kAttributeReply = 7;

DeviceType TypeOf(const NetDevice& device) { return device.kind == NetDevice::Kind::kPrinter ? kPrinter : kScanner; }

// Gives the address in host byte order, so that callers can add to it. Empty text gives 0; other
// text that is no address throws.
std::uint32_t ParseAddress(const std::string& text) {
  in_addr address{};
  if (!text.empty() && inet_pton(AF_INET, text.c_str(), &address) != 1) {
    throw std::invalid_argument(text + " is no IPv4 address");
  }
  return ntohl(address.s_addr);
}

std::optional<Bytes> OvpcData(const NetDevice& device, std::uint8_t type, std::uint16_t function) {
  ByteWriter out;
  if (type == kInterface && function == kIdentity) {
    out.Text(device.interfaceName, 32).U32(1).U16(0x0100).U16(0x0100).Put(device.mac).U32(1).U32(1);
    out.U8(1).U8(1).U8(0).U8(0).U32(TypeOf(device) == kScanner ? 8 : 2);
  } else if (type == kInterface && function == kIpSettings) {
    out.U8(1).Put(device.mac).U16(0).U32(ParseAddress(device.address)).U32(0xFFFFFF00).U32(0).U16(1);
  } else if (type == TypeOf(device) && function == kIdentity) {
    if (type == kScanner) out.Put(device.mac);
    // The length counts its own two bytes, so an ID of 50 characters is announced as 52.
    out.U8(1).U16(1).U16(2 + device.deviceId.size()).Text(device.deviceId).Text(device.model).U8(0);
  } else {
    return std::nullopt;
  }
  return out.Take();
}

// Whether a comma-separated tag list names the tag, in full or by a prefix and "*". An empty list names all.
bool AsksFor(std::string_view list, std::string_view tag) {
  if (list.empty()) return true;
  for (std::size_t start = 0, end; start < list.size(); start = end + 1) {
    // Without a further comma find gives npos, which is cut to the end of the list; the next start
    // then lies past it and ends the loop.
    end = std::min(list.find(',', start), list.size());
    const std::string_view entry = list.substr(start, end - start);
    // "x-5-p-nd:*" takes in "x-5-p-nd:mac", and a lone "*" takes in every tag.
    if (entry.ends_with('*') ? tag.starts_with(entry.substr(0, entry.size() - 1)) : tag == entry) return true;
  }
  return false;
}

std::string SlpAttributes(const NetDevice& device, std::string_view tags, const SlpForm& form) {
  if (form.noAttributes) return {};
  char digits[13];
  // Each call writes two digits and a terminator that the next call overwrites. Six bytes thus
  // fill 12 characters, and the last terminator takes the 13th.
  for (std::size_t i = 0; i < device.mac.size(); ++i) std::snprintf(digits + 2 * i, 3, "%02X", device.mac[i]);
  const std::string mac = form.mac.value_or(digits);
  // The last two are legal forms that a client must be able to pass over: several values, and none.
  const std::pair<std::string_view, std::string> attributes[] = {
      {"ver", "1.0"},
      {"nd:mac", mac},
      {"nd:hn", device.interfaceName},
      {"dev:no", "1"},
      {"dev:1:pn", device.model},
      {"nd:media", "wired,radio"},
      {"nd:awake", ""},
  };
  std::string list;
  for (const auto& [suffix, value] : attributes) {
    const std::string tag = "x-" + std::to_string(device.enterprise) + "-p-" + std::string(suffix);
    if (!AsksFor(tags, tag)) continue;
    if (!list.empty()) list += ',';
    // With enterprise 5 the version becomes "(x-5-p-ver=1.0)", while an empty value leaves the
    // bare tag. A value may hold commas itself, so the list cannot be split at commas alone.
    list += value.empty() ? tag : '(' + tag + '=' + value + ')';
  }
  return list;
}

}  // namespace

std::optional<Bytes> AnswerOvpc(const NetDevice& device, platform::ByteSpan request) {
  ByteReader in(request);
  if (!device.answersOvpc || in.Text(kOvpcId.size()) != kOvpcId) return std::nullopt;
  const char letter = in.U8();
  const std::uint8_t type = in.U8();
  const std::uint8_t number = in.U8();
  const std::uint16_t function = in.U16();
  in.Skip(2);
  in.Skip(in.U16());
  const bool identity = type == kInterface && function == kIdentity;
  // 'P' is answered only for the interface's identity with number 0xFF. 'Q' needs number 0 and may
  // ask for whatever OvpcData knows.
  const bool understood = letter == 'P' ? identity && number == 0xFF : letter == 'Q' && number == 0;
  // The reads above go unchecked, so this test must come before any answer is built; a request
  // that ends too early gets none.
  if (in.Overran() || !understood) return std::nullopt;

  const std::optional<Bytes> data = OvpcData(device, type, function);
  if (!data) return std::nullopt;
  ByteWriter out;
  // The reply repeats the request's letter in lower case, 'P' as 'p', along with its type and
  // function.
  out.Text(kOvpcId).U8(letter + ('a' - 'A')).U8(type).U8(0).U16(function).U16(identity ? kExtendedIdentity : 0);
  return out.U16(data->size()).Put(*data).Take();
}

std::optional<Bytes> AnswerSlp(const NetDevice& device, platform::ByteSpan request, const SlpForm& form) {
  ByteReader in(request);
  // Reads a two-byte length and then that many bytes. The calls below must keep the order of the
  // message, even where the text is dropped.
  const auto text = [&] { return platform::AsText(in.Take(in.U16())); };
  // The conditions read as they go, left to right, so their order is that of the header. The
  // length sent must equal the size of the whole request.
  if (!device.answersSlp || in.U8() != kSlpVersion || in.U8() != kAttributeRequest || in.U24() != request.size()) {
    return std::nullopt;
  }
  in.Skip(5);
  const std::uint16_t xid = in.U16();
  const std::string_view language = text();
  text();  // Those that have answered before.
  const std::string_view url = text();
  const std::string_view scope = text();
  const std::string_view tags = text();
  text();  // The security index.
  // With enterprise 5 the URL must start with "service:" and end in ".5"; what stands between is
  // not looked at.
  const bool ours = url.starts_with("service:") && url.ends_with('.' + std::to_string(device.enterprise));
  if (in.Overran() || !ours || scope != "DEFAULT") return std::nullopt;

  const std::string attributes = SlpAttributes(device, tags, form);
  ByteWriter rest, out;
  rest.U16(0).U24(0).U16(xid).U16(language.size()).Text(language);
  rest.U16(0).U16(attributes.size()).Text(attributes).U8(0);
  // The length covers the whole message, including the 5 bytes of version, function and the length
  // itself. The rest is therefore written first, to know its size.
  return out.U8(kSlpVersion).U8(kAttributeReply).U24(5 + rest.Position()).Put(rest.Written()).Take();
}

void SetNamedHostFault(std::string_view name, const std::string& ownAddress, NetFaults& faults) {
  if (name == "search-flood") faults.searchFlood = true;
  if (name == "slp-empty-first") faults.slpEmptyFirst = true;
  if (name == "slp-bad-mac") faults.slpBadMac = true;
  if (name == "reply-other-port") faults.replyOtherPort = true;
  if (name != "reply-other-address") return;
  // ParseAddress would take an empty text as 0, and the reply would then come from a meaningless
  // neighbor of it.
  if (ownAddress.empty()) throw std::runtime_error("reply-other-address needs the device's own address (--listen)");
  // Adds in host order and converts back, so a last part of 255 carries into the one before it.
  const in_addr next{htonl(ParseAddress(ownAddress) + 1)};
  char text[INET_ADDRSTRLEN];
  faults.replyOtherAddress = inet_ntop(AF_INET, &next, text, sizeof text);
}

std::vector<NetDevice> NumberedDevices(int count, const std::string& firstAddress) {
  std::vector<NetDevice> devices(count);
  for (int i = 0; i < count; ++i) {
    // Counting up also carries: a first address ending in 250 gives device 10 the ending 4, with
    // the part before it one higher.
    const in_addr address{htonl(ParseAddress(firstAddress) + i)};
    char text[INET_ADDRSTRLEN];
    devices[i].address = inet_ntop(AF_INET, &address, text, sizeof text);
    // The last two bytes hold the index, 1 and 44 for device 300, which keeps the MAC addresses of
    // up to 65536 devices apart.
    devices[i].mac[4] = i >> 8;
    devices[i].mac[5] = i;
  }
  return devices;
}

}  // namespace sim
