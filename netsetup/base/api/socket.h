// One UDP or TCP socket over IPv4, with a lock of its own and a timed wait.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "net/base/api/lock.h"
#include "net/base/api/socket_address.h"

// Copies share one opening of the socket: its descriptor, and the knowledge that it was closed. Each wrapper has a
// lock of its own, which serialises the operations on that wrapper only.
//
// Recv() and RecvFrom() block until data comes, holding the lock. A receive thread waits in WaitRecv() first and only
// then receives, so that another thread can Close() the socket between two waits. A Close() of any copy wakes every
// wait and receive on any of them, which then fail as on a closed socket (code 9), and lets the descriptor go only once
// none of them uses it, so that no operation ever reaches a file that later takes the same number. Failures throw
// EOVCommunicationException with the system's error number as the suite's scripts know it (65 for no route to host),
// or EOVTimeoutException.
class COVSocket {
 public:
  COVSocket() = default;
  COVSocket(const COVSocket& other) { *this = other; }
  COVSocket& operator=(const COVSocket& other);
  // Closes nothing while a copy lives; the last copy closes a descriptor that nobody closed.
  virtual ~COVSocket();

  static void Initialize() { m_bInitLibrary = true; }
  static void Terminate() { m_bInitLibrary = false; }

  // Does nothing to an open socket. Buffers are only ever made larger; a size of 0 leaves the system's. A closed
  // wrapper gets an opening of its own, which the copies that it was made from do not share.
  virtual void Open(_OV_PROTOCOLS protocol, std::int32_t receiveBuffer, std::int32_t sendBuffer);
  virtual bool IsOpen() const;
  virtual _OV_PROTOCOLS GetProtocol() const { return protocol_; }
  // Returns once no operation of any copy uses the descriptor any more, which it closes.
  virtual void Close();
  virtual void Bind(COVSocketAddress* address);  // Once for each opening; null is any address, any port.
  virtual COVSocketAddress GetBindAddress() const { return bindAddress_; }
  virtual void SetMulticast(std::int32_t ttl, const char* interfaceAddress);
  virtual void SetBroadcast(std::int32_t ttl, bool enable);
  virtual void Connect(COVSocketAddress* address);
  // The same within `timeout` milliseconds of the platform clock; once it has passed, the connect fails as on the
  // system's own time-out (60). A Close() of any copy ends the wait as it ends a receive.
  virtual void Connect(COVSocketAddress* address, std::int32_t timeout);
  virtual void Listen(std::int32_t backlog);
  virtual COVSocket Accept();
  virtual void Send(const std::uint8_t* data, std::int32_t length);  // All of it, or throws.
  // The count received, above 0. A peer that has closed the connection throws EOVOpenException.
  virtual std::int32_t Recv(std::uint8_t* buffer, std::int32_t size);
  virtual void SendTo(const std::uint8_t* data, std::int32_t length, COVSocketAddress* to);
  // The count received, above 0. An empty datagram is dropped, and the call ends as a wait that saw nothing:
  // EOVTimeoutException.
  virtual std::int32_t RecvFrom(std::uint8_t* buffer, std::int32_t size, COVSocketAddress* from);
  // True once the socket can be read. A negative time-out fails; 0 only looks. Milliseconds of the platform clock.
  virtual bool WaitRecv(std::int32_t timeout, const char* name);

  std::int32_t GetDescriptor() const;  // -1 when closed

  // The error number that the suite's scripts know for one of this system's.
  static std::int32_t ScriptErrorNumber(int error);

  static inline bool m_bInitLibrary = false;

 private:
  class Opening;
  class Use;

  [[noreturn]] void Fail(int error, const char* address) const;
  [[noreturn]] void Fail(int error, const COVString& address) const { Fail(error, address.operator const char*()); }
  void RaiseBuffer(int descriptor, int option, std::int32_t size);
  void AwaitData(const Use& use, const char* address);
  std::shared_ptr<Opening> Current() const;

  // The opening is replaced only by Open() and by assignment, under this lock, which is held for nothing else: a
  // WaitRecv() or a Close() must not wait for an operation that holds the wrapper's lock.
  mutable std::mutex openingLock_;
  std::shared_ptr<Opening> opening_;
  mutable COVThreadSync sync_;
  bool bound_ = false;
  COVSocketAddress bindAddress_;
  _OV_PROTOCOLS protocol_ = OV_PROTOCOL_UDP;
  COVSocketAddress peerAddress_;
};
