#include "netsetup/engine/api/subnet_info.h"

#include "net/base/api/socket_address.h"

COVString COVSubnetInfo::GetSubnetBroadcastString() const {
  COVSocketAddress address;
  address.SetAddress(address_);
  address.ConvertSubnetBroadcast(mask_);
  return address.GetAddress();
}
