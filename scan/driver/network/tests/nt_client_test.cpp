// The NT client against a pipe that replays a server's bytes: the framing, the parameter block, acknowledgements,
// triggers and the connect exchange, and replies that no server should send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "scan/driver/network/is_pipe.h"
#include "scan/driver/network/net_link.h"
#include "scan/driver/network/nt_client.h"

namespace PMDD {
namespace {

using platform::Bytes;
using testing::ElementsAre;

// The far end of the pipe: what the server will send, and what the client wrote.
struct FakePipe {
  std::deque<std::uint8_t> incoming;
  Bytes written;
  std::int16_t failure = 11;  // what a read past the end reports
  std::int16_t lastError = 0;
  std::int16_t interfaceType = 4;
  int opens = 0;
  bool aborted = false;  // as the real pipe after an abort: every transfer fails on that connection
};
FakePipe g_pipe;

PipeEntries FakeEntries() {
  return {.init = [](RegInfo*) {},
          .abort = [] { g_pipe.aborted = true; },
          .open =
              [] {
                ++g_pipe.opens;
                return true;
              },
          .close = [] {},
          .read =
              [](std::uint8_t* buffer, std::int32_t length) {
                if (g_pipe.aborted) {
                  g_pipe.lastError = 9;
                  return false;
                }
                if (g_pipe.incoming.size() < static_cast<std::size_t>(length)) {
                  g_pipe.lastError = g_pipe.failure;
                  return false;
                }
                for (std::int32_t i = 0; i < length; ++i) {
                  buffer[i] = g_pipe.incoming.front();
                  g_pipe.incoming.pop_front();
                }
                return true;
              },
          .write =
              [](const std::uint8_t* buffer, std::int32_t length) {
                if (g_pipe.aborted) {
                  g_pipe.lastError = 9;
                  return false;
                }
                g_pipe.written.insert(g_pipe.written.end(), buffer, buffer + length);
                return true;
              },
          .readStatus = [] { return static_cast<std::uint8_t>(!g_pipe.incoming.empty()); },
          .portDescription =
              [](PortDescription* port) {
                *port = {.interfaceType = g_pipe.interfaceType};
                return true;
              },
          .lastError = [] { return g_pipe.lastError; }};
}

Bytes Packet(std::uint8_t code, const Bytes& payload, std::uint8_t flags = 0, std::uint32_t length = ~0u) {
  platform::ByteWriter out;
  out.U8('N').U8('T').U8(code).U8(0).U8(flags).U8(12);
  out.U32(length == ~0u ? static_cast<std::uint32_t>(payload.size()) : length).U16(0).Put(payload);
  return out.Take();
}

class NtClient : public testing::Test {
 protected:
  NtClient() { net::g_lScanServerSupportFunction = net::kKeepAlive | net::kScanControl | net::kExtendedCommands; }

  void Serve(const Bytes& bytes) { g_pipe.incoming.insert(g_pipe.incoming.end(), bytes.begin(), bytes.end()); }
  Bytes Written() { return std::exchange(g_pipe.written, {}); }

