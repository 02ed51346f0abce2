#include "net/streamkit/send/output_stream.h"

#include <mutex>
#include <unordered_map>

#include "net/base/api/exception.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/function/function_table.h"
#include "net/streamkit/send/direct_request.h"
#include "net/streamkit/send/request_rules.h"
#include "net/streamkit/stream/stream_api.h"

namespace net {

namespace {

constexpr const char* kDirectPacket = "SNMPv1.Default";
constexpr const char* kSnmpPort = ":161";
constexpr const char* kOvpcPort = ":3289";

std::mutex& PendingLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::uintptr_t, std::shared_ptr<PendingExchange>>& Pending() {
  static std::unordered_map<std::uintptr_t, std::shared_ptr<PendingExchange>> pending;
  return pending;
}

std::uintptr_t& LastNumber() {
  static std::uintptr_t number = 0;
  return number;
}

// "RETRY" and "UDP:TIMEOUT" are the library's, for the whole process: they are set and taken by one request at a
// time. A port copies its time-out when it is made, so both are set before the operator is opened.
std::mutex& OptionsLock() {
  static std::mutex lock;
  return lock;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// What the reply will be built from, copied from the handle now.
ReplyPlan MakePlan(COVVirtualHandleSetting& record, const COVFunction& functions) {
  ReplyPlan plan;
  COVVirtualHandleInternalData& internal = *record.GetInternalData();
  if (const COVRequestDataList* list = internal.GetRequestDataList()) {
    plan.commandType = list->GetCommandType();
    for (const auto& item : list->GetRequestDataList())
      plan.items.push_back({std::string(item->GetID()), std::string(item->GetPearent())});
  }
  const int count = record.GetAccessListNum();
  for (int i = 1; i <= count; ++i) {
    // The reply names each object as the request sent it.
    const std::string oid(record.GetOIDString(i));
    plan.accesses.push_back({std::string(record.GetAccess(i)), kvg::CanonicalOid(oid).value_or(oid),
                             std::string(record.GetType(i)), std::string(record.GetReqType(i)),
                             std::string(record.GetCommand(i))});
  }
  const COVVirtalHandleUserRecvData& user = *record.GetUserData();
  plan.directOid = user.GetRecvDirectOID();
  plan.withMime = user.GetRecvWithMime();
  plan.mimeReturn = user.GetRecvMimeReturn();
  plan.templates = functions.SharedTemplates();
  return plan;
}

// The receive flags from the request's function text and its first access.
void SetRecvFlags(COVVirtalHandleUserRecvData& user, const std::string& text, const std::string& access) {
  const bool withMime = Contains(text, "_XML_With_MIMEData_");
  const bool mimeReturn = Contains(text, "_RETURN_VALUE_IS_MIME_");
  if (access == "LOCAL") {
    user.SetRecvDirectOID(!withMime);
    user.SetRecvWithMime(withMime);
  } else {
    user.SetRecvDirectOID(!withMime && Contains(text, "<SNMP>"));
    user.SetRecvWithMime(withMime);
  }
  user.SetRecvMimeReturn(!withMime && mimeReturn);
}

}  // namespace

std::uintptr_t PendingExchanges::Add(std::shared_ptr<PendingExchange> exchange) {
  const std::scoped_lock lock(PendingLock());
  const std::uintptr_t number = ++LastNumber();
  Pending().emplace(number, std::move(exchange));
  return number;
}

std::shared_ptr<PendingExchange> PendingExchanges::Take(std::uintptr_t number) {
  const std::scoped_lock lock(PendingLock());
  const auto found = Pending().find(number);
  if (found == Pending().end()) return nullptr;
  std::shared_ptr<PendingExchange> exchange = std::move(found->second);
  Pending().erase(found);
  return exchange;
}

void PendingExchanges::Clear() {
  std::unordered_map<std::uintptr_t, std::shared_ptr<PendingExchange>> dropped;
  const std::scoped_lock lock(PendingLock());
  dropped.swap(Pending());
}

std::size_t PendingExchanges::Count() {
  const std::scoped_lock lock(PendingLock());
  return Pending().size();
}

std::int32_t ReturnCode(kvg::KVERR result) {
  if (result == kvg::KVERR_SUCCESS) return kReturnSuccess;
  return result == kvg::KVERR_TIMEOUT ? kReturnTimeout : kReturnNone;
}

}  // namespace net

int COVOutputStream::Write(std::intptr_t virtualHandle, COVDeviceHandle* handle, const char* document) {
  if (!handle) handle = handle_;
  if (!handle) return net::kNoSuchHandle;
  if (!document) return net::kDocumentRefused;
  const auto record = handle->ShareVirtualHandleSetting(virtualHandle);
  COVDeviceInfo* device = handle->GetDeviceInfo();
  if (!record || !device) return net::kNoSuchHandle;
  COVVirtualHandleInternalData& internal = *record->GetInternalData();
  COVVirtalHandleUserRecvData& user = *record->GetUserData();
  // Whatever happens from here, the outcome of an earlier exchange no longer counts.
  const ExchangeContext context = internal.BeginExchange();
  user.SetRecvMimeReturn(false);
  const COVFunction* functions = handle->GetFunctionTBL();
  if (!functions) return net::kDocumentRefused;

  std::string packetName;
  const COVVirtualHandleSettingData settings = handle->CopySettingData(*record);
  net::ReadRequest read = functions->GetFunction(document, static_cast<std::int32_t>(virtualHandle),
                                                 static_cast<std::uint8_t>(settings.GetIPVer()), packetName);
  internal.SetAccessList(read.accesses.release());
  internal.SetRequestDataList(read.requests.release());
  const std::string& text = read.function;
  if (net::Contains(text, "ERROR") || text == net::kUnknownFunction) return net::kDocumentRefused;

  net::SetRecvFlags(user, text, std::string(record->GetAccess(0)));
  const std::string route(settings.GetRoute());
  const bool direct = user.GetRecvDirectOID() || user.GetRecvWithMime();
  if (net::CheckExchange(route, settings.GetUseProtocol(), settings.GetIPVer(), direct) != net::kStreamSuccess) {
    return net::kDocumentRefused;
  }
  const std::optional<std::string> host = net::RequestHost(route, settings.GetIPVer(), *device);
  if (!host) return net::kDocumentRefused;

  std::string address = std::string("UDP:") + *host;
  if (net::Contains(packetName, "SNMPv1")) {
    address += net::kSnmpPort;
  } else if (net::Contains(packetName, "OVPC")) {
    address += net::kOvpcPort;
  } else {
    return net::kNoOperator;
  }
  // Every name of the direct family is sent as the direct request, filled from the access records.
  const bool fill = net::Contains(packetName, net::kDirectPacket);
  kvg::IKVPacket* made = nullptr;
  if (kvg::Failed(kvg::CreatePacket(fill ? net::kDirectPacket : packetName, made)) || !made) return net::kNoOperator;
  const std::unique_ptr<kvg::IKVPacket> packet(made);
  if (fill && net::FillDirectRequest(*record, *packet) != net::kStreamSuccess) return net::kDocumentRefused;

  auto pending = std::make_shared<net::PendingExchange>();
  pending->context = context;
  pending->plan = net::MakePlan(*record, *functions);

  const net::RequestTiming timing =
      net::Timing(settings.GetRetry(), settings.GetRetryInterval(), settings.GetTimeOut());
  const std::scoped_lock options(net::OptionsLock());
  kvg::SetOption(kvg::OPERATION_RETRY, timing.retry);
  kvg::SetOption(std::string(kvg::PORT_NAME_UDP) + ":" + kvg::PORT_TIMEOUT, timing.portTimeout);
  kvg::IKVPacketOperator* op = nullptr;
  if (kvg::Failed(kvg::CreatePacketOperator(address, op, true)) || !op) return net::kNoOperator;
  const std::uintptr_t number = net::PendingExchanges::Add(pending);
  // The handle's previous operator goes now: whatever it still reports belongs to an older exchange.
  internal.SetPacketOperator(op);
  const kvg::KVERR started = op->SendRecvPacketAsync(*packet, replyCallback, -1, reinterpret_cast<void*>(number));
  if (kvg::Failed(started)) {
    net::PendingExchanges::Take(number);
    return net::convertError(started);
  }
  return net::kStreamSuccess;
}

void replyCallback(std::string /*source*/, const kvg::IKVPacket* reply, kvg::KVERR result, void* context) {
  const std::unique_ptr<const kvg::IKVPacket> owned(reply);
  const std::shared_ptr<net::PendingExchange> pending =
      net::PendingExchanges::Take(reinterpret_cast<std::uintptr_t>(context));
  if (!pending) return;
  std::int32_t status = net::convertError(result);
  std::int32_t returnCode = net::ReturnCode(result);
  std::optional<std::string> text;
  if (owned && result == kvg::KVERR_SUCCESS) {
    try {
      text = COVInputStream::MakeXMLFromPacket(pending->plan, *owned);
    } catch (EOVException* error) {
      error->Destroy();
    } catch (...) {
    }
    // A reply that gives no document (a request that was neither a get nor a set) is reported as a failure.
    if (!text) status = net::kUnexpected, returnCode = net::kReturnNone;
  }
  pending->context.state->FinishExchange(pending->context.generation, status, returnCode, text ? &*text : nullptr);
}
