// CareHost's own search and serial, through its own copy of the printer I/O plug-in: a simulated printer on USB with
// the maker's queue in a private cupsd, and device-information replies of each version that matters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/carehost/printers/printer_access.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "sim/printer/api/plugged_printer.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/print_system.h"
#include "tests/support/api/waiting.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using carehost::printers::TmoPrinterAccessController;

struct Told : carehost::PrinterSearchDelegate {
  int lists = 0;
  void DidLoadPrinterList() override { ++lists; }
};

class CarePrinters : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }

  void SetUp() override {
    platform::SetClockSpeed(20);
    cups = std::make_unique<test::PrintSystem>();
    cups->AddQueue("Inkjet", "OLVEX Sim Printer", "usb://OLVEX/Sim%20Printer");
    plugged = std::make_unique<sim::PluggedPrinter>(printer);
    // The application's resources: its own plug-in and invitation list.
    resources = test::Home() / "CareHost.app/Contents/Resources";
    fs::create_directories(resources);
    fs::copy(test::StageFolder() / "Library/Printers/OLVEX/SpoolBridge/PortRelay.plugin",
             resources / "PortRelay.plugin",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
    std::ofstream(resources / "SupportInvitationList.xml")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Sim "
           "Printer</key><string>01</string></dict></plist>";
  }
  void TearDown() override { platform::SetClockSpeed(1); }

  // A new controller's search, run on this thread's loop until it has answered.
  std::unique_ptr<TmoPrinterAccessController> Searched() {
    auto controller = std::make_unique<TmoPrinterAccessController>(resources.string());
    controller->SetDelegate(&told);
    const int before = told.lists;
    EXPECT_EQ(controller->LoadPrinterInformation(), 0);
    EXPECT_TRUE(test::RunUntil([&] { return told.lists > before; }));
    return controller;
  }

  std::unique_ptr<test::PrintSystem> cups;
  sim::RemotePrinter printer;
  std::unique_ptr<sim::PluggedPrinter> plugged;
  fs::path resources;
  Told told;
};

TEST_F(CarePrinters, ReadsTheSerialFromTheDeviceInformationOrElseTheStatus) {
  const struct Case {
    std::uint8_t version;
    const char* serial;
  } cases[] = {
      {8, "SC00012345"},
      {17, "SC00012345"},
      // This reader knows no serial in replies of these versions, and asks the status for it.
      {19, "SP00012345"},
      {0, "SP00012345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    printer.Update([&](sim::PrinterRecord& record) { record.infoVersion = c.version; });
    const auto controller = Searched();
    EXPECT_EQ(controller->DeviceIDList(), std::vector<std::string>{"Sim Printer"});
    EXPECT_TRUE(controller->IsInvitationKind("OLVEX Sim Printer"));
    EXPECT_EQ(controller->PrinterSerial("Sim Printer"), c.serial);
    EXPECT_EQ(controller->PrinterSerial("Other Printer"), std::nullopt);
  }
  // Without a serial in either place there is none.
  printer.Update([](sim::PrinterRecord& record) {
    record.infoVersion = 19;
    record.statusSerial.clear();
  });
  EXPECT_EQ(Searched()->PrinterSerial("Sim Printer"), std::nullopt);
}

TEST_F(CarePrinters, CannotSearchWithoutItsOwnPluginOrInvitationList) {
  for (const char* missing : {"PortRelay.plugin", "SupportInvitationList.xml"}) {
    SCOPED_TRACE(missing);
    const fs::path aside = test::Home() / "aside";
    fs::rename(resources / missing, aside);
    TmoPrinterAccessController controller(resources.string());
    controller.SetDelegate(&told);
    EXPECT_EQ(controller.LoadPrinterInformation(), -10);
    EXPECT_TRUE(controller.DeviceIDList().empty());
    EXPECT_FALSE(controller.IsInvitationKind("Sim Printer"));
    fs::rename(aside, resources / missing);
  }
}

}  // namespace
