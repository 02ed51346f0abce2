#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <memory>
#include <string>

#include "net/streamkit/device/device_info.h"

namespace {

std::unique_ptr<COVDeviceInfo> Device(const char* mac, const char* address) {
  return std::make_unique<COVDeviceInfo>(nullptr, mac, address, nullptr, COVString("IP"));
}

std::string Text(const COVString& text) { return std::string(text); }

TEST(DeviceInfo, ReadsItsAddressAndStartsWithNoKind) {
  auto v6 = Device("", "[FE80::A]");
  ASSERT_EQ(v6->GetIPv6AddressList().size(), 1u);
  EXPECT_EQ(Text(v6->GetIPv6AddressList().front()), "fe80::a");
  EXPECT_EQ(Text(v6->GetIPAddress()), "");
  EXPECT_EQ(v6->GetDeviceHandle()->GetDefaultIPVerSetting(), kIPv6);
  v6->SetIPv6Address(COVString("FE80::a"));
  v6->SetIPv6Address(COVString(""));
  EXPECT_EQ(v6->GetIPv6AddressList().size(), 1u);

  auto v4 = Device("00000A0B0C0D", "192.0.2.1");
  EXPECT_EQ(Text(v4->GetIPAddress()), "192.0.2.1");
  EXPECT_EQ(v4->GetDeviceHandle()->GetDefaultIPVerSetting(), kIPv4);
  EXPECT_FALSE(v4->IsSupportPrinter());
  EXPECT_FALSE(v4->IsSupportScanner());
  EXPECT_THROW(Device("", "printer.example"), Poco::Exception);
}

TEST(DeviceInfo, TellsItsKindsFromTheIdentityReply) {
  auto device = Device("", "192.0.2.1");
  device->SetIdentity(kIdentitySuccess, kSupportScanner);
  EXPECT_TRUE(device->IsSupportScanner());
  EXPECT_FALSE(device->IsSupportPrinter());
  device->SetIdentity(0, 0);
  EXPECT_TRUE(device->IsSupportPrinter());  // A zero result says printer and print server, never scanner.
  EXPECT_TRUE(device->IsSupportPrintServer());
  EXPECT_FALSE(device->IsSupportScanner());
  device->SetIdentity(0xFFFF, kSupportStorage);
  device->SetSNMPSupport(true);  // Known over SNMP alone: the bits count.
  // A result other than success brings no bits of its own: those known before stay.
  EXPECT_FALSE(device->IsSupportStorage());
  EXPECT_TRUE(device->IsSupportScanner());
  device->SetSupportDevice(kSupportStorage);
  EXPECT_TRUE(device->IsSupportStorage());
}

TEST(DeviceInfo, JoinsNamesAndPathsAndMergesOnlyWhatItLacks) {
  auto device = Device("", "192.0.2.1");
  device->AddProtocolName(COVString("OVPC"));
  device->AddProtocolName(COVString("SNMP"));
  device->AddProtocolName(COVString("SNMP"));
  EXPECT_EQ(Text(device->GetProtocolName()), "OVPC;SNMP;SNMP");
  EXPECT_EQ(Text(COVDeviceInfo::makeTablePropertyPath(COVString("ifTable"), 3, COVString("name"))), "ifTable.3.name");

  auto other = Device("", "[fe80::b]");
  other->SetIPAddress(COVString("192.0.2.9"));
  other->SetInterfaceNameSLP(COVString("slp0"));
  other->SetSLPSupport(true);
  device->SetSNMPSupport(true);
  device->Merge(*other);
  EXPECT_EQ(Text(device->GetIPAddress()), "192.0.2.1");
  EXPECT_EQ(device->GetIPv6AddressList().size(), 1u);
  EXPECT_EQ(Text(device->GetInterfaceName()), "slp0");
  EXPECT_TRUE(device->IsSLPSupport());
  EXPECT_TRUE(device->IsSNMPSupport());
}

TEST(DeviceCollection, NumbersHandlesFromOneAndReusesTheSmallestFree) {
  COVDeviceInfoCollection collection;
  EXPECT_EQ(collection.FindFirst(), kFindEnd);
  COVDeviceInfo* records[3];
  for (int i = 0; i < 3; ++i) {
    auto device = Device("", "192.0.2.1");
    records[i] = device.get();
    ASSERT_EQ(collection.Append(std::move(device)), 0);
    EXPECT_EQ(collection.MakeNewVirtualHandle(records[i], false), i + 1);
  }
  EXPECT_EQ(collection.Append(nullptr), -1);
  EXPECT_EQ(collection.Del(2), 0);
  EXPECT_FALSE(collection.IsEnabledHandle(2));
  EXPECT_EQ(collection.Del(2), -1);
  EXPECT_EQ(collection.MakeNewVirtualHandle(records[0], true), 2);
  // Two handles name the first record: deleting one keeps it.
  EXPECT_EQ(collection.GetVirtualHandle(records[0]), 2);
  EXPECT_TRUE(records[0]->GetDeviceHandle()->GetVirtualHandleSetting(2)->IsNeedExtendIno());
  EXPECT_EQ(collection.Del(1), -1);
  EXPECT_EQ(collection.Find(2), records[0]);

  EXPECT_EQ(collection.FindFirst(), 3);
  EXPECT_EQ(collection.FindNext(), 2);
  EXPECT_EQ(collection.FindNext(), kFindEnd);
  EXPECT_EQ(collection.FindNext(), kFindEnd);
  collection.Clean();
  EXPECT_EQ(collection.FindNext(), kFindEnd);
  EXPECT_EQ(collection.FindFirst(), kFindEnd);
}

TEST(DeviceCollection, ARecordRemovedTakesItsHandlesAlong) {
  COVDeviceInfoCollection collection;
  auto device = Device("", "192.0.2.1");
  COVDeviceInfo* record = device.get();
  ASSERT_EQ(collection.Append(std::move(device)), 0);
  ASSERT_EQ(collection.MakeNewVirtualHandle(record, false), 1);
  ASSERT_EQ(collection.MakeNewVirtualHandle(record, false), 2);
  EXPECT_EQ(collection.FindFirst(), 1);
  EXPECT_EQ(collection.Del(record), 0);
  // No number names the freed record, and the walk that stood on one of its handles is at its end.
  EXPECT_EQ(collection.Find(1), nullptr);
  EXPECT_EQ(collection.Find(2), nullptr);
  EXPECT_EQ(collection.FindNext(), kFindEnd);
  EXPECT_EQ(collection.FindFirst(), kFindEnd);
  EXPECT_EQ(collection.Del(record), -1);

  // A number given to another record since is not taken from it.
  auto first = Device("", "192.0.2.2");
  COVDeviceInfo* before = first.get();
  ASSERT_EQ(collection.Append(std::move(first)), 0);
  ASSERT_EQ(collection.MakeNewVirtualHandle(before, false), 1);
  ASSERT_EQ(collection.MakeNewVirtualHandle(before, false), 2);
  ASSERT_EQ(collection.Del(1), -1);  // Still named by 2.
  auto second = Device("", "192.0.2.3");
  COVDeviceInfo* now = second.get();
  ASSERT_EQ(collection.Append(std::move(second)), 0);
  ASSERT_EQ(collection.MakeNewVirtualHandle(now, false), 1);
  EXPECT_EQ(collection.Del(1, before), -1);
  EXPECT_EQ(collection.Find(1), now);
  EXPECT_EQ(collection.Del(1, now), 0);
  EXPECT_EQ(collection.Find(1), nullptr);
}

TEST(DeviceCollection, MergesADiscoveredDeviceByMacAndListsANewOne) {
  COVDeviceInfoCollection collection;
  auto first = Device("00000A0B0C0D", "192.0.2.2");
  COVDeviceInfo* listed = first.get();
  bool matched = false;
  const auto vh = collection.Marge(first, "00000A0B0C0D", matched, true, true);
  EXPECT_EQ(vh, 1);
  EXPECT_FALSE(matched);
  EXPECT_EQ(first, nullptr);

  // The same device answers over IPv6: merged, and from now on reached over IPv6.
  auto again = Device("00000A0B0C0D", "[fe80::b]");
  again->SetOVPCSupport(true);
  EXPECT_EQ(collection.Marge(again, "00000A0B0C0D", matched, true, true), vh);
  EXPECT_TRUE(matched);
  ASSERT_NE(again, nullptr);  // Still the caller's.
  EXPECT_TRUE(listed->IsOVPCSupport());
  EXPECT_EQ(listed->GetIPv6AddressList().size(), 1u);
  EXPECT_EQ(listed->GetDeviceHandle()->GetDefaultIPVerSetting(), kIPv6);
  EXPECT_EQ(listed->GetDeviceHandle()->GetIPVerSetting(vh), kIPv6);

  auto other = Device("00000A0B0C0E", "192.0.2.3");
  matched = false;
  EXPECT_EQ(collection.Marge(other, "00000A0B0C0E", matched, true, true), 2);
  EXPECT_FALSE(matched);
  std::unique_ptr<COVDeviceInfo> none;
  EXPECT_EQ(collection.Marge(none, "", matched, true, true), -1);
}

TEST(DeviceHandle, GivesNewHandlesItsDefaults) {
  auto device = Device("", "192.0.2.1");
  COVDeviceHandle& handle = *device->GetDeviceHandle();
  EXPECT_EQ(handle.GetDefaultTimeOutSetting(), 20000);
  EXPECT_EQ(handle.GetDefaultRetry(), 1);
  EXPECT_EQ(handle.GetDefaultRetryInterval(), 10000);
  EXPECT_EQ(handle.GetDefaultOverRouteSetting(), kOverRouterTrue);
  EXPECT_FALSE(handle.IsLocal());
  handle.AppendDefaultUseProtocol(kProtocolOVPC);
  handle.AppendDefaultUseProtocol(kProtocolSNMP);
  handle.AddVirtualHandle(5, false);
  handle.SetDefaultRetry(4);
  EXPECT_EQ(handle.GetVirtualHandleSetting(5)->GetSettingData()->GetRetry(), 1);
  EXPECT_EQ(handle.GetUseProtocol(5), kProtocolOVPC | kProtocolSNMP);
  handle.SetUseProtocol(5, kProtocolSLP);
  EXPECT_EQ(handle.GetUseProtocol(5), kProtocolOVPC | kProtocolSNMP | kProtocolSLP);
  handle.SetIPVerSetting(5, kIPv6);
  EXPECT_EQ(handle.GetIPVerSetting(5), kIPv6);
  EXPECT_EQ(handle.GetVirtualHandleSetting(6), nullptr);
  EXPECT_EQ(handle.GetUseProtocol(6), 0);
  EXPECT_FALSE(handle.RecvCancel(5));  // No exchange runs.
}

}  // namespace

