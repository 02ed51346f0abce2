// The framing of one request and its answer. A response is read against one limit for all its bytes, and a body with
// a length is never read past it, so that a device cannot make the client hold or wait for more than it announced.
#include "netsetup/devices/api/ocss_binding.h"

#include <sys/socket.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "net/base/api/string.h"
#include "netsetup/base/api/exceptions.h"

namespace {

constexpr char kEsc = 0x1B;
constexpr std::string_view kUSBRequestHeader = "WSDConfigReq:Operation\x1B\r\n";
constexpr std::string_view kUSBResponseMark = "WSDRes:";

std::string Trimmed(std::string_view text) {
  COVString value(text);
  value.Trim();
  return std::string(value.View());
}

std::string Lower(std::string text) {
  for (char& c : text) c = COVString::ToLower(c);
  return text;
}

bool Numeric(const std::string& text) { return COVString(text.c_str()).IsNumeric(); }

}  // namespace

// --- the frame ---

_OVECM_RESULT COCSSBindingProtocolBase::ExecuteOperation(IOCSSEndPointIF& endPoint, IOVStream& request,
                                                         IOVStream& response, bool& deviceError) {
  return ovecm::Guarded([&] {
    deviceError = false;
    IOCSSConnectionIF* connection = endPoint.GetConnection();
    if (connection == nullptr) throw OVECM_RESULT_INTERNAL;
    COVThreadLock lock(&bindingSync());
    if (!lock.Lock()) return;
    received_ = 0;
    exchange_.emplace(std::chrono::milliseconds(kExchangeTimeLimit));
    openConnection(*connection);
    sendRequestMessage(*connection, request);
    recvResponseMessage(*connection, response, deviceError);
    closeConnection(*connection);
  });
}

void COCSSBindingProtocolBase::fail(IOCSSConnectionIF& connection, _OVECM_RESULT result) {
  connection.Close();
  throw result;
}

void COCSSBindingProtocolBase::openConnection(IOCSSConnectionIF& connection) {
  if (const _OVECM_RESULT r = connection.Open(); r != OVECM_RESULT_SUCCESS) fail(connection, r);
}

void COCSSBindingProtocolBase::closeConnection(IOCSSConnectionIF& connection) {
  if (const _OVECM_RESULT r = connection.Close(); r != OVECM_RESULT_SUCCESS) throw r;
}

void COCSSBindingProtocolBase::writeAll(IOCSSConnectionIF& connection, const std::uint8_t* data, std::int32_t length,
                                        bool last) {
  for (std::int32_t done = 0; done < length;) {
    std::int32_t written = 0;
    if (const _OVECM_RESULT r = connection.Write(data + done, length - done, written, last); r != OVECM_RESULT_SUCCESS)
      fail(connection, r);
    if (written <= 0) fail(connection, OVECM_RESULT_COMMUNICATION);
    done += written;
  }
}

std::int32_t COCSSBindingProtocolBase::readSome(IOCSSConnectionIF& connection, std::uint8_t* buffer, std::int32_t size,
                                                bool& end) {
  std::int32_t got = 0;
  end = false;
  // Never take more from the connection than one byte beyond what the response may still bring.
  size = static_cast<std::int32_t>(std::min<std::int64_t>(size, m_ResponseLimit.load() - received_ + 1));
  if (size <= 0) fail(connection, OVECM_RESULT_COMMUNICATION);
  if (exchange_ && exchange_->Passed()) fail(connection, OVECM_RESULT_TIMEOUT);
  if (const _OVECM_RESULT r = connection.Read(buffer, size, got, end); r != OVECM_RESULT_SUCCESS) fail(connection, r);
  got = std::clamp(got, 0, size);
  received_ += got;
  if (received_ > m_ResponseLimit.load()) fail(connection, OVECM_RESULT_COMMUNICATION);
  return got;
}

void COCSSBindingProtocolBase::sendSOAPMessage(IOCSSConnectionIF& connection, IOVStream& request) {
  request.Open(OPEN_MODE_READ);
  const std::int32_t total = request.GetDataLength();
  std::uint8_t block[kBlockSize];
  for (std::int32_t sent = 0; sent < total;) {
    const std::int32_t got = request.Read(block, std::min(kBlockSize, total - sent));
    if (got <= 0) {
      request.Close();
      fail(connection, OVECM_RESULT_INTERNAL);
    }
    writeAll(connection, block, got, sent + got >= total);
    sent += got;
  }
  request.Close();
}