  // Before the device, which asks the pipe what it is as soon as it is made.
  bool freshPipe_ = [] {
    g_pipe = {};
    return true;
  }();
  OwnedRegInfo reg_;
  NetDevice device_{*reg_.Get(), FakeEntries()};
  NetClient client_{&device_};
  CErrorHandler error_;
};

TEST_F(NtClient, GathersSettingsIntoOneBlockThatGoesOutBeforeTheStart) {
  const std::uint8_t color[] = {0x02};
  EXPECT_TRUE(client_.SendEscCode('C', color));
  EXPECT_TRUE(client_.CheckAck());
  const std::uint8_t shortResolution[] = {1, 2};
  EXPECT_FALSE(client_.SendEscCode('R', shortResolution));
  EXPECT_EQ(client_.GetLastError(), kPMErrBadParameter);
  for (const std::uint8_t level : {3, 9}) EXPECT_TRUE(client_.SendEscCode('L', ByteSpan(&level, 1)));
  Bytes table(257, 7);
  table[0] = 'g';
  EXPECT_TRUE(client_.SendEscCode('z', table));
  EXPECT_TRUE(Written().empty());

  const ByteSpan block = client_.ParameterBlock().Bytes();
  EXPECT_THAT(block.first(12), ElementsAre('N', 'T', 2, 0, 0, 12, 0, 0, 4, 0x98, 0, 0));
  EXPECT_EQ(block[12], 0x02);
  EXPECT_EQ(block[21], 0x02);
  EXPECT_EQ(block[28], 9);
  EXPECT_EQ(block[18], 0x02);
  EXPECT_EQ(block[420], 7);
  EXPECT_EQ(block[52], 0);

  Serve(Packet(0x82, Bytes(8, 0)));
  EXPECT_TRUE(client_.SendEscCode('G', {}));
  const Bytes sent = Written();
  ASSERT_EQ(sent.size(), 1188u + 14);
  EXPECT_THAT(Bytes(sent.end() - 14, sent.end()), ElementsAre('N', 'T', 1, 0, 0, 12, 0, 0, 0, 2, 0, 0, kEsc, 'G'));
  // The next start sends no block: nothing was gathered since.
  EXPECT_TRUE(client_.SendEscCode('G', {}));
  EXPECT_EQ(Written().size(), 14u);
}

// A refusal that was read whole keeps the connection; a status of another length, whose bytes were not read, breaks it
// off, so that they are not taken for the next answer.
TEST_F(NtClient, ARejectedOrMisshapenBlockStatusFailsTheStart) {
  const struct {
    Bytes status;
    std::uint32_t result;
    bool aborted;
  } cases[] = {{Packet(0x82, {0, 0, 1, 0, 0, 0, 0, 0}), kPMErrBlockRejected, false},
               {Packet(0x82, Bytes(9, 0)), kPMErrBadLength, true},
               {Packet(0x82, Packet(0x81, {2, 0, 4, 0, 0xEE, 0xEE})), kPMErrBadLength, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.size());
    g_pipe = {};  // the connection that the host opens again
    const std::uint8_t color[] = {0x02};
    ASSERT_TRUE(client_.SendEscCode('C', color));
    Serve(c.status);
    EXPECT_FALSE(client_.SendFSCode('W', Bytes(64)));
    EXPECT_EQ(client_.GetLastError(), c.result);
    EXPECT_EQ(g_pipe.aborted, c.aborted);
  }
}

// What each acknowledgement means, after what came before it.
struct AckCase {
  const char* name;
  bool fs;
  Bytes before;  // image packets that the server had under way
  std::uint8_t ack;
  std::uint32_t error;
};

class Acknowledgement : public NtClient, public testing::WithParamInterface<AckCase> {};
INSTANTIATE_TEST_SUITE_P(
    Case, Acknowledgement,
    testing::Values(AckCase{"EscAck", false, {}, kAck, kPMNoError}, AckCase{"EscNak", false, {}, kNak, kPMErrNoLines},
                    AckCase{"FsNakRefusesTheParameters", true, {}, kNak, kPMErrNoLines},
                    AckCase{"FsOtherByte", true, {}, 0x41, kPMNoError},
                    AckCase{"NakAfterTheLastBlock", false, Packet(0x83, {2, 0x20, 1, 0, 1, 0, 9}), kNak, kPMNoError},
                    AckCase{"NakAfterAMiddleBlock", false, Packet(0x83, {2, 0x00, 1, 0, 1, 0, 9}), kNak,
                            kPMErrNoLines}),
    [](const auto& info) { return info.param.name; });

TEST_P(Acknowledgement, IsAcceptedOrRefused) {
  const AckCase& c = GetParam();
  ASSERT_TRUE(c.fs ? client_.SendFSCode('W', Bytes(64)) : client_.SendEscCode('e', Bytes{1}));
  Serve(c.before);
  Serve(Packet(c.fs ? 0x88 : 0x81, {c.ack}));
  EXPECT_EQ(client_.CheckAck(), c.error == kPMNoError);
  EXPECT_EQ(client_.GetLastError(), c.error);
}

TEST_F(NtClient, AnyAnswerToCancelInTheExtendedCommandsEndsThePage) {
  ASSERT_TRUE(client_.SendFSCode('G', {}));
  Serve(Packet(0x89, Bytes(100, 1)));
  Serve(Packet(0x81, {kNak}));
  EXPECT_TRUE(client_.SendAck(kCan));
  const Bytes sent = Written();
  EXPECT_THAT(Bytes(sent.end() - 4, sent.end()), ElementsAre(1, 0, 0, kCan));
}

TEST_F(NtClient, AcknowledgementsOfNoneOrThreeBytesAreMalformed) {
  for (const Bytes& ack : {Bytes{}, Bytes{kAck, 0, 0}}) {
    ASSERT_TRUE(client_.SendEscCode('e', Bytes{1}));
    Serve(Packet(0x81, ack));
    EXPECT_FALSE(client_.CheckAck());
    EXPECT_EQ(client_.GetLastError(), kPMErrBadLength);
    g_pipe = {};  // the connection that the host opens again
  }
}

TEST_F(NtClient, OnlyCancelWaitsForAnAnswer) {
  EXPECT_TRUE(client_.SendAck(kAck));
  EXPECT_TRUE(Written().empty());
  EXPECT_TRUE(client_.SendAck(kNak));
  EXPECT_THAT(Written(), ElementsAre('N', 'T', 1, 0, 0, 12, 0, 0, 0, 1, 0, 0, kNak));
  EXPECT_FALSE(client_.SendAck(kCan));  // nothing answers
}

TEST_F(NtClient, TriggersAmidReplies) {
  // Trigger 3 is the scanner's stop key, which matters only while image data is awaited.
  ASSERT_TRUE(client_.SendEscCode('F', {}));
  Serve(Packet(0x84, {3}));
  Serve(Packet(0x81, {2, 0, 4, 0, 0xAA, 0xBB}));
  std::array<std::uint8_t, 4> header{};
  EXPECT_TRUE(client_.Read(header));
  EXPECT_THAT(header, ElementsAre(2, 0, 4, 0));

  ASSERT_TRUE(client_.SendEscCode('G', {}));
  Written();
  Serve(Packet(0x84, {3}));
  std::array<std::uint8_t, 6> block{};
  EXPECT_FALSE(client_.Read(block));
  EXPECT_EQ(client_.GetLastError(), kPMErrStoppedAtScanner);

  ASSERT_TRUE(client_.SendEscCode('F', {}));
  Serve(Packet(0x84, {4}));
  EXPECT_FALSE(client_.Read(header));
  EXPECT_EQ(client_.GetLastError(), kPMErrNoLines);

  // Trigger 1 asks the client to tell the server that it scans.
  ASSERT_TRUE(client_.SendEscCode('e', Bytes{1}));
  Written();
  Serve(Packet(0x84, {1}));
  Serve(Packet(0x81, {kAck}));
  EXPECT_TRUE(client_.CheckAck());
  EXPECT_THAT(Written(), ElementsAre('N', 'T', 0x11, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 2));
}

TEST_F(NtClient, RepliesAreTakenOnlyAsFarAsTheyGo) {
  // Too short for a reply, and a length that would have the client hold four gigabytes.
  for (const Bytes& reply : {Packet(0x81, {2, 0, 4, 0, 1}), Packet(0x81, {}, 0, 0xFFFFFFFF)}) {
    ASSERT_TRUE(client_.SendEscCode('I', {}));
    Serve(reply);
    std::array<std::uint8_t, 4> header{};
    EXPECT_FALSE(client_.Read(header));
    EXPECT_EQ(client_.GetLastError(), kPMErrBadLength);
    g_pipe = {};  // the connection that the host opens again
  }
  // A caller that asks for more than the reply holds gets nothing from beyond it.
  ASSERT_TRUE(client_.SendEscCode('I', {}));
  Serve(Packet(0x81, {2, 0, 8, 0, 1, 2}));
  std::array<std::uint8_t, 4> header{};
  EXPECT_TRUE(client_.Read(header));
  std::array<std::uint8_t, 8> data{};
  EXPECT_FALSE(client_.Read(data));
  EXPECT_EQ(client_.GetLastError(), kPMErrBadLength);
}

// A packet refused before its end was read leaves the rest of it on the connection. Nothing of that rest may be taken
// for the answer to the next command: the connection is given up, as after a reply that came too late.
TEST_F(NtClient, APacketRefusedPartWayBreaksTheConnectionOff) {
  const Bytes forged = Packet(0x81, {2, 0, 4, 0, 0xEE, 0xEE});
  Bytes badMagic = Packet(0x81, {});
  badMagic[1] = 'X';
  badMagic.insert(badMagic.end(), forged.begin(), forged.end());
  struct Case {
    const char* name;
    Bytes served;
    bool framed;  // a framed reply, else the answer to a cancel
    std::uint32_t error;
  };
  const Case cases[] = {
      {"unknown code", Packet(0x85, forged), true, kPMErrUnexpectedReply},
      {"reply too short", Packet(0x81, {2, 0, 4}), true, kPMErrBadLength},
      {"trigger of two bytes", Packet(0x84, {3, 3}), true, kPMErrBadLength},
      {"wrong magic", badMagic, true, kPMErrBadReplyHeader},
      {"answer of three bytes", Packet(0x81, {kAck, 0, 0}), false, kPMErrBadLength},
      {"unknown code", Packet(0x86, Packet(0x81, {kAck})), false, kPMErrUnexpectedReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_pipe = {};
    ASSERT_TRUE(client_.SendEscCode('I', {}));
    Serve(c.served);
    // What the server sends next, which is no answer to the command that follows either.
    Serve(c.framed ? forged : Packet(0x81, {kAck}));
    std::array<std::uint8_t, 4> header{};
    if (c.framed) {
      EXPECT_FALSE(client_.Read(header));
    } else {
      EXPECT_FALSE(client_.SendAck(kCan));
    }
    EXPECT_EQ(client_.GetLastError(), c.error);
    EXPECT_TRUE(g_pipe.aborted);
    client_.SendEscCode('I', {});
    EXPECT_FALSE(client_.Read(header));
    EXPECT_THAT(header, ElementsAre(0, 0, 0, 0));
  }
}

// The answer to the image-scan-control query is read whatever its magic; a length that it cannot have leaves part
// of the packet unread, and the connection is given up before that part is taken for another answer.
TEST_F(NtClient, TheScanControlAnswerIsReadWhateverItsMagicAndWithinItsLength) {
  const auto withMagic = [](Bytes packet, char second) {
    packet[1] = static_cast<std::uint8_t>(second);
    return packet;
  };
  struct Case {
    const char* name;
    Bytes served;
    bool ok;
    std::array<std::uint8_t, 2> result;
  };
  const Case cases[] = {
      {"two bytes", Packet(0x11, {0x12, 0x34}), true, {0x12, 0x34}},
      {"another magic", withMagic(Packet(0x11, {0x56, 0x78}), 'X'), true, {0x56, 0x78}},
      {"fourteen bytes", Packet(0x11, Bytes(14, 9)), true, {9, 9}},
      {"a trigger instead", Packet(0x84, {3}), false, {}},
      {"fifteen bytes", Packet(0x11, Bytes(15, 9)), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_pipe = {};
    Serve(c.served);
    stScanServerControlFormat control{.control = 0};
    EXPECT_EQ(client_.ImageScanControl(&control), c.ok);
    EXPECT_THAT(Written(), ElementsAre('N', 'T', 0x11, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 0));
    EXPECT_EQ(client_.GetLastError(), c.ok ? kPMNoError : kPMErrBadLength);
    EXPECT_EQ(g_pipe.aborted, !c.ok);
    if (c.ok) {
      EXPECT_EQ(control.result, c.result);
    }
  }
}

TEST_F(NtClient, KeepAliveGoesOutOnlyAfterSilence) {
  client_.SetKeepConnect();
  ASSERT_TRUE(client_.SendEscCode('e', Bytes{1}));
  Written();
  EXPECT_TRUE(client_.SendKeepConnect());
  EXPECT_TRUE(Written().empty());
  client_.SetKeepConnect();
  EXPECT_TRUE(client_.SendKeepConnect());
  EXPECT_THAT(Written(), ElementsAre('N', 'T', 0x10, 0, 0, 12, 0, 0, 0, 0, 0, 0));
}

struct ConnectCase {
  Bytes reply;
  std::uint32_t result;
  std::uint32_t capabilities;
  const char* text;
};

class Connect : public NtClient, public testing::WithParamInterface<ConnectCase> {};
INSTANTIATE_TEST_SUITE_P(Case, Connect,
                         testing::Values(ConnectCase{Packet(0x80, {1, 0, 0}), 0, 0, "old"},
                                         ConnectCase{Packet(0x80, {1, 1, 0}), 0, 1, "old"},
                                         ConnectCase{Packet(0x80, {1, 2, 0}, 0x80), 0, 7, "old"},
                                         ConnectCase{Packet(0x80, {1, 0x10, 0}, 0x80), 129, 7, "old"},
                                         ConnectCase{Packet(0x80, {0, 0xFF, 0}), 130, 0, "old"},
                                         ConnectCase{Packet(0x80, {1, 0, 1, 192, 0, 2, 7}), 136, 99, "192.0.2.7"},
                                         ConnectCase{Packet(0x80, {1, 0, 3, 'P', 'C'}), 138, 99, "oldPC"},
                                         ConnectCase{Packet(0x80, {1, 0, 66}), 145, 99, "old"},
                                         // Replies that are too short for what they announce.
                                         ConnectCase{Packet(0x80, {1, 0, 1, 192, 0, 2}), 169, 99, "old"},
                                         ConnectCase{Packet(0x80, {1, 0}), 169, 99, "old"},
                                         ConnectCase{Packet(0x80, Bytes(132, 0)), 169, 99, "old"},
                                         ConnectCase{Bytes{'I', 'S', 0x80, 0, 0, 12, 0, 0, 0, 3, 0, 0, 1, 0, 0}, 166,
                                                     99, "old"}));

TEST_P(Connect, ReportsVersionStatusAndCapabilities) {
  net::g_lScanServerSupportFunction = 99;
  Serve(GetParam().reply);
  char text[256] = "old";
  EXPECT_EQ(client_.NetworkConnect(text), GetParam().result);
  EXPECT_EQ(net::g_lScanServerSupportFunction, GetParam().capabilities);
  EXPECT_STREQ(text, GetParam().text);
}

TEST_F(NtClient, AReconnectedPipeSkipsTheGreeting) {
  Serve(Packet(0x80, {1, 0, 0}));
  EXPECT_TRUE(client_.Open());
  EXPECT_TRUE(client_.Open());  // open already
  EXPECT_EQ(g_pipe.opens, 1);
  EXPECT_TRUE(g_pipe.incoming.empty());
}

Bytes IsPacket(std::uint8_t type, std::uint8_t subType, const Bytes& payload, std::uint8_t flags = 0) {
  platform::ByteWriter out;
  out.U8('I').U8('S').U8(type).U8(subType).U8(flags).U8(12).U32(static_cast<std::uint32_t>(payload.size()));
  out.U16(0).Put(payload);
  return out.Take();
}

// The second protocol's packets on the same pipe: the greeting and the job start are held to their sizes.
TEST_F(NtClient, IsPacketsOnThePipeRefuseMisshapenGreetingsAndJobReplies) {
  isd::UserInfoList users{};
  std::uint32_t flags = 0;
  {
    IsPipeTransport transport(&device_);
    Serve(IsPacket(0x80, 0, Bytes(136, 0)));
    EXPECT_EQ(transport.Open(&flags, &users), net::kWrongLength);
  }
  g_pipe.incoming.clear();
  {
    IsPipeTransport transport(&device_);
    Serve(IsPacket(0x80, 0, {1, 2, 128, 0, 0, 2, 0, 4, 192, 0, 2, 7, 9, 1, 0}));
    EXPECT_EQ(transport.Open(&flags, &users), net::kInUse);
    ASSERT_EQ(users.count, 1u);
    EXPECT_STREQ(users.users[0].name, "192.0.2.7");
  }
  {
    IsPipeTransport transport(&device_);
    Serve(IsPacket(0x80, 0, {1, 2, 0, 0, 0, 0}, 0x30));
    ASSERT_EQ(transport.Open(&flags, &users), net::kOk);
    EXPECT_EQ(flags, 1u);
    Serve(IsPacket(0xA1, 0, {}));
    EXPECT_EQ(transport.SendJobStartCommand(300), net::kWrongLength);
    Written();
    Serve(IsPacket(0xA1, 0, {kAck}));
    EXPECT_EQ(transport.SendJobStartCommand(300), net::kOk);
    EXPECT_THAT(Written(), ElementsAre('I', 'S', 0x21, 0, 0, 12, 0, 0, 0, 7, 0, 0, 1, 0xA0, 4, 0, 0, 1, 0x2C));
  }
}

TEST(NtDevice, APipeFailureWithoutAKnownNumberIsStillAFailure) {
  g_pipe = {};
  OwnedRegInfo reg;
  NetDevice device(*reg.Get(), FakeEntries());
  for (const std::int16_t number : {0, 99, 9}) {
    g_pipe = {.failure = number};
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(device.Read(bytes), number == 9 ? net::kConnectionLost : net::kFailed);
  }
}

TEST(NtDevice, RefusesALocalPipe) {
  g_pipe = {.interfaceType = 2};
  OwnedRegInfo reg;
  NetDevice device(*reg.Get(), FakeEntries());
  EXPECT_FALSE(device.IsInitialized());
  EXPECT_NE(device.Open(), net::kOk);
  EXPECT_EQ(g_pipe.opens, 0);
}

TEST_F(NtClient, TheLinkTurnsResultsIntoErrorWords) {
  NetLink link(std::make_unique<NetClient>(&device_), error_);
  EXPECT_EQ(link.GetSizeOfBuffer(), 65520u);
  std::array<std::uint8_t, 16> status{};
  EXPECT_FALSE(link.Send(command::kExtStatus) && link.Read(status));
  EXPECT_EQ(error_.GetError(), kPMErrNetFailure);  // the pipe timed out
}

// Triggers on the pipe: some are reported once the reply has come, the others end the read where they stand.
TEST_F(NtClient, IsTriggersOnThePipeEndTheReadAsTheirByteSays) {
  struct Case {
    Bytes trigger;
    std::uint32_t word;
    bool replyRead;
  };
  const Case cases[] = {
      {{0x80}, kPMErrConnectionLost, true},       {{0xA0}, kPMErrServerStopped, false},
      {{0xFF}, kPMErrServerFailed, false},        {{7}, kPMErrNoLines, false},
      {{2, 0xFF}, kPMErrCancelledByServer, true}, {{2, 7}, kPMErrNoLines, true},
  };
  for (const Case& c : cases) {
    g_pipe.incoming.clear();
    NetClientIS client(&device_);
    Serve(IsPacket(0x80, 0, {1, 2, 0, 0, 0, 0}));
    Serve(IsPacket(0xA1, 0, {kAck}));
    ASSERT_TRUE(client.Open());
    Serve(IsPacket(0x90, 0, c.trigger));
    Serve(IsPacket(0xA0, 0, {1, 2, 3, 4}));
    std::array<std::uint8_t, 4> reply{};
    EXPECT_FALSE(client.Read(reply)) << int(c.trigger[0]);
    EXPECT_EQ(client.GetLastError(), c.word) << int(c.trigger[0]);
    EXPECT_EQ(g_pipe.incoming.empty(), c.replyRead) << int(c.trigger[0]);
  }
}

}  // namespace
}  // namespace PMDD
