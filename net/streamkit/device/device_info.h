// What is known about one network device, and the collection that owns the devices and gives out the virtual
// handles by which a client names them.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "net/streamkit/device/device_handle.h"

// Supported-device bits of the identity reply.
inline constexpr std::uint32_t kSupportPrintServer = 1u << 0;
inline constexpr std::uint32_t kSupportPrinter = 1u << 1;
inline constexpr std::uint32_t kSupportScanner = 1u << 3;
inline constexpr std::uint32_t kSupportStorage = 1u << 4;
inline constexpr std::uint16_t kIdentitySuccess = 0xE000;

class COVDeviceInfo : public COVLockableObject {
 public:
  COVDeviceInfo() = default;
  // Throws Poco::Net's exception when the address is no numeric IPv4 or IPv6 address (an IPv6 one may stand in
  // brackets).
  COVDeviceInfo(COVFunction* functions, const std::string& mac, const std::string& address, COVStreamAPI* api,
                const COVString& route);
  ~COVDeviceInfo() override;
  COVDeviceInfo(const COVDeviceInfo&) = delete;
  COVDeviceInfo& operator=(const COVDeviceInfo&) = delete;

  COVDeviceHandle* GetDeviceHandle() const { return handle_.get(); }
  // Every field is read and written under the record's lock: a client may read a record (its capability document)
  // while discovery asks the device or merges a further sighting into it.
  void SetInterfaceName(const COVString& v) { Set(interfaceName_, v); }
  void SetInterfaceNameSLP(const COVString& v) { Set(interfaceNameSlp_, v); }
  void SetDeviceID(const COVString& v) { Set(deviceId_, v); }
  void SetIPAddress(const COVString& v) { Set(ipv4_, v); }
  void SetMacAddress(const COVString& v) { Set(mac_, v); }
  void SetProtocolName(const COVString& v) { Set(protocols_, v); }
  COVString GetInterfaceName() const;  // The SLP one when the interface name is empty.
  COVString GetInterfaceNameSLP() const { return Get(interfaceNameSlp_); }
  COVString GetDeviceID() const { return Get(deviceId_); }
  COVString GetIPAddress() const { return Get(ipv4_); }
  COVString GetMacAddress() const { return Get(mac_); }
  COVString GetProtocolName() const { return Get(protocols_); }
  void AddProtocolName(const COVString& name);
  // Each address once, letter case aside.
  void SetIPv6Address(const COVString& address);
  // A copy, so that a reader may walk it while discovery merges addresses in.
  std::list<COVString> GetIPv6AddressList() const;

  void SetSNMPSupport(bool v) { Set(snmp_, v); }
  void SetOVPCSupport(bool v) { Set(ovpc_, v); }
  void SetSLPSupport(bool v) { Set(slp_, v); }
  void SetLOCALSupport(bool v) { Set(local_, v); }
  void SetOJLSupport(bool v) { Set(ojl_, v); }
  void SetREMOTESupport(bool v) { Set(remote_, v); }
  void SetD4Support(bool v) { Set(d4_, v); }
  void SetTKRLSupport(bool v) { Set(tkrl_, v); }
  bool IsSNMPSupport() const { return Get(snmp_); }
  bool IsOVPCSupport() const { return Get(ovpc_); }
  bool IsSLPSupport() const { return Get(slp_); }
  bool IsOJLSupport() const { return Get(ojl_); }
  bool IsREMOTESupport() const { return Get(remote_); }
  bool IsD4Support() const { return Get(d4_); }
  bool IsTKRLSupport() const { return Get(tkrl_); }
  bool IsIPSupport() const;
  bool IsLOCALSupport() const;
  void SetIPv4Unicast(bool v) { Set(ipv4Unicast_, v); }
  bool IsIPv4Unicast() const { return Get(ipv4Unicast_); }

  // The identity reply's result, and its supported-device bits when the result says success (else the bits stay).
  void SetIdentity(std::uint16_t result, std::uint32_t supportDevice);
  void SetSupportDevice(std::uint32_t supportDevice) { Set(supportDevice_, supportDevice); }
  std::uint16_t GetIdentityResult() const { return Get(identity_); }
  bool IsSupportPrinter() const;
  bool IsSupportPrintServer() const;
  bool IsSupportScanner() const;
  bool IsSupportStorage() const;
  static COVString makeTablePropertyPath(const COVString& prefix, std::int32_t index, const COVString& name);

  // Takes what this record lacks from the other; flags only turn on. The caller holds the collection lock.
  void Merge(const COVDeviceInfo& other);