void COCSSBindingProtocolBase::recvSOAPMessage(IOCSSConnectionIF& connection, IOVStream& response) {
  response.Clear();
  response.Open(OPEN_MODE_WRITE);
  std::uint8_t block[kBlockSize];
  for (bool end = false; !end;) {
    const std::int32_t got = readSome(connection, block, kBlockSize, end);
    if (got > 0) response.Write(block, got);
  }
  response.Close();
}

// --- USB ---

void COCSSUSBBindingProtocol::sendRequestMessage(IOCSSConnectionIF& connection, IOVStream& request) {
  sendUSBHeader(connection);
  sendSOAPMessage(connection, request);
}

void COCSSUSBBindingProtocol::sendUSBHeader(IOCSSConnectionIF& connection) {
  writeAll(connection, reinterpret_cast<const std::uint8_t*>(kUSBRequestHeader.data()),
           static_cast<std::int32_t>(kUSBRequestHeader.size()), false);
}

void COCSSUSBBindingProtocol::recvResponseMessage(IOCSSConnectionIF& connection, IOVStream& response,
                                                  bool& deviceError) {
  recvUSBHeader(connection, deviceError);
  COCSSBindingProtocolBase::recvSOAPMessage(connection, response);
}

void COCSSUSBBindingProtocol::recvUSBHeader(IOCSSConnectionIF& connection, bool& deviceError) {
  std::string header;
  while (header.size() < kBlockSize) {
    std::uint8_t byte = 0;
    bool end = false;
    const std::int32_t got = readSome(connection, &byte, 1, end);
    if (end) fail(connection, OVECM_RESULT_INTERNAL);
    if (got == 0) continue;
    header.push_back(static_cast<char>(byte));
    if (header.size() >= 3 && header.ends_with("\x1B\r\n")) {
      const std::string_view text(header.data(), header.size() - 3);
      if (!text.starts_with(kUSBResponseMark)) fail(connection, OVECM_RESULT_INTERNAL);
      if (text.substr(kUSBResponseMark.size()) != "000") deviceError = true;
      return;
    }
  }
  fail(connection, OVECM_RESULT_INTERNAL);
}

// --- HTTP ---

void COCSSHTTPBindingProtocol::sendRequestMessage(IOCSSConnectionIF& connection, IOVStream& request) {
  sendHTTPHeader(connection, request.GetDataLength());
  sendSOAPMessage(connection, request);
}

void COCSSHTTPBindingProtocol::sendHTTPHeader(IOCSSConnectionIF& connection, std::int32_t length) {
  char header[kBlockSize] = {};
  const int size = std::snprintf(header, sizeof header,
                                 "POST %s HTTP/1.1\r\nHost: \r\nContent-Type: application/soap+xml\r\n"
                                 "Content-Length: %d\r\n\r\n",
                                 ocss::kServicePath, length);
  writeAll(connection, reinterpret_cast<const std::uint8_t*>(header), size, false);
}

std::string COCSSHTTPBindingProtocol::recvOnePrintableLine(IOCSSConnectionIF& connection) {
  std::string line;
  while (line.size() < kBlockSize) {
    std::uint8_t byte = 0;
    bool end = false;
    const std::int32_t got = readSome(connection, &byte, 1, end);
    if (got == 1) line.push_back(static_cast<char>(byte));
    if (line.size() >= 2 && line.ends_with("\r\n")) {
      line.resize(line.size() - 2);
      for (const char c : line) {
        if (c < 0x20 || c > 0x7E) fail(connection, OVECM_RESULT_INTERNAL);
      }
      return line;
    }
    if (end) fail(connection, OVECM_RESULT_INTERNAL);
  }
  fail(connection, OVECM_RESULT_INTERNAL);
}

// A status outside 2xx is the device's error, as a USB header's status other than "000" is: the operation reports a
// SOAP fault that the body carries, and the request's failure when it carries none.
void COCSSHTTPBindingProtocol::recvResponseMessage(IOCSSConnectionIF& connection, IOVStream& response,
                                                   bool& deviceError) {
  bool chunked = false;
  std::int32_t length = -1;
  bool success = false;
  recvHTTPHeader(connection, chunked, length, success);
  recvSOAPMessage(connection, response, chunked, length);
  deviceError = !success;
}

