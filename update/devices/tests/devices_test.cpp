// The print system through a private cupsd, the printer side through the PrinterLink stand-in, and the tables of
// the device rules.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/netdevice/api/net_device.h"
#include "sim/printer/api/printer_server.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/devices/api/devices.h"
#include "update/devices/api/io_access.h"
#include "update/devices/api/print_system.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/notifications.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/values.h"

namespace update::devices {
namespace {

namespace fs = std::filesystem;

TEST(DeviceRules, ProductsIdsSerialsAndAddresses) {
  // The brackets and the maker's name go, but "Series" stays; another maker's name is kept.
  EXPECT_EQ(TrimProduct("(OLVEX ABC-100 Series)"), "ABC-100 Series");
  EXPECT_EQ(TrimProduct("(Other Printer)"), "Other Printer");
  EXPECT_FALSE(TrimProduct(""));
  struct Case {
    const char* id;
    const char* field;
    std::optional<std::string> value;
  };
  // The third row has a second colon within the field and gives no value. The fourth shows that
  // the key is found in lower case, that the value comes back in capitals and that the closing
  // semicolon may be missing.
  const Case cases[] = {{"MFG:X;CMD:AA,BB;RID:1A;", "CMD", "AA,BB"},
                        {"MFG:X;CMD:AA,BB;RID:1A;", "RID", "1A"},
                        {"RID:1A:2;", "RID", std::nullopt},
                        {"rid:1a", "RID", "1A"},
                        {"MFG:X;", "RID", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(DeviceIdField(c.id, c.field), c.value) << c.id;
  EXPECT_EQ(MaskedSerial("X123456789"), "...6789");
  // Four characters is the longest serial that is returned whole.
  EXPECT_EQ(MaskedSerial("1234"), "1234");
  EXPECT_EQ(MacAddressText("a0b1c2d3e4f5"), "A0:B1:C2:D3:E4:F5");
  EXPECT_EQ(MacAddressText("A0-B1-C2-D3-E4-F5"), "A0:B1:C2:D3:E4:F5");
  // These two fail for different reasons: the first has valid characters but 4 digits instead of
  // 12, the second is refused at its first letter.
  EXPECT_FALSE(MacAddressText("A0:B1"));
  EXPECT_FALSE(MacAddressText("zz:B1:C2:D3:E4:F5"));
  EXPECT_EQ(ScannerInfoManager::ConvertSlashToUnderbar("A/B/C"), "A_B_C");
  EXPECT_FALSE(ScannerInfoManager::VersionForTwainId(""));
  EXPECT_FALSE(ScannerInfoManager::VersionForTwainId("../x"));
}

// Mode "wb" replaces an existing file, which lets a test write a second content to the same path.
void WriteGzip(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  gzFile file = gzopen(path.c_str(), "wb");
  gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
  gzclose(file);
}

// The two files differ in FileVersion, so the value read tells which one was opened. "OLVEX
// Sample" without the flag finds the plain file, and "Sample" with it finds the PS3 file, so the
// maker's name may be left out of the request.
TEST(DeviceRules, InstalledDriverPpds) {
  const fs::path folder = test::Home() / "Library/Printers/PPDs/Contents/Resources";
  WriteGzip(folder / "OLVEX Sample.gz",
            "*PPD-Adobe: \"4.3\"\n*FileVersion: \"1.2.3\"\n*Empty: \"\"\n*Two: \"a\" \"b\"\n");
  WriteGzip(folder / "OLVEX Sample PS3.gz", "*FileVersion: \"2.0\"\n");
  const auto ppd = PpdFileAccess::Open("OLVEX Sample", false, folder);
  ASSERT_TRUE(ppd);
  EXPECT_EQ(ppd->ValueForKey("FileVersion"), "1.2.3");
  // An empty value reads the same as a missing key.
  EXPECT_FALSE(ppd->ValueForKey("Empty"));
  EXPECT_FALSE(ppd->ValueForKey("Missing"));
  // The value runs from the first quote of the line to the last, so the quotes between them are
  // kept.
  EXPECT_EQ(ppd->ValueForKey("Two"), "a\" \"b");
  const auto postScript = PpdFileAccess::Open("Sample", true, folder);
  ASSERT_TRUE(postScript);
  EXPECT_EQ(postScript->ValueForKey("FileVersion"), "2.0");
  EXPECT_FALSE(PpdFileAccess::Open("Absent", true, folder));
  EXPECT_FALSE(PpdFileAccess::Open("", false, folder));
}

TEST(DeviceRules, AnInstalledPpdThatUnpacksPastAnyPpdIsDamaged) {
  const fs::path folder = test::Home() / "Library/Printers/PPDs/Contents/Resources";
  // A few kilobytes packed, which unpack to more than sixteen megabytes.
  WriteGzip(folder / "OLVEX Bloated.gz", "*FileVersion: \"1.0\"\n" + std::string(std::size_t{17} << 20, '\n'));
  EXPECT_FALSE(PpdFileAccess::Open("OLVEX Bloated", false, folder));
  // The same path and the same first line, now with 15 MiB of line ends instead of 17, so that
  // only the unpacked size can make the difference. The two cases enclose the limit without fixing
  // it to the byte.
  WriteGzip(folder / "OLVEX Bloated.gz", "*FileVersion: \"1.0\"\n" + std::string(std::size_t{15} << 20, '\n'));
  const auto ppd = PpdFileAccess::Open("OLVEX Bloated", false, folder);
  ASSERT_TRUE(ppd);
  EXPECT_EQ(ppd->ValueForKey("FileVersion"), "1.0");
}

// Builds a small PPD with A4 as its only page size, 595 by 842 points. The model goes into all
// three name keywords. extra is put between complete lines, so it has to be empty or end with a
// line break.
std::string Ppd(const std::string& model, const std::string& extra) {
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n*PCFileName: \"X.PPD\"\n*Manufacturer: \"Olvex\"\n*ModelName: \"" +
         model + "\"\n*ShortNickName: \"" + model + "\"\n*NickName: \"" + model + "\"\n*PSVersion: \"(3010.000) 0\"\n" +
         extra +
         "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n*CloseUI: *PageSize\n"
         "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n*PageRegion A4/A4: \"\"\n*CloseUI: *PageRegion\n"
         "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
         "*PaperDimension A4/A4: \"595 842\"\n";
}

// cupsd of the test's own, unprivileged, on a UNIX socket, with the maker's queues and one of another maker.
class PrintSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnterPrivateNetwork();
    root = test::Home() / "cups";
    // Each case starts its own print system: queues that an earlier case of this process added are no longer there.
    fs::remove_all(root);
    // The configuration below points into these folders, so they are made before the daemon
    // starts.
    for (const char* folder : {"conf", "cache", "log", "spool", "run", "ppd"}) fs::create_directories(root / folder);
    // The socket is the only place cupsd listens on, and the locations ask for no login, which
    // lets lpadmin add queues without a password. The temporary stream closes at the end of the
    // statement, so the file is complete when cupsd reads it.
    std::ofstream(root / "conf/cupsd.conf") << "Listen " << (root / "run/cups.sock").string()
                                            << "\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                               "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                               "<Location /admin>\n Order allow,deny\n Allow all\n</Location>\n"
                                               "<Policy default>\n <Limit All>\n  Order deny,allow\n </Limit>\n"
                                               "</Policy>\n";
    // FileDevice allows queues with a file: address, which the tests use in place of a real
    // printer.
    std::ofstream(root / "conf/cups-files.conf")
        << "ServerRoot " << (root / "conf").string() << "\nCacheDir " << (root / "cache").string()
        << "\nDataDir /usr/share/cups\nRequestRoot " << (root / "spool").string() << "\nTempDir "
        << (root / "spool").string() << "\nServerBin /usr/lib/cups\nStateDir " << (root / "run").string()
        << "\nAccessLog " << (root / "log/access_log").string() << "\nErrorLog " << (root / "log/error_log").string()
        << "\nPageLog " << (root / "log/page_log").string() << "\nSandboxing Relaxed\nFileDevice Yes\n";
    // The -f flag keeps cupsd in the foreground instead of letting it detach from the process that
    // is started here.
    cupsd = std::make_unique<test::Peer>(std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c",
                                                                  (root / "conf/cupsd.conf").string(), "-s",
                                                                  (root / "conf/cups-files.conf").string()});
    const std::string socket = (root / "run/cups.sock").string();
    // libcups takes its server from this variable, and so does lpadmin, which inherits it from the
    // test.
    setenv("CUPS_SERVER", socket.c_str(), 1);
    // lpadmin can reach the daemon only once the socket exists. If it does not appear within ten
    // seconds, SetUp ends here and the test body is not run.
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(socket); }, std::chrono::milliseconds(10000)));
    // Each queue differs in what it lacks: Inkjet has a device id and a market, Laser has no
    // market, and Foreign has a market but another maker's name and no device id.
    AddQueue("Inkjet", Ppd("OLVEX Sample Printer",
                           "*Product: \"(OLVEX Sample Printer)\"\n"
                           "*OLIJ1284DeviceID: \"MFG:OLVEX;CMD:ESCPL2;RID:1A;\"\n"
                           "*OLIJMarket: \"WW\"\n"));
    AddQueue("Laser", Ppd("OLVEX Sample Laser",
                          "*Product: \"(OLVEX Sample Laser)\"\n"
                          "*OLIJ1284DeviceID: \"MFG:OLVEX;CMD:POSTSCRIPT;RID:2B;\"\n"));
    AddQueue("Foreign", Ppd("Other Printer", "*Product: \"(Other Printer)\"\n*OLIJMarket: \"WW\"\n"));
  }
  // A failed lpadmin ends only this helper, so SetUp would still try the queues after it; gtest
  // then skips the test body.
  void AddQueue(const std::string& name, const std::string& ppd) {
    const fs::path file = root / "ppd" / (name + ".ppd");
    std::ofstream(file) << ppd;
    ASSERT_EQ(test::Run("lpadmin -p " + name + " -E -v file:///dev/null -P '" + file.string() + "' 2>/dev/null"), 0);
  }
  fs::path root;
  std::unique_ptr<test::Peer> cupsd;
};

