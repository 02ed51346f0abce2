/*
 * Drives a simulated configuration web service over real HTTP on the loopback address and checks
 * its answers as text. Small builders wrap a request body in a SOAP envelope, Post sends it on a
 * fresh connection and flattens the response, and the tests look for fragments in what came back.
 * One fixture tests the service by itself; the other joins it to the state of a simulated device,
 * so that a value written by UDP datagram can be read over HTTP and the other way round. Both
 * enter a private network before their first fixture is built, because the servers open in the
 * fixtures' member initialisers.
 */
#include "sim/netdevice/api/config_service.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/core/api/descriptor.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/tests/datagrams.h"
#include "tests/support/api/network.h"

namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kNs = sim::kServiceNamespace;
// As text this is 02:00:4F:4C:56:07, the form that the answers carry and that is appended to a
// password before hashing. The digests below spell it out, so they must change with it.
constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x07};

// Body and id go in unescaped, so callers pass well-formed XML. The Action header says GetData for
// SetData's requests too, and the tests still expect a SetDataResponse: the element in the body
// decides the operation. The default id is the one that RelatesTo has to repeat.
std::string Envelope(const std::string& body, const std::string& messageId = "urn:uuid:1234") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\""
         " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" xmlns:wec=\"" +
         kNs + "\" xmlns:nwcp=\"" + kNs +
         "-data/nwcp\"><soap:Header><wsa:To>http://127.0.0.1:80/Olvex_WS_Config</wsa:To>"
         "<wsa:Action>" +
         kNs + "/GetData</wsa:Action><wsa:MessageID>" + messageId + "</wsa:MessageID></soap:Header><soap:Body>" + body +
         "</soap:Body></soap:Envelope>";
}

// Takes bare names and adds the prefix: "SSIDList" becomes <wec:Name>nwcp:SSIDList</wec:Name>. An
// empty list gives a request with an empty data set.
std::string GetData(const std::vector<std::string>& names) {
  std::string body = "<wec:GetDataRequest><wec:RequestedDataSet>";
  for (const std::string& name : names) body += "<wec:Name>nwcp:" + name + "</wec:Name>";
  return Envelope(body + "</wec:RequestedDataSet></wec:GetDataRequest>");
}

// The groups are raw XML, so a caller escapes its own values. The default namespace on Data is
// what places the unprefixed Group and d elements in the data namespace.
std::string SetData(const std::string& groups) {
  return Envelope("<wec:SetDataRequest><Data xmlns=\"" + kNs + "-data\" xmlns:wec=\"" + kNs + "\" xmlns:nwcp=\"" + kNs +
                  "-data/nwcp\">" + groups + "</Data></wec:SetDataRequest>");
}

// What is kept of a response once its session is gone. The first four fields are filled by
// position in Post, so their order matters.
struct Exchange {
  int status = 0;
  std::string contentType;
  bool chunked = false;
  // UNKNOWN_CONTENT_LENGTH when the response has no Content-Length header, so compare it with the
  // body's size only after ruling that out.
  std::streamsize length = 0;
  std::string body;
};

Exchange Post(const std::string& document) {
  Poco::Net::HTTPClientSession session("127.0.0.1", 80);
  // Two seconds bound the wait for a server that does not answer; the silent fault relies on the
  // TimeoutException that follows.
  session.setTimeout(Poco::Timespan(2, 0));
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/Olvex_WS_Config", "HTTP/1.1");
  request.setContentType("application/soap+xml");
  request.setContentLength(static_cast<std::streamsize>(document.size()));
  session.sendRequest(request) << document;
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  Exchange result{response.getStatus(), response.getContentType(), response.getChunkedTransferEncoding(),
                  response.getContentLength()};
  // Reads to the end of the stream, which covers a counted body, a chunked one and one that ends
  // when the server closes the connection.
  Poco::StreamCopier::copyToString(in, result.body);
  return result;
}

