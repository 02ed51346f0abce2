// A plug-in's redirect request, from the request through the host's I/O call to the address in the answer, against
// the simulated update server's redirect service over loopback HTTPS, and `curl -X POST` of the same query, which
// follows nothing either. Each iteration times both, one after the other, so that the ratio comes from one run on one
// machine state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "apps/carehost/api/rlk_protocol.h"
#include "apps/carehost/plugin_controller.h"
#include "apps/carehost/redirect_access.h"
#include "bench/support/side_by_side.h"
#include "bench/update/update_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCti = "62";
constexpr const char* kDevice = "OLVEX AB-100 Series";
constexpr const char* kSerial = "X1234567890";

struct Delegate : carehost::MXPIOCallRequestDelegate {
  std::optional<std::string> address;
  void IOCallRequestDidReceiveObject(const carehost::MXPIOCallRequest&,
                                     const std::optional<carehost::PropertyList>& object) override {
    const std::string* text = object ? object->As<std::string>() : nullptr;
    address = text ? std::optional(*text) : std::nullopt;
  }
};

void RedirectRequest(benchmark::State& state) {
  // The query names the user's language and country; these make it the same on every machine.
  setenv("LANGUAGE", "en_US", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  bench::UpdateServer server(
      "<plist><dict><key>Redirect</key><dict><key>62</key><string>{server}/files/Kit.zip?msg={server}/banner"
      "</string></dict></dict></plist>");
  const std::string base = server.Base() + "/redirect.aspx?";
  const std::string expected = server.Base() + "/files/Kit.zip?msg=" + server.Base() + "/banner";

  carehost::TmoPluginController host;
  host.SetDeviceID(kDevice);
  host.SetSerialID(kSerial);
  host.SetRedirectBase(base);
  // The same query as the host's, built the same way, for curl.
  auto model = carehost::TmoRDServerAccessDataModel::DefaultModel(kDevice);
  if (!model) {
    state.SkipWithError("no query model");
    return;
  }
  model->SetSerialID(kSerial);
  model->SetAccessCTIKeyOrCTCKey(kCti);
  const auto query = model->GoOlvexURL(base);
  if (!query) {
    state.SkipWithError("no query");
    return;
  }
  const std::string curl = server.Curl() + " -X POST -o /dev/null '" + *query + "'";

  const auto ask = [&] {
    Delegate delegate;
    const bool answered =
        host.IoCall().Load(host.RequestWithKey(carehost::RedirectKey(kCti), 60, &delegate, carehost::PropertyList()));
    return answered && delegate.address == expected;
  };
  // One of each first, so that neither pays for a cold start in the figures.
  if (!ask() || test::Run(curl) != 0) {
    state.SkipWithError("the redirect request or curl failed");
    return;
  }
  bench::SideBySide times;
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool answered = ask();
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    if (!answered) {
      state.SkipWithError("the host did not answer the redirect's address");
      break;
    }
    const auto baselineStart = Clock::now();
    const int curled = test::Run(curl);
    const double baseline = std::chrono::duration<double>(Clock::now() - baselineStart).count();
    if (curled != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime(ours);
    times.Add(ours, baseline);
  }
  times.Report(state, "host", "curl_post");
}

}  // namespace

BENCHMARK(RedirectRequest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