TEST_F(PrintSystem, ReadsTheMakersQueuesAndTheirAttributes) {
  std::map<std::string, QueuePpd> queues;
  // Keyed by name, so the checks do not depend on the order in which the queues are listed.
  for (QueuePpd& queue : ReadQueues()) queues[queue.queue] = queue;
  // Foreign is counted too: ReadQueues does not select by maker. That happens further on, where
  // the registration list below holds Inkjet alone.
  ASSERT_EQ(queues.size(), 3u);
  // The product is kept as the PPD has it, brackets and maker included, while device_ID below is
  // the shortened name.
  EXPECT_EQ(queues["Inkjet"].product, "(OLVEX Sample Printer)");
  EXPECT_EQ(DeviceIdField(queues["Inkjet"].deviceId.value_or(""), "RID"), "1A");
  const auto info = PpdInfoWithQueueName("Inkjet");
  ASSERT_TRUE(info);
  EXPECT_EQ(TextOf(*info, "device_ID"), "Sample Printer");
  EXPECT_FALSE(PpdInfoWithQueueName("Laser"));  // no market
  const PropertyList list = RegistrationPrinterList();
  ASSERT_EQ(list.As<PropertyList::Array>()->size(), 1u);
  EXPECT_EQ(TextOf(list.As<PropertyList::Array>()->front(), "queue_name"), "Inkjet");
  EXPECT_EQ(PrinterAddressOfQueue("Inkjet"), "file:///dev/null");
  // Nothing has been printed on this queue, so there is no date to give.
  EXPECT_FALSE(LastPrintDateWithQueueName("Inkjet"));
}

