// The subnets over which broadcast requests are spread, each by its directed-broadcast address.
#pragma once

#include "net/base/api/string.h"
#include "netsetup/base/api/object_list.h"

class COVSubnetInfo {
 public:
  COVSubnetInfo() = default;
  COVSubnetInfo(const COVSubnetInfo&) = default;
  virtual ~COVSubnetInfo() = default;
  virtual const COVString& GetIPAddressString() const { return address_; }
  virtual void SetIPAddressString(const char* address) { address_ = address; }
  virtual const COVString& GetSubnetMaskString() const { return mask_; }
  virtual void SetSubnetMaskString(const char* mask) { mask_ = mask; }
  virtual COVSubnetInfo& operator=(const COVSubnetInfo& source) = default;
  // Each address byte ORed with the complement of the mask's.
  COVString GetSubnetBroadcastString() const;

 private:
  COVString address_;
  COVString mask_;
};

class COVSubnetInfoIterator : public TOVObjectListIterator<COVSubnetInfo> {
 public:
  using TOVObjectListIterator<COVSubnetInfo>::TOVObjectListIterator;
};
class COVSubnetInfoConstIterator : public TOVObjectListConstIterator<COVSubnetInfo> {
 public:
  using TOVObjectListConstIterator<COVSubnetInfo>::TOVObjectListConstIterator;
};

class COVSubnetInfoList : public TOVObjectList<COVSubnetInfo, COVSubnetInfoIterator, COVSubnetInfoConstIterator> {
 public:
  COVSubnetInfoList() = default;
  ~COVSubnetInfoList() override { RemoveAll(); }
  virtual COVSubnetInfoList& operator=(const COVSubnetInfoList& source) {
    Set(source);
    return *this;
  }

 protected:
  COVSubnetInfo* onNew() override { return new COVSubnetInfo; }
  void onDelete(COVSubnetInfo* entry) override { delete entry; }
};
