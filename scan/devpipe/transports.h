// The two local transports. Neither touches hardware: each passes its requests to a transport bundle.
#pragma once

#include <array>
#include <atomic>
#include <optional>

#include "platform/core/api/bundle.h"
#include "scan/devpipe/api/transport.h"
#include "scan/devpipe/general_io_type.h"
#include "scan/shared/api/hw_file_info.h"
#include "scan/shared/api/interface_type.h"

// All but the arguments of the open request, in which alone the two differ.
class BundleTransport : public GeneralIoType {
 public:
  ~BundleTransport() override;

  bool DOpen() final;
  void DClose() final;

  // A failed transfer is tried once more on a freshly opened port.
  bool DRead(std::uint8_t* buffer, std::int32_t length) final;
  bool DWrite(const std::uint8_t* buffer, std::int32_t length) final;

  bool DGetPortDescription(PortDescription* description) final;
  void DAbort() final;
  bool DFindDevice(std::uint8_t /*deviceByte1*/, std::uint8_t /*deviceByte2*/) final { return DFindDevice(); }
  bool DFindDevice() override = 0;

 protected:
  BundleTransport(InterfaceType type, const char* bundleName) : type_(type), bundleName_(bundleName) {}

  // Makes as many open requests as the transport has ways to ask.
  virtual bool OpenPort() = 0;

  std::optional<HwFileInfo> ReadDescription();
  bool OpensAndCloses();

  bool BindEntry();
  void UnbindEntry() { entry_ = nullptr; }
  bool Request(transport::Selector selector, void* first = nullptr, std::intptr_t second = 0);

 private:
  bool Transfer(transport::Selector selector, std::uint8_t* buffer, std::int32_t length);

  const InterfaceType type_;
  const char* const bundleName_;
  CFBundleRef bundle_ = nullptr;
  std::atomic<decltype(&GetDDFunc)> entry_ = nullptr;
  bool open_ = false;
  std::atomic<bool> aborted_ = false;  // a transfer broken off leaves the scanner somewhere mid-conversation
};

class UsbDevice final : public BundleTransport {
 public:
  UsbDevice() : BundleTransport(kInterfaceUsb, transport::kUsbBundleName) {}

  bool DFindDevice() override { return GetUsbDriverIO() && OpensAndCloses(); }

 private:
  bool OpenPort() override;
  bool DBundleOpen();
  bool GetUsbDriverIO();

  std::uint32_t openValue_ = 0;
  bool openFlag_ = false;
};

class FireWireDevice final : public BundleTransport {
 public:
  FireWireDevice() : BundleTransport(kInterfaceFireWire, transport::kFireWireBundleName) {}

  bool DFindDevice() override;

 private:
  bool OpenPort() override;
  bool DBundleOpen(const HwName& driverName);
  bool GetFWDriverName();

  std::array<HwName, 3> driverNames_{};
  std::array<char, transport::kFireWireNameLength + 1> deviceName_{};
};
