// Datagrams of the setup protocol, built and read field by field as a test writes them from the protocol's layouts.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "netsetup/base/api/digests.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"
#include "sim/netdevice/api/setup_device.h"

namespace datagram {

inline constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x01};

// The printer that the tests talk to, with kMac, at the address.
inline sim::SetupDevice Device(sim::SetupProfile profile = {}, const std::string& address = "192.0.2.20") {
  return sim::SetupDevice(kMac, address, "Sim Printer", true, std::move(profile));
}

inline platform::Bytes MacBytes(const std::array<std::uint8_t, 6>& mac = kMac) {
  return platform::Bytes(mac.begin(), mac.end());
}

inline platform::Bytes Joined(platform::Bytes first, const platform::Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The MD5 digest of the text in lower-case hex, as a password travels when it is hashed.
inline std::string Md5Hex(std::string_view text) {
  COVMD5 md5;
  md5.MakeMessageDigest(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", md5.GetMessageDigest()[i]);
    hex += pair;
  }
  return hex;
}

struct Reply {
  std::uint8_t number = 0;
  std::uint16_t result = 0;
  std::uint16_t length = 0;
  platform::Bytes data;  // As it came, still protected.
};

inline platform::Bytes Request(char letter, std::uint8_t type, std::uint16_t function, const platform::Bytes& data = {},
                               std::uint8_t number = 0, std::uint16_t length = 0xFFFF) {
  platform::ByteWriter out;
  out.Text("OLVEX").U8(letter).U8(type).U8(number).U16(function).U16(0);
  out.U16(length == 0xFFFF ? data.size() : length).Put(data);
  return out.Take();
}

// An answer from its device number on: the request's function again, the result, the length and the data.
inline Reply ReadFromNumber(platform::ByteReader& in, const platform::Bytes& request) {
  Reply reply;
  reply.number = in.U8();
  EXPECT_EQ(in.U16(), request[8] << 8 | request[9]);
  reply.result = in.U16();
  reply.length = in.U16();
  const platform::ByteSpan rest = in.Rest();
  reply.data.assign(rest.begin(), rest.end());
  return reply;
}

inline std::optional<Reply> Ask(sim::SetupDevice& device, const platform::Bytes& request) {
  const std::optional<platform::Bytes> answer = device.Answer(request);
  if (!answer) return std::nullopt;
  platform::ByteReader in(*answer);
  EXPECT_EQ(in.Text(5), "OLVEX");
  EXPECT_EQ(in.U8(), request[5] + 0x20);
  EXPECT_EQ(in.U8(), request[6]);
  return ReadFromNumber(in, request);
}

// An answer to a request sent to all, read as the one to a single device.
inline std::optional<Reply> AskAll(sim::SetupDevice& device, const platform::Bytes& request) {
  const std::optional<platform::Bytes> answer = device.Answer(request, true);
  if (!answer) return std::nullopt;
  platform::ByteReader in(*answer);
  in.Skip(7);
  return ReadFromNumber(in, request);
}

inline platform::Bytes LockData(std::uint8_t mode, std::string_view password, std::uint16_t seconds = 0) {
  return platform::ByteWriter().U8(mode).U16(seconds).U16(password.size()).Text(password).Take();
}

// The word protection, written here from its rule with the device's tables.
inline platform::Bytes WordProtection(platform::Bytes data, bool protect,
                                      const std::array<std::uint8_t, 6>& mac = kMac) {
  const std::uint16_t key = mac[4] << 8 | mac[5];
  const unsigned count = sim::DeviceProtectionTables().rotationCounts[key % 8];
  if (data.size() % 2) data.push_back(0);
  for (std::size_t i = 0; i < data.size(); i += 2) {
    std::uint16_t word = data[i] << 8 | data[i + 1];
    if (protect) {
      word ^= key;
      word = static_cast<std::uint16_t>(word << count | word >> (16 - count));
    } else {
      word = static_cast<std::uint16_t>(word >> count | word << (16 - count));
      word ^= key;
    }
    data[i] = word >> 8;
    data[i + 1] = word & 0xFF;
  }
  return data;
}

// The stream protection, written here from its rule with the device's tables; both directions alike.
inline platform::Bytes StreamProtection(platform::Bytes data) {
  const netsetup::OVPCProtectionTables tables = sim::DeviceProtectionTables();
  std::uint8_t key[32];
  for (int group = 0; group < 8; ++group) {
    for (int k = 0; k < 4; ++k)
      key[4 * (tables.indexTable[group] % 8) + k] = tables.keySeeds[8 * group + 2 * k + group % 2];
  }
  COVARC4 cipher;
  cipher.Initialize(key, 32);
  platform::Bytes skip(1536);
  cipher.Encrypt(skip.data(), skip.data(), 1536);
  cipher.Encrypt(data.data(), data.data(), static_cast<std::int32_t>(data.size()));
  return data;
}

// Sends a request from the client's socket to the setup port of `to`.
inline void Send(const platform::Descriptor& client, const std::string& to, const platform::Bytes& request) {
  const sockaddr_in address{AF_INET, htons(3289), {inet_addr(to.c_str())}};
  sendto(client.Get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// Every datagram that comes until none has for `quiet`, by sender (the last of each).
inline std::map<std::string, platform::Bytes> Collect(const platform::Descriptor& client,
                                                      std::chrono::milliseconds quiet) {
  std::map<std::string, platform::Bytes> replies;
  for (pollfd wait{client.Get(), POLLIN, 0}; poll(&wait, 1, static_cast<int>(quiet.count())) == 1;) {
    platform::Bytes reply(600);
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    reply.resize(std::max<ssize_t>(
        0, recvfrom(client.Get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&sender), &size)));
    replies[inet_ntoa(sender.sin_addr)] = reply;
  }
  return replies;
}

// Every answer within a short while, by sender.
inline std::map<std::string, platform::Bytes> Exchange(const platform::Descriptor& client, const std::string& to,
                                                       const platform::Bytes& request) {
  Send(client, to, request);
  return Collect(client, std::chrono::milliseconds(200));
}

}  // namespace datagram
