// olvex-sim --model netprinter, seen from another program.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <poll.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"
#include "sim/netdevice/api/config_service.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;

// Sends one request and waits for one answer. No reply, a failed poll and a failed or empty
// receive all come back as empty bytes, so callers check the size before they index.
platform::Bytes Ask(const platform::Descriptor& client, char letter, std::uint16_t function) {
  // The header takes 14 bytes: five of text, three single bytes and three 16-bit fields. The last
  // field, the data length, is 0 because no data follows. Answers have the same layout, so their
  // data starts at offset 14.
  const platform::Bytes request =
      platform::ByteWriter().Text("OLVEX").U8(letter).U8(0).U8(0xFF).U16(function).U16(0).U16(0).Take();
  const sockaddr_in to{AF_INET, htons(3289), {inet_addr("127.0.0.5")}};
  sendto(client.Get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  pollfd wait{client.Get(), POLLIN, 0};
  if (poll(&wait, 1, 100) != 1) return {};
  platform::Bytes reply(600);
  // recv gives -1 on failure, which as a size would be enormous; the clamp turns it into an empty
  // reply.
  reply.resize(std::max<ssize_t>(0, recv(client.Get(), reply.data(), reply.size(), 0)));
  return reply;
}

TEST(NetPrinterModel, AnswersTheSetupProtocolAndTheServiceForAnotherProgram) {
  test::EnterPrivateNetwork();
  // The address, the MAC address and the chunked fault given here are what the checks below expect
  // to see again.
  const test::Peer simulator({(test::StageFolder() / "bin/olvex-sim").string(), "--model", "netprinter", "--listen",
                              "127.0.0.5", "--mac", "02004F4C5633", "--fault", "chunked", "--", "sleep", "60"});
  const platform::Descriptor client(socket(AF_INET, SOCK_DGRAM, 0));
  platform::Bytes reply;
  // Until the simulator answers, which under the thread checker on a busy machine took more than ten seconds.
  ASSERT_TRUE(test::WaitFor([&] { return !(reply = Ask(client, 'P', 0)).empty(); }));
  // Fourteen header bytes and six of MAC address must be there before the iterators below may
  // reach offset 20.
  ASSERT_GE(reply.size(), 14u + 6);
  EXPECT_EQ(platform::Bytes(reply.begin() + 14, reply.begin() + 20), (platform::Bytes{2, 0, 0x4F, 0x4C, 0x56, 0x33}));

  const std::string ns = sim::kServiceNamespace;
  const auto post = [&](const std::string& body) {
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:wec=\"" +
        ns + "\" xmlns:nwcp=\"" + ns + "-data/nwcp\"><soap:Body>" + body + "</soap:Body></soap:Envelope>";
    Poco::Net::HTTPClientSession session("127.0.0.5", 80);
    session.setTimeout(Poco::Timespan(5, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/Olvex_WS_Config", "HTTP/1.1");
    // The length has to be set before sendRequest, which writes the headers.
    request.setContentLength(static_cast<std::streamsize>(document.size()));
    session.sendRequest(request) << document;
    Poco::Net::HTTPResponse response;
    std::string answer;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), answer);
    // Checked on every post, once receiveResponse has filled in the headers. ASSERT_TRUE would not
    // compile here, since it returns nothing from a lambda that returns a string.
    EXPECT_TRUE(response.getChunkedTransferEncoding());
    return answer;
  };
  const std::string body = post(
      "<wec:GetDataRequest><wec:RequestedDataSet><wec:Name>nwcp:NWDataInfo</wec:Name></wec:RequestedDataSet>"
      "</wec:GetDataRequest>");
  EXPECT_THAT(body, testing::HasSubstr("<d id=\"nwcp:IPAddress\">127.0.0.5</d>"));
  EXPECT_THAT(body, testing::HasSubstr("02:00:4F:4C:56:33"));

  // The service and the setup protocol share the printer.
  post("<wec:SetDataRequest><Data xmlns=\"" + ns +
       "-data\"><Group id=\"nwcp:WLANDataInfo\">"
       "<d id=\"nwcp:SSIDEdit\">Attic</d></Group></Data></wec:SetDataRequest>");
  const platform::Bytes wireless = Ask(client, 'Q', 0x0094);
  // Two bytes precede the name in the data, so its five letters lie at 16 to 20 and the reply
  // needs at least 21 bytes.
  ASSERT_GE(wireless.size(), 14u + 7);
  EXPECT_EQ(std::string(wireless.begin() + 16, wireless.begin() + 21), "Attic");
}

}  // namespace
