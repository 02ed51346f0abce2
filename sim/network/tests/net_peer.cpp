// The other side of the simulated network scanner, for the tests of olvex-sim:
//   net_peer point SOURCE ADDRESS    points the user's settings of the data source at the address, as the settings
//                                    utility would
//   net_peer probe ADDRESS           sends a probe to port 1865 of the address (a broadcast or multicast one too), and
//                                    prints "ADDRESS PORT NAME MAC" for each answer within a second, sorted
//   net_peer nt ADDRESS PORT         prints the NT connect reply in hex, header and payload, and, when it accepts, the
//                                    payload of the reply to ESC f and the name in it
//   net_peer token ADDRESS PORT N    starts an IS job, opens the token inquiry with FS Y, asks "INFO" N times and ends
//                                    with "FIN "; prints the acknowledgement in hex, and each reply's header up to
//                                    "#---" and then its data block, zero bytes as "."
// Exits 1 when it cannot do that.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"

namespace {

using platform::Bytes;
using platform::Descriptor;

constexpr std::size_t kHeaderBytes = 12;

int PointSettings(const std::string& source, const std::string& address) {
  const platform::FileRef preferences = platform::FolderPath(platform::Folder::kPreferences);
  const auto folder = platform::EnsureFolder(preferences / kVendorFolderName / kSettingsFolderName / source);
  if (!folder) return 1;
  const auto file = platform::MakeFSSpec(*folder, kSettingsFileName);
  if (file.error != platform::kNoErr && file.error != platform::kFileNotFound) return 1;
  OlSettingPrefs record{};
  OlGetResSettingInfo(&*file, &record, true);  // makes a missing file
  record = {.version = kNewRecordVersion, .useNetwork = 1};
  record.addresses[0].Assign(address);
  return OlSetResSettingInfo(&*file, &record) ? 0 : 1;
}

std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> Resolve(const std::string& host, const std::string& port, int type) {
  const addrinfo hints{.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV, .ai_socktype = type};
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) found = nullptr;
  return {found, freeaddrinfo};
}

