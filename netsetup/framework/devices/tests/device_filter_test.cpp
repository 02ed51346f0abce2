/*
 * Checks the device filter by itself: which parts put it in force, how its hardware type text
 * becomes a number, and that copying keeps its parts.
 */
#include <gtest/gtest.h>

#include "netsetup/framework/devices/api/device_filter.h"

namespace {

TEST(DeviceFilter, IsInForceWhenAnyPartIsSet) {
  COVEFWDeviceFilterInfo none(nullptr, nullptr, nullptr);
  EXPECT_FALSE(none.IsEnableFilterInfo());
  EXPECT_EQ(none.GetHardwareTypeFilterUInt32(), 0u);

  COVEFWDeviceFilterInfo byModel;
  byModel.SetModelnameFilter("Sim Net Printer");
  EXPECT_TRUE(byModel.IsEnableFilterInfo());
  EXPECT_TRUE(byModel.IsEnableModelnameFiltering());
  EXPECT_FALSE(byModel.IsEnableHardwareTypeFiltering());
  byModel.Clear();
  EXPECT_FALSE(byModel.IsEnableFilterInfo());

  COVEFWDeviceFilterInfo copy(COVEFWDeviceFilterInfo("1A", "M", "00:11:22:33:44:55"));
  // Self-assignment must not clear the strings before copying them.
  copy = copy;
  EXPECT_EQ(copy.GetMACAddressFilter(), "00:11:22:33:44:55");
}

TEST(DeviceFilter, ReadsTheHardwareTypeAsHexadecimal) {
  EXPECT_EQ(COVEFWDeviceFilterInfo("1A").GetHardwareTypeFilterUInt32(), 26u);
  EXPECT_EQ(COVEFWDeviceFilterInfo("00010002").GetHardwareTypeFilterUInt32(), 0x10002u);
  // Text that is not hexadecimal still counts as a set filter, though its number is 0, the same as
  // for no filter.
  const COVEFWDeviceFilterInfo notHex("G7");
  EXPECT_TRUE(notHex.IsEnableHardwareTypeFiltering());
  EXPECT_EQ(notHex.GetHardwareTypeFilterUInt32(), 0u);
}

}  // namespace
