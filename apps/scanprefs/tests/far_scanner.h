// A simulated network scanner at the far end of a test's second network, for the tests that search over a real link,
// and the search engine of the network driver that looks for it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "apps/scanprefs/network_utl.h"
#include "sim/network/api/server.h"
#include "tests/support/api/network.h"

namespace test {

// The model "Sim Nexthop IS", serving the second protocol on port 1865 at an address of vb, with this MAC unless it
// is told to answer with another text. The server
// lives in the second namespace and ends there.
class FarScanner {
 public:
  static constexpr const char* kModel = "Sim Nexthop IS";
  static constexpr const char* kMac = "02004F4C5601";

  FarScanner(const SecondNetwork& network, const std::string& address, const std::string& mac = kMac);
  ~FarScanner();
  FarScanner(const FarScanner&) = delete;
  FarScanner& operator=(const FarScanner&) = delete;

  sim::Scanner& Scanner() { return scanner_; }

 private:
  const SecondNetwork& network_;
  sim::Scanner scanner_;
  std::unique_ptr<sim::ScanServer> server_;
};

// Binds the engine to the network driver's bundle and starts it.
bool StartEngine(CISDrvUtl& engine);

// Probes until the engine holds an answer, for up to ten seconds: the far end may not hear its group at once, and a
// broadcast sent before the new link carries is lost, while the driver sends each probe only once. False as soon as a
// probe cannot be sent.
bool ProbeUntilAnswered(CISDrvUtl& engine, const std::function<bool()>& probe);

}  // namespace test