namespace {

struct SettingCase {
  const char* name;
  const char* body;
  int result;
};

std::string Document(const char* body) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><DeviceHandleSetting>") + body +
         "</DeviceHandleSetting>";
}

TEST(DeviceHandleSetting, RefusesWhatTheDeviceCannotDoAndKeepsTheSettings) {
  const SettingCase cases[] = {
      {"no route", "<UseProtocol>SNMP</UseProtocol>", -12},
      {"route unsupported", "<Route>LOCAL</Route><UseProtocol>SNMP</UseProtocol>", -12},
      {"unknown route", "<Route>USB</Route><UseProtocol>SNMP</UseProtocol>", -12},
      {"no protocol", "<Route>IP</Route>", -12},
      {"protocol unsupported", "<Route>IP</Route><UseProtocol>SLP</UseProtocol>", -12},
      {"no IP version", "<Route>IP</Route><IPVer>none</IPVer><UseProtocol>SNMP</UseProtocol>", -12},
      {"empty number", "<Route>IP</Route><Retry></Retry><UseProtocol>SNMP</UseProtocol>", -12},
      {"text for a number", "<Route>IP</Route><TimeOut>soon</TimeOut><UseProtocol>SNMP</UseProtocol>", -12},
      {"over router unknown", "<Route>IP</Route><OverRouter>MAYBE</OverRouter><UseProtocol>SNMP</UseProtocol>", -12},
      {"not XML", "<Route>IP", -12},
      // A value cut in pieces is refused, never read as its first piece.
      {"route in CDATA", "<Route><![CDATA[IP]]></Route><UseProtocol>SNMP</UseProtocol>", -12},
      {"protocols cut by a comment", "<Route>IP</Route><UseProtocol>SNMP<!-- c -->;OVPC</UseProtocol>", -12},
      {"number cut by an instruction", "<Route>IP</Route><Retry>1<?x?>00</Retry><UseProtocol>SNMP</UseProtocol>", -12},
      {"accepted", "<Route>IP</Route><UseProtocol>SNMP;;OVPC</UseProtocol>", 0},
  };
  for (const SettingCase& c : cases) {
    auto device = Device("", "192.0.2.1");
    device->SetSNMPSupport(true);
    device->SetOVPCSupport(true);
    COVDeviceHandle& handle = *device->GetDeviceHandle();
    handle.AddVirtualHandle(1, false);
    handle.SetUseProtocol(1, kProtocolD4);
    EXPECT_EQ(handle.SetSetting(1, Document(c.body).c_str()), c.result) << c.name;
    EXPECT_EQ(handle.GetUseProtocol(1), c.result == 0 ? kProtocolSNMP | kProtocolOVPC : kProtocolD4) << c.name;
  }
}

