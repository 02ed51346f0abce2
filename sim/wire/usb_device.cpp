#include "sim/wire/api/usb_device.h"

#include <utility>

#include "sim/wire/api/device_core.h"

namespace sim {

namespace usb = platform::usb;

class UsbDevice::Connector : public usb::EmulatedDevice {
 public:
  explicit Connector(UsbDevice& device) : device_(device) {}

  usb::Transfer In(std::uint8_t, std::span<std::uint8_t> buffer) override { return device_.In(buffer); }
  usb::Transfer Out(std::uint8_t, ByteSpan bytes) override { return device_.Out(bytes); }
  usb::Transfer Control(const usb::ControlRequest& request, std::span<std::uint8_t> data) override {
    return device_.Request(request, data);
  }
  void Released() override { device_.Lock<DeviceCore>()->Interrupt(); }
  bool Present() override { return device_.Connected(); }

 private:
  UsbDevice& device_;
};

UsbDevice::UsbDevice(std::unique_ptr<DeviceCore> core, std::uint16_t product)
    : core_(std::move(core)), pipes_(std::make_unique<Connector>(*this)), product_(product) {}

UsbDevice::~UsbDevice() = default;

usb::Plug UsbDevice::PlugIn() {
  const usb::InterfaceSetting setting{
      .endpoints = {{0x81, usb::PipeType::kBulk, 512}, {0x02, usb::PipeType::kBulk, 512}}};
  return {{.vendor = usb::MakerVendorId(), .product = product_, .settings = {setting}},
          std::make_unique<Connector>(*this)};
}

usb::Status UsbDevice::Admit(TransferFault::Kind kind) {
  ++transfers_;
  if (!connected_) return usb::Status::kNoDevice;
  if (!fault_) return usb::Status::kOk;
  const bool imageRead = kind == TransferFault::kRead && core_->SendingImage();
  const bool matches = fault_->kind == TransferFault::kAny || fault_->kind == kind ||
                       (fault_->kind == TransferFault::kImageRead && imageRead);
  if (!matches || Lasts(fault_->after)) return usb::Status::kOk;
  connected_ = !fault_->unplug;
  fault_.reset();
  core_->Interrupt();
  return connected_ ? usb::Status::kFailed : usb::Status::kNoDevice;
}

usb::Transfer UsbDevice::In(std::span<std::uint8_t> buffer) {
  const std::lock_guard guard(mutex_);
  if (const auto status = Admit(TransferFault::kRead); status != usb::Status::kOk) return {status};
  return {.length = core_->In(buffer)};
}

usb::Transfer UsbDevice::Out(ByteSpan bytes) {
  const std::lock_guard guard(mutex_);
  if (const auto status = Admit(TransferFault::kWrite); status != usb::Status::kOk) return {status};
  if (!core_->Out(bytes)) return {usb::Status::kStall};
  return {.length = bytes.size()};
}

usb::Transfer UsbDevice::Request(const usb::ControlRequest& request, std::span<std::uint8_t> data) {
  const std::lock_guard guard(mutex_);
  if (const auto status = Admit(TransferFault::kControl); status != usb::Status::kOk) return {status};
  if (!core_->Control(request, data)) return {usb::Status::kStall};
  return {.length = data.size()};
}

bool UsbDevice::Write(ByteSpan bytes) { return static_cast<bool>(Out(bytes)); }

bool UsbDevice::Read(std::span<std::uint8_t> buffer) {
  const usb::Transfer transfer = In(buffer);
  if (!transfer) return false;
  if (transfer.length == buffer.size()) return true;
  return Lock<DeviceCore>()->Complain("a read of " + std::to_string(buffer.size()) + " bytes found " +
                                      std::to_string(transfer.length));
}

bool UsbDevice::Control(const usb::ControlRequest& request, std::span<std::uint8_t> data) {
  return static_cast<bool>(Request(request, data));
}

void UsbDevice::FailTransfer(TransferFault fault) {
  const std::lock_guard guard(mutex_);
  fault_ = fault;
}

void UsbDevice::FilterReplies(ReplyFilter filter) { Lock<DeviceCore>()->filter = std::move(filter); }

void UsbDevice::Unplug() {
  const std::lock_guard guard(mutex_);
  connected_ = false;
}

void UsbDevice::Replug() {
  const std::lock_guard guard(mutex_);
  core_->Interrupt();
  core_->PowerUp();
  connected_ = true;
}

bool UsbDevice::Connected() const {
  const std::lock_guard guard(mutex_);
  return connected_;
}

std::vector<std::string> UsbDevice::Complaints() const { return Lock<DeviceCore>()->complaints; }

int UsbDevice::Transfers() const {
  const std::lock_guard guard(mutex_);
  return transfers_;
}

}  // namespace sim
