/*
 * Moves the process into a network namespace of its own, with loopback and a pair of joined links,
 * the near one carrying kOwnNetworkAddress. A user other than root first enters a user namespace,
 * which gives the right to do so. The links and the address are then made through netlink
 * requests, sent and acknowledged one by one, and brought up through ioctl on a second socket.
 * Both sockets are opened after the move, because a socket stays in the network where it was made.
 * When a step is refused, an exception ends the work, and namespaces already entered are not left
 * again.
 */
#include "sim/runner/own_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNear = "olvex0";  // This machine's side, with the address.
// The other end of the pair. It gets no address, but must be up too, since a veth link runs only
// while its peer is up.
constexpr const char* kFar = "olvex1";
constexpr std::uint8_t kPrefixLength = 24;
// A new link runs within milliseconds; a loaded machine was seen to take a second or two.
constexpr auto kLinkPatience = 20s;
constexpr std::size_t kLargestAnswer = 8192;

// The default argument reads errno at the moment of the call. Ask passes its own number where the
// error came inside an answer and errno says nothing about it.
[[noreturn]] void Refused(const std::string& what, int error = errno) {
  throw std::runtime_error("the network printer answers only inside a network of its own, and " + what + " failed (" +
                           std::strerror(error) + "); give it an address with --listen instead");
}

void Write(const std::string& file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  // The kernel judges the text when it is written, so it is flushed before the check; otherwise a
  // refusal would show only in the destructor, unnoticed.
  out.flush();
  if (!out) Refused("writing " + file);
}

// Netlink speaks in the machine's own byte order. An attribute is its length, its type and its value, padded to four
// bytes; a nested one holds further attributes as its value.
constexpr std::size_t kAttributeHeader = 4;
constexpr std::size_t kMessageHeader = 16;

// Rounds up to a multiple of four with zeros: 11 bytes become 12, and 12 stay 12.
platform::Bytes Padded(platform::Bytes bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4);
  return bytes;
}

// The stored length leaves out the padding: "olvex0" with its ending zero is 7 bytes, so the
// length says 11 while the attribute takes up 12.
platform::Bytes Attribute(std::uint16_t type, platform::ByteSpan value) {
  platform::ByteWriter out(std::endian::native);
  out.U16(static_cast<std::uint16_t>(kAttributeHeader + value.size())).U16(type).Put(value);
  return Padded(out.Take());
}

platform::Bytes Attribute(std::uint16_t type, std::string_view name) {
  platform::ByteWriter zeroEnded;
  zeroEnded.Text(name).U8(0);
  return Attribute(type, zeroEnded.Written());
}

// Adds no padding, so the parts must already be multiples of four bytes long. It copies them,
// which lets callers pass temporaries.
platform::Bytes Joined(std::initializer_list<platform::ByteSpan> parts) {
  platform::ByteWriter out;
  for (const platform::ByteSpan part : parts) out.Put(part);
  return out.Take();
}

// The fixed part of a link's message: any family, no index, no flags.
platform::Bytes NoLink() {
  platform::ByteWriter out(std::endian::native);
  out.U8(AF_UNSPEC).U8(0).U16(0).I32(0).U32(0).U32(0);
  return out.Take();
}

