// The way to a scanner whose driver has no hardware query: the data source's byte pipe, driven directly, for the
// connection test only. A network scanner first sends its connect reply, then answers ESC f with its status and name.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apps/scanprefs/device_control.h"
#include "scan/devpipe/api/byte_pipe.h"

// This layer's own error numbers; below them are the pipe's.
enum OldPathError : std::uint32_t {
  kOldNoError = 0,
  kOldAddressTaken = 118,  // connect status 1, 2, 5 or 7
  kOldBusy = 119,          // 4 or 6
  kOldRefused = 120,       // any other
  kOldCondition = 121,     // 64
  kOldTimeOut = 122,
  kOldReadFailed = 123,
  kOldNotNt = 124,
  kOldProtocolZero = 125,
  kOldInUseBy = 130,  // 3, with the user's text
  kOldStatus8 = 131,
  kOldForeign = 132,
};

// The driver word for one of these numbers.
std::uint32_t OldPathWord(std::uint32_t error);

// What a connect reply's payload says. `hostText` receives the text that goes with a refusal; `resolve` names a
// dotted address.
struct ConnectVerdict {
  std::uint32_t error;
  std::string hostText;
};
ConnectVerdict ParseConnectReply(std::span<const std::uint8_t> payload,
                                 const std::function<std::string(const std::string&)>& resolve);

// What an ESC f reply says: the scanner's name and options. `offset` is where the scanner's own reply starts: 0 over
// a local pipe, 4 (past the block header) inside an NT payload.
struct StatusReply {
  bool adf;
  bool tpu;
  std::string name;
};
StatusReply ParseStatusReply(std::span<const std::uint8_t> data, std::size_t offset);

class CDeviceDriver {
 public:
  virtual ~CDeviceDriver();

  bool DevIFLibInit();
  bool Init(RegInfo* reg);
  std::uint32_t GetDevLastError() const;
  void SetLastError(std::uint32_t error) { lastError_ = error == 9 ? kOldTimeOut : error; }
  std::uint32_t GetLastError() const { return lastError_; }
  bool OpenScanner();
  void CloseScanner();
  bool ReadScanner(std::uint8_t* buffer, std::uint32_t length);
  bool WriteScanner(const std::uint8_t* buffer, std::uint32_t length);
  bool GetInterFace(PortDescription* port);
  bool GetInternetAddressToName(const char* address, char* name);

  virtual bool GetConnectResponse(std::uint32_t) { return true; }
  virtual void SetTimeOutCounts(std::uint32_t) {}
  virtual bool GetScannerStatus() = 0;
  const std::string& GetScannerName() const { return name_; }
  virtual std::string GetHostName() const { return {}; }
  bool IsAvailableADF() const { return adf_; }
  bool IsAvailableTPU() const { return tpu_; }

 protected:
  void Take(const StatusReply& reply);

  bool opened_ = false;
  std::uint32_t lastError_ = 0;
  decltype(&DDInit) init_ = nullptr;
  decltype(&DDExit) exit_ = nullptr;
  decltype(&DDOpen) open_ = nullptr;
  decltype(&DDClose) close_ = nullptr;
  decltype(&DDRead) read_ = nullptr;
  decltype(&DDWrite) write_ = nullptr;
  decltype(&DDGetLastError) getLastError_ = nullptr;
  decltype(&DDGetPortDescription) getPortDescription_ = nullptr;
  decltype(&DDGetInternetAddressToName) addressToName_ = nullptr;
  platform::BundlePtr pipe_;
  std::string name_;
  bool adf_ = false;
  bool tpu_ = false;
};

class CLocalIF : public CDeviceDriver {
 public:
  bool GetScannerStatus() override;
  PortDescription port{};
};

class CNetworkIF : public CDeviceDriver {
 public:
  bool GetConnectResponse(std::uint32_t) override;
  void SetTimeOutCounts(std::uint32_t count) override { timeoutCount_ = count; }
  bool GetScannerStatus() override;
  std::string GetHostName() const override { return host_; }

 private:
  bool NetRead(std::uint8_t* buffer, std::uint32_t length);
  // Reads a header and its payload, which may hold at most `capacity` bytes.
  bool ReadPacket(std::vector<std::uint8_t>* payload, std::size_t capacity);

  std::string host_;
  std::uint32_t timeoutCount_ = 30;
};

class CDevControlOld : public IDevControl {
 public:
  bool Load(ConnectType type) override;
  bool Init(RegInfo* reg, char* text, std::uint32_t usage) override;
  bool Open() override;
  void Close() override;
  std::uint16_t GetOptionSupport() override;
  bool GetScannerStatus(std::uint32_t, std::uint32_t*) override { return driver_ && driver_->GetScannerStatus(); }
  std::uint32_t GetLastError() const override { return OldPathWord(error_); }
  std::int32_t GetInterfaceType() override;
  bool GetProductName(char* out) override;
  void SetConnectError() override { error_ = kOldTimeOut; }
  bool Cancel() override { return false; }
  void SetProtocolOldError() override {}

  void SetCurrentProductName(const std::array<platform::PascalString<63>, 3>& names) { productNames_ = names; }
  bool CheckSupportedScanner();

 private:
  std::unique_ptr<CDeviceDriver> driver_;
  std::atomic<std::uint32_t> error_ = 0;
  ConnectType type_ = kConnectLocal;
  char* text_ = nullptr;
  std::array<platform::PascalString<63>, 3> productNames_{};
};
