// How one configuration-service request travels: the end points that tie an operation, a binding, a converter and a
// connection together; the bindings that frame a request and its answer (HTTP/1.1, or a text header on USB); and the
// TCP connection to a device's port 80.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/base/api/lock.h"
#include "net/base/api/socket_address.h"
#include "netsetup/base/api/socket.h"
#include "netsetup/devices/api/ocss.h"
#include "netsetup/devices/api/ocss_manager.h"
#include "platform/core/api/clock.h"

// What both bindings share: the frame of an exchange and the steps that do not depend on the framing. Every step that
// fails on the connection closes it before the failure leaves; failures are thrown as result values.
class COCSSBindingProtocolBase : public IOCSSBindingProtocolIF {
 public:
  _OVECM_RESULT ExecuteOperation(IOCSSEndPointIF& endPoint, IOVStream& request, IOVStream& response,
                                 bool& deviceError) override;

  // The most bytes that one response may bring, headers and framing included; more fails with 6.
  static constexpr std::int32_t kDefaultResponseLimit = 4 * 1024 * 1024;
  static void SetResponseLimit(std::int32_t bytes) { m_ResponseLimit = bytes; }
  static std::int32_t GetResponseLimit() { return m_ResponseLimit; }
  // The most that one exchange may take, from its Open to its last byte, however the device spaces its bytes: a read
  // asked for after it fails with 10, over any connection.
  static constexpr std::int32_t kExchangeTimeLimit = 90000;

 protected:
  static constexpr std::int32_t kBlockSize = 2048;

  virtual COVThreadSync& bindingSync() = 0;
  virtual void openConnection(IOCSSConnectionIF& connection);
  virtual void sendRequestMessage(IOCSSConnectionIF& connection, IOVStream& request) = 0;
  virtual void sendSOAPMessage(IOCSSConnectionIF& connection, IOVStream& request);
  virtual void recvResponseMessage(IOCSSConnectionIF& connection, IOVStream& response, bool& deviceError) = 0;
  // The body until the connection reports its end.
  virtual void recvSOAPMessage(IOCSSConnectionIF& connection, IOVStream& response);
  virtual void closeConnection(IOCSSConnectionIF& connection);

  [[noreturn]] static void fail(IOCSSConnectionIF& connection, _OVECM_RESULT result);
  // Writes all of it, or closes and throws.
  static void writeAll(IOCSSConnectionIF& connection, const std::uint8_t* data, std::int32_t length, bool last);
  // One Read, counted against the response's limit and the exchange's time; a failure closes and throws.
  std::int32_t readSome(IOCSSConnectionIF& connection, std::uint8_t* buffer, std::int32_t size, bool& end);

 private:
  std::int64_t received_ = 0;
  std::optional<platform::Deadline> exchange_;
  static inline std::atomic<std::int32_t> m_ResponseLimit = kDefaultResponseLimit;
};

// Over a USB channel: no WS-Addressing, one exchange at a time in the whole process.
class COCSSUSBBindingProtocol : public COCSSBindingProtocolBase {
 public:
  COVString GetBindingProtocolName() override { return ocss::kUSBBinding; }
  bool IsSupportWSAMessaging() override { return false; }

 protected:
  COVThreadSync& bindingSync() override { return m_OperationSync; }
  void sendRequestMessage(IOCSSConnectionIF& connection, IOVStream& request) override;
  virtual void sendUSBHeader(IOCSSConnectionIF& connection);
  void recvResponseMessage(IOCSSConnectionIF& connection, IOVStream& response, bool& deviceError) override;
  virtual void recvUSBHeader(IOCSSConnectionIF& connection, bool& deviceError);

 private:
  static inline COVThreadSync m_OperationSync;
};

// HTTP/1.1 POST to the service path, one connection per request.
class COCSSHTTPBindingProtocol : public COCSSBindingProtocolBase {
 public:
  COVString GetBindingProtocolName() override { return ocss::kHTTPBinding; }
  bool IsSupportWSAMessaging() override { return true; }

