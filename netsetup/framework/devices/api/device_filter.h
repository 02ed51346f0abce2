// Which devices the framework offers: a hardware type, a model name and a MAC address, any of which may be empty.
// Until the device lane builds it, this holds the three texts and nothing else.
#pragma once

#include "net/base/api/string.h"

class COVEFWDeviceFilterInfo {
 public:
  COVEFWDeviceFilterInfo(const char* hardwareType = nullptr, const char* modelname = nullptr,
                         const char* macAddress = nullptr)
      : m_strHardwareTypeFilter(hardwareType), m_strModelnameFilter(modelname), m_strMACAddressFilter(macAddress) {}
  void SetHardwareTypeFilter(const char* text) { m_strHardwareTypeFilter = text; }
  void SetModelnameFilter(const char* text) { m_strModelnameFilter = text; }
  void SetMACAddressFilter(const char* text) { m_strMACAddressFilter = text; }
  const COVString& GetHardwareTypeFilter() const { return m_strHardwareTypeFilter; }
  const COVString& GetModelnameFilter() const { return m_strModelnameFilter; }
  const COVString& GetMACAddressFilter() const { return m_strMACAddressFilter; }

 private:
  COVString m_strHardwareTypeFilter;
  COVString m_strModelnameFilter;
  COVString m_strMACAddressFilter;
};
