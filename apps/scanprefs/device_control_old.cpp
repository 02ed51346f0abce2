/*
 * Drives a scanner through a byte pipe whose functions are bound from a bundle at run time, and
 * turns the answers into an error number, a name and two option flags. CDevControlOld comes first:
 * Load picks the local or the network driver and binds the pipe, then Init and Open use that
 * driver. Over the network, Open reads the connect reply, asks for the status and compares the
 * scanner's name with the product names; a local open stops once the pipe is open. Drivers note
 * failures in lastError_, the control copies them to error_, and OldPathWord translates them for
 * its caller.
 */
#include "apps/scanprefs/device_control_old.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "scan/shared/api/bundle_location.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kNtHeaderBytes = 12;
constexpr std::size_t kConnectReplyBytes = 131;
constexpr std::size_t kStatusReplyBytes = 128;
constexpr std::size_t kLocalHeaderBytes = 4;
constexpr std::uint8_t kEscapeCommand = 1;
constexpr std::int16_t kNothingYet = 12;
constexpr std::size_t kNameOffset = 26;
constexpr std::size_t kNameBytes = 16;

void YieldThrice() {
  for (int i = 0; i < 3; ++i) std::this_thread::yield();
}

}  // namespace

std::uint32_t OldPathWord(std::uint32_t error) {
  switch (error) {
    case 0:
    case 116: return 0x20000;
    case 2: return 0x20004;
    case 7: return 0x20043;
    case 8: return 0x20044;
    case kOldAddressTaken: return 0x20080;
    case kOldBusy: return 0x20083;
    case kOldRefused: return 0x20089;
    case kOldCondition: return 0x20088;
    case kOldTimeOut: return 0x20045;
    case kOldReadFailed: return 0x20040;
    case kOldNotNt: return 0x20046;
    case kOldProtocolZero: return 0x2004D;
    case kOldInUseBy: return 0x20082;
    case kOldStatus8: return 0x20087;
    case kOldForeign: return 0x20005;
    // Numbers without a case of their own read the same as a timeout, so a new error number needs
    // a case here to be told apart.
    default: return 0x20045;
  }
}

ConnectVerdict ParseConnectReply(std::span<const std::uint8_t> payload,
                                 const std::function<std::string(const std::string&)>& resolve) {
  platform::ByteReader in(payload);
  const std::uint8_t version = in.U8();
  in.Skip(1);
  const std::uint8_t status = in.U8();
  // One test covers all three leading bytes, so it has to come before version or status is used. A
  // two-byte payload ends here.
  if (in.Overran()) return {kOldReadFailed, {}};
  // A zero version outranks the status: even status 0 is then refused.
  if (version == 0) return {kOldProtocolZero, {}};
  switch (status) {
    case 0: return {kOldNoError, {}};
    case 1:
    case 2:
    case 5:
    case 7: {
      const auto octets = in.Take(4);
      if (in.Overran()) return {kOldReadFailed, {}};
      // Four numbers of up to three digits, three dots and the closing zero make 12 + 3 + 1 = 16,
      // the exact size.
      char dotted[16];
      std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
      return {kOldAddressTaken, std::string(dotted) + " " + resolve(dotted)};
    }
    case 3: {
      // The text starts right after the three bytes read above; their overrun test also guarantees
      // that this subspan is within the payload.
      const auto rest = payload.subspan(3);
      const auto end = std::find(rest.begin(), rest.end(), 0);
      // A text that the reply does not end is no text.
      if (end == rest.end()) return {kOldInUseBy, {}};
      return {kOldInUseBy, std::string(rest.begin(), end)};
    }
    case 4:
    case 6: return {kOldBusy, {}};
    case 8: return {kOldStatus8, {}};
    case 64: return {kOldCondition, {}};
    default: return {kOldRefused, {}};
  }
}

