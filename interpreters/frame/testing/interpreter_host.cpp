/*
 * Loads an interpreter bundle and plays the host that drives its exported C functions, with the
 * device side supplied as three pipes. Init registers callbacks that find their pipes through the
 * file-wide pointer to the current host, so two hosts alive at once would share the pipes of the
 * later one. The helpers build on Write and Read: Set sends a command and then its parameters,
 * while AskEsc and AskFs send a command and collect a reply. Scan chains them: parameters, then
 * the block sizes from StartScan, then the data through ReadImage.
 */
#include "interpreters/frame/testing/api/interpreter_host.h"

#include <stdexcept>

#include "platform/core/api/clock.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using platform::ByteSpan;

InterpreterHost* current = nullptr;

// Repeats short transfers until the span is used up; an empty span succeeds without calling move.
// Ten empty transfers in a row are tolerated with a 100 ms pause after each, so a device may stay
// silent for about a second before the eleventh fails. Any progress sets the count back to zero.
template <class Span, class Move>
bool MoveAll(Span bytes, Move move) {
  for (int silence = 0; !bytes.empty();) {
    const platform::usb::Transfer transfer = move(bytes);
    if (!transfer) return false;
    bytes = bytes.subspan(transfer.length);
    silence = transfer.length == 0 ? silence + 1 : 0;
    if (silence > 10) return false;
    if (silence > 0) platform::SleepFor(100ms);
  }
  return true;
}

// Writes the error code on failure alone, so after a success the caller's variable keeps what it
// held.
bool Report(bool moved, std::int16_t* usbError) {
  if (!moved) *usbError = InterpreterHost::kUsbFailure;
  return moved;
}

}  // namespace

// The lambdas hold the device by reference, so it must outlive the pipes; the endpoint numbers are
// copied.
DevicePipes PipesTo(platform::usb::EmulatedDevice& device, std::uint8_t in, std::uint8_t out) {
  return {.read =
              [&device, in](std::span<std::uint8_t> bytes) {
                return MoveAll(bytes, [&](auto rest) { return device.In(in, rest); });
              },
          .write = [&device,
                    out](ByteSpan bytes) { return MoveAll(bytes, [&](auto rest) { return device.Out(out, rest); }); },
          .control =
              [&device](PmddDeviceRequest& request) {
                const platform::usb::Transfer transfer =
                    device.Control({request.bmRequestType, request.bRequest, request.wValue, request.wIndex},
                                   {static_cast<std::uint8_t*>(request.pData), request.wLength});
                // Filled in before the outcome is returned, so a failed transfer reports its
                // length too.
                request.wLenDone = static_cast<std::uint32_t>(transfer.length);
                return static_cast<bool>(transfer);
              }};
}

// Six 32-bit values fill bytes 0 to 23, and the single bytes follow: colour at 24, source at 26,
// blockLines at 28, threshold at 33, filmType at 37. The fills keep these offsets and bring the
// total to 64 bytes, so a new field must take its room from a fill.
Bytes ScanRequest::Block() const {
  platform::ByteWriter out(std::endian::little);
  out.U32(mainDpi).U32(subDpi).U32(left).U32(top).U32(width).U32(height);
  out.U8(colour).U8(depth).U8(source).U8(mode).U8(blockLines).U8(gamma).Fill(3).U8(threshold).Fill(3);
  return out.U8(filmType).U8(dualLightPass).Fill(25).Take();
}

InterpreterHost::InterpreterHost(const std::filesystem::path& bundle, DevicePipes pipes)
    : bundle_(platform::OpenBundle(bundle.string())), pipes_(std::move(pipes)) {
  if (!bundle_ || !bundle_->Load()) throw std::runtime_error("cannot load " + bundle.string());
  // Set once loading has succeeded: a throwing constructor runs no destructor, which would
  // otherwise leave this pointing at a dead host.
  current = this;
}

InterpreterHost::~InterpreterHost() {
  // INTClose lives in the bundle, so it must run before the unload. The pointer is cleared last,
  // so that a transfer made while closing still finds its host.
  Close();
  if (unload_) bundle_->Unload();
  current = nullptr;
}

bool InterpreterHost::Init(Role role) {
  const PmddReadWriteProc read = [](std::uint8_t* buffer, std::uint32_t length, void*, std::int16_t* usbError) {
    // The lambdas capture nothing, as plain function pointers require. When CountTransfer returns
    // false, the pipe is not touched and the bundle sees a USB failure.
    return Report(current->CountTransfer() && current->pipes_.read({buffer, length}), usbError);
  };
  const PmddReadWriteProc write = [](std::uint8_t* buffer, std::uint32_t length, void*, std::int16_t* usbError) {
    return Report(current->CountTransfer() && current->pipes_.write({buffer, length}), usbError);
  };
  const PmddControlProc control = [](std::uint8_t, PmddDeviceRequest* request, void*) -> std::int16_t {
    return current->CountTransfer() && current->pipes_.control(*request);
  };
  void* const userData = role == Role::kDriver ? nullptr : this;
  // A bundle that exports INTInit gets no control callback; INTInitEx is the fallback and takes
  // all three.
  if (const auto init = Export<decltype(INTInit)>("INTInit")) return init(read, write, userData);
  return Export<decltype(INTInitEx)>("INTInitEx")(read, write, control, userData);
}