// The digest travels in the password's place; the password itself is not in the request.
std::string Authenticate(const std::string& digest) {
  return SetData("<Group id=\"nwcp:AUTHENTICATIONDataInfo\"><d id=\"nwcp:AdminPassword\">" + digest + "</d></Group>");
}

class ConfigServiceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }
  // Declared before the server, which refers to it: members are destroyed in reverse order, so the
  // server ends first.
  sim::ConfigService service{sim::DefaultServiceGroups(kMac, "127.0.0.1"), {.password = "admin"}};
  sim::ConfigServiceServer server{service};
};

TEST_F(ConfigServiceTest, AnswersGetDataInEachFraming) {
  // The last case has neither chunks nor a length, so closing the connection is the one sign that
  // the body is complete.
  const struct {
    sim::ServiceFraming framing;
    bool chunked;
    bool hasLength;
  } cases[] = {{sim::ServiceFraming::kLength, false, true},
               {sim::ServiceFraming::kChunked, true, false},
               {sim::ServiceFraming::kUntilClose, false, false}};
  for (const auto& c : cases) {
    service.SetFraming(c.framing);
    // SSIDList is answered with numbered SSIDInfo groups, hence the check for index 2. The unknown
    // name is left out of the answer and does not turn it into a fault.
    const Exchange answer = Post(GetData({"NWDataInfo", "SSIDList", "NoSuchGroup"}));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/soap+xml");
    EXPECT_EQ(answer.chunked, c.chunked);
    EXPECT_EQ(answer.length != Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH, c.hasLength);
    if (c.hasLength) {
      EXPECT_EQ(answer.length, static_cast<std::streamsize>(answer.body.size()));
    }
    EXPECT_THAT(answer.body, HasSubstr("<wsa:RelatesTo>urn:uuid:1234</wsa:RelatesTo>"));
    EXPECT_THAT(answer.body, HasSubstr("<wsa:Action>" + kNs + "/GetDataResponse</wsa:Action>"));
    EXPECT_THAT(answer.body, HasSubstr("<d id=\"nwcp:MACAddress\">02:00:4F:4C:56:07</d>"));
    EXPECT_THAT(answer.body, HasSubstr("<Group id=\"nwcp:SSIDInfo\" index=\"2\">"));
    EXPECT_THAT(answer.body, Not(HasSubstr("NoSuchGroup")));
  }
}

TEST_F(ConfigServiceTest, SetDataKeepsWhatArrivedAndChecksThePassword) {
  // The escaped ampersand follows a value through both forms: stored as a&b, written out again as
  // a&amp;b.
  const Exchange set = Post(SetData(
      "<Group id=\"nwcp:NWDataInfo\"><d id=\"nwcp:IPAddress\">127.0.0.9</d><d id=\"nwcp:Note\">a&amp;b</d></Group>"));
  EXPECT_THAT(set.body, HasSubstr("<wsa:Action>" + kNs + "/SetDataResponse</wsa:Action>"));
  EXPECT_EQ(service.Groups()["NWDataInfo"]["IPAddress"], "127.0.0.9");
  EXPECT_EQ(service.Groups()["NWDataInfo"]["Note"], "a&b");
  // Not in the request, so it keeps its earlier value: a write merges into the group and does not
  // replace it.
  EXPECT_EQ(service.Groups()["NWDataInfo"]["SubnetMask"], "255.255.255.0");
  // One request makes one entry, holding just the two values that arrived and not the merged
  // group.
  ASSERT_EQ(service.Written().size(), 1u);
  EXPECT_EQ(service.Written()[0],
            "<Data><Group id=\"nwcp:NWDataInfo\"><d id=\"nwcp:IPAddress\">127.0.0.9</d>"
            "<d id=\"nwcp:Note\">a&amp;b</d></Group></Data>");

  // The MD5 of the password followed by the MAC text, then of a wrong password.
  const auto authenticate = [&](const std::string& digest) { return Post(Authenticate(digest)).body; };
  EXPECT_THAT(authenticate(datagram::Md5Hex("admin02:00:4F:4C:56:07")),
              HasSubstr("<d id=\"nwcp:AdminLockAuthResult\">1</d>"));
  // Differs from the right password in the case of one letter, so the comparison must be
  // case-sensitive.
  EXPECT_THAT(authenticate(datagram::Md5Hex("Admin02:00:4F:4C:56:07")),
              HasSubstr("<d id=\"nwcp:AdminLockAuthResult\">0</d>"));
  // The digest is checked and dropped: unlike other values that arrive in a SetData, it must not
  // show up among the groups.
  EXPECT_THAT(service.Groups()["AUTHENTICATIONDataInfo"],
              testing::Not(testing::Contains(testing::Key("AdminPassword"))));
}