StatusReply ParseStatusReply(std::span<const std::uint8_t> data, std::size_t offset) {
  // The reply is laid over a zeroed block, so the fixed positions below can be read however short
  // it is: bytes that did not arrive mean no option and no name. With offset 4, a 34-byte payload
  // fills block bytes 0 to 29, which leaves four bytes for the name.
  std::array<std::uint8_t, kStatusReplyBytes> block{};
  if (offset < data.size()) {
    const auto part = data.subspan(offset, std::min(data.size() - offset, block.size()));
    std::copy(part.begin(), part.end(), block.begin());
  }
  StatusReply reply{.adf = (block[1] & 0x80) != 0, .tpu = (block[6] & 0x80) != 0, .name = {}};
  for (std::size_t i = kNameOffset; i < kNameOffset + kNameBytes; ++i) {
    // The name ends at its first space or zero, or after 16 bytes: "AB 12" is kept as "AB".
    if (block[i] == ' ' || block[i] == 0) break;
    reply.name.push_back(static_cast<char>(block[i]));
  }
  return reply;
}

// The body runs before the members are destroyed, so pipe_ still holds the bundle that close_ was
// bound from.
CDeviceDriver::~CDeviceDriver() { CloseScanner(); }

bool CDeviceDriver::DevIFLibInit() {
  CFBundleRef bundle = nullptr;
  // The data source is searched first, the other bundle only when that finds nothing. Success
  // means that a bundle was found; the wrappers below test their own function pointer before
  // calling it.
  if (FindBundleInsideDataSource(devpipe::kBundleName, kExecutableFolder, nullptr, nullptr, &bundle) != 0 || !bundle) {
    if (FindBundleInsideOLVEXScanBundle(devpipe::kBundleName, kExecutableFolder, nullptr, nullptr, &bundle) != 0 ||
        !bundle) {
      return false;
    }
  }
  pipe_ = platform::BundlePtr::Adopt(bundle);
  pipe_->Bind("DDInit", init_);
  pipe_->Bind("DDExit", exit_);
  pipe_->Bind("DDOpen", open_);
  pipe_->Bind("DDClose", close_);
  pipe_->Bind("DDRead", read_);
  pipe_->Bind("DDWrite", write_);
  pipe_->Bind("DDGetLastError", getLastError_);
  pipe_->Bind("DDGetPortDescription", getPortDescription_);
  pipe_->Bind("DDGetInternetAddressToName", addressToName_);
  return true;
}

// True says only that the function was there to call. CDevControlOld::Init learns the outcome from
// GetDevLastError straight afterwards.
bool CDeviceDriver::Init(RegInfo* reg) {
  if (!init_) return false;
  init_(reg);
  return true;
}

std::uint32_t CDeviceDriver::GetDevLastError() const {
  // Without the function the answer is 1, because 0 would read as success. A negative answer turns
  // into a large unsigned one, -1 into 0xFFFFFFFF, which OldPathWord handles by its default.
  return getLastError_ ? static_cast<std::uint32_t>(static_cast<std::int32_t>(getLastError_())) : 1;
}

bool CDeviceDriver::OpenScanner() {
  if (!open_) return false;
  if (!open_()) {
    SetLastError(GetDevLastError());
    return false;
  }
  opened_ = true;
  return true;
}

void CDeviceDriver::CloseScanner() {
  // opened_ makes a second close harmless: Open closes after a refused connection, and the
  // destructor closes again.
  if (opened_ && close_) close_();
  opened_ = false;
}

bool CDeviceDriver::ReadScanner(std::uint8_t* buffer, std::uint32_t length) {
  if (!read_) return false;
  if (!read_(buffer, static_cast<std::int32_t>(length))) {
    SetLastError(GetDevLastError());
    return false;
  }
  return true;
}

bool CDeviceDriver::WriteScanner(const std::uint8_t* buffer, std::uint32_t length) {
  if (!write_) return false;
  if (!write_(buffer, static_cast<std::int32_t>(length))) {
    SetLastError(GetDevLastError());
    return false;
  }
  return true;
}

bool CDeviceDriver::GetInterFace(PortDescription* port) { return getPortDescription_ && getPortDescription_(port); }

bool CDeviceDriver::GetInternetAddressToName(const char* address, char* name) {
  return addressToName_ && addressToName_(address, name);
}

// Presence is only ever learnt: a later reply without the unit does not take it away.
void CDeviceDriver::Take(const StatusReply& reply) {
  adf_ = adf_ || reply.adf;
  tpu_ = tpu_ || reply.tpu;
  // Unlike the two flags, the name is replaced each time, even by an empty one.
  name_ = reply.name;
}

