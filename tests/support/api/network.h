#pragma once

namespace test {

// Moves the calling thread, and the threads and programs that it starts from then on, into a new network namespace
// that has only its loopback interface, up. Without root the process first enters a user namespace, which works only
// while it has one thread. Throws std::system_error when either fails.
void EnterPrivateNetwork();

}  // namespace test
