// One UDP or TCP socket over IPv4, with a lock of its own and a timed wait.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/base/api/lock.h"
#include "net/base/api/socket_address.h"

// Copies share the descriptor and each has a lock of its own. Nothing closes the descriptor but Close().
//
// Recv() and RecvFrom() block until data comes, holding the lock. A receive thread waits in WaitRecv() first and only
// then receives, so that another thread can Close() the socket between two waits; a Close() of this wrapper also wakes
// a receive that is blocked, which then fails as on a closed socket (code 9). Failures throw
// EOVCommunicationException with the system's error number as the suite's scripts know it (65 for no route to host),
// or EOVTimeoutException.
class COVSocket {
 public:
  COVSocket() = default;
  COVSocket(const COVSocket& other) { *this = other; }
  COVSocket& operator=(const COVSocket& other);
  virtual ~COVSocket();

  static void Initialize() { m_bInitLibrary = true; }
  static void Terminate() { m_bInitLibrary = false; }

  // Does nothing to an open socket. Buffers are only ever made larger; a size of 0 leaves the system's.
  virtual void Open(_OV_PROTOCOLS protocol, std::int32_t receiveBuffer, std::int32_t sendBuffer);
  virtual bool IsOpen() const { return descriptor_ != -1; }
  virtual _OV_PROTOCOLS GetProtocol() const { return protocol_; }
  virtual void Close();
  virtual void Bind(COVSocketAddress* address);  // Once for each opening; null is any address, any port.
  virtual COVSocketAddress GetBindAddress() const { return bindAddress_; }
  virtual void SetMulticast(std::int32_t ttl, const char* interfaceAddress);
  virtual void SetBroadcast(std::int32_t ttl, bool enable);
  virtual void Connect(COVSocketAddress* address);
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

  std::int32_t GetDescriptor() const { return descriptor_; }

  // The error number that the suite's scripts know for one of this system's.
  static std::int32_t ScriptErrorNumber(int error);

  static inline bool m_bInitLibrary = false;

 private:
  [[noreturn]] void Fail(int error, const char* address) const;
  [[noreturn]] void Fail(int error, const COVString& address) const { Fail(error, address.operator const char*()); }
  void RaiseBuffer(int option, std::int32_t size);
  void AwaitData(const char* address);

  // WaitRecv() reads it without the lock, while another thread may Close().
  std::atomic<std::int32_t> descriptor_ = -1;
  // Close() raises the flag and signals the event, so that a receive blocked under the lock lets go of it. Each
  // wrapper has its own; copies do not share them.
  std::atomic<int> wake_ = -1;
  std::atomic<bool> closing_ = false;
  mutable COVThreadSync sync_;
  bool bound_ = false;
  COVSocketAddress bindAddress_;
  _OV_PROTOCOLS protocol_ = OV_PROTOCOL_UDP;
  COVSocketAddress peerAddress_;
};
