#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/network/link.h"

namespace sim {

using Ipv4Address = std::array<std::uint8_t, 4>;

// The computer that another host's use of the scanner is blamed on.
inline constexpr Ipv4Address kStranger = {192, 0, 2, 7};

// One client's conversation with the server, in one of the two protocols.
class Session {
 public:
  // Applies a change to the server's record, under its lock.
  using Recorder = std::function<void(const std::function<void(ServerRecord&)>&)>;

  struct Context {
    Link& link;
    Scanner& scanner;
    const ServerConfig& config;
    Recorder record;
  };

  static std::unique_ptr<Session> ForNt(Context context);
  static std::unique_ptr<Session> ForIs(Context context);
  virtual ~Session() = default;

  // The connect reply: the scanner is free, or `holder` has it.
  virtual void Greet(const std::optional<Ipv4Address>& holder) = 0;
  // A connect reply that refuses the client with this status, for the server's fault.
  virtual void Refuse(std::uint8_t status) = 0;
  virtual void SendTrigger(const Bytes& payload) = 0;
  // Holds the trigger back until a block of image data has gone out.
  void SendTriggerBehindBlock(const Bytes& payload);

  // Serves until the client leaves or the scanner is unplugged. Throws Malformed.
  void Run();

 protected:
  explicit Session(Context context) : context_(std::move(context)) {}

  virtual void Handle(const Packet& request) = 0;
  // Sends the next block of the page that is being streamed; false when there is none.
  virtual bool StreamBlock() = 0;

  void ToScanner(platform::ByteSpan bytes) { context_.scanner.Write(bytes); }
  void ToScanner(std::uint8_t byte) { context_.scanner.Write({&byte, 1}); }
  // Up to `count` bytes, behind the first `keep` of those read last. Valid until the next call.
  platform::ByteSpan FromScanner(std::size_t count, std::size_t keep = 0);
  // Sets the bits of the server's fault in the status of a standard block header, at the start of what FromScanner
  // returned last.
  void MarkHeader();
  // After a block of image data.
  void SendHeldTrigger();
  // The reply of a standard start that asks the host to read the status, when the server's fault says to give it in
  // place of starting; once for each scan.
  bool IsStatusFirst();

  Context context_;

 private:
  Bytes buffer_;
  std::mutex heldTriggerMutex_;
  std::optional<Bytes> heldTrigger_;
  bool askedForStatus_ = false;  // the next ESC "G" starts the scan
};

}  // namespace sim
