// A network of the simulator's own, for a device that would otherwise answer on every address of the machine.
#pragma once

namespace sim {

// The address that the simulator's own network gives this machine's side of its link.
inline constexpr const char* kOwnNetworkAddress = "10.231.0.1";

// Moves this process, and so the command that it runs, into a network namespace of its own (in a user namespace of
// its own when it is not root): loopback, and a pair of linked interfaces of which the first has
// kOwnNetworkAddress/24. Returns once both links run. Call it before any thread starts; throws std::runtime_error,
// saying what the system refused, when the namespace cannot be made.
void EnterOwnNetwork();

}  // namespace sim
