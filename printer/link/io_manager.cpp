#include "printer/link/io_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/api/bundle.h"
#include "platform/core/api/fsspec.h"

#include "printer/xio/api/replies.h"

namespace printer::link {
namespace {

// The list of invitations among the resources: a few entries.
constexpr std::uint64_t kInvitationListMostBytes = 1 << 20;

using xio::XIOHandler;
using xio::XIOXInfo;

constexpr std::uint8_t kCdRequest[] = {'c', 'd', 1, 0, 0};
constexpr std::uint8_t kRpRequest[] = {'r', 'p', 1, 0, 0};
constexpr std::uint8_t kIaRequest[] = {'i', 'a', 1, 0, 0};
constexpr std::uint8_t kViRequest00[] = {'v', 'i', 1, 0, 0};
constexpr std::uint8_t kViRequest04[] = {'v', 'i', 1, 0, 4};

struct Transfer {
  int status = 0;
  bool skipped = false;  // packet mode, and the printer is not ready
};

// One request on an open handler whose info is known; the reply goes into `data` when the exchange succeeds.
Transfer Exchange(XIOHandler& handler, const XIOXInfo& info, xio::ByteSpan request, std::size_t capacity,
                  std::optional<Bytes>* data) {
  Bytes reply(capacity, 0);
  std::intptr_t length = static_cast<std::intptr_t>(capacity);
  Transfer transfer;
  if (info.transferMode == xio::kTransferModePacket) {
    if (OLaIOManager::GetSTCodeWithXIOHandler(handler) != kReadyStatusCode) {
      transfer.skipped = true;
      return transfer;
    }
    std::intptr_t written = static_cast<std::intptr_t>(request.size());
    transfer.status = OLaIOManager::OVD4Write(request.data(), &written, handler);
    if (transfer.status == 0) transfer.status = OLaIOManager::OVD4Read(reply.data(), &length, handler);
  } else {
    xio::ControlElement element{request.data(), static_cast<std::intptr_t>(request.size()), reply.data(), length};
    transfer.status = handler.Control(&element);
    length = element.readLength;
  }
  if (transfer.status == 0 && data) {
    // The plug-in may be someone else's build: what it claims to have read is held to the buffer.
    reply.resize(static_cast<std::size_t>(std::clamp<std::intptr_t>(length, 0, static_cast<std::intptr_t>(capacity))));
    *data = std::move(reply);
  }
  return transfer;
}

std::optional<PropertyList> ReadInvitationConfig() {
  const platform::BundlePtr bundle = platform::ThisBundle();
  if (!bundle) {
    std::fprintf(stderr, "OLaIOManager:[NSBundle bundleForClass:[self class]] Error\n");
    return std::nullopt;
  }
  const std::string path = bundle->FolderPath(platform::BundleFolder::kResources) + "/" + kInvitationListResource;
  auto read = PropertyList::Read(platform::FileRef(path), kInvitationListMostBytes);
  if (!read || !read.value.As<PropertyList::Dictionary>()) {
    std::fprintf(stderr, "OLaIOManager:[bundle resourcePath] Error\n");
    return std::nullopt;
  }
  return std::move(read.value);
}

std::optional<PropertyList> ArrayCopy(const PropertyList* info, std::string_view key) {
  const PropertyList* list = info ? info->Find(key) : nullptr;
  if (!list || !list->As<PropertyList::Array>()) return std::nullopt;
  return *list;
}

}  // namespace

OLaIOManager::OLaIOManager(std::string ioPath) : OLaIOManager(std::move(ioPath), ReadInvitationConfig()) {}

OLaIOManager::OLaIOManager(std::string ioPath, std::optional<PropertyList> invitationConfig)
    : invitationConfig_(std::move(invitationConfig)), ioPath_(std::move(ioPath)) {}

OLaIOManager::~OLaIOManager() {
  if (xioInfo_) xioInfo_->Close();
}

xio::MakeXIOPortInfo* OLaIOManager::PortInfo() {
  if (!xioInfo_) {
    auto made = std::make_unique<xio::MakeXIOPortInfo>(ioPath_.c_str());
    if (!made->HasInterface()) return nullptr;
    xioInfo_ = std::move(made);
  }
  return xioInfo_.get();
}

int OLaIOManager::DoSearchPrinter() {
  if (ioPath_.empty() || !invitationConfig_) return kNoPluginPath;
  pmCount_ = -1;
  xio::MakeXIOPortInfo* ports = PortInfo();
  if (!ports) return kNoHandler;
  return ports->Open(&*invitationConfig_, xio::kSearchFlags, -1, StaticPrnInfoHandler, this, nullptr, nullptr);
}

int OLaIOManager::DoSearchPrinter(unsigned int printerType, const std::string&) {
  if (ioPath_.empty()) return kNoPluginPath;
  pmCount_ = -1;
  xio::MakeXIOPortInfo* ports = PortInfo();
  if (!ports) return kNoHandler;
  const std::uint32_t flags = printerType == 2 ? xio::kSearchFlagsType2 : xio::kSearchFlags;
  return ports->Open(invitationConfig_ ? &*invitationConfig_ : nullptr, flags, -1, StaticPrnInfoHandler, this, nullptr,
                     nullptr);
}

int OLaIOManager::DoSearchPrinterManualNoConfig() {
  if (ioPath_.empty()) return kNoPluginPath;
  xio::MakeXIOPortInfo* ports = PortInfo();
  if (!ports) return kNoHandler;
  return ports->OpenManualNoConfig(xio::kSearchFlags, -1, StaticPrnInfoNoConfHandler, this);
}

void OLaIOManager::DoSearchEnd() {
  if (xioInfo_) xioInfo_->Close();
}

void OLaIOManager::StaticPrnInfoHandler(void* context, const PropertyList* info) {
  if (context) static_cast<OLaIOManager*>(context)->PrnInfoHandler(info);
}

void OLaIOManager::StaticPrnInfoNoConfHandler(void* context, const PropertyList* info) {
  if (context) static_cast<OLaIOManager*>(context)->PrnInfoNoConfigHandler(info);
}

void OLaIOManager::PrnInfoHandler(const PropertyList* info) {
  if (pmCount_ < 0) {
    const auto* count = info ? info->Find<std::int64_t>(xio::kInfoPMCount) : nullptr;
    pmCount_ = count ? static_cast<std::int32_t>(*count) : 0;
  }
  const std::optional<PropertyList> list = pmCount_ >= 1 ? ArrayCopy(info, xio::kInfoPrinterList) : std::nullopt;
  // Each search delivers one result: the first stops it.
  DoSearchEnd();
  if (delegate_) delegate_->LoadPrinterList(list);
}

void OLaIOManager::PrnInfoNoConfigHandler(const PropertyList* info) {
  const std::optional<PropertyList> printers = ArrayCopy(info, xio::kInfoPrinterList);
  const std::optional<PropertyList> scanners = ArrayCopy(info, xio::kInfoScannerList);
  DoSearchEnd();
  if (!delegate_) return;
  delegate_->LoadNoConfPrinterList(printers, scanners);
  delegate_->LoadNoConfPrinterList(printers);
}

std::optional<Bytes> PrinterStatusAnalysis::PullOutDataFromStatusDataForAnalyse(const Bytes& status) {
  const auto body = xio::StatusBody(status);
  if (!body) return std::nullopt;
  return Bytes(body->begin(), body->end());
}

std::optional<std::string> OLaIOManager::SerialNoFromStatusReply(const Bytes& status) {
  const auto body = PrinterStatusAnalysis::PullOutDataFromStatusDataForAnalyse(status);
  const auto record = body ? xio::FindStatusRecord(*body, xio::kSerialRecord) : std::nullopt;
  if (!record || record->empty()) return std::nullopt;
  return std::string(record->begin(), record->end());
}

std::unique_ptr<XIOHandler> OLaIOManager::Handler(const Bytes& address) {
  const std::string* attribute = ioAttribute_ ? &*ioAttribute_ : nullptr;
  return std::make_unique<XIOHandler>(&address, ioPath_.c_str(), attribute);
}

int OLaIOManager::PrinterStatus(char* buffer, const Bytes& address) {
  const auto handler = Handler(address);
  int status = handler->Open();
  if (status == 0) status = handler->Status(buffer);
  handler->Close();
  return status;
}

int OLaIOManager::GetSTCodeWithXIOHandler(XIOHandler& handler) {
  char buffer[xio::kStatusBufferSize] = {};
  if (handler.Status(buffer) != 0) return 0;
  return xio::STCodeFromPrinterStatus(xio::ByteSpan(reinterpret_cast<const std::uint8_t*>(buffer), sizeof buffer));
}

int OLaIOManager::OVD4Write(const void* buffer, std::intptr_t* size, XIOHandler& handler) {
  xio::XIOPacket packet{const_cast<void*>(buffer), *size};
  const int status = handler.IOCTL(xio::kIoctlWritePacket, &packet);
  if (status == 0) *size = std::clamp<std::intptr_t>(packet.size, 0, *size);
  return status;
}

int OLaIOManager::OVD4Read(void* buffer, std::intptr_t* size, XIOHandler& handler) {
  xio::XIOPacket packet{buffer, *size};
  const int status = handler.IOCTL(xio::kIoctlReadPacket, &packet);
  if (status == 0) *size = std::clamp<std::intptr_t>(packet.size, 0, *size);
  return status;
}

namespace {

// The pattern of "cd", "rp", "ia" and the two-parameter "cd": the answer is Close's status.
int CloseAnswered(std::unique_ptr<XIOHandler> handler, xio::ByteSpan request, std::size_t capacity,
                  std::optional<Bytes>* data) {
  if (const int status = handler->Open(); status != 0) return status;
  XIOXInfo info{};
  if (handler->GetInfo(&info) == 0) Exchange(*handler, info, request, capacity, data);
  return handler->Close();
}

}  // namespace

int OLaIOManager::SendCommand(const Bytes& address, int kind, std::optional<Bytes>* data) {
  if (kind != 1 && kind != 2) return kBadKind;
  return CloseAnswered(Handler(address), kind == 1 ? xio::ByteSpan(kCdRequest) : xio::ByteSpan(kRpRequest),
                       kCdReplySize, data);
}

int OLaIOManager::CsicData(const Bytes& address, std::optional<Bytes>* data) {
  return CloseAnswered(Handler(address), kIaRequest, kCsicReplySize, data);
}

int OLaIOManager::SendCommand(const Bytes& address, std::optional<Bytes>* data, std::int8_t low, std::int8_t high) {
  const std::uint8_t request[] = {'c', 'd', 2, 0, std::uint8_t(low), std::uint8_t(high)};
  return CloseAnswered(Handler(address), request, kCdReplySize, data);
}

int OLaIOManager::IiData(const Bytes& address, std::optional<Bytes>* data, std::uint8_t position) {
  const std::uint8_t request[] = {'i', 'i', 2, 0, 1, position};
  const auto handler = Handler(address);
  if (const int status = handler->Open(); status != 0) return status;
  XIOXInfo info{};
  if (const int status = handler->GetInfo(&info); status != 0) {
    handler->Close();
    return status;
  }
  const Transfer transfer = Exchange(*handler, info, request, kInkReplySize, data);
  handler->Close();
  return transfer.skipped ? 0 : transfer.status;
}

int OLaIOManager::SendCommand2(XIOHandler& handler, const XIOXInfo& info, std::optional<Bytes>* data, std::int8_t low,
                               std::int8_t high) {
  const std::uint8_t request[] = {'c', 'd', 2, 0, std::uint8_t(low), std::uint8_t(high)};
  const Transfer transfer = Exchange(handler, info, request, kCdReplySize, data);
  return transfer.skipped ? -1 : transfer.status;
}

int OLaIOManager::AppletExtensionData(const Bytes& address, std::int16_t size, Bytes* data) {
  data->clear();
  const auto handler = Handler(address);
  int status = handler->Open();
  XIOXInfo info{};
  if (status == 0) status = handler->GetInfo(&info);
  if (status != 0) return status;
  for (std::int16_t n = 1; n <= size; ++n) {
    std::optional<Bytes> reply;
    status = SendCommand2(*handler, info, &reply, std::int8_t(n & 0xFF), std::int8_t(n >> 8));
    if (status != 0 || !reply || reply->empty()) continue;
    const auto chunk = xio::ExtensionDataFromD4Reply(*reply);
    if (!chunk) {
      data->clear();
      return -1;
    }
    data->insert(data->end(), chunk->begin(), chunk->end());
    if (n == INT16_MAX) break;
  }
  return status;
}

std::optional<Bytes> OLaIOManager::PrinterFirmwareVersion(const Bytes& address, int parameterType) {
  const auto handler = Handler(address);
  if (handler->Open() != 0) return std::nullopt;
  XIOXInfo info{};
  std::optional<Bytes> data;
  if (handler->GetInfo(&info) == 0) {
    Exchange(*handler, info, parameterType == 0 ? xio::ByteSpan(kViRequest00) : xio::ByteSpan(kViRequest04),
             kFirmwareReplySize, &data);
  }
  handler->Close();
  return data;
}

bool OLaIOManager::IsPacketTypeOVD4(const Bytes& address) {
  const auto handler = Handler(address);
  XIOXInfo info{};
  const bool packet =
      handler->Open() == 0 && handler->GetInfo(&info) == 0 && info.transferMode == xio::kTransferModePacket;
  handler->Close();
  return packet;
}

int OLaIOManager::OpenIOHandler(const Bytes& address) { return Handler(address)->Open(); }

}  // namespace printer::link
