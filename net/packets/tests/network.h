// The exchange tests use the shared network harness of the tests.
#pragma once

#include "tests/support/api/network.h"

namespace packets_test {

using test::Peer;
using test::Run;
using test::SecondNetwork;
using test::WaitFor;

}  // namespace packets_test
