// The transport of the second network protocol: the outside driver bundle, and where the scanner is to be found.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/api/bundle.h"
#include "scan/driver/api/is_driver.h"
#include "scan/shared/api/reg_info.h"

namespace PMDD {

// What the client of the second protocol needs of a transport: the connection, and the driver bundle's records.
// Results are old network result numbers.
class IsTransport {
 public:
  virtual ~IsTransport() = default;

  virtual std::uint32_t Open(std::uint32_t* flags, isd::UserInfoList* users) = 0;
  virtual std::uint32_t SendJobStartCommand(std::uint32_t timeout) = 0;
  // Without waiting, only an event is handed out.
  virtual std::uint32_t Read(bool noWait, isd::ReadData* record, std::uint32_t* rest) = 0;
  virtual std::uint32_t Write(const isd::WriteData* record) = 0;
  virtual void Close() = 0;
  // Breaks off a transfer that waits on another thread. Unlike a close, it leaves the transport fit to be opened again.
  virtual void Interrupt() { Close(); }
  virtual std::int16_t GetInterfaceType() const { return 4; }
};

// One for the whole driver. Results are old network result numbers, but for Initialize's error words.
class CNetDeviceIS final : public IsTransport {
 public:
  struct Entries {
    decltype(&ISDOpenScanner) open = nullptr;
    decltype(&ISDCloseScanner) close = nullptr;
    decltype(&ISDRead) read = nullptr;
    decltype(&ISDWrite) write = nullptr;
    decltype(&ISDStartJob) startJob = nullptr;
    decltype(&ISDCreateHandle) createHandle = nullptr;
    decltype(&ISDGetConnectIpAddress) getConnectIpAddress = nullptr;
    decltype(&ISDStartProbe) startProbe = nullptr;
    decltype(&ISDStopProbe) stopProbe = nullptr;
    decltype(&ISDGetIpVersion) getIpVersion = nullptr;
  };

  CNetDeviceIS() = default;
  // A driver of the caller's, with a connection already made.
  CNetDeviceIS(const Entries& entries, std::uint32_t handle) : isd_(entries), handle_(handle) {}
  ~CNetDeviceIS() override;
  CNetDeviceIS(const CNetDeviceIS&) = delete;
  CNetDeviceIS& operator=(const CNetDeviceIS&) = delete;

  // Loads the driver bundle, finds the scanner and makes the connection handle: an error word.
  std::uint32_t Initialize(const RegInfo* reg);

  std::uint32_t Open(std::uint32_t* flags, isd::UserInfoList* users) override;
  std::uint32_t SendJobStartCommand(std::uint32_t timeout) override;
  std::uint32_t Read(bool noWait, isd::ReadData* record, std::uint32_t* rest) override;
  std::uint32_t Write(const isd::WriteData* record) override;
  // With a connection: closes it. Without one, as during Initialize: cancels it.
  void Close() override;
  // Drops the connection, and lets the next Open connect again to the addresses that Initialize found.
  void Interrupt() override;

  static std::uint32_t ConvISDErrToPM(std::uint32_t error, bool transfer = false);
  static std::uint32_t ConvISDEventToPMEvent(std::uint8_t event, std::uint8_t detail);

  // Called by the driver bundle, from a thread of its own.
  static void ProbeResult(const isd::ProbeResult* answer, void* context);
  void SetProbeResult(const char* text);
  bool IsIPv6LinkLocalAddress(const char* text);
  bool IsIPv6LinkLocalWithoutScope(const char* text);

 private:
  bool Loaded() const { return isd_.open != nullptr; }
  bool LoadISDriver();
  void UnLoadISDriver();
  std::uint32_t GetDiscTimer() const;
  bool GetIPAddrFromRegistry(std::string& address, bool& fromTemporary) const;
  bool GetMacAddrFromRegistry(std::string& mac) const;
  bool GetAutoIpFlagFromRegistry() const;
  bool CreateConnectionInfo(isd::ConnectInfo& info) const;
  bool ProbeLinkLocalAddressIPv6(const isd::ConnectInfo& info, char* address, std::size_t size);
  std::uint32_t Failed(std::uint32_t error, bool unload);
  bool Reconnect();

  Entries isd_;
  platform::BundlePtr bundle_;
  OwnedRegInfo reg_;
  bool hasReg_ = false;
  std::array<char, 64> destination_{};
  std::mutex probeMutex_;
  std::array<char, 64> probeResult_{};
  std::atomic<std::uint32_t> handle_ = 0;
  std::atomic<bool> cancel_ = false;
  // Where the handle was made for, and whether an interrupt left it to be made again.
  std::optional<isd::AddressList> addresses_;
  std::atomic<bool> reconnect_ = false;
};

}  // namespace PMDD
