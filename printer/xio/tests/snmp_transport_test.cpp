#include "printer/xio/api/snmp_transport.h"

#include <gtest/gtest.h>

#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

namespace printer::xio {
namespace {

std::string Relay(const char* name = "FakeRelay") { return test::TestBundle(std::string(name) + ".plugin"); }

std::string TakeLog() {
  const platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(Relay()));
  const char* (*log)() = nullptr;
  EXPECT_TRUE(bundle && bundle->Bind("FakeRelayLog", log));
  return log ? log() : "";
}

TEST(SnmpTransport, FindsThePluginInTheHostsFramework) {
  EXPECT_EQ(ExtensionPluginPath("/Applications/UpdateCenter.app", 100900),
            "/Applications/UpdateCenter.app/Contents/Frameworks/PrinterLink.framework/Resources/PortRelay.plugin");
  EXPECT_EQ(ExtensionPluginPath("/A.app/", 100499),
            "/A.app/Contents/Frameworks/PrinterLink.framework/Resources/XIO_32/PortRelay.plugin");
}

TEST(SnmpTransport, ReadsTheFirmwareVersionAndClosesAtTheEnd) {
  TakeLog();
  {
    XIOController controller(Relay());
    ASSERT_TRUE(controller.OpenWithIPAddress("10.0.0.9"));
    EXPECT_EQ(controller.CopyScannerFirmwareVersion(), "2.34");
    EXPECT_EQ(controller.IndexOfFirmwareUpdateInfo(), 1);
    EXPECT_EQ(controller.CopyStringValueAtIndex(0, kFirmwareValueColumn), "1.00");
    EXPECT_EQ(controller.ValueStringForOIDString("1.3.6.1.4.1.52113.1.1.3.1.21.1.1.2.1"), "2.34");
    // Unknown to the agent: get-next, then get, then nothing.
    TakeLog();
    EXPECT_FALSE(controller.ActionSendWithOID("1.3.6.1.2"));
    EXPECT_EQ(TakeLog(), "snmp 161 1.3.6.1.2\nsnmp 160 1.3.6.1.2\n");
  }
  EXPECT_EQ(TakeLog(), "snmp close\ndispose\n");
}

TEST(SnmpTransport, OpensOnceAndAnswersNothingWithoutATransport) {
  TakeLog();
  {
    XIOController controller(Relay());
    EXPECT_FALSE(controller.OpenWithIPAddress(""));
    EXPECT_FALSE(controller.OpenWithIPAddress("10.0.0.7"));
    EXPECT_FALSE(controller.CopyScannerFirmwareVersion());
    ASSERT_TRUE(controller.OpenWithIPAddress("10.0.0.9"));
    // A second open closes, and stays closed.
    EXPECT_FALSE(controller.OpenWithIPAddress("10.0.0.9"));
    EXPECT_FALSE(controller.CopyScannerFirmwareVersion());
  }
  EXPECT_EQ(TakeLog(), "snmp open 10.0.0.7\nsnmp open 10.0.0.9\nsnmp close\ndispose\n");

  XIOExtensionHandler missing(Relay("NoSuchRelay"));
  EXPECT_FALSE(missing.HasInterface());
  EXPECT_EQ(missing.Open("10.0.0.9"), -1);
  SnmpPack* pack = reinterpret_cast<SnmpPack*>(&missing);
  EXPECT_EQ(missing.Send("1.3", kPduGetRequest, 0, 0, 0, nullptr, false, false, &pack), -1);
  EXPECT_EQ(pack, nullptr);

  XIOExtensionHandler handler(Relay());
  EXPECT_EQ(handler.Open(nullptr), -1);
  EXPECT_EQ(handler.Send("1.3", kPduGetRequest, 0, 0, 0, nullptr, false, false, &pack), -1);
  EXPECT_EQ(handler.Open("10.0.0.9"), 0);
  EXPECT_EQ(handler.Open("10.0.0.9"), -1);
}

}  // namespace
}  // namespace printer::xio