void COCSSHTTPBindingProtocol::recvHTTPHeader(IOCSSConnectionIF& connection, bool& chunked, std::int32_t& length,
                                              bool& success) {
  const auto refuse = [&] { fail(connection, OVECM_RESULT_COMMUNICATION); };
  const std::string status = recvOnePrintableLine(connection);
  const std::size_t first = status.find(' ');
  const std::size_t second = first == std::string::npos ? std::string::npos : status.find(' ', first + 1);
  if (second == std::string::npos) refuse();
  const std::string version = Trimmed(std::string_view(status).substr(0, first));
  const std::string code = Trimmed(std::string_view(status).substr(first + 1, second - first - 1));
  if (!version.starts_with("HTTP/") || !Numeric(version.substr(5)) || !Numeric(code)) refuse();
  success = code.size() == 3 && code.front() == '2';

  std::map<std::string, std::string> fields;
  for (std::string line; !(line = recvOnePrintableLine(connection)).empty();) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) refuse();
    const std::string name = Lower(Trimmed(std::string_view(line).substr(0, colon)));
    const std::string value = Trimmed(std::string_view(line).substr(colon + 1));
    const auto [it, added] = fields.try_emplace(name, value);
    if (!added) it->second += "," + value;
  }
  if (const auto type = fields.find("content-type");
      type != fields.end() && COVString(type->second.c_str()).CompareNoCase("application/soap+xml") != 0)
    refuse();
  chunked = false;
  length = -1;
  if (const auto encoding = fields.find("transfer-encoding"); encoding != fields.end()) {
    if (COVString(encoding->second.c_str()).CompareNoCase("chunked") != 0) refuse();
    chunked = true;
  } else if (const auto size = fields.find("content-length"); size != fields.end()) {
    if (!Numeric(size->second)) refuse();
    const std::int64_t value = COVString(size->second.c_str()).ToInt64(-1);
    // A length beyond what a response may bring is refused before anything of the body is read.
    if (value <= 0 || value > GetResponseLimit()) refuse();
    length = static_cast<std::int32_t>(value);
  }
}

void COCSSHTTPBindingProtocol::recvSOAPMessage(IOCSSConnectionIF& connection, IOVStream& response, bool chunked,
                                               std::int32_t length) {
  if (!chunked && length < 0) return COCSSBindingProtocolBase::recvSOAPMessage(connection, response);
  response.Clear();
  response.Open(OPEN_MODE_WRITE);
  std::uint8_t block[kBlockSize];
  bool end = false;
  // Reads exactly `count` bytes of the body, or fewer when the connection reports its end.
  const auto readBody = [&](std::int64_t count) {
    while (count > 0 && !end) {
      const std::int32_t got =
          readSome(connection, block, static_cast<std::int32_t>(std::min<std::int64_t>(count, kBlockSize)), end);
      if (got > 0) response.Write(block, got);
      count -= got;
    }
  };
  if (!chunked) {
    readBody(length);
  } else {
    for (bool first = true; !end; first = false) {
      if (!first && !recvOnePrintableLine(connection).empty()) fail(connection, OVECM_RESULT_COMMUNICATION);
      const std::string sizeLine = recvOnePrintableLine(connection);
      std::uint32_t size = 0;
      const bool hex = !sizeLine.empty() && sizeLine.size() <= 8 &&
                       sizeLine.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
      if (!hex || !COVString(sizeLine.c_str()).HexStringToUInt32(size)) fail(connection, OVECM_RESULT_COMMUNICATION);
      if (size == 0) break;
      if (size > static_cast<std::uint32_t>(GetResponseLimit())) fail(connection, OVECM_RESULT_COMMUNICATION);
      readBody(size);
    }
  }
  response.Close();
}

// --- TCP ---

COCSSTCPConnection::~COCSSTCPConnection() {
  try {
    socket_.Close();
  } catch (EOVException* thrown) {
    thrown->Destroy();
  }
}

COVString COCSSTCPConnection::GetConnectionID() {
  char text[32];
  std::snprintf(text, sizeof text, "%s:%p", "NWCPv1:TCP", static_cast<void*>(this));
  return text;
}

COVString COCSSTCPConnection::GetWSAToHostName() {
  char text[256];
  std::snprintf(text, sizeof text, "%s:%d", static_cast<const char*>(address_.GetAddress()), address_.GetPort());
  return text;
}