int Probe(const std::string& address) {
  const auto target = Resolve(address, "1865", SOCK_DGRAM);
  if (!target) return 1;
  const Descriptor socket(::socket(target->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  setsockopt(socket.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const timeval limit{.tv_sec = 1};
  setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  platform::ByteWriter probe;
  probe.Text("IS").U8(0x01).U8(0).U8(0).U8(kHeaderBytes).U32(0).U16(0);
  if (sendto(socket.Get(), probe.Written().data(), probe.Position(), 0, target->ai_addr, target->ai_addrlen) < 0) {
    return 1;
  }
  std::set<std::string> answers;
  for (;;) {
    std::array<std::uint8_t, 512> datagram{};
    sockaddr_storage sender{};
    socklen_t size = sizeof sender;
    const ssize_t count =
        recvfrom(socket.Get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sender), &size);
    if (count < 0) break;
    platform::ByteReader in(platform::ByteSpan(datagram).first(count));
    if (in.Text(2) != "IS" || in.U8() != 0x81) continue;
    in.Skip(9);
    const std::string name(in.Pascal()), mac(in.Pascal());
    char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
    getnameinfo(reinterpret_cast<sockaddr*>(&sender), size, host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    if (!in.Overran()) answers.insert(std::string(host) + " " + service + " " + name + " " + mac);
  }
  for (const std::string& answer : answers) std::printf("%s\n", answer.c_str());
  return 0;
}

bool Receive(int socket, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = recv(socket, bytes.data(), bytes.size(), 0);
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
}

// A whole packet, or nothing when the connection ends first.
Bytes Packet(int socket) {
  Bytes packet(kHeaderBytes);
  if (!Receive(socket, packet)) return {};
  platform::ByteReader header(packet);
  header.Skip(6);
  const std::uint32_t length = header.U32();
  if (length > 4096) return {};
  packet.resize(kHeaderBytes + length);
  return Receive(socket, std::span(packet).subspan(kHeaderBytes)) ? packet : Bytes{};
}

void PrintHex(const char* label, platform::ByteSpan bytes) {
  std::printf("%s", label);
  for (const std::uint8_t byte : bytes) std::printf(" %02x", byte);
  std::printf("\n");
}

int Nt(const std::string& address, const std::string& port) {
  const auto target = Resolve(address, port, SOCK_STREAM);
  if (!target) return 1;
  const Descriptor socket(::socket(target->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const timeval limit{.tv_sec = 5};
  setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (connect(socket.Get(), target->ai_addr, target->ai_addrlen) != 0) return 1;
  const Bytes greeting = Packet(socket.Get());
  if (greeting.empty()) return 1;
  PrintHex("connect", greeting);
  if (greeting.size() < kHeaderBytes + 3 || greeting[kHeaderBytes + 2] != 0) return 0;
  platform::ByteWriter request;
  request.Text("NT").U8(0x01).U8(0).U8(0).U8(kHeaderBytes).U32(2).U16(0).U8(0x1B).U8('f');
  send(socket.Get(), request.Written().data(), request.Position(), MSG_NOSIGNAL);
  const Bytes status = Packet(socket.Get());
  if (status.size() < kHeaderBytes) return 1;
  const platform::ByteSpan payload = platform::ByteSpan(status).subspan(kHeaderBytes);
  std::printf("status %zu bytes\n", payload.size());
  if (payload.size() >= 46) std::printf("name '%s'\n", std::string(platform::AsText(payload.subspan(30, 16))).c_str());
  return 0;
}

// Sends bytes to the scanner over IS, and asks for `reply` of them back.
bool Pass(int socket, std::string_view bytes, std::uint32_t reply) {
  platform::ByteWriter request;
  request.Text("IS").U8(0x20).U8(0).U8(0).U8(kHeaderBytes).U32(8 + bytes.size()).U16(0);
  request.U32(bytes.size()).U32(reply).Text(bytes);
  return send(socket, request.Written().data(), request.Position(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(request.Position());
}

// The scanner's bytes, gathered from data replies until there are `count`; fewer when it falls silent.
std::string Gather(int socket, std::uint32_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const Bytes packet = Packet(socket);
    if (packet.size() <= kHeaderBytes) break;
    if (packet[2] == 0xA0) bytes += platform::AsText(platform::ByteSpan(packet).subspan(kHeaderBytes));
  }
  return bytes;
}

std::string Shown(std::string text) {
  std::ranges::replace(text, '\0', '.');
  return text;
}

int Token(const std::string& address, const std::string& port, int count) {
  const auto target = Resolve(address, port, SOCK_STREAM);
  if (!target) return 1;
  const Descriptor socket(::socket(target->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const timeval limit{.tv_sec = 1};
  setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (connect(socket.Get(), target->ai_addr, target->ai_addrlen) != 0) return 1;
  const int s = socket.Get();
  if (Packet(s).empty()) return 1;
  platform::ByteWriter start;
  start.Text("IS").U8(0x21).U8(0).U8(0).U8(kHeaderBytes).U32(0).U16(0);
  send(s, start.Written().data(), start.Position(), MSG_NOSIGNAL);
  const Bytes started = Packet(s);
  if (started.size() < 3 || started[2] != 0xA1) return 1;

  if (!Pass(s,
            "\x1C"
            "Y",
            1))
    return 1;
  const std::string ack = Gather(s, 1);
  PrintHex("FS Y", platform::AsBytes(ack));
  for (int i = 0; i < count; ++i) {
    if (!Pass(s, "INFOx0000000", 0) || !Pass(s, "", 64)) return 1;
    const std::string header = Gather(s, 64);
    const std::size_t end = header.find("#---");
    if (header.size() < 64 || end == std::string::npos) {
      std::printf("header of %zu bytes: %s\n", header.size(), Shown(header).c_str());
      return 0;
    }
    const std::uint32_t length = std::stoul(header.substr(5, 7), nullptr, 16);
    std::string block;
    if (length > 4096) {
      block = "(too long to read)";
    } else if (length > 0 && Pass(s, "", length)) {
      block = Gather(s, length);
    }
    std::printf("%s %s\n", header.substr(0, end + 4).c_str(), Shown(block).c_str());
  }
  if (!Pass(s, "FIN x0000000", 0) || !Pass(s, "", 64)) return 1;
  std::printf("%s\n", Shown(Gather(s, 64)).substr(0, 16).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "point" && argc == 4) return PointSettings(argv[2], argv[3]);
  if (command == "probe" && argc == 3) return Probe(argv[2]);
  if (command == "nt" && argc == 4) return Nt(argv[2], argv[3]);
  if (command == "token" && argc == 5) return Token(argv[2], argv[3], std::atoi(argv[4]));
  std::fprintf(stderr,
               "usage: net_peer point SOURCE ADDRESS | probe ADDRESS | nt ADDRESS PORT | token ADDRESS PORT N\n");
  return 2;
}
