// A suite of tests that share one private network: the process enters its own namespace, and a second one joined to
// it by the veth pair stands for the devices' side, made once before the suite's first test and gone after its last.
// A suite that needs more addresses over there adds them in a SetUpTestSuite of its own that calls this one first:
//
//   class Search : public test::NetworkSuite<> {
//    protected:
//     static void SetUpTestSuite() {
//       NetworkSuite::SetUpTestSuite();
//       network_->AddAddress("192.0.2.3/24");
//     }
//   };
//
// `Base` is the fixture that the suite builds on, for a suite that adds the network to another one's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/api/network.h"

namespace test {

template <class Base = testing::Test>
class NetworkSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    EnterPrivateNetwork();
    network_ = std::make_unique<SecondNetwork>();
  }
  static void TearDownTestSuite() { network_.reset(); }

  static inline std::unique_ptr<SecondNetwork> network_;
};

}  // namespace test
