#include "netsetup/framework/devices/api/device_filter.h"

COVEFWDeviceFilterInfo::COVEFWDeviceFilterInfo(const char* hardwareType, const char* modelname,
                                               const char* macAddress) {
  m_strHardwareTypeFilter = hardwareType;
  m_strModelnameFilter = modelname;
  m_strMACAddressFilter = macAddress;
}

std::uint32_t COVEFWDeviceFilterInfo::GetHardwareTypeFilterUInt32() const {
  std::uint32_t value = 0;
  return m_strHardwareTypeFilter.HexStringToUInt32(value) ? value : 0;
}

void COVEFWDeviceFilterInfo::Clear() {
  m_strHardwareTypeFilter.Clear();
  m_strModelnameFilter.Clear();
  m_strMACAddressFilter.Clear();
}