 protected:
  COVThreadSync& bindingSync() override { return sync_; }
  void sendRequestMessage(IOCSSConnectionIF& connection, IOVStream& request) override;
  virtual void sendHTTPHeader(IOCSSConnectionIF& connection, std::int32_t length);
  void recvResponseMessage(IOCSSConnectionIF& connection, IOVStream& response, bool& deviceError) override;
  // `length` is -1 when the answer names none; `success` tells whether the status is one of 2xx.
  virtual void recvHTTPHeader(IOCSSConnectionIF& connection, bool& chunked, std::int32_t& length, bool& success);
  virtual void recvSOAPMessage(IOCSSConnectionIF& connection, IOVStream& response, bool chunked, std::int32_t length);
  // One header line without its CR LF; only printable ASCII.
  virtual std::string recvOnePrintableLine(IOCSSConnectionIF& connection);

 private:
  COVThreadSync sync_;
};

// The end point of one command; the operation and the binding live inside it.
template <class Binding>
class TOCSSEndPoint : public IOCSSEndPointIF {
 public:
  COVString GetEndPointName() override { return binding_.GetBindingProtocolName(); }
  IOCSSManagerIF* GetManager() override { return manager_; }
  IOCSSXMLConverterIF* GetXMLConverter() override { return converter_; }
  IOCSSConnectionIF* GetConnection() override { return connection_; }
  IOCSSOperationIF* GetOperation() override { return &operation_; }
  IOCSSBindingProtocolIF* GetBindingProtocol() override { return &binding_; }
  void Destroy() override { delete this; }
  void SetManager(IOCSSManagerIF* manager) override { manager_ = manager; }
  void SetXMLConverter(IOCSSXMLConverterIF* converter) override { converter_ = converter; }
  void SetConnection(IOCSSConnectionIF* connection) override { connection_ = connection; }

 private:
  IOCSSManagerIF* manager_ = nullptr;
  IOCSSXMLConverterIF* converter_ = nullptr;
  IOCSSConnectionIF* connection_ = nullptr;
  COCSSOperation operation_;
  Binding binding_;
};

class COCSSUSBEndPoint : public TOCSSEndPoint<COCSSUSBBindingProtocol> {};
class COCSSHTTPEndPoint : public TOCSSEndPoint<COCSSHTTPBindingProtocol> {};

// A TCP connection to a device: opened for each exchange, closed after it.
class COCSSTCPConnection : public IOCSSConnectionIF {
 public:
  explicit COCSSTCPConnection(const COVSocketAddress& address) : address_(address) {}
  ~COCSSTCPConnection() override;

  COVString GetConnectionName() override { return "NWCPv1:TCP"; }
  COVString GetConnectionID() override;
  COVString GetWSAToHostName() override;  // "192.0.2.2:80"
  _OVECM_RESULT Open() override;
  _OVECM_RESULT Close() override;
  _OVECM_RESULT Write(const std::uint8_t* data, std::int32_t length, std::int32_t& written, bool last) override;
  // Waits up to the read time-out for data; a time-out or a peer that has closed gives 15, and a read past the
  // exchange's time limit 10. One receive takes what has
  // arrived, up to a block, and serves the reads that follow until it is used up, so that a header read byte by byte
  // costs no system call per byte. What is left over when the connection closes is dropped.
  _OVECM_RESULT Read(std::uint8_t* buffer, std::int32_t size, std::int32_t& got, bool& end) override;
  void Destroy() override { delete this; }
  // Shuts the socket, which ends a connect, a send or a wait in Read at once; each of them, and every later Open,
  // answers 17.
  void Abort() override;

  static constexpr std::int32_t kReadTimeout = 30000;
  // The binding's bound, which a read's wait here is cut to as well, so that the exchange ends on time.
  static constexpr std::int32_t kExchangeTimeLimit = COCSSBindingProtocolBase::kExchangeTimeLimit;

 private:
  COVSocket socket_;
  std::optional<platform::Deadline> exchange_;
  COVSocketAddress address_;
  std::vector<std::uint8_t> received_ = std::vector<std::uint8_t>(2048);
  std::size_t receivedAt_ = 0;
  std::size_t receivedEnd_ = 0;
  bool Aborted();

  std::mutex abortSync_;
  bool aborted_ = false;
};
