// The picture of the queues: a private cupsd with two of the maker's queues, one more for the same printer and one
// of another maker, over the driver folders of tests/support/printers; then the rules that no such queue shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/carehost/printers/printer_info_data.h"
#include "apps/carehost/printers/queues.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/print_system.h"

namespace {

using carehost::printers::PrinterInfoData;
using carehost::printers::Queue;
using Ids = std::vector<std::string>;

// The fixture folder comes from the build, and the expected paths below are put together from the
// same string, so they hold wherever the tree is checked out.
const std::string kDrivers = OLVEX_DRIVER_FIXTURES;

// The queues and the default must be in place before ReadQueues is called, because the picture is
// built from the list it returns. The expectations then ask by queue name first, by model name
// next, and last through the static call that needs no picture.
TEST(PrinterInfoData, PicturesTheQueuesAndTheDriversBehindThem) {
  test::PrintSystem cups;
  // The last argument holds whole PPD lines, so each value carries its own quotes and each line
  // its own line end.
  cups.AddQueue("Inkjet", "OLVEX Sample Printer", "usb://OLVEX/Sample%20Printer?serial=0001",
                "*FileVersion: \"8.20.0\"\n*APPrinterUtilityPath: \"/Applications/Olvex Software/Ink Utility.app\"\n");
  cups.AddQueue("Laser", "OLVEX Sample Laser", "socket://127.0.0.1:9100", "*FileVersion: \"3.10.0\"\n");
  // The same driver as Inkjet under a second queue name, which gives the device ID lists below a
  // duplicate to keep or to drop.
  cups.AddQueue("Inkjet_Copy", "OLVEX Sample Printer (copy)", "file:///dev/null", "*FileVersion: \"8.20.0\"\n");
  cups.AddQueue("Foreign", "Elsewhere Page 9 (recommended)", "file:///dev/null");
  // The later expectation on the default queue rests on this command, so a failure here ends the
  // case at once.
  ASSERT_EQ(test::Run("lpadmin -d Laser"), 0);

  const PrinterInfoData printers(carehost::printers::ReadQueues(), kDrivers);
  const Ids all{"Foreign", "Inkjet", "Inkjet_Copy", "Laser"};
  // The names come sorted although the queues were added in another order. The laser queue belongs
  // here too: the list separates by driver, not by the way a printer prints.
  EXPECT_EQ(printers.InkjetPrinterListAsQueuName(), (Ids{"Inkjet", "Inkjet_Copy", "Laser"}));
  EXPECT_EQ(printers.IndicateInkjetPrinterListAsQueuName(), printers.InkjetPrinterListAsQueuName());
  EXPECT_EQ(printers.NonInkJetPrintersAsQueuName(), Ids{"Foreign"});
  // The model name is given without its "(recommended)".
  EXPECT_EQ(printers.NonInkJetPrintersAsModelname(), Ids{"Elsewhere Page 9"});
  // Four queues are asked and three IDs come back: Foreign adds nothing, while Inkjet and
  // Inkjet_Copy each add SP-100.
  EXPECT_EQ(printers.PrinterDeviceIdListWith(all), (Ids{"SP-100", "SP-100", "SP-200"}));
  // Here the second SP-100 is dropped and the order of first appearance stays.
  EXPECT_EQ(printers.PrinterNotDuplicationDeviceIdListWith(all), (Ids{"SP-100", "SP-200"}));
  EXPECT_EQ(printers.DefaultPrinterQueueNameWith(all), "Laser");
  // The default is given only when the passed list holds it. Laser is the default and {"Inkjet"}
  // does not name it, so there is no answer.
  EXPECT_EQ(printers.DefaultPrinterQueueNameWith({"Inkjet"}), std::nullopt);

  // The release of the driver: 8.20 behind the inkjet queue, its description file in the newer folder.
  std::array<std::uint8_t, 4> packed{};
  EXPECT_EQ(printers.PrinterVersionWith("Inkjet", &packed), "8.20.0");
  // The major number stands in the last byte and the minor before it: 8.20.0 gives 8 in byte 3 and
  // 20 in byte 2, which read as a little-endian number is 0x08140000.
  EXPECT_EQ(packed, (std::array<std::uint8_t, 4>{0, 0, 20, 8}));
  EXPECT_EQ(printers.SupportPrinterPathWith("Inkjet"),
            kDrivers + "/InkjetPrinter2/SupportPrinters/SP-100.data/Contents/Resources/SupportPrinter.xml");
  EXPECT_EQ(printers.PrinterFullDeviceIDWith("Inkjet"), "SP-100");
  EXPECT_EQ(printers.PrinterDeviceURIWith("Inkjet"), "usb://OLVEX/Sample%20Printer?serial=0001");
  EXPECT_EQ(printers.PrinterInterfaceTypeWith("Inkjet"), 1);
  EXPECT_EQ(printers.PrinterModelNameFrom("Inkjet"), "OLVEX Sample Printer");
  // This path is the *APPrinterUtilityPath line given to the queue's PPD above.
  EXPECT_EQ(printers.PrinterSTMPathWith("Inkjet"), "/Applications/Olvex Software/Ink Utility.app");
  EXPECT_TRUE(printers.IsPrinterSupportInvitationKind("Inkjet"));

  // 3.10 behind the laser queue: a module's list of printers, and the module's utility.
  EXPECT_EQ(printers.SupportPrinterPathWith("Laser"), kDrivers +
                                                          "/InkjetPrinter/PrintingModule/SampleLaser.plugin/Contents/"
                                                          "Resources/SupportPrinters/OLVEX SP-200.plist");
  EXPECT_EQ(printers.PrinterBundlePathWith("Laser"), kDrivers + "/InkjetPrinter/PrintingModule/SampleLaser.plugin");
  EXPECT_EQ(printers.PrinterDeviceIDWith("Laser"), "SP-200");
  // The laser queue's PPD was given no utility line, so its path has to come from the module.
  EXPECT_EQ(printers.PrinterSTMPathWith("Laser"), "/Applications/Olvex Software/Sample Utility.app");
  EXPECT_TRUE(printers.IsValidSTM("Laser"));
  EXPECT_EQ(printers.QueueName("OLVEX Sample Laser"), "Laser");

  // Another maker's queue: no driver of ours.
  EXPECT_FALSE(printers.CheckDriverSupportWith("Foreign"));
  EXPECT_EQ(printers.SupportPrinterPathWith("Foreign"), std::nullopt);
  EXPECT_EQ(printers.PrinterDeviceIDWith("Foreign"), std::nullopt);
  EXPECT_FALSE(printers.IsPrinterSupportInvitationKind("Foreign"));

  EXPECT_FALSE(printers.IsDeviceRegistered("Missing"));
  // A missing queue answers 0 here, where the text lookups answer with no value.
  EXPECT_EQ(printers.PrinterInterfaceTypeWith("Missing"), 0);
  EXPECT_EQ(printers.PrinterVersionWith("Missing", &packed), std::nullopt);

  // By model name: the first queue of that model answers; a model that no queue has answers as a missing queue.
  EXPECT_EQ(printers.QueueName("OLVEX Sample Printer"), "Inkjet");
  EXPECT_EQ(printers.PrinterDeviceID("OLVEX Sample Laser"), "SP-200");
  EXPECT_EQ(printers.PrinterDeviceURI("OLVEX Sample Printer"), "usb://OLVEX/Sample%20Printer?serial=0001");
  EXPECT_EQ(printers.PrinterInterfaceType("OLVEX Sample Printer"), 1);
  EXPECT_TRUE(printers.CheckDriverSupport("OLVEX Sample Laser"));
  EXPECT_FALSE(printers.CheckDriverSupport("Elsewhere Page 9"));
  // Cleared so that the bytes checked next can only come from this call and not from the inkjet
  // queue's answer.
  packed = {};
  EXPECT_EQ(printers.PrinterVersion("OLVEX Sample Laser", &packed), "3.10.0");
  // The parts are read as whole decimal numbers: the minor of 3.10.0 is the byte 10, not a 1
  // followed by a 0.
  EXPECT_EQ(packed, (std::array<std::uint8_t, 4>{0, 0, 10, 3}));
  // Four different values other than zero, so that even a write of zeros would show.
  packed = {1, 2, 3, 4};
  EXPECT_EQ(printers.PrinterVersion("OLVEX Other", &packed), std::nullopt);
  EXPECT_EQ(packed, (std::array<std::uint8_t, 4>{1, 2, 3, 4})) << "nothing is written for a model that is not there";
  EXPECT_EQ(printers.PrinterDeviceID("OLVEX Other"), std::nullopt);
  EXPECT_EQ(printers.PrinterInterfaceType("OLVEX Other"), 0);
  EXPECT_FALSE(printers.CheckDriverSupport("OLVEX Other"));

  // The print system's queue as it is now.
  const auto now = PrinterInfoData::CreatePMPrinterFromPrinterID("Laser");
  // The next lines read through the optional, so the case must stop here if it is empty.
  ASSERT_TRUE(now);
  EXPECT_EQ(now->makeAndModel, "OLVEX Sample Laser");
  EXPECT_EQ(now->fileVersion, "3.10.0");
  EXPECT_EQ(PrinterInfoData::CreatePMPrinterFromPrinterID("Missing"), std::nullopt);
  EXPECT_EQ(PrinterInfoData::CreatePMPrinterFromPrinterID(""), std::nullopt);
}

// Makes a queue without a print system. The ID doubles as the display name, and an absent version
// leaves fileVersion empty; the remaining fields keep their defaults unless the caller sets them.
Queue Local(std::string id, std::string makeAndModel, std::optional<std::string> version) {
  Queue queue;
  queue.id = queue.displayName = std::move(id);
  queue.makeAndModel = std::move(makeAndModel);
  queue.fileVersion = std::move(version);
  return queue;
}

TEST(PrinterInfoData, LeavesOutWhatItCannotPicture) {
  // Model and release are those of a queue that would be listed, so the remote flag alone decides
  // that it is left out.
  Queue remote = Local("Remote", "OLVEX Sample Printer", "8.20.0");
  remote.remote = true;
  Queue lite = Local("Lite", "OLVEX Sample Printer", "8.1");
  lite.utilityPath = "/Applications/Olvex Software/Ink Utility Lite.app";
  // Each queue differs from a listed one in one respect. Their order matters as well, because the
  // lists below are expected to follow it.
  const PrinterInfoData printers(
      {remote, Local("Unnamed", "", "8.0"), Local("NoRelease", "OLVEX Sample Laser", {}),
       Local("Short", "OLVEX Sample Laser", "3.10"), lite, Local("Zero", "OLVEX Sample Printer", "0.9")},
      kDrivers);
  EXPECT_FALSE(printers.IsDeviceRegistered("Remote"));
  EXPECT_FALSE(printers.IsDeviceRegistered("Unnamed"));
  // A queue whose driver names no release is listed, but as neither kind.
  EXPECT_TRUE(printers.IsDeviceRegistered("NoRelease"));
  // A null pointer for the packed bytes is accepted when there is no release to write.
  EXPECT_EQ(printers.PrinterVersionWith("NoRelease", nullptr), std::nullopt);
  // Short stands before Lite, as in the list passed in: the picture keeps the order it is given
  // and does not sort. Two-part releases such as "3.10" and "8.1" are enough to be counted here.
  EXPECT_EQ(printers.InkjetPrinterListAsQueuName(), (Ids{"Short", "Lite"}));
  // The maker's name does not suffice: with major number 0, the release 0.9 puts a maker's model
  // among the others.
  EXPECT_EQ(printers.NonInkJetPrintersAsQueuName(), Ids{"Zero"});
  EXPECT_EQ(printers.PrinterDeviceIDWith("Short"), "SP-200");
  // Having a utility path does not by itself make the answer true: this queue has one and is still
  // refused.
  EXPECT_FALSE(printers.IsValidSTM("Lite"));
  // Inkjet has the same model name and gets SP-100 in the first case, so it is the release 0.9
  // that leaves this queue without an ID.
  EXPECT_EQ(printers.PrinterDeviceIDWith("Zero"), std::nullopt);
}

// Compares two queues that differ only in the size of their PPD. The oversized one is still found,
// but the values read from its PPD are absent.
TEST(PrinterInfoData, AQueuePpdPastAnyPpdIsTakenAsDamaged) {
  test::PrintSystem cups;
  // Comments pad it past sixteen megabytes, which libcups reads through without complaint.
  std::string padding = "*FileVersion: \"8.20.0\"\n";
  for (const std::string line = "*% " + std::string(76, 'x') + "\n"; padding.size() <= (std::size_t{16} << 20);) {
    padding += line;
  }
  cups.AddQueue("Padded", "OLVEX Sample Printer", "file:///dev/null", padding);
  cups.AddQueue("Plain", "OLVEX Sample Printer", "file:///dev/null", "*FileVersion: \"8.20.0\"\n");
  const auto padded = carehost::printers::ReadQueue("Padded");
  // The queue itself is still there; only what its PPD would have told is missing.
  ASSERT_TRUE(padded);
  EXPECT_FALSE(padded->modelName);
  EXPECT_FALSE(padded->fileVersion);
  const auto plain = carehost::printers::ReadQueue("Plain");
  // The small twin shows that the missing values above come from the size and not from the PPD
  // lines.
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->fileVersion, "8.20.0");
}

