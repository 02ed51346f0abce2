// Whether this computer is online: an interface with its link up, then a public page that answers within 5 s. Once
// offline, the answer stays offline until a new manager is made.
#pragma once

#include <string>
#include <thread>

#include "install/servicekit/managers.h"

namespace servicekit {

class NetworkManager : public GdsNetworkManager {
 public:
  // `checkUrl` is the public page of the internet check.
  explicit NetworkManager(std::string checkUrl);
  ~NetworkManager() override;
  std::string NetworkConnectionStatusWithMode(int mode) override;

  // An interface other than loopback is up with its link active.
  static bool HasActiveInterface();
  // The page answered, with any status, within the limit.
  bool ReachesInternet();

 private:
  std::string checkUrl_;
  // A fetch that was called off at the limit ends on its own; it is joined before the next one, or at the end.
  std::thread worker_;
};

}  // namespace servicekit