// A queue's device address comes from the driver's SpoolBridge, once; the printer's data serves only the firmware key.
TEST_F(PrintSystem, AQueuePpdPastAnyPpdIsTakenAsDamaged) {
  // Comments pad it past sixteen megabytes, which libcups reads through without complaint.
  std::string padding;
  // Each line is 80 bytes: three for the mark, 76 letters and the line break. The loop stops at
  // the first size above 16,777,216 bytes, which is 209,716 lines or 16,777,280 bytes.
  for (const std::string line = "*% " + std::string(76, 'x') + "\n"; padding.size() <= (std::size_t{16} << 20);) {
    padding += line;
  }
  AddQueue("Padded", Ppd("OLVEX Padded Printer", "*Product: \"(OLVEX Padded Printer)\"\n" + padding));
  // The queue itself is still found; only the values that would come from its PPD are missing.
  const auto padded = ReadQueue("Padded");
  ASSERT_TRUE(padded);
  EXPECT_FALSE(padded->modelName);
  EXPECT_FALSE(padded->product);
  // The queues beside it are read as ever.
  const auto inkjet = ReadQueue("Inkjet");
  ASSERT_TRUE(inkjet);
  EXPECT_EQ(inkjet->modelName, "OLVEX Sample Printer");
}

TEST_F(PrintSystem, QueuesGiveTheirDeviceAddressThroughSpoolBridge) {
  IOAccessManager& access = IOAccessManager::SharedManager();
  EXPECT_TRUE(access.IsExistIO());
  const auto address = access.PrinterAddressWithQueueName("Inkjet");
  ASSERT_TRUE(address);
  EXPECT_EQ(std::string(address->begin(), address->end()), "file:///dev/null");
  EXPECT_FALSE(access.PrinterAddressWithQueueName("NoSuchQueue"));
  EXPECT_FALSE(access.PrinterAddressWithQueueName(""));
  // The address is kept: a changed queue is not asked again.
  ASSERT_EQ(test::Run("lpadmin -p Inkjet -v file:///dev/zero 2>/dev/null"), 0);
  EXPECT_EQ(access.PrinterAddressWithQueueName("Inkjet"), address);
  const platform::Bytes set{'u', 'r', 'i'};
  // An address can also be set for a name that no queue has, and it is then given back unchanged.
  access.SetPrinterAddress(set, "Other");
  EXPECT_EQ(access.PrinterAddressWithQueueName("Other"), set);

  // std::get throws when the result holds the other kind, so these lines check the kind of answer
  // as well as its value. No keys at all give a number, and a key that is not served gives an
  // empty list.
  EXPECT_EQ(std::get<int>(access.ProcessPrinterData(*address, std::nullopt, {})), 4);
  const auto other = access.ProcessPrinterData(*address, std::nullopt, {"ink data"});
  EXPECT_EQ(EntryCount(std::get<PropertyList>(other)), 0u);
  EXPECT_FALSE(access.SearchInfoAttribute("../../etc/passwd"));
  EXPECT_FALSE(access.SearchInfoAttribute("Sample Printer"));
}