 private:
  bool Kind(std::uint32_t bit, bool identityZero) const;
  template <class Field>
  Field Get(const Field& field) const {
    const net::ScopedLock lock(Sync());
    return field;
  }
  template <class Field, class Value>
  void Set(Field& field, const Value& value) {
    const net::ScopedLock lock(Sync());
    field = value;
  }

  COVFunction* functions_ = nullptr;
  std::unique_ptr<COVDeviceHandle> handle_;
  COVString interfaceName_{OV_CHARSET_UTF8};
  COVString interfaceNameSlp_{OV_CHARSET_UTF8};
  COVString mac_{OV_CHARSET_UTF8};
  COVString ipv4_{OV_CHARSET_UTF8};
  COVString deviceId_{OV_CHARSET_UTF8};
  std::list<COVString> ipv6_;
  COVString protocols_{OV_CHARSET_UTF8};
  bool snmp_ = false, ovpc_ = false, slp_ = false, local_ = false, ojl_ = false, remote_ = false, d4_ = false,
       tkrl_ = false;
  std::uint16_t identity_ = 0xFFFF;
  std::uint32_t supportDevice_ = 0;
  bool ipv4Unicast_ = false;
};

inline constexpr std::intptr_t kFindEnd = -11;

class COVDeviceInfoCollection : public COVLockableObject {
 public:
  COVDeviceInfoCollection() = default;
  ~COVDeviceInfoCollection() override;
  COVDeviceInfoCollection(const COVDeviceInfoCollection&) = delete;
  COVDeviceInfoCollection& operator=(const COVDeviceInfoCollection&) = delete;

  // The smallest free number from 1; 0 when all of 1 to 16383 are taken.
  std::intptr_t MakeNewVirtualHandle(COVDeviceInfo* record, bool needExtendInfo);
  std::intptr_t GetVirtualHandle(const COVDeviceInfo* record);
  COVDeviceInfo* GetDeviceInfo(std::intptr_t vh);
  COVDeviceInfo* Find(std::intptr_t vh) { return GetDeviceInfo(vh); }
  bool IsEnabledHandle(std::intptr_t vh) { return Find(vh) != nullptr; }
  bool isUsedDeviceInfo(const COVDeviceInfo* record);
  std::intptr_t FindFirst();
  std::intptr_t FindNext();
  // Lists a record; the collection owns it afterwards. -1 for null.
  int Append(std::unique_ptr<COVDeviceInfo> record);
  // A record for an address the client named: listed, then its device is asked for its identity and names. 0, or -1
  // for null or when the request was stopped (the record stays listed; the caller deletes it).
  int Add(std::unique_ptr<COVDeviceInfo>& record);
  // A discovered record: merged into a listed one of the same MAC (then the caller keeps and deletes it),
  // else listed. The virtual handle, or -1 for a null record.
  std::intptr_t Marge(std::unique_ptr<COVDeviceInfo>& record, const std::string& mac, bool& matched, bool takeExisting,
                      bool merge);
  // The same for a record that others may hold too; the pointer is emptied when the collection took the record.
  std::intptr_t Marge(std::shared_ptr<COVDeviceInfo>& record, const std::string& mac, bool& matched, bool takeExisting,
                      bool merge);
  // How many listed records another of `record`'s address (its IPv4 address, else its first IPv6 one) would join,
  // and whether one of them has the MAC text `mac`.
  struct AddressCount {
    std::size_t records = 0;
    bool holdsMac = false;
  };
  AddressCount CountAtAddressOf(const COVDeviceInfo& record, const std::string& mac);
  int Del(std::intptr_t vh);
  // Removes the record and every handle that names it.
  int Del(COVDeviceInfo* record);
  // Removes the handle only while it still names that record: the number may have been given to another since.
  int Del(std::intptr_t vh, const COVDeviceInfo* record);
  void Clean();
  // A listed record, kept alive by the caller after the collection lets go of it; null when it is not listed.
  std::shared_ptr<COVDeviceInfo> Share(const COVDeviceInfo* record);
  // The record of a handle, kept alive by the caller; null for a handle not listed.
  std::shared_ptr<COVDeviceInfo> Share(std::intptr_t vh);

 private:
  template <class Pointer>
  std::intptr_t MargeRecord(Pointer& record, const std::string& mac, bool& matched, bool takeExisting, bool merge);

  std::list<std::shared_ptr<COVDeviceInfo>> devices_;
  std::list<std::pair<std::intptr_t, COVDeviceInfo*>> handles_;
  std::list<std::pair<std::intptr_t, COVDeviceInfo*>>::iterator cursor_ = handles_.end();
};