// A request that the service took in just before its server ends is answered before the service may go, or not at
// all: the device model and the tests let go of the service right after its server.
TEST_F(ConfigServiceTest, ARequestTakenInWhileTheServerEndsReachesNothingFreed) {
#if defined(__SANITIZE_THREAD__)
  // The connections that outlive their server are let go by POCO's own reference counts and pools, which the thread
  // checker does not see, so it may take POCO's teardown for races; this case is for the address checker.
  GTEST_SKIP() << "POCO's teardown of a connection that outlives its server is not visible to the thread checker";
#endif
  // The fixture's own server is already running on port 80, so the short-lived ones need another.
  constexpr std::uint16_t kPort = 8080;
  const std::string document = GetData({"NWDataInfo"});
  // Written by hand and sent on a plain socket, because Post would wait for the answer and the
  // server could then not end in the middle of it.
  const std::string request =
      "POST /Olvex_WS_Config HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(document.size()) +
      "\r\n\r\n" + document;
  // The pause below runs through 40 steps of 25 microseconds, 0 to 975, and 200 rounds use each
  // step five times; round 41 waits 25 microseconds again.
  for (int round = 0; round < 200; ++round) {
    auto ending = std::make_unique<sim::ConfigService>(sim::DefaultServiceGroups(kMac, "127.0.0.1"),
                                                       sim::ServiceOptions{.password = "admin"});
    auto server = std::make_unique<sim::ConfigServiceServer>(*ending, kPort);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(kPort)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Lives until the end of the round, so the client is still connected while the server and then
    // the service go.
    const platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(socket);
    ASSERT_EQ(connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // The server is ended at a spread of moments after the request, from at once to a millisecond on.
    std::this_thread::sleep_for(std::chrono::microseconds(round % 40 * 25));
    server.reset();
    // Nothing is asserted after this: an answer still being made would touch freed memory here,
    // and the address checker would report it.
    ending.reset();
  }
}

TEST_F(ConfigServiceTest, MeetsEachFaultAsAsked) {
  // The count of 1 lets one request meet the fault; the second request below must be answered
  // normally.
  service.SetFault(sim::ServiceFault::kReceiverFault, 1);
  Exchange answer = Post(GetData({"NWDataInfo"}));
  EXPECT_THAT(answer.body, HasSubstr("<soap:Value>soap:Receiver</soap:Value>"));
  EXPECT_THAT(answer.body, HasSubstr("/addressing/fault</wsa:Action>"));
  EXPECT_THAT(Post(GetData({"NWDataInfo"})).body, HasSubstr("GetDataResponse"));  // Only once.

  service.SetFault(sim::ServiceFault::kSenderFault);
  EXPECT_THAT(Post(GetData({"NWDataInfo"})).body, HasSubstr("<soap:Value>soap:Sender</soap:Value>"));
  service.SetFault(sim::ServiceFault::kWrongRelatesTo);
  EXPECT_THAT(Post(GetData({"NWDataInfo"})).body, Not(HasSubstr("urn:uuid:1234")));
  service.SetFault(sim::ServiceFault::kCharset);
  EXPECT_EQ(Post(GetData({"NWDataInfo"})).contentType, "application/soap+xml; charset=utf-8");
  service.SetFault(sim::ServiceFault::kStatus500);
  answer = Post(GetData({"NWDataInfo"}));
  EXPECT_EQ(answer.status, 500);
  EXPECT_THAT(answer.body, HasSubstr("soap:Receiver"));
  service.SetFault(sim::ServiceFault::kOversize);
  // 5u << 20 is 5,242,880 bytes, so the body has to be larger than 5 MiB.
  EXPECT_GT(Post(GetData({"NWDataInfo"})).body.size(), 5u << 20);
  service.SetFault(sim::ServiceFault::kSilent);
  // Takes the full two seconds of Post's timeout.
  EXPECT_THROW(Post(GetData({"NWDataInfo"})), Poco::TimeoutException);

  // A document that is no request gets a fault.
  service.SetFault(sim::ServiceFault::kNone);
  // Calls the service directly, without HTTP. With false as the second argument the answer has no
  // SOAP header, as the next check shows.
  EXPECT_THAT(service.Answer("<nonsense/>", false), HasSubstr("soap:Sender"));
  EXPECT_THAT(service.Answer(GetData({"NWDataInfo"}), false), Not(HasSubstr("soap:Header")));
}

// One device behind the setup protocol and the service: what either writes, the other reads.
class SharedDeviceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }
  // Runs before each test, once host and service both exist. From here on the two work on the
  // state of device 0.
  void SetUp() override { service.Share(host.SharedState(0)); }

  // The answer of the device at that address to one setup request.
  platform::Bytes Ovpc(const char* to, char letter, std::uint16_t function, const platform::Bytes& data = {}) {
    // The header is 14 bytes: five of text, letter, two zero bytes, function, two zero bytes and
    // length. In an answer the result is therefore at bytes 10 and 11 and the data starts at 14.
    const platform::Bytes request = platform::ByteWriter()
                                        .Text("OLVEX")
                                        .U8(letter)
                                        .U8(0)
                                        .U8(0)
                                        .U16(function)
                                        .U16(0)
                                        .U16(static_cast<std::uint16_t>(data.size()))
                                        .Put(data)
                                        .Take();
    const sockaddr_in address{AF_INET, htons(3289), {inet_addr(to)}};
    sendto(client.Get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
    pollfd wait{client.Get(), POLLIN, 0};
    // No answer within half a second gives empty bytes. A caller's .at(11) then throws and fails
    // the test instead of reading past the end.
    if (poll(&wait, 1, 500) != 1) return {};
    platform::Bytes answer(600);
    // recv returns -1 on failure; the max turns that into an empty answer rather than a huge size.
    answer.resize(std::max<ssize_t>(0, recv(client.Get(), answer.data(), answer.size(), 0)));
    return answer;
  }
  // For mode 0x01 and "fresh" this gives 01, 00 00, 00 05 and the five letters.
  static platform::Bytes LockData(std::uint8_t mode, const std::string& password) {
    return platform::ByteWriter()
        .U8(mode)
        .U16(0)
        .U16(static_cast<std::uint16_t>(password.size()))
        .Text(password)
        .Take();
  }

  // The restart lasts 300 ms: long enough to be seen right after the request that causes it, short
  // enough to wait out.
  sim::NetDeviceHost host{
      {{.kind = sim::NetDevice::Kind::kPrinter,
        .mac = kMac,
        .address = "127.0.0.5",
        .setup = sim::SetupProfile{.password = "admin", .rebootTime = std::chrono::milliseconds(300)}}}};
  // Gets no password here, unlike the first fixture's service, so the one it checks has to come
  // from the shared device.
  sim::ConfigService service{sim::DefaultServiceGroups(kMac, "127.0.0.5")};
  sim::ConfigServiceServer server{service};
  platform::Descriptor client{socket(AF_INET, SOCK_DGRAM, 0)};
};

