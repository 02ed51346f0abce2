#include "netsetup/devices/api/usb_connection.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/core/api/bytes.h"

namespace {

constexpr int kLineTimeoutMs = 30'000;

// Something else than 0 failed at the plug-in: 1 says that another has the device.
_OVECM_RESULT OpenResult(std::int32_t result) {
  return result == usbrelay::kInUse ? OVECM_RESULT_TIMEOUT : OVECM_RESULT_COMMUNICATION;
}

}  // namespace

CUSBConnection::CUSBConnection(const char* id, const char* model, const char* address,
                               std::shared_ptr<CIOHandlerNS> handler)
    : id_(id), model_(model), address_(address), handler_(std::move(handler)) {}

CUSBConnection::~CUSBConnection() {
  if (usbrelay::Channel channel = channel_.exchange(nullptr)) {
    handler_->closeChannel(channel);
    handler_->close();
  }
}

_OVECM_RESULT CUSBConnection::Open() {
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return OVECM_RESULT_INTERNAL;
  if (channel_ != nullptr) return OVECM_RESULT_INTERNAL;
  if (const std::int32_t result = handler_->open(address_); result != 0) return OpenResult(result);
  usbrelay::Channel channel = nullptr;
  if (const std::int32_t result = handler_->openChannel(&channel, kOCSSUSBServiceName); result != 0) {
    handler_->close();
    return OpenResult(result);
  }
  channel_ = channel;
  return OVECM_RESULT_SUCCESS;
}

_OVECM_RESULT CUSBConnection::Close() {
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return OVECM_RESULT_INTERNAL;
  usbrelay::Channel channel = channel_.exchange(nullptr);
  if (channel == nullptr) return OVECM_RESULT_INTERNAL;
  const std::int32_t closed = handler_->closeChannel(channel);
  handler_->close();
  return closed == 0 ? OVECM_RESULT_SUCCESS : OVECM_RESULT_COMMUNICATION;
}

_OVECM_RESULT CUSBConnection::Write(const unsigned char* data, int length, int& written, bool last) {
  COVThreadLock lock(&Sync());
  lock.Lock();
  usbrelay::Channel channel = channel_;
  if (channel == nullptr) return OVECM_RESULT_INTERNAL;
  written = 0;
  std::int32_t size = length;
  if (handler_->write(channel, data, &size, last ? 1 : 0) != 0) return OVECM_RESULT_COMMUNICATION;
  written = size;
  return OVECM_RESULT_SUCCESS;
}

_OVECM_RESULT CUSBConnection::Read(unsigned char* buffer, int size, int& got, bool& end) {
  COVThreadLock lock(&Sync());
  lock.Lock();
  usbrelay::Channel channel = channel_;
  if (channel == nullptr) return OVECM_RESULT_INTERNAL;
  got = 0;
  end = false;
  std::int32_t moved = size;
  std::uint8_t control = 0;
  if (handler_->read(channel, buffer, &moved, &control) != 0) return OVECM_RESULT_COMMUNICATION;
  got = moved;
  end = control != 0;
  return OVECM_RESULT_SUCCESS;
}

void CUSBConnection::Abort() {
  // Without the lock, which the waiting read holds: the plug-in ends that read when its channel closes.
  if (usbrelay::Channel channel = channel_) handler_->closeChannel(channel);
}

namespace {

// The command that tells a printer that the host speaks no IEEE 1284.4.
constexpr std::string_view kNotD4Command("\x00\x00\x00\x1B\x01@OJL 1284.4\n@OJL\t\t\t\t\t\n", 27);
constexpr unsigned char kDummyByte = 0x11;
constexpr int kPiece = 256;
constexpr std::string_view kDataIdentifier = "OVD4";
constexpr std::string_view kStatusReply = "@BDC ST\r\n";
constexpr std::string_view kStatusReply2 = "@BDC ST2\r\n";
constexpr int kWriteHeader = 14;
constexpr int kReadHeader = 10;
constexpr int kFillAttempts = 20;
constexpr unsigned char kStatusEnd = 0xFF;

bool StartsWith(const unsigned char* bytes, int count, std::string_view text) {
  return count >= static_cast<int>(text.size()) && std::memcmp(bytes, text.data(), text.size()) == 0;
}

}  // namespace

CUSBConnectionNonD4::CUSBConnectionNonD4(const char* id, const char* model, const char* address,
                                         std::shared_ptr<CIOHandlerNS> handler, std::int32_t dummyLength)
    : CUSBConnection(id, model, address, std::move(handler)), dummyLength_(dummyLength) {}

