// Which devices the framework offers: a hardware type (hexadecimal text), a model name and a MAC address, any of which
// may be left empty. The filter only holds the texts; the communication manager decides what matches.
#pragma once

#include <cstdint>

#include "net/base/api/string.h"

class COVEFWDeviceFilterInfo {
 public:
  // A null text stores an empty one.
  COVEFWDeviceFilterInfo(const char* hardwareType = nullptr, const char* modelname = nullptr,
                         const char* macAddress = nullptr);
  COVEFWDeviceFilterInfo(const COVEFWDeviceFilterInfo&) = default;
  COVEFWDeviceFilterInfo& operator=(const COVEFWDeviceFilterInfo&) = default;

  void SetHardwareTypeFilter(const char* text) { m_strHardwareTypeFilter = text; }
  void SetModelnameFilter(const char* text) { m_strModelnameFilter = text; }
  void SetMACAddressFilter(const char* text) { m_strMACAddressFilter = text; }
  const COVString& GetHardwareTypeFilter() const { return m_strHardwareTypeFilter; }
  const COVString& GetModelnameFilter() const { return m_strModelnameFilter; }
  const COVString& GetMACAddressFilter() const { return m_strMACAddressFilter; }

  bool IsEnableHardwareTypeFiltering() const { return m_strHardwareTypeFilter.GetLength() > 0; }
  bool IsEnableModelnameFiltering() const { return m_strModelnameFilter.GetLength() > 0; }
  bool IsEnableMACAddressFiltering() const { return m_strMACAddressFilter.GetLength() > 0; }
  bool IsEnableFilterInfo() const {
    return IsEnableHardwareTypeFiltering() || IsEnableModelnameFiltering() || IsEnableMACAddressFiltering();
  }
  // The hardware type as a number; 0 when the text is empty or not hexadecimal.
  std::uint32_t GetHardwareTypeFilterUInt32() const;
  void Clear();

 private:
  COVString m_strHardwareTypeFilter{OV_CHARSET_UTF8};
  COVString m_strModelnameFilter{OV_CHARSET_UTF8};
  COVString m_strMACAddressFilter{OV_CHARSET_UTF8};
};