// Sends one request and waits for its acknowledgement. As no second request is ever under way, the
// sequence number can stay 1. NLM_F_EXCL makes a link or address that already exists an error
// instead of reusing it.
void Ask(const platform::Descriptor& link, std::uint16_t type, platform::ByteSpan body, const std::string& what) {
  platform::ByteWriter out(std::endian::native);
  out.U32(static_cast<std::uint32_t>(kMessageHeader + body.size()))
      .U16(type)
      .U16(NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL)
      .U32(1)
      .U32(0)
      .Put(body);
  const platform::Bytes request = out.Take();
  if (send(link.Get(), request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) Refused(what);
  platform::Bytes answer(kLargestAnswer);
  const ssize_t got = recv(link.Get(), answer.data(), answer.size(), 0);
  if (got < 0) Refused(what);
  answer.resize(static_cast<std::size_t>(got));
  // The acknowledgement: a header of type NLMSG_ERROR, then the error number, 0 when the request was done.
  platform::ByteReader in(answer, std::endian::native);
  in.U32();
  const std::uint16_t answerType = in.U16();
  // The length and type read so far are 6 of the header's 16 bytes; the flags, sequence number and
  // port are passed over.
  in.Skip(kMessageHeader - 6);
  const std::int32_t error = in.I32();
  if (in.Overran() || answerType != NLMSG_ERROR) Refused(what, EPROTO);
  // The kernel sends the error negated: -17 stands for EEXIST, 17.
  if (error != 0) Refused(what, -error);
}

void AddLinkPair(const platform::Descriptor& link) {
  // Built from the inside out: the peer's message goes into the data of the kind "veth", and that
  // into the near link's message. One request thus makes both ends.
  const platform::Bytes peer = Joined({NoLink(), Attribute(IFLA_IFNAME, std::string_view(kFar))});
  const platform::Bytes kind = Joined({Attribute(IFLA_INFO_KIND, std::string_view("veth")),
                                       Attribute(IFLA_INFO_DATA, Attribute(VETH_INFO_PEER, peer))});
  const platform::Bytes body =
      Joined({NoLink(), Attribute(IFLA_IFNAME, std::string_view(kNear)), Attribute(IFLA_LINKINFO, kind)});
  Ask(link, RTM_NEWLINK, body, "making its pair of links");
}

void AddAddress(const platform::Descriptor& link) {
  in_addr address{};
  inet_pton(AF_INET, kOwnNetworkAddress, &address);
  const platform::ByteSpan bytes(reinterpret_cast<const std::uint8_t*>(&address), sizeof address);
  platform::ByteWriter head(std::endian::native);
  // The index exists only once AddLinkPair has made the link, so that call comes first.
  head.U8(AF_INET).U8(kPrefixLength).U8(0).U8(RT_SCOPE_UNIVERSE).U32(if_nametoindex(kNear));
  const platform::Bytes body = Joined({head.Written(), Attribute(IFA_LOCAL, bytes), Attribute(IFA_ADDRESS, bytes)});
  Ask(link, RTM_NEWADDR, body, "giving its link an address");
}

void BringUp(const platform::Descriptor& control, const char* name) {
  ifreq request{};
  // Copies at most 15 of the 16 bytes; the zeroed request supplies the ending zero.
  std::strncpy(request.ifr_name, name, sizeof request.ifr_name - 1);
  request.ifr_flags = IFF_UP;
  if (ioctl(control.Get(), SIOCSIFFLAGS, &request) != 0) Refused(std::string("bringing up ") + name);
}

// Up is what BringUp asked for, running is what the link has reached; both are needed. A failed
// query counts as not running, so it ends in the timeout below.
bool Running(const platform::Descriptor& control, const char* name) {
  ifreq request{};
  std::strncpy(request.ifr_name, name, sizeof request.ifr_name - 1);
  constexpr short kReady = IFF_UP | IFF_RUNNING;
  return ioctl(control.Get(), SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & kReady) == kReady;
}

}  // namespace

void EnterOwnNetwork() {
  // Read before unshare: in the new user namespace, until the maps are written, these calls give
  // the overflow id instead.
  const uid_t user = geteuid();
  const gid_t group = getegid();
  if (user != 0) {
    if (unshare(CLONE_NEWUSER) != 0) Refused("making a user namespace");
    // The command keeps this user's id inside, so that its files stay the user's.
    Write("/proc/self/setgroups", "deny");
    // The fields are the id inside, the id outside and how many: "1000 1000 1" maps user 1000 to
    // itself and nobody else.
    Write("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1");
    // Without root's rights the kernel takes this map only after setgroups has been denied, so
    // that write has to come first.
    Write("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
  }
  if (unshare(CLONE_NEWNET) != 0) Refused("making a network namespace");

  const platform::Descriptor control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const platform::Descriptor link(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!control || !link) Refused("opening the network's controls");
  BringUp(control, "lo");
  AddLinkPair(link);
  AddAddress(link);
  BringUp(control, kNear);
  BringUp(control, kFar);
  const auto deadline = std::chrono::steady_clock::now() + kLinkPatience;
  while (!(Running(control, "lo") && Running(control, kNear) && Running(control, kFar))) {
    // ETIMEDOUT is passed because errno would hold whatever an earlier call left there.
    if (std::chrono::steady_clock::now() > deadline) Refused("waiting for its links to run", ETIMEDOUT);
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace sim
