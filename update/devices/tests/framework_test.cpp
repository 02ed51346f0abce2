// The printer side of the updater on PrinterLink itself: the framework and its plug-in in the updater's Frameworks,
// two simulated USB printers, plain and in packet mode, each behind a maker's queue of a private cupsd.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/core/api/clock.h"
#include "sim/printer/api/plugged_printer.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/print_system.h"
#include "update/devices/api/devices.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/notifications.h"

namespace update::devices {
namespace {

namespace fs = std::filesystem;

TEST(OnTheFramework, TheUpdatersPrintersAreTheSimulatorsWithTheirSerialsAndFirmware) {
  test::EnterPrivateNetwork();
  platform::SetClockSpeed(20);
  test::PrintSystem cups;
  cups.AddQueue("Inkjet", "OLVEX Sim Printer", "usb://OLVEX/Sim%20Printer");
  cups.AddQueue("InkjetD4", "OLVEX Sim Printer D4", "usb://OLVEX/Sim%20Printer%20D4");
  sim::RemotePrinter plainPrinter;
  sim::RemotePrinter packetPrinter;
  packetPrinter.Update([](sim::PrinterRecord& record) {
    record.deviceId = "MFG:OLVEX;CMD:D4,OJL,OLXPDL;MDL:Sim Printer D4;CLS:PRINTER;DES:Sim Printer D4;";
    record.statusSerial40 = "SQ00054321";
  });
  const sim::PluggedPrinter plain(plainPrinter);
  const sim::PluggedPrinter packet(packetPrinter, {.packetMode = true});

  // The updater's bundle as the installation lays it out, with PrinterLink and PortRelay in its Frameworks.
  const fs::path app = test::Home() / "UpdateCenter.app";
  fs::create_directories(app / "Contents/Frameworks");
  std::ofstream(app / "Contents/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                "<key>CFBundleIdentifier</key><string>com.olvex.test.uc</string>"
                                                "</dict></plist>";
  fs::copy(
      test::StageFolder() / "Applications/Olvex Software/UpdateCenter.app/Contents/Frameworks/PrinterLink.framework",
      app / "Contents/Frameworks/PrinterLink.framework", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  SetApplicationBundle(platform::OpenBundle(app.string()));
  SetMainLoop(nullptr);
  ASSERT_TRUE(InstallDeviceFacts());
  PrinterInfoManager& printers = *PrinterInfoManager::Shared();

  const auto models = printers.RegistrationModelList();
  ASSERT_TRUE(models);
  EXPECT_NE(std::ranges::find(*models, "Sim Printer"), models->end());
  EXPECT_NE(std::ranges::find(*models, "Sim Printer D4"), models->end());

  printers.LoadPrinterInformation();
  std::vector<std::string> serials = printers.SerialList();
  std::ranges::sort(serials);
  EXPECT_EQ(serials, (std::vector<std::string>{"SQ00012345", "SQ00054321"}));
  EXPECT_EQ(printers.ModelNameWithSerial("SQ00054321"), "Sim Printer D4");
  const std::string address = "usb://OLVEX/Sim%20Printer";
  const auto firmware = printers.PrinterFirmwareVersion(platform::Bytes(address.begin(), address.end()), 0);
  ASSERT_TRUE(firmware);
  EXPECT_EQ(std::string(firmware->begin(), firmware->end()), "vi:00:" + plainPrinter.Record().firmware00 + ";\f");
  // The printer has no version for parameter 04 and refuses it: that is no reply, so parameter 00 is asked next.
  EXPECT_FALSE(printers.PrinterFirmwareVersion(platform::Bytes(address.begin(), address.end()), 1));
  const PrinterFirmwareData data = printers.PrinterFirmwareVersionData("Inkjet", "Sim Printer");
  EXPECT_EQ(data.result, PrinterFirmwareData::Result::kValue);
  EXPECT_EQ(std::string(data.reply.begin(), data.reply.end()), "vi:00:" + plainPrinter.Record().firmware00 + ";\f");
  platform::SetClockSpeed(1);
}

}  // namespace
}  // namespace update::devices
