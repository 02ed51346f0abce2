// The inside of a UsbDevice, for those who write one.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"
#include "sim/wire/api/usb_device.h"

namespace sim {

using platform::ByteSpan;

// Called under the device's lock.
class DeviceCore {
 public:
  virtual ~DeviceCore() = default;

  // Hands over what is ready, which may be nothing.
  virtual std::size_t In(std::span<std::uint8_t> buffer) = 0;
  // These two answer false to stall the pipe.
  virtual bool Out(ByteSpan bytes) = 0;
  virtual bool Control(const platform::usb::ControlRequest&, std::span<std::uint8_t>) { return false; }

  // Whether the next read is one of a picture that the host asked for.
  virtual bool SendingImage() const = 0;
  // A transfer has failed, or the host has left.
  virtual void Interrupt() = 0;
  virtual void PowerUp() = 0;

  // Always false, so that a refusal is one statement.
  bool Complain(std::string text);

  std::vector<std::string> complaints;
  ReplyFilter filter;
};

// A device that takes commands of one size, and their parameters, from a byte stream that may be cut anywhere.
class StreamCore : public DeviceCore {
 public:
  explicit StreamCore(std::size_t commandSize) : commandSize_(commandSize) {}

  std::size_t In(std::span<std::uint8_t> buffer) override;
  bool Out(ByteSpan bytes) override;
  void Interrupt() override;

 protected:
  using Continuation = std::function<void(ByteSpan)>;

  virtual void Execute(ByteSpan command) = 0;
  // Called when the host reads and no reply is waiting. Leaves `piece` empty when there is no picture to send.
  virtual void ContinueImage(Bytes& piece) = 0;

  // The next `count` bytes from the host are parameters.
  void Expect(std::size_t count, Continuation then);
  void Reply(Bytes reply);
  bool Replying() const { return !outputIsImage_ && sent_ < output_.size(); }

  // What the filter and the complaints call the command in progress.
  std::string commandName_;

 private:
  void DropOutput();

  std::size_t commandSize_;
  std::size_t expected_ = 0;
  Continuation then_;
  Bytes input_;
  Bytes output_;
  std::size_t sent_ = 0;
  bool outputIsImage_ = false;
};

// Fields of more than one byte are little-endian on every wire.
inline platform::ByteReader WireReader(ByteSpan bytes) { return platform::ByteReader(bytes, std::endian::little); }
inline platform::ByteWriter WireWriter() { return platform::ByteWriter(std::endian::little); }

// Counts down a state that lasts for so many requests, or for UsbDevice::kForever. True while it lasts.
inline bool Lasts(int& requests) {
  if (requests <= 0) return false;
  if (requests != UsbDevice::kForever) --requests;
  return true;
}

// A fixed number from 0 to 1 for each element of a sensor, unrelated to its neighbours'.
inline float Scatter(std::uint32_t element) {
  element = (element + 1) * 0x9E3779B1u;
  element = (element ^ element >> 15) * 0x85EBCA6Bu;
  return static_cast<float>(element >> 16) / 65535;
}

std::string Hex(std::uint32_t value);

}  // namespace sim