TEST(DeviceHandleSetting, AppliesTheNumberRulesAndWritesTheSettingsBack) {
  auto device = Device("", "192.0.2.1");
  device->SetSNMPSupport(true);
  COVDeviceHandle& handle = *device->GetDeviceHandle();
  handle.AddVirtualHandle(1, false);
  // A Retry below 0 and an interval below 1 fall back to the defaults, so no wait divides by zero.
  ASSERT_EQ(handle.SetSetting(1, Document("<Route>IP</Route><IPVer>IPv4:IPv6</IPVer><TimeOut>0</TimeOut>"
                                          "<Retry>-1</Retry><RetryInterval>0</RetryInterval>"
                                          "<OverRouter>FALSE</OverRouter><UseProtocol>SNMP</UseProtocol>")
                                     .c_str()),
            0);
  const COVVirtualHandleSettingData& data = *handle.GetVirtualHandleSetting(1)->GetSettingData();
  EXPECT_EQ(data.GetTimeOut(), 0);
  EXPECT_EQ(data.GetRetry(), 1);
  EXPECT_EQ(data.GetRetryInterval(), 10000);
  EXPECT_EQ(data.GetIPVer(), kIPv4 | kIPv6);
  EXPECT_EQ(data.GetOverRoute(), kOverRouterFalse);

  char* text = nullptr;
  ASSERT_EQ(handle.GetSetting(1, &text), 0);
  ASSERT_NE(text, nullptr);
  const std::string written(text);
  for (const char* part :
       {"<Route>IP</Route>", "<UseProtocol>SNMP</UseProtocol>", "<IPVer>IPv4:IPv6</IPVer>", "<TimeOut>0</TimeOut>",
        "<Retry>1</Retry>", "<RetryInterval>10000</RetryInterval>", "<OverRouter>FALSE</OverRouter>", "\r\n"})
    EXPECT_NE(written.find(part), std::string::npos) << part << " in " << written;
  EXPECT_EQ(handle.GetVirtualHandleSetting(1)->GetUserData()->GetSettingDataBuffer(), text);
  // Read back, the written document gives the same settings.
  EXPECT_EQ(handle.SetSetting(1, text), 0);
  EXPECT_EQ(handle.GetVirtualHandleSetting(1)->GetSettingData()->GetIPVer(), kIPv4 | kIPv6);
}

}  // namespace

