#include "companions/usbrelay/d4_link.h"

#include <algorithm>

#include "netsetup/devices/api/usb_relay.h"

namespace usbrelay {
namespace {

constexpr std::uint8_t kTransactionSocket = 0;
constexpr std::size_t kHeader = 6;

constexpr std::uint8_t kInit = 0x00;
constexpr std::uint8_t kOpenChannel = 0x01;
constexpr std::uint8_t kCloseChannel = 0x02;
constexpr std::uint8_t kCredit = 0x03;
constexpr std::uint8_t kCreditRequest = 0x04;
constexpr std::uint8_t kExit = 0x08;
constexpr std::uint8_t kGetSocketId = 0x09;
constexpr std::uint8_t kError = 0x7F;
constexpr std::uint8_t kReply = 0x80;

constexpr std::uint8_t kRevision = 0x20;
constexpr std::uint8_t kEndOfMessage = 0x01;

// What the host offers when it opens a channel, and how many packets it lets the device send at a time.
constexpr std::uint16_t kPacketSize = 0x1000;
constexpr std::uint16_t kMaxCredit = 8;
constexpr std::uint16_t kCreditGrant = 8;

// How long one look at the pipe lasts, so that a close or a deadline is noticed.
constexpr platform::Duration kSlice = std::chrono::milliseconds(20);
constexpr std::size_t kReadBlock = 4096;

}  // namespace

std::int32_t D4Link::Send(std::uint8_t socket, std::uint8_t credit, std::uint8_t control, platform::ByteSpan data) {
  platform::ByteWriter packet;
  packet.U8(socket).U8(socket).U16(static_cast<std::uint16_t>(kHeader + data.size())).U8(credit).U8(control);
  packet.Put(data);
  return port_.Write(packet.Take(), TimeoutOf(kDefaultTimeout));
}

D4Channel* D4Link::ChannelOf(std::uint8_t socket) {
  const std::lock_guard lock(listMutex_);
  for (const std::unique_ptr<D4Channel>& channel : channels_) {
    if (channel->socket_ == socket) return channel.get();
  }
  return nullptr;
}

bool D4Link::WasOpen(std::uint8_t socket) {
  const std::lock_guard lock(listMutex_);
  return std::ranges::any_of(ended_, [&](const auto& gone) { return gone->socket_ == socket; });
}

bool D4Link::PacketSizes(const D4Channel* channel, std::int32_t& write, std::int32_t& read) {
  const std::lock_guard lock(listMutex_);
  for (const std::unique_ptr<D4Channel>& open : channels_) {
    if (open.get() != channel) continue;
    write = open->writeData_;
    read = open->readData_;
    return true;
  }
  return false;
}

bool D4Link::Owns(const D4Channel* channel) {
  const std::lock_guard lock(listMutex_);
  const auto is = [&](const auto& owned) { return owned.get() == channel; };
  return std::ranges::any_of(channels_, is) || std::ranges::any_of(ended_, is);
}

std::int32_t D4Link::Pump(platform::Duration slice, Packet* reply) {
  // A packet's length stands in its third and fourth bytes, its header included.
  const auto whole = [this] {
    platform::ByteReader in(received_);
    in.Skip(2);
    const std::uint16_t length = in.U16();
    return received_.size() >= kHeader && received_.size() >= length;
  };
  if (!whole()) {
    platform::Bytes block(kReadBlock);
    std::size_t got = 0;
    const std::int32_t status = port_.Read(block, got, slice);
    if (status != kOk) return status;
    received_.insert(received_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
  }
  while (received_.size() >= kHeader) {
    platform::ByteReader in(received_);
    Packet packet{.primary = in.U8(), .secondary = in.U8()};
    const std::uint16_t length = in.U16();
    packet.credit = in.U8();
    packet.control = in.U8();
    if (length < kHeader) {
      received_.clear();  // No packet can be found in what follows.
      return kRefused;
    }
    if (received_.size() < length) break;
    const platform::ByteSpan data = in.Take(length - kHeader);
    packet.data.assign(data.begin(), data.end());
    received_.erase(received_.begin(), received_.begin() + length);

    if (packet.primary != kTransactionSocket || packet.secondary != kTransactionSocket) {
      D4Channel* channel = ChannelOf(packet.primary);
      if (channel == nullptr) {
        // Data on a socket that we never opened, or closed: the device is not speaking to us as it should.
        if (WasOpen(packet.primary)) continue;
        return kRefused;
      }
      channel->sendCredit_ += packet.credit;
      channel->peerCredit_ = std::max(0, channel->peerCredit_ - 1);
      channel->ends_.push_back((packet.control & kEndOfMessage) != 0);
      channel->inbox_.push_back(std::move(packet.data));
      continue;
    }
    if (packet.data.empty()) continue;
    const std::uint8_t command = packet.data[0];
    if ((command & kReply) != 0 || command == kError) {
      if (reply != nullptr) {
        *reply = std::move(packet);
        return kOk;
      }
      continue;
    }
    platform::ByteReader request(packet.data);
    request.U8();
    const std::uint8_t primary = request.U8();
    const std::uint8_t secondary = request.U8();
    if (command == kCredit) {
      const std::uint16_t credit = request.U16();
      D4Channel* channel = request.Overran() ? nullptr : ChannelOf(primary);
      if (channel != nullptr) channel->sendCredit_ += credit;
      const std::uint8_t answer[] = {kCredit | kReply, static_cast<std::uint8_t>(channel ? 0 : 1), primary, secondary};
      if (const std::int32_t status = Send(kTransactionSocket, 1, 0, answer); status != kOk) return status;
    } else if (command == kCreditRequest) {
      const std::uint8_t answer[] = {kCreditRequest | kReply, 0, primary, secondary, 0, 0};
      if (const std::int32_t status = Send(kTransactionSocket, 1, 0, answer); status != kOk) return status;
    } else if (command == kCloseChannel) {
      if (D4Channel* channel = ChannelOf(primary)) channel->closed_ = true;
      const std::uint8_t answer[] = {kCloseChannel | kReply, 0, primary, secondary};
      if (const std::int32_t status = Send(kTransactionSocket, 1, 0, answer); status != kOk) return status;
    }
  }
  return kOk;
}

std::int32_t D4Link::Transact(const platform::Bytes& command, Packet& reply, const platform::Deadline& deadline) {
  if (const std::int32_t status = Send(kTransactionSocket, 1, 0, command); status != kOk) return status;
  for (;;) {
    Packet received;
    const std::int32_t status = Pump(std::min(kSlice, deadline.Remaining()), &received);
    if (status != kOk && status != kTimedOut) return status;
    if (!received.data.empty()) {
      if (received.data[0] == kError) return kRefused;
      if (received.data[0] == (command[0] | kReply)) {
        reply = std::move(received);
        return kOk;
      }
    }
    if (deadline.Passed()) return kTimedOut;
  }
}

std::int32_t D4Link::Init(platform::Duration timeout) {
  const std::lock_guard lock(mutex_);
  received_.clear();
  Packet reply;
  const platform::Deadline deadline(timeout);
  if (const std::int32_t status = Transact({kInit, kRevision}, reply, deadline); status != kOk) return status;
  platform::ByteReader in(reply.data);
  in.U8();
  const std::uint8_t result = in.U8();
  return in.Overran() || result != 0 ? kRefused : kOk;
}

void D4Link::Shutdown(platform::Duration timeout) {
  {
    const std::lock_guard lock(listMutex_);
    for (std::unique_ptr<D4Channel>& channel : channels_) {
      channel->closed_ = true;
      ended_.push_back(std::move(channel));
    }
    channels_.clear();
  }
  const std::lock_guard lock(mutex_);
  if (down_) return;
  down_ = true;
  Packet reply;
  Transact({kExit}, reply, platform::Deadline(timeout));
  port_.Close();
}

std::int32_t D4Link::OpenChannel(const std::string& service, D4Channel*& opened, platform::Duration timeout) {
  const std::lock_guard lock(mutex_);
  if (down_) return kFailed;
  const platform::Deadline deadline(timeout);
  platform::Bytes ask{kGetSocketId};
  ask.insert(ask.end(), service.begin(), service.end());
  Packet reply;
  if (const std::int32_t status = Transact(ask, reply, deadline); status != kOk) return status;
  platform::ByteReader named(reply.data);
  named.U8();
  const std::uint8_t found = named.U8();
  const std::uint8_t socket = named.U8();
  if (named.Overran() || found != 0 || socket == kTransactionSocket) return kRefused;

  const platform::Bytes open = platform::ByteWriter()
                                   .U8(kOpenChannel)
                                   .U8(socket)
                                   .U8(socket)
                                   .U16(kPacketSize)
                                   .U16(kPacketSize)
                                   .U16(kMaxCredit)
                                   .Take();
  if (const std::int32_t status = Transact(open, reply, deadline); status != kOk) return status;
  platform::ByteReader in(reply.data);
  in.U8();
  const std::uint8_t result = in.U8();
  in.U8();
  in.U8();
  const std::uint16_t toDevice = in.U16();
  const std::uint16_t toHost = in.U16();
  in.U16();
  const std::uint16_t credit = in.U16();
  if (in.Overran()) return kRefused;
  if (result != 0) return kInUse;  // The device has no channel for us now.

  auto channel = std::make_unique<D4Channel>();
  channel->socket_ = socket;
  channel->peerCredit_ = 0;
  channel->writeData_ = static_cast<std::uint16_t>(
      std::clamp<int>(toDevice - static_cast<int>(kHeader), 1, kPacketSize - static_cast<int>(kHeader)));
  channel->readData_ = static_cast<std::uint16_t>(std::max<int>(toHost - static_cast<int>(kHeader), 0));
  channel->sendCredit_ = credit;
  opened = channel.get();
  const std::lock_guard list(listMutex_);
  channels_.push_back(std::move(channel));
  return kOk;
}

std::int32_t D4Link::CloseChannel(D4Channel* channel) {
  {
    const std::lock_guard lock(listMutex_);
    const auto owned = std::ranges::find_if(channels_, [&](const auto& entry) { return entry.get() == channel; });
    if (owned == channels_.end()) {
      return std::ranges::any_of(ended_, [&](const auto& entry) { return entry.get() == channel; }) ? kOk : kFailed;
    }
    channel->closed_ = true;  // A reader or writer waiting on it gives up within one look at the pipe.
    ended_.push_back(std::move(*owned));
    channels_.erase(owned);
  }
  const std::lock_guard lock(mutex_);
  if (down_) return kOk;
  const std::uint8_t socket = channel->socket_;
  Packet reply;
  const std::int32_t status =
      Transact({kCloseChannel, socket, socket}, reply, platform::Deadline(TimeoutOf(kDefaultTimeout)));
  if (status != kOk) return status;
  return reply.data.size() >= 2 && reply.data[1] == 0 ? kOk : kRefused;
}

std::int32_t D4Link::GrantCredit(D4Channel& channel, const platform::Deadline& deadline) {
  const platform::Bytes grant =
      platform::ByteWriter().U8(kCredit).U8(channel.socket_).U8(channel.socket_).U16(kCreditGrant).Take();
  Packet reply;
  if (const std::int32_t status = Transact(grant, reply, deadline); status != kOk) return status;
  if (reply.data.size() < 2 || reply.data[1] != 0) return kRefused;
  channel.peerCredit_ += kCreditGrant;
  return kOk;
}

std::int32_t D4Link::AskForCredit(D4Channel& channel, const platform::Deadline& deadline) {
  const platform::Bytes ask =
      platform::ByteWriter().U8(kCreditRequest).U8(channel.socket_).U8(channel.socket_).U16(kMaxCredit).Take();
  Packet reply;
  if (const std::int32_t status = Transact(ask, reply, deadline); status != kOk) return status;
  platform::ByteReader in(reply.data);
  in.U8();
  const std::uint8_t result = in.U8();
  in.U8();
  in.U8();
  const std::uint16_t credit = in.U16();
  if (!in.Overran() && result == 0) channel.sendCredit_ += credit;
  return kOk;
}

std::int32_t D4Link::Write(D4Channel& channel, std::span<const std::uint8_t> bytes, bool endOfMessage,
                           platform::Duration timeout) {
  const platform::Deadline deadline(timeout);
  std::size_t done = 0;
  do {
    const std::lock_guard lock(mutex_);
    if (channel.closed_) return kClosed;
    if (channel.sendCredit_ <= 0) {
      if (const std::int32_t status = AskForCredit(channel, deadline); status != kOk) return status;
      if (channel.sendCredit_ <= 0) {
        const std::int32_t status = Pump(std::min(kSlice, deadline.Remaining()), nullptr);
        if (status != kOk && status != kTimedOut) return status;
        if (deadline.Passed()) return kTimedOut;
        continue;
      }
    }
    const std::size_t piece = std::min<std::size_t>(channel.writeData_, bytes.size() - done);
    const bool last = done + piece == bytes.size();
    const std::uint8_t control = last && endOfMessage ? kEndOfMessage : 0;
    if (const std::int32_t status = Send(channel.socket_, 0, control, bytes.subspan(done, piece)); status != kOk) {
      return status;
    }
    --channel.sendCredit_;
    done += piece;
  } while (done < bytes.size());
  return kOk;
}

std::int32_t D4Link::Read(D4Channel& channel, std::span<std::uint8_t> buffer, std::size_t& got, bool& end,
                          platform::Duration timeout) {
  got = 0;
  end = false;
  const platform::Deadline deadline(timeout);
  for (;;) {
    const std::lock_guard lock(mutex_);
    if (channel.closed_) return kClosed;
    if (!channel.inbox_.empty()) {
      const platform::Bytes& packet = channel.inbox_.front();
      got = std::min(buffer.size(), packet.size() - channel.taken_);
      std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(channel.taken_), got, buffer.begin());
      channel.taken_ += got;
      if (channel.taken_ == packet.size()) {
        end = channel.ends_.front();
        channel.inbox_.pop_front();
        channel.ends_.pop_front();
        channel.taken_ = 0;
      }
      return kOk;
    }
    if (channel.peerCredit_ <= 0) {
      if (const std::int32_t status = GrantCredit(channel, deadline); status != kOk) return status;
    }
    const std::int32_t status = Pump(std::min(kSlice, deadline.Remaining()), nullptr);
    if (status != kOk && status != kTimedOut) return status;
    if (deadline.Passed() && channel.inbox_.empty()) return kTimedOut;
  }
}

}  // namespace usbrelay
