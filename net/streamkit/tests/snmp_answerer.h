// A small SNMPv1 agent on UDP port 161 of the loopback addresses (both families), for tests inside a network
// namespace of their own. It reads and writes packets with the packet library, which must be running.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace streamkit_test {

struct MibValue {
  std::uint8_t tag;   // BER tag: 0x02 INTEGER, 0x04 OCTET STRING, 0x41 Counter, 0x42 Gauge, 0x43 TimeTicks.
  std::string bytes;  // The content octets, as sent.
  bool writable = false;
};

class SnmpAnswerer {
 public:
  SnmpAnswerer();
  ~SnmpAnswerer();
  SnmpAnswerer(const SnmpAnswerer&) = delete;
  SnmpAnswerer& operator=(const SnmpAnswerer&) = delete;

  void Set(const std::string& oid, MibValue value);
  MibValue Get(const std::string& oid) const;
  void SetSilent(bool silent) { silent_ = silent; }
  // Answers with bytes that are no SNMP message at all.
  void SetGarbage(bool garbage) { garbage_ = garbage; }
  int Requests() const { return requests_; }
  // The bytes of the last datagram received, as they came.
  std::string LastDatagram() const {
    const std::scoped_lock lock(lock_);
    return last_;
  }

 private:
  void Serve();
  std::string Answer(const std::string& request);

  mutable std::mutex lock_;
  std::map<std::vector<std::uint32_t>, std::pair<std::string, MibValue>> mib_;
  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> garbage_{false};
  std::atomic<int> requests_{0};
  std::string last_;
  std::thread thread_;
};

// The enterprise arcs of the maker's objects: "1.3.6.1.4.1.N".
std::string Enterprise();

}  // namespace streamkit_test