bool CLocalIF::GetScannerStatus() {
  const std::uint8_t command[] = {kEsc, 'f'};
  std::array<std::uint8_t, kLocalHeaderBytes> header{};
  if (!WriteScanner(command, sizeof command) || !ReadScanner(header.data(), header.size())) return false;
  // The length is little-endian here, unlike in the NT header: bytes 0x80, 0x00 give 128, the most
  // accepted, and 0x00, 0x01 give 256, which is refused. The test must precede the read, since
  // data holds just 128 bytes.
  const std::size_t length = header[2] | header[3] << 8;
  if (length > kStatusReplyBytes) {
    lastError_ = kOldReadFailed;
    return false;
  }
  std::array<std::uint8_t, kStatusReplyBytes> data{};
  if (length > 0 && !ReadScanner(data.data(), static_cast<std::uint32_t>(length))) return false;
  Take(ParseStatusReply(std::span(data).first(length), 0));
  GetInterFace(&port);
  return true;
}

// Calls read_ directly instead of ReadScanner, so that "nothing yet" is not recorded as an error
// while it polls. Any other error ends the wait at once. The deadline is tested after a read, so
// at least one attempt is made, and the header and the payload each get a deadline of their own.
bool CNetworkIF::NetRead(std::uint8_t* buffer, std::uint32_t length) {
  const platform::Deadline deadline(std::chrono::seconds(timeoutCount_ * 1000 / 60));
  while (true) {
    if (read_ && read_(buffer, static_cast<std::int32_t>(length))) {
      lastError_ = 0;
      return true;
    }
    const std::uint32_t error = GetDevLastError();
    if (error != kNothingYet) {
      SetLastError(error);
      return false;
    }
    if (deadline.Passed()) {
      lastError_ = kOldTimeOut;
      return false;
    }
  }
}

bool CNetworkIF::ReadPacket(std::vector<std::uint8_t>* payload, std::size_t capacity) {
  std::array<std::uint8_t, kNtHeaderBytes> header{};
  if (!NetRead(header.data(), header.size())) {
    // A timeout keeps its own number; other pipe errors are folded into one read failure.
    if (lastError_ != kOldTimeOut) lastError_ = kOldReadFailed;
    return false;
  }
  if (header[0] != 'N' || header[1] != 'T') {
    lastError_ = kOldNotNt;
    return false;
  }
  // Bytes 6 to 9 hold the payload length, big-endian: 0, 0, 0, 0x80 means 128. A length of 0
  // succeeds with an empty payload, which ParseConnectReply then reports as a read failure and
  // ParseStatusReply as a scanner without name or options.
  platform::ByteReader in{std::span<const std::uint8_t>(header).subspan(6, 4), std::endian::big};
  const std::uint32_t length = in.U32();
  // More than the reply can be is no reply of this kind.
  if (length > capacity) {
    lastError_ = kOldReadFailed;
    return false;
  }
  YieldThrice();
  payload->assign(length, 0);
  if (length > 0 && !NetRead(payload->data(), length)) {
    if (lastError_ != kOldTimeOut) lastError_ = kOldReadFailed;
    return false;
  }
  return true;
}

bool CNetworkIF::GetConnectResponse(std::uint32_t) {
  // Cleared first, so that a failed read does not leave the text of an earlier refusal behind.
  host_.clear();
  std::vector<std::uint8_t> payload;
  if (!ReadPacket(&payload, kConnectReplyBytes)) return false;
  YieldThrice();
  const ConnectVerdict verdict = ParseConnectReply(payload, [this](const std::string& dotted) {
    // The zeroed buffer gives an empty name if the lookup writes nothing; the text is then the
    // dotted address and a space.
    char name[256] = {};
    GetInternetAddressToName(dotted.c_str(), name);
    return std::string(name, strnlen(name, sizeof name));
  });
  lastError_ = verdict.error;
  host_ = verdict.hostText.substr(0, 127);
  return verdict.error == kOldNoError;
}

