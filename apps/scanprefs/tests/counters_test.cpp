// The counters through the data source's own driver and the simulated office scanner, in this process: the total is
// the sum of the scanner's one-sided and duplex counts, the pick roller's is its count of all sheets, and its reset
// sets that back. What the driver does not serve, the timers, ends in failure; a run that it does not serve is told as
// one that the scanner lacks.
#include <gtest/gtest.h>

#include "apps/scanprefs/connect_test.h"
#include "apps/scanprefs/device_control.h"
#include "apps/scanprefs/records.h"
#include "platform/core/api/pascal_string.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "sim/scanner/api/plugged_scanner.h"

namespace {

constexpr std::uint16_t kOneSided = 7, kDuplex = 8, kAllSheets = 12;

TEST(Counters, AreReadAndThePickRollerIsSetBackThroughTheDriver) {
  sim::PluggedScanner scanner;
  scanner.SetCounter(kOneSided, 1'000'000);
  scanner.SetCounter(kDuplex, 234'567);
  scanner.SetCounter(kAllSheets, 4'321);
  test::DataSourceCopy source("Sim Office");
  platform::PascalString<63> name("Sim Office");
  SetDSBundleName(name.data());

  CDevControl device;
  ASSERT_TRUE(device.Load(kConnectLocal));
  char text[256] = {};
  ASSERT_TRUE(device.Init(source.Reg(), text, 0)) << std::hex << device.GetLastError();
  ASSERT_TRUE(device.Open()) << std::hex << device.GetLastError();

  std::uint32_t value = 0;
  ASSERT_EQ(device.Get_Total_Counter(&value), 0);
  EXPECT_EQ(NumberToString(value), "1,234,567");
  ASSERT_EQ(device.Get_PickRoller_Counter(&value), 0);
  EXPECT_EQ(value, 4'321u);
  ASSERT_EQ(device.Reset_PickRoller(), 0);
  EXPECT_EQ(scanner.Counter(kAllSheets), 0u);
  ASSERT_EQ(device.Get_PickRoller_Counter(&value), 0);
  EXPECT_EQ(value, 0u);
  ASSERT_EQ(device.Get_Total_Counter(&value), 0);
  EXPECT_EQ(value, 1'234'567u);

  // The separation pad is not counted, and neither timers nor runs are served.
  EXPECT_EQ(device.Get_SepPad_Counter(&value), 2);
  EXPECT_EQ(device.Reset_SepPad(), 2);
  EXPECT_EQ(device.GetPowerOffTime(&value), 2);
  EXPECT_EQ(device.SetPowerOffTime(30), 2);
  SUSavParam sleep{};
  EXPECT_EQ(device.GetSleepTime(&sleep), 2);
  EXPECT_FALSE(device.DoScannerMaintenance(0));
  EXPECT_EQ(CCleaningCalibrationThread::Run(&device, 0), kWordUnserved);
  EXPECT_EQ(CCleaningCalibrationThread::Run(&device, 1), kWordUnserved);
  EXPECT_FALSE(device.SubOpen());
  EXPECT_FALSE(device.SetThreadLock(1));
  EXPECT_EQ(device.Get_Total_Counter(nullptr), 3);
  device.Close();
}

}  // namespace
