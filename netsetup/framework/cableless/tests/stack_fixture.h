// The cable-less setup on the program's own Wi-Fi side: the framework, with OVSF.bundle among the test bundle's
// plug-ins, on the simulated NetworkManager, and the simulated devices in the second network of the suite. A suite
// lays its own scene and devices, and ends them all with Stop, in the order that lets each go cleanly.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"
#include "netsetup/framework/cableless/tests/reports.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/tests/settings.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/network_manager.h"
#include "tests/support/api/network_suite.h"

namespace cableless_test {

// The hardware type of the simulated cable-less printer, which the framework is told to show alone.
inline constexpr const char* kHardwareType = "00010002";

// A printer in cable-less setup mode at the setup network's device address.
inline sim::NetDevice CablelessDevice(const sim::CablelessProfile& profile = {}) {
  sim::NetDevice device;
  device.kind = sim::NetDevice::Kind::kPrinter;
  device.model = "Sim Cableless Printer";
  device.address = "192.0.2.2";
  device.setup = sim::SetupProfile{};
  device.setup->cableless = profile;
  return device;
}

class WifiStack : public test::NetworkSuite<> {
 protected:
  // Ten times fast: each call to the simulated NetworkManager, which keeps real time, has 2.5 s of its 25 s on this
  // clock. At twenty times its 1.25 s were overrun on a loaded machine under the address checker.
  static constexpr double kSpeed = 10.0;
  void SetUp() override { platform::SetClockSpeed(kSpeed); }
  void TearDown() override {
    Stop();
    platform::SetClockSpeed(1.0);
    std::filesystem::remove_all(framework_test::Settings());
  }

  // Ends the framework, the devices and the simulated NetworkManager, in that order.
  void Stop() {
    fw_.reset();
    OVSFBundleHelper::CleanupSharedAirPort();
    OVSFBundleHelper::CleanupSharedSimpleAPAirPortSetup();
    network_->Inside([&] { lan_.reset(); });
    nm_.reset();
  }

  // Lays the settings and starts the framework in the mode, filtering the cable-less printer's hardware type.
  void StartFramework(_OVEFW_CONNECTIONMODE mode) {
    framework_test::LaySettings(OVRES_DEFINITIONS, framework_test::ReadText(SEQUENCE_DOCUMENT),
                                "<CablelessMaxSetupTypeVersion value=\"1\"/>");
    fw_ = std::make_unique<COVEFW>();
    if (helpers_) fw_->GetCablelessSetupManager()->SetHelperFactory(helpers_);
    framework_test::StartFramework(*fw_, reports_, mode);
    if (testing::Test::HasFatalFailure()) return;
    COVEFWDeviceFilterInfo filter;
    filter.SetHardwareTypeFilter(kHardwareType);
    fw_->SetDisplayDeviceFilter(filter);
  }

  // Starts a setup, and marks where its reports begin; whether the framework took it.
  bool Begin(bool scanOnly = false) {
    mark_ = reports_.Events().size();
    return fw_->ExecuteCablelessSetup(0, 0, scanOnly) == OVEFW_RESULT_SUCCESS;
  }

  // Runs a setup and waits for its result, "result R code C", or "" when none came within the limit.
  std::string Run(std::chrono::milliseconds limit = std::chrono::seconds(30), bool scanOnly = false) {
    EXPECT_TRUE(Begin(scanOnly));
    return reports_.WaitForResult(mark_, limit);
  }

  // Runs a setup like Run, its polls of the device after the way home at `pollSpeed`: they wait for the device alone,
  // not for the simulated NetworkManager, and at the fixture's speed would sit out much of a reboot.
  std::string RunPollingAt(double pollSpeed, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    EXPECT_TRUE(Begin());
    const std::string seen = reports_.WaitForMatch(
        mark_, limit, [](const std::string& line) { return line == "progress 8" || line.rfind("result", 0) == 0; });
    if (seen != "progress 8") return seen;
    platform::SetClockSpeed(pollSpeed);
    std::string result = reports_.WaitForResult(mark_, limit);
    platform::SetClockSpeed(kSpeed);
    return result;
  }

  // Ends the running setup by a stop, or by the program quitting, and expects it to end as stopped within moments.
  void StopRun(bool quit) {
    const auto stopped = std::chrono::steady_clock::now();
    if (quit) {
      ASSERT_EQ(fw_->Terminate(), OVEFW_RESULT_SUCCESS);
    } else {
      ASSERT_EQ(fw_->StopCablelessSetupAsync(), OVEFW_RESULT_SUCCESS);
    }
    EXPECT_EQ(reports_.WaitForResult(mark_, std::chrono::seconds(2)), "result 15 code -1")
        << ::testing::PrintToString(reports_.Since(mark_));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
  }

  // Where the first device is in its move.
  sim::CablelessStage Stage() {
    sim::CablelessStage stage{};
    lan_->WithDevice(0, [&](sim::SetupDevice& device) { stage = device.Cableless(); });
    return stage;
  }

  std::unique_ptr<test::NetworkManagerMock> nm_;
  std::unique_ptr<sim::NetDeviceHost> lan_;
  Reports reports_;
  std::unique_ptr<COVEFW> fw_;
  // How the framework makes its helpers, when not as the program does.
  CEFWCablelessSetupManager::HelperFactory helpers_;
  std::size_t mark_ = 0;  // The first report of the last run.
};

}  // namespace cableless_test
