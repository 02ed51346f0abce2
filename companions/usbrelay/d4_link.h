// A small IEEE 1284.4 host on a printer port: the transaction channel (Init, GetSocketID, OpenChannel, Credit,
// CreditRequest, CloseChannel, Exit) and data channels with credits, messages ending where the control byte says so.
//
// Every packet has a six-byte header: primary socket, secondary socket, big-endian length of header and data, the
// credit granted with it, and the control byte. The host uses its peer's socket number on both sides of a channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "companions/usbrelay/printer_port.h"
#include "platform/core/api/bytes.h"

namespace usbrelay {

class D4Link;

class D4Channel {
 public:
  std::uint8_t Socket() const { return socket_; }

 private:
  friend class D4Link;
  std::uint8_t socket_ = 0;
  std::uint16_t writeData_ = 0;  // data bytes in one packet to the device
  std::uint16_t readData_ = 0;   // and in one packet from it
  std::int32_t sendCredit_ = 0;  // packets the device will take
  std::int32_t peerCredit_ = 0;  // packets the device may still send us
  std::deque<platform::Bytes> inbox_;
  std::deque<bool> ends_;  // whether each inbox packet ends a message
  std::size_t taken_ = 0;  // bytes of the first inbox packet already read
  std::atomic<bool> closed_ = false;
};

class D4Link {
 public:
  explicit D4Link(PrinterPort& port) : port_(port) {}

  std::int32_t Init(platform::Duration timeout);
  // Ends every channel, says goodbye to the device when it still listens, and closes the port. Readers and writers
  // that come later find their channels closed; the channels stay valid as long as the link.
  void Shutdown(platform::Duration timeout);

  std::int32_t OpenChannel(const std::string& service, D4Channel*& channel, platform::Duration timeout);
  // Ends the channel at once for its readers and writers, then with the device. Closing it again does nothing.
  std::int32_t CloseChannel(D4Channel* channel);
  // Whether the channel was opened here, closed or not.
  bool Owns(const D4Channel* channel);
  // The data bytes of one packet each way, as the device granted them; false for a channel not opened here.
  bool PacketSizes(const D4Channel* channel, std::int32_t& write, std::int32_t& read);

  std::int32_t Write(D4Channel& channel, std::span<const std::uint8_t> bytes, bool endOfMessage,
                     platform::Duration timeout);
  // At most one packet's data; `end` when it finished a message.
  std::int32_t Read(D4Channel& channel, std::span<std::uint8_t> buffer, std::size_t& got, bool& end,
                    platform::Duration timeout);

 private:
  struct Packet {
    std::uint8_t primary = 0, secondary = 0, credit = 0, control = 0;
    platform::Bytes data;
  };

  // Under the lock.
  std::int32_t Send(std::uint8_t socket, std::uint8_t credit, std::uint8_t control, platform::ByteSpan data);
  std::int32_t Transact(const platform::Bytes& command, Packet& reply, const platform::Deadline& deadline);
  // Receives packets for up to `slice`, handing data to their channels and answering the device's credit grants; a
  // reply on the transaction channel comes back in `reply`.
  std::int32_t Pump(platform::Duration slice, Packet* reply);
  std::int32_t GrantCredit(D4Channel& channel, const platform::Deadline& deadline);
  std::int32_t AskForCredit(D4Channel& channel, const platform::Deadline& deadline);
  D4Channel* ChannelOf(std::uint8_t socket);
  bool WasOpen(std::uint8_t socket);

  PrinterPort& port_;
  std::mutex mutex_;  // the port's transfers and the channels' counters
  platform::Bytes received_;
  bool down_ = false;
  std::mutex listMutex_;  // the two lists
  std::list<std::unique_ptr<D4Channel>> channels_;
  std::list<std::unique_ptr<D4Channel>> ended_;
};

}  // namespace usbrelay
