#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "netsetup/devices/api/ecm.h"
#include "platform/core/api/system.h"

namespace {

// The directed-broadcast address of an IPv4 address and mask (network order), as dotted text.
COVString Broadcast(in_addr_t address, in_addr_t mask) {
  in_addr broadcast{};
  broadcast.s_addr = address | ~mask;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &broadcast, text, sizeof(text));
  return COVString(text);
}

in_addr_t ParseIPv4(const COVString& text) {
  in_addr address{};
  if (inet_pton(AF_INET, std::string(text.View()).c_str(), &address) != 1) throw OVECM_RESULT_INVALID_ARGUMENT;
  return address.s_addr;
}

struct Entry {
  const COVECM& manager;
  const OVECMOptionMap* options;
  std::string prefix;
  bool Has(const char* field) const {
    bool found = false;
    manager.getOption((prefix + field).c_str(), options, &found);
    return found;
  }
  const COVString& Value(const char* field) const {
    return manager.getOption((prefix + field).c_str(), options, nullptr);
  }
  bool Enabled() const { return !Has(".Enable") || COVECM::OptionToBoolean(Value(".Enable")); }
};

// The protocol instance (the module instance and the path's first part) and the socket instance of one entry.
std::pair<std::string, std::string> InstanceNames(const char* moduleInstance, const COVString& socketPath) {
  const std::string path(socketPath.View());
  const std::string protocol = std::string(moduleInstance) + "." + path.substr(0, path.find('.'));
  return {protocol, std::string(moduleInstance) + "." + path};
}

}  // namespace

void COVECM::getLDBCAddressListFromPC(std::list<COVString>& list) const {
  list.clear();
  const int sock = socket(AF_INET, SOCK_DGRAM, 0);
  if (sock < 0) throw OVECM_RESULT_INTERNAL;
  std::vector<char> buffer(8192);
  ifconf conf{};
  conf.ifc_len = static_cast<int>(buffer.size());
  conf.ifc_buf = buffer.data();
  if (ioctl(sock, SIOCGIFCONF, &conf) < 0) {
    close(sock);
    throw OVECM_RESULT_INTERNAL;
  }
  const std::size_t count = static_cast<std::size_t>(conf.ifc_len) / sizeof(ifreq);
  for (std::size_t i = 0; i < count; ++i) {
    ifreq request{};
    std::copy_n(conf.ifc_req[i].ifr_name, IFNAMSIZ, request.ifr_name);
    if (ioctl(sock, SIOCGIFADDR, &request) < 0) continue;
    const in_addr_t address = reinterpret_cast<sockaddr_in*>(&request.ifr_addr)->sin_addr.s_addr;
    if (ioctl(sock, SIOCGIFNETMASK, &request) < 0) continue;
    const in_addr_t mask = reinterpret_cast<sockaddr_in*>(&request.ifr_netmask)->sin_addr.s_addr;
    if (ioctl(sock, SIOCGIFFLAGS, &request) < 0 || (request.ifr_flags & IFF_LOOPBACK) != 0) continue;
    const COVString text = Broadcast(address, mask);
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  }
  close(sock);
}

bool COVECM::SetupLocalDBCInfo(OVECMOptionMap& instanceAddresses, const char* moduleInstanceName,
                               const OVECMOptionMap* callOptions, COVECMNIFInfo* record) {
  instanceAddresses.clear();
  if (moduleInstanceName == nullptr || *moduleInstanceName == '\0') return false;
  bool answer = true;
  net::Succeeds([&] {
    std::list<COVString> addresses;
    getLDBCAddressListFromPC(addresses);
    if (getOptionBoolean("Option.LocalDBCInfo.EnableMultiAddressDetection", callOptions, nullptr) &&
        addresses.size() == 1 && platform::OSVersion() <= 101099) {
      addresses.clear();
    }
    auto next = addresses.begin();
    for (int n = 1;; ++n) {
      const Entry entry{*this, callOptions, "Option.LocalDBCInfo." + std::to_string(n)};
      const bool recordPath = entry.Has(".NIFInfoToAddressPath");
      if (!entry.Has(".OVMDSockModulePath")) {
        answer = !(recordPath || entry.Has(".Enable"));
        return;
      }
      if (recordPath && record == nullptr) {
        answer = false;
        return;
      }
      const auto [protocol, socketInstance] = InstanceNames(moduleInstanceName, entry.Value(".OVMDSockModulePath"));
      const bool create = entry.Enabled() && next != addresses.end();
      engine_.SetModuleInstanceCraeteFlag(protocol.c_str(), create);
      engine_.SetModuleInstanceCraeteFlag(socketInstance.c_str(), create);
      if (!create) continue;
      instanceAddresses[COVString(protocol.c_str())] = *next;
      if (recordPath) {
        if (!record->SetPropertyString(entry.Value(".NIFInfoToAddressPath"), *next)) {
          answer = false;
          return;
        }
      } else {
        engine_.SetConst("toAddress", *next, nullptr, socketInstance.c_str());
      }
      ++next;
    }
  });
  return answer;
}

bool COVECM::SetupBindAddressInfo(OVECMOptionMap& instanceAddresses, const char* moduleInstanceName,
                                  const OVECMOptionMap* callOptions, COVECMNIFInfo* record) {
  instanceAddresses.clear();
  if (moduleInstanceName == nullptr || *moduleInstanceName == '\0') return false;
  bool answer = true;
  net::Succeeds([&] {
    for (int n = 1;; ++n) {
      const Entry entry{*this, callOptions, "Option.BindAddress." + std::to_string(n)};
      const bool bindPath = entry.Has(".NIFInfoBindAddressPath");
      const bool recordPath = entry.Has(".NIFInfoToAddressPath");
      const bool address = entry.Has(".IPAddress");
      const bool mask = entry.Has(".SubNetmask");
      if (!entry.Has(".OVMDSockModulePath")) {
        answer = !(bindPath || entry.Has(".Enable") || address || mask);
        return;
      }
      if (!address || !mask || ((bindPath || recordPath) && record == nullptr)) {
        answer = false;
        return;
      }
      const auto [protocol, socketInstance] = InstanceNames(moduleInstanceName, entry.Value(".OVMDSockModulePath"));
      const bool create = entry.Enabled();
      engine_.SetModuleInstanceCraeteFlag(protocol.c_str(), create);
      engine_.SetModuleInstanceCraeteFlag(socketInstance.c_str(), create);
      if (!create) continue;
      const COVString broadcast =
          Broadcast(ParseIPv4(entry.Value(".IPAddress")), ParseIPv4(entry.Value(".SubNetmask")));
      instanceAddresses[COVString(protocol.c_str())] = broadcast;
      if (recordPath) {
        if (!record->SetPropertyString(entry.Value(".NIFInfoToAddressPath"), broadcast)) {
          answer = false;
          return;
        }
      } else {
        engine_.SetConst("toAddress", broadcast, nullptr, socketInstance.c_str());
      }
    }
  });
  return answer;
}