namespace {

TEST(DeviceCapability, DescribesTheDeviceAndHandsOutBuffersThatCanBeFreedEarly) {
  auto device = Device("00000A0B0C0D", "192.0.2.1");
  device->SetIPv6Address(COVString("fe80::a"));
  device->SetIPv6Address(COVString("2001:db8::1"));
  device->SetSNMPSupport(true);
  device->SetOVPCSupport(true);
  device->SetIPv4Unicast(true);
  device->SetInterfaceNameSLP(COVString("Scanner"));
  COVDeviceHandle& handle = *device->GetDeviceHandle();
  handle.AddVirtualHandle(1, true);
  char* text = nullptr;
  EXPECT_FALSE(handle.GetCapabilityXML(2, &text));
  EXPECT_EQ(text, nullptr);
  ASSERT_TRUE(handle.GetCapabilityXML(1, &text));
  const std::string written(text);
  for (const char* part :
       {"<SupportProtocol>OVPC;SNMP</SupportProtocol>", "<IPV4_Address unicast=\"TRUE\">192.0.2.1</IPV4_Address>",
        "<IPAddress>fe80::a</IPAddress>", "<IPAddress>2001:db8::1</IPAddress>",
        "<MAC_Address>00000A0B0C0D</MAC_Address>", "<Device_Name>Scanner</Device_Name>", "<Duplex>Disable</Duplex>"})
    EXPECT_NE(written.find(part), std::string::npos) << part << " in " << written;
  EXPECT_EQ(Text(device->GetProtocolName()), "OVPC;SNMP");

  char* other = text;
  EXPECT_EQ(handle.DeleteBuffer(1, &other), 0);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(handle.GetVirtualHandleSetting(1)->GetUserData()->GetCapabilityDataBuffer(), nullptr);
  char stranger[] = "x";
  char* foreign = stranger;
  EXPECT_EQ(handle.DeleteBuffer(1, &foreign), 0);
  EXPECT_EQ(foreign, stranger);
}

TEST(DeviceCapability, HandsOverTheReplyOrCopiesItWhenItFits) {
  auto device = Device("", "192.0.2.1");
  COVDeviceHandle& handle = *device->GetDeviceHandle();
  handle.AddVirtualHandle(1, false);
  COVVirtualHandleSetting& record = *handle.GetVirtualHandleSetting(1);
  COVVirtalHandleUserRecvData& user = *record.GetUserData();
  char* target = nullptr;
  user.SetRecvBuffer(&target);
  EXPECT_EQ(handle.RecvDataCopy(1), -13);  // No reply yet.

  const ExchangeContext exchange = record.GetInternalData()->BeginExchange();
  const std::string reply = "<GetDataResponse/>";
  exchange.state->FinishExchange(exchange.generation, 0, 1, &reply);
  EXPECT_EQ(handle.RecvDataCopy(1), 0);
  EXPECT_EQ(target, record.GetInternalData()->GetRecvBuffer());

  char small[4] = {};
  target = small;
  user.SetRecvBufferSize(sizeof small);
  EXPECT_EQ(handle.RecvDataCopy(1), -13);
  char large[64] = {};
  target = large;
  user.SetRecvBufferSize(sizeof large);
  EXPECT_EQ(handle.RecvDataCopy(1), 0);
  EXPECT_EQ(std::string(large), reply);

  char* handed = const_cast<char*>(record.GetInternalData()->GetRecvBuffer());
  EXPECT_EQ(handle.DeleteBuffer(1, &handed), 0);
  EXPECT_EQ(handed, nullptr);
  EXPECT_EQ(record.GetInternalData()->GetRecvBuffer(), nullptr);
}

}  // namespace