_OVECM_RESULT COCSSTCPConnection::Open() {
  return ovecm::Guarded([&] {
    if (const _OVECM_RESULT r = Close(); r != OVECM_RESULT_SUCCESS) throw r;
    exchange_.emplace(std::chrono::milliseconds(kExchangeTimeLimit));
    {
      const std::lock_guard lock(abortSync_);
      if (aborted_) throw OVECM_RESULT_STOPPED;
      socket_.Open(OV_PROTOCOL_TCP, 0, 0);
    }
    // The connect is part of the exchange and shares its time: a device that drops the first packet would otherwise
    // hold the person for the system's two minutes of retries.
    try {
      socket_.Connect(&address_, static_cast<std::int32_t>(
                                     std::chrono::ceil<std::chrono::milliseconds>(exchange_->Remaining()).count()));
    } catch (EOVCommunicationException* thrown) {
      const net::ExceptionPtr error(thrown);
      // An abort shuts the socket down, which ends the connect as a reset would: it is told as the stop it is.
      if (Aborted()) throw OVECM_RESULT_STOPPED;
      if (exchange_->Passed()) throw OVECM_RESULT_TIMEOUT;
      throw OVECM_RESULT_COMMUNICATION;
    }
    if (Aborted()) throw OVECM_RESULT_STOPPED;
  });
}

bool COCSSTCPConnection::Aborted() {
  const std::lock_guard lock(abortSync_);
  return aborted_;
}

_OVECM_RESULT COCSSTCPConnection::Close() {
  return ovecm::Guarded([&] {
    const std::lock_guard lock(abortSync_);
    socket_.Close();
    receivedAt_ = receivedEnd_ = 0;
  });
}

void COCSSTCPConnection::Abort() {
  const std::lock_guard lock(abortSync_);
  aborted_ = true;
  // Shutting the socket wakes a wait on it at once; closing it would not.
  if (const int descriptor = socket_.GetDescriptor(); descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
}

_OVECM_RESULT COCSSTCPConnection::Write(const std::uint8_t* data, std::int32_t length, std::int32_t& written, bool) {
  return ovecm::Guarded([&] {
    written = 0;
    if (data == nullptr || length <= 0) throw OVECM_RESULT_INVALID_ARGUMENT;
    if (!socket_.IsOpen()) throw OVECM_RESULT_NOT_INITIALIZED;
    try {
      socket_.Send(data, length);
    } catch (EOVException* thrown) {
      if (!Aborted()) throw;
      thrown->Destroy();
      throw OVECM_RESULT_STOPPED;
    }
    written = length;
  });
}

_OVECM_RESULT COCSSTCPConnection::Read(std::uint8_t* buffer, std::int32_t size, std::int32_t& got, bool& end) {
  return ovecm::Guarded([&] {
    got = 0;
    if (buffer == nullptr || size <= 0) throw OVECM_RESULT_INVALID_ARGUMENT;
    if (!socket_.IsOpen()) throw OVECM_RESULT_NOT_INITIALIZED;
    end = false;
    try {
      if (receivedAt_ == receivedEnd_) {
        const platform::Duration left = exchange_ ? exchange_->Remaining() : platform::kForever;
        if (left == platform::Duration::zero()) throw OVECM_RESULT_TIMEOUT;
        const std::int64_t wait =
            std::min<std::int64_t>(kReadTimeout, std::chrono::ceil<std::chrono::milliseconds>(left).count());
        try {
          socket_.WaitRecv(static_cast<std::int32_t>(wait), "");
        } catch (EOVTimeoutException* thrown) {
          const net::ExceptionPtr error(thrown);
          if (wait < kReadTimeout) throw OVECM_RESULT_TIMEOUT;
          throw OVECM_RESULT_INTERNAL;
        }
        receivedEnd_ =
            static_cast<std::size_t>(socket_.Recv(received_.data(), static_cast<std::int32_t>(received_.size())));
        receivedAt_ = 0;
      }
      got =
          static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(size), receivedEnd_ - receivedAt_));
      std::copy_n(received_.data() + receivedAt_, got, buffer);
      receivedAt_ += static_cast<std::size_t>(got);
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      // The shut-down socket of an abort reads as a peer that has left.
      if (Aborted()) throw OVECM_RESULT_STOPPED;
      if (dynamic_cast<EOVTimeoutException*>(thrown) != nullptr || dynamic_cast<EOVOpenException*>(thrown) != nullptr)
        throw OVECM_RESULT_INTERNAL;
      throw OVECM_RESULT_COMMUNICATION;
    }
  });
}
