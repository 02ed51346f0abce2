// Sends one request document to the device of a virtual handle, and records how its exchange ends.
//
// The packet library calls back on its own thread, possibly after the virtual handle is gone and, for a cancelled
// exchange, more than once. So the callback is given no pointer at all, only the number of a pending exchange: the
// first notification takes the exchange out of the list and finishes it, later ones find nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/packets/api/kvg.h"
#include "net/streamkit/reply/reply_document.h"
#include "net/streamkit/stream/virtual_handle.h"

class COVDeviceHandle;

namespace net {

// One exchange in flight: where its end is recorded, and what its reply is built from.
struct PendingExchange {
  ExchangeContext context;
  ReplyPlan plan;
};

// The exchanges in flight, by number. Numbers are never reused.
class PendingExchanges {
 public:
  static std::uintptr_t Add(std::shared_ptr<PendingExchange> exchange);
  // The exchange, taken out of the list; null when it was taken or forgotten before.
  static std::shared_ptr<PendingExchange> Take(std::uintptr_t number);
  // The library has stopped: no notification of these will come.
  static void Clear();
  static std::size_t Count();
};

// The return code that an exchange's result gives: 1 success, -1 time-out, 0 otherwise.
std::int32_t ReturnCode(kvg::KVERR result);

}  // namespace net

class COVOutputStream {
 public:
  explicit COVOutputStream(COVDeviceHandle* handle) : handle_(handle) {}

  // Starts the exchange of one request document: 0 when it runs; -11 no device handle; -12 a document, or
  // settings, that refuse the request (nothing is sent); -51 no operator or packet; another negative code when
  // the library would not start the exchange.
  int Write(std::intptr_t virtualHandle, COVDeviceHandle* handle, const char* document);

 private:
  COVDeviceHandle* handle_;
};

// The library's callback for every exchange that Write starts; `context` is the number of a pending exchange.
void replyCallback(std::string source, const kvg::IKVPacket* reply, kvg::KVERR result, void* context);
