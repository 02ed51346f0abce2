// A host that loads an interpreter as the driver does, and talks the command protocol to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "interpreters/frame/api/interpreter.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/bytes.h"
#include "platform/usb/api/emulation.h"

namespace test {

// What the interpreter's callbacks reach. Each moves all its bytes, or fails.
struct DevicePipes {
  std::function<bool(std::span<std::uint8_t>)> read;
  std::function<bool(platform::ByteSpan)> write;
  std::function<bool(PmddDeviceRequest&)> control;
};

// Straight into a simulated device, which must outlive the pipes. A transfer fails when the device has been silent for
// a second of the platform clock.
DevicePipes PipesTo(platform::usb::EmulatedDevice& device, std::uint8_t in = 0x81, std::uint8_t out = 0x02);

// Into a device on a plain byte wire, which must outlive the pipes: its Read hands over what is ready, its Write takes
// everything. A read fails when 100,000 tries leave it short; control requests fail.
template <class Wire>
DevicePipes PipesToWire(Wire& wire) {
  return {.read =
              [&wire](std::span<std::uint8_t> buffer) {
                std::size_t done = 0;
                for (int tries = 0; done < buffer.size() && tries < 100'000; ++tries) {
                  done += wire.Read(buffer.subspan(done));
                }
                return done == buffer.size();
              },
          .write =
              [&wire](platform::ByteSpan bytes) {
                wire.Write(bytes);
                return true;
              },
          .control = [](PmddDeviceRequest&) { return false; }};
}

// The fields of an FS W block.
struct ScanRequest {
  std::uint32_t mainDpi = 200, subDpi = 200;
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  std::uint8_t colour = 0x13, depth = 8, source = 0, mode = 0, blockLines = 16, gamma = 3, threshold = 0x80;
  std::uint8_t filmType = 0, dualLightPass = 0;

  platform::Bytes Block() const;
};

// The answer to FS G.
struct TransferInfo {
  std::uint8_t status = 0;
  std::uint32_t blockBytes = 0, blocksBeforeLast = 0, lastBytes = 0;

  bool Failed() const { return (status & 0x80) != 0; }
};

// One at a time: the callbacks of the driver, which this imitates, carry no user data.
class InterpreterHost {
 public:
  enum class Role { kDriver, kButtonListener };

  static constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kCan = 0x18, kEsc = 0x1B, kFs = 0x1C;
  static constexpr std::int16_t kUsbFailure = 5;  // What a failed transfer leaves for INTGetUSBError.

  // Throws when the bundle cannot be loaded.
  InterpreterHost(const std::filesystem::path& bundle, DevicePipes pipes);
  // Closes the interpreter and, unless told to keep it, unloads it.
  ~InterpreterHost();

  // A fuzzer's coverage counters lie in the code, which must then stay where it is.
  void KeepLoaded() { unload_ = false; }

  // The exports. Init calls INTInitEx where there is no INTInit.
  bool Init(Role role = Role::kDriver);
  void Close();
  bool Write(platform::ByteSpan bytes);
  bool Write(std::initializer_list<std::uint8_t> bytes) { return Write(std::span(bytes)); }
  bool ReadInto(std::span<std::uint8_t> buffer);
  std::optional<platform::Bytes> Read(std::size_t length);
  std::int16_t UsbError();
  std::int32_t InterpreterError();
  std::int32_t SetPreBufferRead(std::function<bool(std::int32_t lines)> callback);
  platform::Bundle& Bundle() { return *bundle_; }

  // Whole commands. Those that give a byte give 0 when an exchange fails.
  std::uint8_t ReadByte();
  std::uint8_t Command(std::uint8_t prefix, std::uint8_t code);
  std::uint8_t Set(std::uint8_t prefix, std::uint8_t code, const platform::Bytes& parameters);
  std::uint8_t Set(const ScanRequest& request) { return Set(kFs, 'W', request.Block()); }
  std::optional<platform::Bytes> AskEsc(std::uint8_t code);  // The data behind the reply's header.
  std::optional<platform::Bytes> AskFs(std::uint8_t code, std::size_t length);

  // FS G; the blocks that follow it, without their status bytes; and FS W with both.
  std::optional<TransferInfo> StartScan();
  std::optional<platform::Bytes> ReadImage(const TransferInfo& info);
  std::optional<platform::Bytes> Scan(const ScanRequest& request);

  // The device transfer that comes after `good` more fails, without reaching the device.
  void FailTransferAfter(std::size_t good) { failAt_ = transfers_ + good; }
  std::size_t Transfers() const { return transfers_; }

 private:
  template <class Function>
  Function* Export(const char* name) {
    return reinterpret_cast<Function*>(bundle_->Symbol(name));
  }

  bool CountTransfer() { return transfers_++ != failAt_; }

  platform::BundlePtr bundle_;
  DevicePipes pipes_;
  std::function<bool(std::int32_t)> preBufferRead_;
  std::size_t transfers_ = 0;
  std::optional<std::size_t> failAt_;
  bool unload_ = true;
};

}  // namespace test
