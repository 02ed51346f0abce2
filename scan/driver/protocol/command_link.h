#pragma once

#include <cstdint>
#include <span>

#include "interpreters/frame/api/interpreter.h"
#include "scan/driver/protocol/protocol.h"

namespace PMDD {

// How commands travel to one scanner. The command sets know what to say; a link knows how it is framed and
// acknowledged, which differs between a cable and each network protocol. A false answer leaves an error word.
class CommandLink {
 public:
  virtual ~CommandLink() = default;

  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual std::uint32_t GetInterfaceType() = 0;

  // Sends a command alone, and reads nothing.
  virtual bool Send(Command command) = 0;
  // Sends a command and its parameters, and waits until the scanner has accepted both.
  virtual bool SendWithParameters(Command command, ByteSpan parameters) = 0;
  // Sends a command and its parameters, which the scanner answers with data.
  virtual bool SendQuestion(Command command, ByteSpan parameters) = 0;
  // Sends kEot, kFormFeed or kLoadPaper, and waits until the scanner has accepted it.
  virtual bool SendControl(std::uint8_t control) = 0;
  // Answers an image block with kAck, or with kCan, which the scanner must acknowledge.
  virtual bool SendAck(std::uint8_t answer) = 0;
  virtual bool CheckAck() = 0;
  // Reads exactly as many bytes as `reply` holds.
  virtual bool Read(std::span<std::uint8_t> reply) = 0;

  // The largest image block that this link carries.
  virtual std::uint32_t GetSizeOfBuffer() const = 0;
  // The error word for a reply that breaks the protocol.
  virtual std::uint32_t MalformedReplyError() const = 0;

  // Lets an interpreter report how far it has read ahead; null ends that.
  virtual void SetPreBufferReadFunc(PreBufferReadFunc) {}

  // From another thread: breaks off the exchange in progress, for a scanner that does not answer while the user
  // waits. The link is unusable until the scanner is opened again.
  virtual void Interrupt() {}
};

}  // namespace PMDD