_OVECM_RESULT CUSBConnectionNonD4::OpenLM() {
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return OVECM_RESULT_SUCCESS;
  if (lineOpen_) return OVECM_RESULT_INTERNAL;
  if (const std::int32_t result = Handler().openLM(Address()); result != 0) return OpenResult(result);
  lineOpen_ = true;
  return OVECM_RESULT_SUCCESS;
}

_OVECM_RESULT CUSBConnectionNonD4::CloseLM() {
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return OVECM_RESULT_SUCCESS;
  if (!lineOpen_) return OVECM_RESULT_INTERNAL;
  Handler().closeLM();
  lineOpen_ = false;
  return OVECM_RESULT_SUCCESS;
}

_OVECM_RESULT CUSBConnectionNonD4::WriteLM(const unsigned char* data, int size, int timeout) {
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return OVECM_RESULT_SUCCESS;
  if (!lineOpen_) return OVECM_RESULT_INTERNAL;
  return Handler().writeLM(data, size, timeout) == 0 ? OVECM_RESULT_SUCCESS : OVECM_RESULT_COMMUNICATION;
}

_OVECM_RESULT CUSBConnectionNonD4::ReadLM(unsigned char* buffer, int size, int& got, int timeout) {
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return OVECM_RESULT_SUCCESS;
  if (!lineOpen_) return OVECM_RESULT_INTERNAL;
  got = 0;
  std::int32_t moved = size;
  if (Handler().readLM(buffer, &moved, timeout) != 0) return OVECM_RESULT_COMMUNICATION;
  got = std::clamp(moved, 0, size);
  return OVECM_RESULT_SUCCESS;
}

_OVECM_RESULT CUSBConnectionNonD4::Open() {
  const _OVECM_RESULT result = OpenLM();
  if (result == OVECM_RESULT_SUCCESS) state_ = kIdle;
  return result;
}

_OVECM_RESULT CUSBConnectionNonD4::Close() {
  const _OVECM_RESULT result = CloseLM();
  if (result == OVECM_RESULT_SUCCESS) state_ = kClosed;
  return result;
}

void CUSBConnectionNonD4::Abort() {
  // Without the lock: the plug-in ends a read that waits on the line when the line closes.
  if (lineOpen_) Handler().closeLM();
}

_OVECM_RESULT CUSBConnectionNonD4::WriteOlvexNotD4Command() {
  return WriteLM(reinterpret_cast<const unsigned char*>(kNotD4Command.data()), static_cast<int>(kNotD4Command.size()),
                 kLineTimeoutMs);
}

_OVECM_RESULT CUSBConnectionNonD4::WriteDummyData() {
  unsigned char piece[kPiece];
  std::memset(piece, kDummyByte, sizeof piece);
  for (std::int32_t left = dummyLength_; left > 0; left -= kPiece) {
    if (const _OVECM_RESULT result = WriteLM(piece, std::min(left, kPiece), kLineTimeoutMs)) return result;
  }
  return OVECM_RESULT_SUCCESS;
}

_OVECM_RESULT CUSBConnectionNonD4::WriteData(const unsigned char* data, int length, int& written, bool last) {
  written = 0;
  const std::int64_t total = static_cast<std::int64_t>(length) + kWriteHeader;
  if (total > INT32_MAX) return OVECM_RESULT_INVALID_ARGUMENT;
  unsigned char piece[kPiece];
  const unsigned char header[kWriteHeader] = {'O',
                                              'V',
                                              'D',
                                              '4',
                                              channelByte_,
                                              static_cast<unsigned char>(last ? 1 : 0),
                                              static_cast<unsigned char>(total >> 24),
                                              static_cast<unsigned char>(total >> 16),
                                              static_cast<unsigned char>(total >> 8),
                                              static_cast<unsigned char>(total),
                                              0x00,
                                              0x00,
                                              0x08,
                                              0x00};
  std::memcpy(piece, header, kWriteHeader);
  int first = static_cast<int>(std::min<std::int64_t>(total, kPiece)) - kWriteHeader;
  std::memcpy(piece + kWriteHeader, data, first);
  if (const _OVECM_RESULT result = WriteLM(piece, kWriteHeader + first, kLineTimeoutMs)) return result;
  for (int done = first; done < length;) {
    const int size = std::min(length - done, kPiece);
    if (const _OVECM_RESULT result = WriteLM(data + done, size, kLineTimeoutMs)) return result;
    done += size;
  }
  written = length;
  return OVECM_RESULT_SUCCESS;
}