// A reply is the ten bytes "@BDC ST2\r\n", a length of two bytes with the low one first, and the
// payload. The lengths are passed to std::string because it would otherwise stop at the first zero
// byte. The literals are split after the length because the letters a to d are hexadecimal digits
// and would be drawn into the escape before them.
TEST(StatusReplies, PayloadByItsLength) {
  struct Case {
    std::string reply;
    std::optional<std::string> payload;
  };
  // The first row has 10 + 2 + 4 = 16 bytes and a length of 3, so the trailing "d" is left out.
  // The others that fail announce more than is there, announce nothing, stop before or within the
  // length, or begin with ST1 instead of ST2.
  const Case cases[] = {
      {std::string("@BDC ST2\r\n\x03\x00"
                   "abcd",
                   16),
       "abc"},
      {std::string("@BDC ST2\r\n\x03\x00"
                   "abc",
                   15),
       "abc"},
      {std::string("@BDC ST2\r\n\x04\x00"
                   "abc",
                   15),
       std::nullopt},
      {std::string("@BDC ST2\r\n\x00\x00"
                   "abc",
                   15),
       std::nullopt},
      {std::string("@BDC ST2\r\n", 10), std::nullopt},
      {std::string("@BDC ST2\r\n\x01", 11), std::nullopt},
      {std::string("@BDC ST1\r\n\x01\x00"
                   "a",
                   13),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const auto payload = PullOutDataFromStatusDataForAnalyse(platform::AsBytes(c.reply));
    EXPECT_EQ(payload ? std::optional(std::string(payload->begin(), payload->end())) : std::nullopt, c.payload);
  }
}

// The printer side on PrinterLink and PortRelay: the queues here, and on a second network a printer (its device id
// from its agent, its remote requests on a print server's port) and a scanner, found by the network probe.
TEST_F(PrintSystem, PrinterSideJoinsQueuesNetworkPrintersAndScanners) {
  const test::SecondNetwork second;
  second.AddAddress("192.0.2.3/24");
  const std::string deviceIdOid = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";
  // The override line makes the agent answer this one object with a fixed text, here the printer's
  // device id. The scanner's agent below does the same with a plain description.
  const test::SnmpAgent printerAgent("agentaddress udp:192.0.2.3:161\nrocommunity tarnq 192.0.2.0/24\noverride ." +
                                         deviceIdOid +
                                         " octet_str \"MFG:OLVEX;CMD:ESCPR,POSTSCRIPT;MDL:Net Printer;RID:9Z;\"\n",
                                     deviceIdOid, "192.0.2.3", second.Holder());
  const test::SnmpAgent scannerAgent(
      "agentaddress udp:192.0.2.2:161\nrocommunity tarnq 192.0.2.0/24\n"
      "override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"OLVEX Net Scanner\"\n",
      "1.3.6.1.2.1.25.3.2.1.3.1", "192.0.2.2", second.Holder());
  sim::RemotePrinter netPrinter;
  netPrinter.Update([](sim::PrinterRecord& record) {
    record.statusSerial40 = "SERIAL98765";
    record.firmware04 = "FW:1.02";
  });
  // Declared outside the call so that they live through the whole test, but created within the
  // second network; they are taken down there as well at the end.
  std::unique_ptr<sim::PrinterServer> server;
  std::unique_ptr<sim::NetDeviceHost> devices;
  second.Inside([&] {
    server = std::make_unique<sim::PrinterServer>(netPrinter, "192.0.2.3", sim::PrinterServer::kDefaultPort);
    // The second device's MAC address is the one that the scanner's entry is looked up by further
    // down.
    devices = std::make_unique<sim::NetDeviceHost>(std::vector<sim::NetDevice>{
        {.kind = sim::NetDevice::Kind::kPrinter, .mac = {0x02, 0, 0x4F, 0x4C, 0x56, 0x02}, .address = "192.0.2.3"},
        {.mac = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}, .address = "192.0.2.2"}});
  });
  // Laid afresh: an earlier run of the case in this process left its copy of the framework there.
  const fs::path app = test::Home() / "UpdateCenter.app";
  fs::remove_all(app);
  fs::create_directories(app / "Contents/Frameworks");
  std::ofstream(app / "Contents/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                "<key>CFBundleIdentifier</key><string>com.olvex.test.uc</string>"
                                                "</dict></plist>";
  // Links are copied as links, which keeps the framework's own layout. Without an option to
  // overwrite, fs::copy fails on files that are already there, hence the removal above.
  fs::copy(test::StageFolder() / "Library/Frameworks/PrinterLink.framework",
           app / "Contents/Frameworks/PrinterLink.framework",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  SetApplicationBundle(platform::OpenBundle(app.string()));
  SetMainLoop(nullptr);
  std::vector<std::string> lines;
  // Set before the device facts are installed, so that lines logged during that step are collected
  // too.
  SetLogObserver([&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(InstallDeviceFacts());
  PrinterInfoManager& printers = *PrinterInfoManager::Shared();
  const auto models = printers.RegistrationModelList();
  ASSERT_TRUE(models);
  // The order is part of the check: the queues, then the network printer, then the scanner. Laser
  // is listed although it has no market, while Foreign is not listed. The printers appear without
  // the maker's name, but the scanner has it, because ReloadScannerList puts it in front.
  EXPECT_EQ(*models, (std::vector<std::string>{"Sample Printer", "Sample Laser", "Net Printer", "OLVEX Net Scanner"}));
  // The same list without the scanner.
  EXPECT_EQ(printers.PrinterModelList()->size(), 3u);
  EXPECT_EQ(printers.RidWithModelName("Sample Printer"), "1A");
  EXPECT_FALSE(printers.RidWithModelName("Net Printer"));  // no queue of its own gave one
  // No queue exists for this printer, so its commands come from the device id that its agent
  // gives.
  EXPECT_EQ(printers.CmdWithModelName("Net Printer"), "ESCPR,POSTSCRIPT");
  EXPECT_EQ(printers.RegistrationPrinterInfo().at("Inkjet"), "Sample Printer");
  // The name is accepted with the maker in front, although the model list has it without. The
  // serial is the one put into the simulated printer's record above.
  EXPECT_EQ(printers.SerialWithModName("OLVEX Net Printer"), "SERIAL98765");
  const std::string address = "socket://192.0.2.3";
  const auto firmware = printers.PrinterFirmwareVersion(platform::Bytes(address.begin(), address.end()), 1);
  ASSERT_TRUE(firmware);
  // The text set as firmware04 comes back inside the answer's frame, with "vi:04:" before it and a
  // semicolon and form feed after it.
  EXPECT_EQ(std::string(firmware->begin(), firmware->end()), "vi:04:FW:1.02;\f");
  // The two characters "10" are no printer address, so there is no answer.
  EXPECT_FALSE(printers.PrinterFirmwareVersion(platform::Bytes{'1', '0'}, 1));
  // The test does not call ReloadScannerList itself; the steps above have already filled the
  // manager.
  const auto macs = ScannerInfoManager::Shared().MacAddressList();
  ASSERT_TRUE(macs);
  // The name stands here as it was reported, without the maker that the model list shows for the
  // same scanner.
  EXPECT_EQ(TextOf(*macs->Find("A0:B1:C2:D3:E4:F5"), "Model Name"), "Net Scanner");
  // The network scanner's record, as the firmware checks will read it.
  const auto network = ScannerInfoManager::Shared().NetworkScannerInfo();
  ASSERT_EQ(network.size(), 1u);
  EXPECT_EQ(ScannerRecordName(network[0]), "Net Scanner");
  EXPECT_TRUE(IsNetworkConnected(network[0]));
  EXPECT_FALSE(IsUsbConnected(network[0]));
  // No USB scanner is attached, so a record with the fields that tell one is made by hand.
  PropertyList usb;
  usb.Set("DeviceName", Text("OLVEX Sample Scanner"));
  usb.Set("LocationID", Number(0x14100000));
  EXPECT_EQ(ScannerShortName(usb), "Sample Scanner");
  EXPECT_TRUE(IsUsbConnected(usb));
  // The full serial that was read above must not show up in any log line. Its masked form,
  // "...8765", would pass this check.
  for (const std::string& line : lines) EXPECT_EQ(line.find("SERIAL98765"), std::string::npos) << line;
  // The observer refers to the local lines, so it is taken away before they go out of scope.
  SetLogObserver({});
  second.Inside([&] {
    devices.reset();
    server.reset();
  });
}

}  // namespace
}  // namespace update::devices
