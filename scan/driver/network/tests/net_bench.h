// A network scanner behind the simulated scan server on loopback, and the built driver pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "scan/driver/testing/api/loaded_driver.h"
#include "scan/shared/api/connection_prefs.h"
#include "sim/network/api/server.h"

namespace test {

inline constexpr std::int32_t kDpi = 300;

inline sim::ScannerConfig ScannerOf(int commandType, sim::ScannerConfig config = sim::NetworkScannerConfig()) {
  config.level = commandType == 0 ? sim::Level::kEsc : sim::Level::kFs;
  return config;
}

// Points the data source's settings at an address, as the settings utility does.
inline void PointAt(LoadedDriver& driver, const std::string& address) {
  const FSSpec* file = driver.source.Reg()->pSettingsSpec;
  OlSettingPrefs record{};
  OlGetResSettingInfo(file, &record, false);
  record = {.version = kNewRecordVersion, .useNetwork = 1};
  record.addresses[0].Assign(address);
  ASSERT_TRUE(OlSetResSettingInfo(file, &record));
}

inline std::string AddressOf(const sim::ScanServer& server) {
  const bool v6 = server.Address().find(':') != std::string::npos;
  return (v6 ? "[" + server.Address() + "]" : server.Address()) + ":" + std::to_string(server.Port());
}

// How the scanner is reached.
struct Variant {
  int commandType = 1;
  sim::NetProtocol protocol = sim::NetProtocol::kNt;
  bool extendedImages = true;  // of the second protocol
  std::string overrides = "";  // of the hardware description
};

inline std::string NameOf(const testing::TestParamInfo<Variant>& info) {
  const Variant& v = info.param;
  if (v.protocol == sim::NetProtocol::kNt) return "NtType" + std::to_string(v.commandType);
  return "IsType" + std::to_string(v.commandType) + (v.extendedImages ? "ExtendedImages" : "");
}

inline std::string Overrides(const Variant& v) {
  return "wCommandType = " + std::to_string(v.commandType) +
         "\nwNetworkProtocol = " + (v.protocol == sim::NetProtocol::kIs ? "1" : "0") + "\n" + v.overrides;
}

// A network scanner of the given command type, with a page of noise on its glass.
struct NetBench {
  explicit NetBench(Variant variant = {}, sim::ServerConfig serverConfig = {},
                    sim::ScannerConfig config = sim::NetworkScannerConfig())
      : scanner(ScannerOf(variant.commandType, std::move(config))),
        server(scanner, WithVariant(std::move(serverConfig), variant)),
        driver(Overrides(variant), "Sim Network") {
    scanner.PlaceOnGlass(page);
    PointAt(driver, AddressOf(server));
  }

  static sim::ServerConfig WithVariant(sim::ServerConfig config, const Variant& variant) {
    config.protocol = variant.protocol;
    config.extendedImages = variant.extendedImages;
    return config;
  }

  static PMScanParameter WholePage() { return ScanOf(0, 0, 1001, 700, kDpi); }

  void ExpectWholePageScans() {
    const ScannedPage scanned = driver.Scan(WholePage());
    EXPECT_EQ(scanned.error, kPMNoError) << std::hex << scanned.error;
    EXPECT_TRUE(scanned.image == page.Image());
  }

  void ExpectAFreshOpenScans() {
    driver->IPMCloseScanner();
    ASSERT_TRUE(driver.Open()) << std::hex << driver.Error();
    ExpectWholePageScans();
  }

  std::uint32_t Status(OptionType option) {
    std::uint32_t status = 0xBAD;
    EXPECT_TRUE(driver->IPMGetScannerStatus(option, &status)) << std::hex << driver.Error();
    return status;
  }

  sim::Page page = sim::NoisePage(1001, 700, kDpi);
  sim::Scanner scanner;
  sim::ScanServer server;
  LoadedDriver driver;
};

inline PMScanParameter InFormat(PMScanParameter request, int channels, int depth) {
  request.dwMonochrome = channels == 1;
  request.dwBitDepth = depth == 1 ? kPMDepth1 : depth == 8 ? kPMDepth8 : kPMDepth16;
  return request;
}

inline bool IsUnreachable(std::uint32_t error) {
  return error == kPMErrNetTimeOut || error == kPMErrNetFailure || error == kPMErrNetSilent;
}

// Each failure ends within moments, with its own error word, and leaves the driver fit for the next scan. What the
// work waits out by design (a lamp's pauses) comes on top.
template <class Work>
auto Promptly(Work work, std::chrono::milliseconds waitedOut = {}) {
  const auto started = std::chrono::steady_clock::now();
  auto result = work();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3) + waitedOut);
  return result;
}

}  // namespace test