_OVECM_RESULT CUSBConnectionNonD4::Write(const unsigned char* data, int length, int& written, bool last) {
  try {
    written = 0;
    if (data == nullptr || length <= 0) throw OVECM_RESULT_INVALID_ARGUMENT;
    if (state_ != kIdle && state_ != kSending) throw OVECM_RESULT_DEVICE_ERROR;
    if (state_ == kIdle) {
      if (const _OVECM_RESULT result = WriteOlvexNotD4Command()) throw result;
      if (const _OVECM_RESULT result = WriteDummyData()) throw result;
      state_ = kSending;
    }
    if (const _OVECM_RESULT result = WriteData(data, length, written, last)) throw result;
    if (last && written == length) {
      state_ = kReceiving;
      buffered_ = position_ = frameLength_ = frameConsumed_ = 0;
      final_ = false;
    }
    return OVECM_RESULT_SUCCESS;
  } catch (_OVECM_RESULT result) {
    return result;
  }
}

_OVECM_RESULT CUSBConnectionNonD4::fillReadBuffer() {
  for (int attempt = 0; attempt < kFillAttempts; ++attempt) {
    int got = 0;
    if (const _OVECM_RESULT result = ReadLM(buffer_.data(), kReadBufferSize, got, kLineTimeoutMs)) return result;
    // Status replies that the printer puts before its frames are passed over. Neither may take the position past
    // the bytes that were read.
    int at = 0;
    while (got - at > 9) {
      const unsigned char* here = buffer_.data() + at;
      if (StartsWith(here, got - at, kStatusReply)) {
        const auto* end = static_cast<const unsigned char*>(
            std::memchr(here + kStatusReply.size(), kStatusEnd, got - at - kStatusReply.size()));
        at = end ? static_cast<int>(end - buffer_.data()) + 1 : got;
      } else if (StartsWith(here, got - at, kStatusReply2)) {
        // Its length follows, low byte first.
        const int lengthAt = at + static_cast<int>(kStatusReply2.size());
        platform::ByteReader in(platform::ByteSpan(buffer_.data() + lengthAt, static_cast<std::size_t>(got - lengthAt)),
                                std::endian::little);
        const int length = in.U16();
        at = in.Overran() ? got : std::min(lengthAt + 2 + length, got);
      } else {
        break;
      }
    }
    if (at < got) {
      buffered_ = got;
      position_ = at;
      return OVECM_RESULT_SUCCESS;
    }
  }
  return OVECM_RESULT_COMMUNICATION;
}

_OVECM_RESULT CUSBConnectionNonD4::Read(unsigned char* buffer, int size, int& got, bool& end) {
  try {
    got = 0;
    if (buffer == nullptr || size <= 0) throw OVECM_RESULT_INVALID_ARGUMENT;
    if (state_ != kReceiving) throw OVECM_RESULT_DEVICE_ERROR;
    end = false;
    if (position_ == buffered_) {
      if (const _OVECM_RESULT result = fillReadBuffer()) throw result;
    }
    if (frameConsumed_ == frameLength_) {
      // A frame's header: "OVD4", the channel, a flag byte whose low bit marks the last frame, and the frame's
      // length, its header included.
      if (buffered_ - position_ < kReadHeader) throw OVECM_RESULT_COMMUNICATION;
      platform::ByteReader header(platform::ByteSpan(buffer_.data() + position_, kReadHeader));
      if (platform::AsText(header.Take(kDataIdentifier.size())) != kDataIdentifier || header.U8() != channelByte_) {
        throw OVECM_RESULT_COMMUNICATION;
      }
      final_ = (header.U8() & 0x01) != 0;
      const std::uint32_t length = header.U32();
      // A frame shorter than its own header, or longer than any count here, is no frame.
      if (length < static_cast<std::uint32_t>(kReadHeader) || length > INT32_MAX) throw OVECM_RESULT_COMMUNICATION;
      frameLength_ = static_cast<std::int32_t>(length);
      frameConsumed_ = kReadHeader;
      position_ += kReadHeader;
    }
    const int n = std::min({frameLength_ - frameConsumed_, size, buffered_ - position_});
    std::memcpy(buffer, buffer_.data() + position_, n);
    got = n;
    position_ += n;
    frameConsumed_ += n;
    if (final_ && frameConsumed_ == frameLength_) {
      state_ = kIdle;
      end = true;
    }
    return OVECM_RESULT_SUCCESS;
  } catch (_OVECM_RESULT result) {
    return result;
  }
}