TEST_F(SharedDeviceTest, WhatOneSideWritesTheOtherReads) {
  // The setup protocol writes the wireless settings and a new password.
  const platform::Bytes wireless =
      platform::ByteWriter().U8(0).U8(4).Text("Desk").U16(11).Take();  // WlanType 1, the SSID, the channel.
  // Opens a session with the current password; the setting that follows needs one. Byte 11 is the
  // low byte of the result, 0 for success.
  ASSERT_EQ(Ovpc("127.0.0.5", 'I', 0x0100, LockData(0xF0, "admin")).at(11), 0);
  ASSERT_EQ(Ovpc("127.0.0.5", 'S', 0x0094, wireless).at(11), 0);
  // Ends the session and carries the new password, which replaces "admin" on both sides.
  ASSERT_EQ(Ovpc("127.0.0.5", 'I', 0x0101, LockData(0x01, "fresh")).at(11), 0);

  const std::string detail = Post(GetData({"NWDataInfo", "WLANDataInfo"})).body;
  EXPECT_THAT(detail, HasSubstr("<d id=\"nwcp:SSIDEdit\">Desk</d>"));
  EXPECT_THAT(detail, HasSubstr("<d id=\"nwcp:Channel\">11</d>"));
  EXPECT_THAT(detail, HasSubstr("<d id=\"nwcp:WlanType\">1</d>"));
  EXPECT_THAT(detail, HasSubstr("<d id=\"nwcp:IPAddress\">127.0.0.5</d>"));
  EXPECT_THAT(Post(Authenticate(datagram::Md5Hex("fresh02:00:4F:4C:56:07"))).body,
              HasSubstr("<d id=\"nwcp:AdminLockAuthResult\">1</d>"));
  EXPECT_THAT(Post(Authenticate(datagram::Md5Hex("admin02:00:4F:4C:56:07"))).body,
              HasSubstr("<d id=\"nwcp:AdminLockAuthResult\">0</d>"));

  // The service moves the device: it restarts, and the setup protocol finds it on its new address.
  Post(
      SetData("<Group id=\"nwcp:NWDataInfo\"><d id=\"nwcp:IPAddress\">127.0.0.9</d>"
              "<d id=\"nwcp:IPAddressMode\">1</d></Group>"));
  bool rebooting = false;
  host.WithDevice(0, [&](sim::SetupDevice& device) { rebooting = device.Rebooting(); });
  // Checked before the wait, which would otherwise succeed at once if no restart had begun.
  EXPECT_TRUE(rebooting);
  ASSERT_TRUE(test::WaitFor(
      [&] {
        host.WithDevice(0, [&](sim::SetupDevice& device) { rebooting = device.Rebooting(); });
        return !rebooting;
      },
      std::chrono::seconds(2)));
  const platform::Bytes settings = Ovpc("127.0.0.9", 'Q', 0x0010);
  ASSERT_EQ(settings.size(), 14u + 14);
  // Two leading bytes, then address, mask and a last address of zeros, four bytes each: 14 in all.
  // The mask was not in the request and is unchanged.
  EXPECT_EQ(platform::Bytes(settings.begin() + 14, settings.end()),
            (platform::Bytes{0x80, 0, 127, 0, 0, 9, 255, 255, 255, 0, 0, 0, 0, 0}));
  // The same over the USB side's answers, and the wireless settings that the service writes.
  Post(
      SetData("<Group id=\"nwcp:WLANDataInfo\"><d id=\"nwcp:SSIDEdit\">Hall</d>"
              "<d id=\"nwcp:SecurityType\">9</d></Group>"));
  EXPECT_THAT(service.Answer(GetData({"NWDataInfo"}), false), HasSubstr("<d id=\"nwcp:IPAddress\">127.0.0.9</d>"));
  const platform::Bytes read = Ovpc("127.0.0.9", 'Q', 0x0094);
  // The service wrote the name but no channel or WlanType, so the 11 and the leading 0 from the
  // first datagram are still there.
  EXPECT_EQ(platform::Bytes(read.begin() + 14, read.end()), (platform::Bytes{0, 4, 'H', 'a', 'l', 'l', 0, 11}));
  // Byte 15 is the second data byte. The SecurityType 9 written by the service reads as 254 in the
  // setup protocol, so the two sides number the types differently.
  EXPECT_EQ(Ovpc("127.0.0.9", 'Q', 0x0064).at(15), 254);
}

}  // namespace