bool CNetworkIF::GetScannerStatus() {
  platform::Bytes request(kNtHeaderBytes + 2);
  platform::ByteWriter out(request, std::endian::big);
  // Twelve header bytes, with the payload length 2 at bytes 6 to 9 where ReadPacket also looks for
  // it, then the two command bytes.
  out.U8('N').U8('T').U8(kEscapeCommand).U8(0).U8(0).U8(kNtHeaderBytes).U32(2).U8(0).U8(0).U8(kEsc).U8('f');
  if (!WriteScanner(request.data(), static_cast<std::uint32_t>(request.size()))) {
    lastError_ = kOldReadFailed;
    return false;
  }
  platform::SleepFor(400ms);
  std::vector<std::uint8_t> payload;
  if (!ReadPacket(&payload, kStatusReplyBytes)) return false;
  Take(ParseStatusReply(payload, kLocalHeaderBytes));
  return true;
}

bool CDevControlOld::Load(ConnectType type) {
  type_ = type;
  if (type == kConnectLocal) {
    driver_ = std::make_unique<CLocalIF>();
  } else if (type == kConnectNetwork) {
    driver_ = std::make_unique<CNetworkIF>();
  } else {
    return false;
  }
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  // Only whether the folder is found matters here; its location is not used further.
  if (FindFolderInsideDataSource(kPlugInsFolder, &volume, &folder) != 0) return false;
  return driver_->DevIFLibInit();
}

bool CDevControlOld::Init(RegInfo* reg, char* text, std::uint32_t) {
  // The pointer is kept, not the text: Open may write up to 127 characters and a zero there, so
  // the caller's buffer must hold 128 bytes and outlive that call.
  text_ = text;
  if (!driver_) return false;
  if (type_ == kConnectNetwork) driver_->SetTimeOutCounts(30);
  driver_->Init(reg);
  error_ = driver_->GetDevLastError();
  return error_ == 0;
}

bool CDevControlOld::Open() {
  if (!driver_) return false;
  const bool opened = driver_->OpenScanner();
  error_ = driver_->GetLastError();
  if (!opened || error_ != 0 || type_ == kConnectLocal) return opened;
  // The connect reply has to be read before the status is asked for, or ReadPacket would take it
  // for the status reply.
  if (!driver_->GetConnectResponse(0)) {
    error_ = driver_->GetLastError();
    const std::string host = driver_->GetHostName();
    if (text_ && !host.empty()) {
      const std::size_t length = std::min<std::size_t>(host.size(), 127);
      std::memcpy(text_, host.data(), length);
      text_[length] = '\0';
    }
    driver_->CloseScanner();
    return false;
  }
  error_ = driver_->GetLastError();
  return CheckSupportedScanner();
}

bool CDevControlOld::CheckSupportedScanner() {
  if (!driver_ || !driver_->GetScannerStatus()) {
    if (driver_) error_ = driver_->GetLastError();
    return false;
  }
  const std::string& name = driver_->GetScannerName();
  for (const auto& product : productNames_) {
    // The scanner's name must occur inside a product name, not the reverse: "AB" fits "AB Series".
    // The empty name is excluded because find would report it in any text.
    if (!name.empty() && product.View().find(name) != std::string_view::npos) return true;
  }
  error_ = kOldForeign;
  return false;
}

void CDevControlOld::Close() {
  if (driver_) driver_->CloseScanner();
}

std::uint16_t CDevControlOld::GetOptionSupport() {
  if (!driver_) return 0;
  // At most one bit is returned, and the first flag wins when both are set. The flags come from a
  // status reply, so after a local Open this is 0 until GetScannerStatus has succeeded.
  return driver_->IsAvailableADF() ? 0x4000 : driver_->IsAvailableTPU() ? 0x8000 : 0;
}

std::int32_t CDevControlOld::GetInterfaceType() {
  PortDescription port{};
  return driver_ && driver_->GetInterFace(&port) ? port.interfaceType : 0;
}

bool CDevControlOld::GetProductName(char* out) {
  if (!driver_ || !out) return false;
  const std::string name = driver_->GetScannerName().substr(0, 16);
  // A length byte followed by the characters, with no closing zero: "AB12" gives 4, then four
  // characters. The buffer must hold 17 bytes.
  out[0] = static_cast<char>(name.size());
  std::memcpy(out + 1, name.data(), name.size());
  return true;
}
