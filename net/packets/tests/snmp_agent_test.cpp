// SNMP requests through the library against Debian's snmpd, on the loopback of a namespace of the test's own.

#include "net/packets/tests/library.h"
#include "tests/support/api/network.h"

namespace {

using namespace packets_test;
using namespace std::chrono_literals;

// The agent is configured with the same library number, so the OIDs the tests build under this
// prefix match the ones it serves.
const std::string kEnterprise = "1.3.6.1.4.1." + std::to_string(kvg::EnterpriseNumber());

class Agent : public testing::Test {
 protected:
  void SetUp() override {
    // The namespace comes first because a socket belongs to the namespace it is created in: agent
    // and library must both start inside it to meet on its loopback.
    test::EnterPrivateNetwork();
    agent_ = std::make_unique<test::SnmpAgent>(test::ScannerAgentConfig(kvg::EnterpriseNumber()));
    StartLibrary();
    kvg::SetOption("UDP:TIMEOUT", 2000);
  }

  void TearDown() override {
    // The library stops while the agent still exists, the reverse of the order in SetUp.
    kvg::Terminate();
    agent_.reset();
  }

  static std::string Get(const std::string& oid) { return test::SnmpAgent::Get(oid); }

  // One request and its response, or null.
  static std::unique_ptr<const kvg::IKVPacket> Ask(const std::string& address, const kvg::IKVPacket& request) {
    kvg::IKVPacketOperator* op = nullptr;
    EXPECT_EQ(kvg::CreatePacketOperator(address, op, true), kvg::KVERR_SUCCESS);
    // A fatal ASSERT needs a function that returns void, so failures here are only recorded and
    // null is returned; callers check the result with ASSERT_TRUE before they use it.
    if (!op) return nullptr;
    const kvg::IKVPacket* reply = nullptr;
    EXPECT_EQ(op->SendPacket(request), kvg::KVERR_SUCCESS);
    EXPECT_EQ(op->RecvPacket(reply, 5000), kvg::KVERR_SUCCESS);
    kvg::DeletePacketOperator(op);
    // The caller owns the reply, which is read only after its operator has been deleted.
    return std::unique_ptr<const kvg::IKVPacket>(reply);
  }

  // The tests pass PDU type 0 for a get and 3 for a set. An empty value leaves the binding as
  // AddField made it, so this helper cannot set an empty string.
  static std::unique_ptr<kvg::IKVPacket> Request(int type, const std::string& oid, kvg::KV_FIELD_TYPE valueType,
                                                 const std::string& value = "") {
    auto request = Make("SNMPv1.Default");
    EXPECT_EQ(request->SetField("PDU Type", type), kvg::KVERR_SUCCESS);
    EXPECT_EQ(request->AddField(oid, valueType, "UNKNOWN"), kvg::KVERR_SUCCESS);
    if (!value.empty()) {
      EXPECT_EQ(request->SetField(oid, value), kvg::KVERR_SUCCESS);
    }
    return request;
  }

  std::unique_ptr<test::SnmpAgent> agent_;
};

TEST_F(Agent, GetGetNextAndSetOverBothFamilies) {
  for (const std::string host : {"127.0.0.1", "[::1]"}) {
    const std::string address = "UDP:" + host + ":161";
    const auto name = Ask(address, *Request(0, "1.3.6.1.2.1.25.3.2.1.3.1", kvg::KV_FIELD_TYPE_OCTET_STRING));
    ASSERT_TRUE(name) << host;
    EXPECT_EQ(Field(*name, "1.3.6.1.2.1.25.3.2.1.3.1"), "Test Scanner");

    const auto support = Ask(address, *Make("SNMPv1.GetSupportDevice"));
    ASSERT_TRUE(support) << host;
    int devices = 0;
    EXPECT_EQ(support->GetField(kEnterprise + ".1.1.3.1.1.44.1", devices), kvg::KVERR_SUCCESS);
    EXPECT_EQ(devices, 8);

    // Each family writes its own text. With a shared one, the read-back in the second pass would
    // succeed on what the first had left behind.
    const std::string text = host == "[::1]" ? "six" : "four";
    const auto set = Ask(address, *Request(3, kEnterprise + ".9.1.0", kvg::KV_FIELD_TYPE_OCTET_STRING, text));
    ASSERT_TRUE(set) << host;
    // Starts at a value other than 0, so a field that was never filled in cannot pass for success.
    std::int64_t status = -1;
    EXPECT_EQ(set->GetField("error-status", status), kvg::KVERR_SUCCESS);
    EXPECT_EQ(status, 0);
    EXPECT_NE(Get(kEnterprise + ".9.1.0").find('"' + text + '"'), std::string::npos) << Get(kEnterprise + ".9.1.0");
  }
}

TEST_F(Agent, ACounterAboveTwoToTheThirtyFirstIsRead) {
  const auto counter = Ask("UDP:127.0.0.1:161", *Request(0, kEnterprise + ".9.2.0", kvg::KV_FIELD_TYPE_INTEGER));
  ASSERT_TRUE(counter);
  std::uint32_t value = 0;
  EXPECT_EQ(counter->GetField32(kEnterprise + ".9.2.0", value), kvg::KVERR_SUCCESS);
  // Read as a signed 32-bit number this would be -294967296.
  EXPECT_EQ(value, 4000000000u);
}

}  // namespace