TEST(PrinterInfoData, CutsNamesAsTheMakerWritesThem) {
  EXPECT_EQ(PrinterInfoData::CutParentheses("Sample Printer (recommended)"), "Sample Printer");
  // Each bracketed part goes, and so do the blanks around it: the leading one is cut and the two
  // between A and B become one.
  EXPECT_EQ(PrinterInfoData::CutParentheses("(x) A (y) B"), "A B");
  EXPECT_EQ(PrinterInfoData::CutOLVEXandParentheses("OLVEX SP-100 (copy)"), "SP-100");
  // The maker's word is matched by case, so the lower-case spelling stays.
  EXPECT_EQ(PrinterInfoData::CutOLVEXandParentheses("olvex SP-100"), "olvex SP-100");
  // Every occurrence is cut, not just the first.
  EXPECT_EQ(PrinterInfoData::CutStringFromString("a-b-c", "-"), "abc");
  // An empty text, or nothing to cut, gives no value instead of an empty or unchanged text.
  EXPECT_EQ(PrinterInfoData::CutStringFromString("", "-"), std::nullopt);
  EXPECT_EQ(PrinterInfoData::CutStringFromString("abc", ""), std::nullopt);
}

// Asks for the icons twice over the same copy of the drivers, before and after the icon files are
// laid, with a fresh picture each time.
TEST(PrinterInfoData, FindsEachPrintersIcon) {
  namespace fs = std::filesystem;
  // A home of its own: an earlier run of the case in this process laid its copy of the drivers, and changed it.
  const test::OwnHome home;
  // A space in the folder's name, as an address writes it.
  const fs::path drivers = test::Home() / "driver icons/OLVEX";
  // Turns a path into the expected address by replacing the 12 characters of "driver icons". The
  // path must contain that name, or replace throws. Nothing else is encoded, so the home folder's
  // own path must need no encoding.
  const auto url = [&](const fs::path& path) {
    std::string text = path.string();
    text.replace(text.find("driver icons"), 12, "driver%20icons");
    return "file://" + text;
  };
  fs::create_directories(drivers);
  // A copy, because icons are added further down and the shared fixtures must stay as they are.
  fs::copy(kDrivers, drivers, fs::copy_options::recursive);
  const Queue inkjet = Local("Inkjet", "OLVEX Sample Printer", "8.20.0");
  const Queue laser = Local("Laser", "OLVEX Sample Laser", "3.10.0");
  const Queue foreign = Local("Foreign", "Elsewhere Page 9", "1.0");
  const fs::path module = drivers / "InkjetPrinter/PrintingModule/SampleLaser.plugin/Contents/Resources";

  // Without the icon bundle the newer driver has no icon; the module's falls back to its list's own folder.
  {
    const PrinterInfoData printers({inkjet, laser, foreign}, drivers.string());
    EXPECT_EQ(printers.DeviceImageURLWith("Inkjet"), std::nullopt);
    // The address points below the folder of the module's printer list, since the module has no
    // Printer.icns directly in its Resources yet.
    EXPECT_EQ(printers.DeviceImageURLWith("Laser"), url(module / "SupportPrinters/Resources/Printer.icns"));
    EXPECT_EQ(printers.DeviceImageURLWith("Foreign"), std::nullopt);
    EXPECT_EQ(printers.DeviceImageURLWith("Missing"), std::nullopt);
  }

  const fs::path icon = drivers / "InkjetPrinter2/PrinterIcon/SP-100.pib/Contents/Resources/SP-100.icns";
  fs::create_directories(icon.parent_path());
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the next picture is made.
  std::ofstream(icon) << "icon";
  std::ofstream(module / "Printer.icns") << "icon";
  const PrinterInfoData printers({inkjet, laser, foreign}, drivers.string());
  EXPECT_EQ(printers.DeviceImageURLWith("Inkjet"), url(icon));
  EXPECT_EQ(printers.DeveiceImageURL("OLVEX Sample Printer"), printers.DeviceImageURLWith("Inkjet"));
  // The module's own icon now goes before the one beside its list, although that file is still
  // there.
  EXPECT_EQ(printers.DeviceImageURLWith("Laser"), url(module / "Printer.icns"));

  // A driver of release 0 has no icon.
  const Queue zero = Local("Zero", "OLVEX Sample Printer", "0.9");
  EXPECT_EQ(PrinterInfoData({zero}, drivers.string()).DeviceImageURLWith("Zero"), std::nullopt);
}

}  // namespace