void InterpreterHost::Close() { Export<decltype(INTClose)>("INTClose")(); }

bool InterpreterHost::Write(ByteSpan bytes) {
  // A copy of exactly that size, so that the address checker sees any step beyond it.
  Bytes copy(bytes.begin(), bytes.end());
  return Export<decltype(INTWrite)>("INTWrite")(copy.data(), static_cast<std::uint32_t>(copy.size()));
}

bool InterpreterHost::ReadInto(std::span<std::uint8_t> buffer) {
  return Export<decltype(INTRead)>("INTRead")(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

std::optional<Bytes> InterpreterHost::Read(std::size_t length) {
  Bytes bytes(length);
  if (!ReadInto(bytes)) return std::nullopt;
  return bytes;
}

std::int16_t InterpreterHost::UsbError() { return Export<decltype(INTGetUSBError)>("INTGetUSBError")(); }

std::int32_t InterpreterHost::InterpreterError() {
  return Export<decltype(INTGetInterpreterError)>("INTGetInterpreterError")();
}

std::int32_t InterpreterHost::SetPreBufferRead(std::function<bool(std::int32_t)> callback) {
  // Stored before it is registered, because the forwarder calls the member and not the argument.
  // An empty function is registered as a null pointer, and a bundle without this export yields 0.
  preBufferRead_ = std::move(callback);
  const PreBufferReadFunc forward = [](std::int32_t lines) { return current->preBufferRead_(lines); };
  const auto set = Export<decltype(INTSetPreBufferReadFunc)>("INTSetPreBufferReadFunc");
  return set ? set(preBufferRead_ ? forward : nullptr) : 0;
}

// A failed read gives 0, which looks the same as a zero byte from the device.
std::uint8_t InterpreterHost::ReadByte() { return Read(1).value_or(Bytes{0}).front(); }

std::uint8_t InterpreterHost::Command(std::uint8_t prefix, std::uint8_t code) {
  return Write({prefix, code}) ? ReadByte() : 0;
}

// The parameters go out once the command is acknowledged; any other answer is returned as it is,
// so callers compare the result with kAck.
std::uint8_t InterpreterHost::Set(std::uint8_t prefix, std::uint8_t code, const Bytes& parameters) {
  if (const std::uint8_t answer = Command(prefix, code); answer != kAck) return answer;
  return Write(parameters) ? ReadByte() : 0;
}

std::optional<Bytes> InterpreterHost::AskEsc(std::uint8_t code) {
  const auto header = Write({kEsc, code}) ? Read(4) : std::nullopt;
  // The last two header bytes hold the length, low byte first: 0x2A, 0x01 means 298 bytes to read.
  return header ? Read((*header)[2] | (*header)[3] << 8) : std::nullopt;
}

std::optional<Bytes> InterpreterHost::AskFs(std::uint8_t code, std::size_t length) {
  return Write({kFs, code}) ? Read(length) : std::nullopt;
}

std::optional<TransferInfo> InterpreterHost::StartScan() {
  const auto block = AskFs('G', 14);
  if (!block) return std::nullopt;
  platform::ByteReader in(ByteSpan(*block).subspan(1), std::endian::little);
  // Braces evaluate their items from left to right, which keeps the reads in the order of the
  // reply; a call with parentheses would not promise that.
  return TransferInfo{in.U8(), in.U32(), in.U32(), in.U32()};
}

std::optional<Bytes> InterpreterHost::ReadImage(const TransferInfo& info) {
  if (info.Failed()) return std::nullopt;
  Bytes image;
  for (std::uint32_t i = 0; i <= info.blocksBeforeLast; ++i) {
    const bool last = i == info.blocksBeforeLast;
    // One byte more than the data, for the status that ends each block. The 0xFF filling has the
    // high bit set, so a read that reports success without delivering a status still fails. With
    // two blocks of 300 before a last one of 100, the reads are 301, 301 and 101 bytes and the
    // image has 700.
    Bytes block((last ? info.lastBytes : info.blockBytes) + 1, 0xFF);
    // The last block gets no ACK, since nothing follows it.
    if (!ReadInto(block) || (block.back() & 0x80) != 0 || (!last && !Write({kAck}))) return std::nullopt;
    image.insert(image.end(), block.begin(), block.end() - 1);
  }
  return image;
}

std::optional<Bytes> InterpreterHost::Scan(const ScanRequest& request) {
  const auto info = Set(request) == kAck ? StartScan() : std::nullopt;
  return info ? ReadImage(*info) : std::nullopt;
}

}  // namespace test
