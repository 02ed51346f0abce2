// One GetData of the configuration service over HTTP to a simulated printer on a veth-joined second network
// namespace of the bench's own: through the client's end point and operation (building the request, framing it,
// reading and checking the answer), and, as the yardstick, POCO's HTTPClientSession posting the same request on a new
// connection and reading the answer whole. Each iteration is one request on its own connection, as the client makes
// them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Poco/Exception.h"
#include "Poco/Net/HTTPClientSession.h"
#include "Poco/Net/HTTPRequest.h"
#include "Poco/Net/HTTPResponse.h"
#include "Poco/StreamCopier.h"
#include "net/base/api/memory_stream.h"
#include "netsetup/devices/api/ocss_binding.h"
#include "netsetup/devices/api/ocss_manager.h"
#include "sim/netdevice/api/config_service.h"
#include "tests/support/api/network.h"

namespace {

constexpr const char* kDevice = "192.0.2.2";
constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x42, 0x4E, 0x43};

// The printer and its service live for the whole run; the namespace is entered before any thread exists.
struct Device {
  Device() {
    test::EnterPrivateNetwork();
    // A connection per request leaves many closed ones waiting: let new ones reuse their ports.
    std::ofstream("/proc/sys/net/ipv4/tcp_tw_reuse") << "1";
    std::ofstream("/proc/sys/net/ipv4/ip_local_port_range") << "10000 65000";
    network = std::make_unique<test::SecondNetwork>();
    network->Inside([&] { server = std::make_unique<sim::ConfigServiceServer>(service, 80); });
  }
  sim::ConfigService service{sim::DefaultServiceGroups(kMac, kDevice)};
  std::unique_ptr<test::SecondNetwork> network;
  std::unique_ptr<sim::ConfigServiceServer> server;
};

Device& TheDevice() {
  static Device* device = new Device;
  return *device;
}

// Records the request that the client sends, and answers nothing.
class Recorder : public IOCSSConnectionIF {
 public:
  COVString GetConnectionName() override { return "recorder"; }
  COVString GetConnectionID() override { return "recorder"; }
  COVString GetWSAToHostName() override { return "192.0.2.2:80"; }
  _OVECM_RESULT Open() override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT Close() override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT Write(const std::uint8_t* data, std::int32_t length, std::int32_t& written, bool) override {
    sent.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    written = length;
    return OVECM_RESULT_SUCCESS;
  }
  _OVECM_RESULT Read(std::uint8_t*, std::int32_t, std::int32_t& got, bool& end) override {
    got = 0;
    end = true;
    return OVECM_RESULT_INTERNAL;
  }
  void Destroy() override {}
  std::string sent;
};

const OCSSNameList kNames{"NWDataInfo", "WLANDataInfo", "STORAGEDataInfo"};

void GetDataThroughTheClient(benchmark::State& state) {
  TheDevice();
  COCSSTCPConnection connection(COVSocketAddress(OV_PROTOCOL_TCP, kDevice, 80));
  COCSSHTTPEndPoint endPoint;
  endPoint.SetConnection(&connection);
  for (auto _ : state) {
    COVMemoryStream answer;
    bool fault = false;
    if (endPoint.GetOperation()->GetData(endPoint, kNames, answer, fault) != OVECM_RESULT_SUCCESS || fault) {
      state.SkipWithError("the exchange failed");
      break;
    }
    benchmark::DoNotOptimize(answer.GetDataLength());
  }
}
BENCHMARK(GetDataThroughTheClient)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PostWithPoco(benchmark::State& state) {
  TheDevice();
  Recorder recorder;
  COCSSHTTPEndPoint endPoint;
  endPoint.SetConnection(&recorder);
  COVMemoryStream ignored;
  bool fault = false;
  endPoint.GetOperation()->GetData(endPoint, kNames, ignored, fault);
  const std::string body = recorder.sent.substr(recorder.sent.find("\r\n\r\n") + 4);
  for (auto _ : state) try {
      Poco::Net::HTTPClientSession session(kDevice, 80);
      Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/Olvex_WS_Config",
                                     Poco::Net::HTTPMessage::HTTP_1_1);
      request.setContentType("application/soap+xml");
      request.setContentLength(static_cast<std::streamsize>(body.size()));
      session.sendRequest(request) << body;
      Poco::Net::HTTPResponse response;
      std::string answer;
      Poco::StreamCopier::copyToString(session.receiveResponse(response), answer);
      if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK) {
        state.SkipWithError("the post failed");
        break;
      }
      benchmark::DoNotOptimize(answer.size());
    } catch (const Poco::Exception& error) {
      state.SkipWithError(error.displayText().c_str());
      break;
    }
}
BENCHMARK(PostWithPoco)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
