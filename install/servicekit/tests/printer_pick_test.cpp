// Picking the navigator's printer out of a search's list, and the debug file that may say whether its driver log is
// collected.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "install/servicekit/printer_status_manager.h"
#include "update/engine/api/paths.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;
using platform::Bytes;

struct Printer {
  std::string name;
  Bytes reply;
  Bytes address;
  bool invited = true;
  bool driverLog = false;
  std::string d4Serial, usbId, statusSerial;
};

class Queries : public PrinterQueries {
 public:
  explicit Queries(std::vector<Printer> printers) : printers_(std::move(printers)) {}
  std::optional<PropertyList> PrinterList() override {
    PropertyList::Array list;
    for (const Printer& printer : printers_) {
      PropertyList entry;
      entry.Set("InfoPrinterName", PropertyList(printer.name));
      entry.Set("InfoD4CDReply", PropertyList(printer.reply));
      entry.Set("InfoAddress", PropertyList(printer.address));
      list.push_back(entry);
    }
    return PropertyList(std::move(list));
  }
  bool IsInvitationKind(const std::string& id) override { return Find(id).invited; }
  bool IsDriverLogForInvitationKind(const std::string& id) override { return Find(id).driverLog; }
  std::optional<std::string> SerialFromD4Reply(const Bytes& reply, const Bytes&) override {
    return ByReply(reply).d4Serial;
  }
  std::optional<std::string> UsbIdFromD4Reply(const Bytes& reply, const Bytes&) override {
    return ByReply(reply).usbId;
  }
  std::optional<std::string> SerialFromStatusReply(const Bytes& address) override {
    for (const Printer& printer : printers_) {
      if (printer.address == address) return printer.statusSerial;
    }
    return std::nullopt;
  }

 private:
  // The first invited printer of the ID answers, as the facade would for the ID.
  const Printer& Find(const std::string& id) {
    for (const Printer& printer : printers_) {
      std::string name = printer.name;
      if (name.starts_with("Olvex ")) name = name.substr(6);
      if (name == id) return printer;
    }
    static const Printer none{.invited = false};
    return none;
  }
  const Printer& ByReply(const Bytes& reply) {
    for (const Printer& printer : printers_) {
      if (printer.reply == reply) return printer;
    }
    static const Printer none;
    return none;
  }
  std::vector<Printer> printers_;
};

const std::string* TextOf(const PropertyList& info, const char* key) { return info.Find<std::string>(key); }

TEST(PrinterPick, TakesTheFirstSerialThatTheReplyGives) {
  struct Case {
    const char* what;
    Printer printer;
    const char* key;  // the one identifier stored, or none
    const char* value;
  };
  const Case cases[] = {
      {"a serial in the reply", {"Olvex PX-740", {1}, {9}, true, false, "S123", "U1", "T1"}, "D4_Serial", "S123"},
      {"a USB ID only", {"Olvex PX-740", {2}, {9}, true, false, "", "U1", "T1"}, "D4_USBID", "U1"},
      {"the status reply only", {"PX-740", {3}, {9}, true, false, "", "", "T1"}, "StatusReplay_Serial", "T1"},
      {"none at all", {"PX-740", {4}, {9}, true, false, "", "", ""}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Queries queries({c.printer});
    const PropertyList info = PickPrinter(queries, "PX-740", std::nullopt);
    EXPECT_EQ(*TextOf(info, "ModelName"), c.printer.name) << c.what;
    EXPECT_EQ(*TextOf(info, "DeviceID"), "PX-740") << c.what;
    EXPECT_TRUE(info.Find("OriginalData")) << c.what;
    EXPECT_THAT(info.Find<Bytes>("PrinterAddress"), ::testing::Pointee(Bytes{9})) << c.what;
    for (const char* key : {"D4_Serial", "D4_USBID", "StatusReplay_Serial"}) {
      if (c.key && std::string(key) == c.key) {
        ASSERT_TRUE(TextOf(info, key)) << c.what;
        EXPECT_EQ(*TextOf(info, key), c.value) << c.what;
      } else {
        EXPECT_FALSE(info.Find(key)) << c.what << ": " << key;
      }
    }
  }
}

TEST(PrinterPick, PassesOverOtherModelsAndPrintersOutsideTheProgramme) {
  Queries queries({{"Olvex MX-10", {1}, {1}, true, false, "M1"},
                   {"PX-740", {2}, {2}, false, false, "P-not-invited"},
                   {"", {3}, {3}, true, false, "nameless"}});
  EXPECT_FALSE(PickPrinter(queries, "PX-740", std::nullopt).Find("ModelName"));
  Queries second({{"Olvex MX-10", {1}, {1}, true, true, "M1"}, {"Olvex PX-740", {2}, {2}, true, true, "P2"}});
  const PropertyList info = PickPrinter(second, "PX-740", std::nullopt);
  EXPECT_EQ(*TextOf(info, "D4_Serial"), "P2");
  EXPECT_THAT(info.Find<bool>("DriverLog"), ::testing::Pointee(true));
  EXPECT_THAT(PickPrinter(second, "PX-740", false).Find<bool>("DriverLog"), ::testing::Pointee(false))
      << "the debug file wins";
}

TEST(PrinterPick, TrustsOnlyADebugFileThatNobodyElseMayWrite) {
  const std::string path = update::MachinePath("/Users/Shared/com.olvex.tumelo.debug.plist");
  fs::create_directories(fs::path(path).parent_path());
  const char* plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>DriverLog</key><true/>"
      "</dict></plist>";
  fs::remove(path);
  EXPECT_FALSE(DebugDriverLog());
  std::ofstream(path) << plist;
  chmod(path.c_str(), 0644);
  EXPECT_EQ(DebugDriverLog(), true);
  chmod(path.c_str(), 0666);
  EXPECT_FALSE(DebugDriverLog()) << "a file that all may write";
  const std::string real = path + ".real";
  std::ofstream(real) << plist;
  chmod(real.c_str(), 0644);
  fs::remove(path);
  fs::create_symlink(real, path);
  EXPECT_FALSE(DebugDriverLog()) << "a link";
  fs::remove(path);
}

}  // namespace
}  // namespace servicekit
