// A virtual handle's settings document: read into its exchange settings, and written back from them.
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "net/base/api/exception.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "net/base/api/xml_text.h"
#include "net/streamkit/device/device_handle.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/send/request_rules.h"
#include "net/streamkit/stream/stream_api.h"

namespace {

constexpr const char* kSettingTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<DeviceHandleSetting><Route/><UseProtocol/><IPVer/><TimeOut/><Retry/><RetryInterval/><OverRouter/>"
    "</DeviceHandleSetting>";

struct ProtocolWord {
  std::int16_t bit;
  const char* word;
  bool (COVDeviceInfo::*supported)() const;
};

constexpr ProtocolWord kProtocols[] = {
    {kProtocolSNMP, "SNMP", &COVDeviceInfo::IsSNMPSupport},
    {kProtocolOVPC, "OVPC", &COVDeviceInfo::IsOVPCSupport},
    {kProtocolSLP, "SLP", &COVDeviceInfo::IsSLPSupport},
    {kProtocolOJL, "OJL", &COVDeviceInfo::IsOJLSupport},
    {kProtocolREMOTE, "REMOTE", &COVDeviceInfo::IsREMOTESupport},
    {kProtocolD4, "D4", &COVDeviceInfo::IsD4Support},
    {kProtocolTKRL, "TKR/L", &COVDeviceInfo::IsTKRLSupport},
};

void Load(COVXmlDocument& document, const char* text) { net::ParseXml(text, document); }

// The text of the root's child of that name; nothing when there is no such child. A text that is not one whole text
// refuses the document.
std::optional<std::string> Element(const COVXmlDocument& document, const char* name) {
  const COVXmlElement* root = document.GetRootElement();
  const COVXmlElement* element = root ? root->GetFirstElementByTagName(name) : nullptr;
  if (!element) return std::nullopt;
  return std::string(net::ValueText(*element));
}

void Put(COVXmlDocument& document, const char* name, const std::string& text) {
  COVXmlElement* root = document.GetRootElement();
  if (COVXmlElement* element = root ? root->GetFirstElementByTagName(name) : nullptr) element->SetText(text.c_str());
}

// Reads the document into `work`; 0, or -12 for what it refuses.
int ReadSettings(const COVXmlDocument& document, const COVDeviceInfo* device, const COVDeviceHandle& handle,
                 COVVirtualHandleSettingData& work) {
  const std::string defaultRoute(handle.GetDefaultRouteSetting());
  const auto route = Element(document, "Route");
  if (!route || !device) return net::kDocumentRefused;
  const bool ip = device->IsIPSupport(), local = device->IsLOCALSupport();
  const bool routeOk = (*route == "IP" && ip) || (*route == "LOCAL" && local) || (*route == "SHARE" && (ip || local));
  if (!routeOk) return net::kDocumentRefused;
  work.SetRoute(COVString(*route));

  if (const auto text = Element(document, "IPVer")) {
    std::int16_t bits = 0;
    if (text->find("IPv4") != std::string::npos) bits |= kIPv4;
    if (text->find("IPv6") != std::string::npos) bits |= kIPv6;
    if (defaultRoute == "IP" && bits == 0) return net::kDocumentRefused;
    work.SetIPVer(bits);
  }
  const net::TimingSettings timing = net::ReadTimingSettings(
      document.GetRootElement(),
      {handle.GetDefaultTimeOutSetting(), handle.GetDefaultRetry(), handle.GetDefaultRetryInterval()});
  if (!timing.accepted) return net::kDocumentRefused;
  if (timing.timeOut) work.SetTimeOut(*timing.timeOut);
  if (timing.retry) work.SetRetry(*timing.retry);
  if (timing.retryInterval) work.SetRetryInterval(*timing.retryInterval);
  if (const auto text = Element(document, "OverRouter")) {
    if (*text == "TRUE")
      work.SetOverRoute(kOverRouterTrue);
    else if (*text == "FALSE")
      work.SetOverRoute(kOverRouterFalse);
    else if (defaultRoute == "IP")
      return net::kDocumentRefused;
    else
      work.SetOverRoute(0);
  }
  std::int16_t protocols = 0;
  if (const auto text = Element(document, "UseProtocol")) {
    std::size_t start = 0;
    while (start <= text->size()) {
      const std::size_t end = std::min(text->find(';', start), text->size());
      const std::string piece = text->substr(start, end - start);
      for (const ProtocolWord& protocol : kProtocols)
        if (!piece.empty() && piece == protocol.word && (device->*protocol.supported)()) protocols |= protocol.bit;
      start = end + 1;
    }
  }
  if (protocols == 0) return net::kDocumentRefused;
  work.SetUseProtocol(protocols);
  return net::kStreamSuccess;
}

std::string IPVerText(std::int16_t bits) {
  switch (bits) {
    case kIPv4: return "IPv4";
    case kIPv4 | kIPv6: return "IPv4:IPv6";
    case kIPv6: return "IPv6";
    default: return "";
  }
}

bool SameLetters(std::string a, std::string b) {
  for (auto* text : {&a, &b})
    for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a == b;
}

// The document as a new zero-terminated text, with CR LF line breaks and formatting.
std::unique_ptr<char[]> SaveText(COVXmlDocument& document) {
  document.SetCrLfString("\r\n");
  document.SetFormatFlag(true);
  const std::string text = net::XmlText(document);
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer.get());
  buffer[text.size()] = '\0';
  return buffer;
}

constexpr const char* kCapabilityTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<Capability><SupportProtocol/><IPV4_Address unicast=\"\"/><IPV6_AddressList/><MAC_Address/><Device_ID/>"
    "<Device_Name/></Capability>";

}  // namespace

bool COVDeviceHandle::GetCapabilityXML(std::intptr_t vh, char** out) {
  if (out) *out = nullptr;
  const auto record = ShareVirtualHandleSetting(vh);
  if (!owner_ || !record || !out) return false;
  try {
    COVXmlDocument document;
    Load(document, kCapabilityTemplate);
    COVXmlElement* root = document.GetRootElement();
    const bool extended = record->IsNeedExtendIno();
    if (extended) {
      root->AppendChild(document.CreateElement("Duplex"));
      root->AppendChild(document.CreateElement("Location"));
    }
    Put(document, "IPV4_Address", std::string(owner_->GetIPAddress()));
    root->GetFirstElementByTagName("IPV4_Address")->SetAttribute("unicast", owner_->IsIPv4Unicast() ? "TRUE" : "FALSE");
    COVXmlElement* list = root->GetFirstElementByTagName("IPV6_AddressList");
    std::list<std::string> written;
    for (const COVString& address : owner_->GetIPv6AddressList()) {
      const std::string text(address);
      bool seen = false;
      for (const auto& held : written) seen = seen || SameLetters(held, text);
      if (seen) continue;
      written.push_back(text);
      COVXmlElement* element = document.CreateElement("IPAddress");
      list->AppendChild(element);
      element->SetText(text.c_str());
    }
    Put(document, "MAC_Address", std::string(owner_->GetMacAddress()));
    // The capability document names the protocols with OVPC first.
    const std::pair<bool, const char*> protocols[] = {
        {owner_->IsOVPCSupport(), "OVPC"},  {owner_->IsSNMPSupport(), "SNMP"},     {owner_->IsSLPSupport(), "SLP"},
        {owner_->IsOJLSupport(), "OJL"},    {owner_->IsREMOTESupport(), "REMOTE"}, {owner_->IsD4Support(), "D4"},
        {owner_->IsTKRLSupport(), "TKR/L"},
    };
    std::string words;
    for (const auto& [supported, word] : protocols) {
      if (!supported) continue;
      if (!words.empty()) words += ';';
      words += word;
    }
    owner_->SetProtocolName(COVString(words));
    Put(document, "SupportProtocol", words);
    Put(document, "Device_ID", std::string(owner_->GetDeviceID()));
    Put(document, "Device_Name", std::string(owner_->GetInterfaceName()));
    if (extended) Put(document, "Duplex", "Disable");
    std::unique_ptr<char[]> buffer = SaveText(document);
    char* handed = buffer.release();
    record->GetUserData()->SetCapabilityDataBuffer(&handed);
    *out = handed;
    return true;
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int COVDeviceHandle::RecvDataCopy(std::intptr_t vh) {
  const auto record = ShareVirtualHandleSetting(vh);
  if (!record) return net::kBufferTooSmall;
  COVVirtualHandleInternalData& internal = *record->GetInternalData();
  COVVirtalHandleUserRecvData& user = *record->GetUserData();
  const std::int32_t size = internal.GetRecvBufferSize();
  const char* reply = internal.GetRecvBuffer();
  if (size < 1 || !reply || !user.GetRecvBuffer()) return net::kBufferTooSmall;
  if (user.GetRecvBufferSize() == 0) {
    *user.GetRecvBuffer() = const_cast<char*>(reply);
    return net::kStreamSuccess;
  }
  if (user.GetRecvBufferSize() < size || !*user.GetRecvBuffer()) return net::kBufferTooSmall;
  std::memcpy(*user.GetRecvBuffer(), reply, static_cast<std::size_t>(size));
  return net::kStreamSuccess;
}

int COVDeviceHandle::DeleteBuffer(std::intptr_t vh, char** buffer) {
  const net::ScopedLock lock(Sync());
  const auto record = ShareVirtualHandleSetting(vh);
  if (!record || !buffer || !*buffer) return net::kStreamSuccess;
  COVVirtalHandleUserRecvData& user = *record->GetUserData();
  if (record->GetInternalData()->GetExchangeState()->ReleaseRecvBuffer(*buffer)) {
    *buffer = nullptr;
  } else if (*buffer == user.GetCapabilityDataBuffer()) {
    user.ClearCapabilityDataBuffer();
    *buffer = nullptr;
  } else if (*buffer == user.GetSettingDataBuffer()) {
    user.ClearSettingDataBuffer();
    *buffer = nullptr;
  }
  return net::kStreamSuccess;
}

int COVDeviceHandle::SetSetting(std::intptr_t vh, const char* text) {
  const auto record = ShareVirtualHandleSetting(vh);
  if (!record || !text) return net::kDocumentRefused;
  try {
    COVXmlDocument document;
    Load(document, text);
    // Elements left out keep the device's defaults, not the handle's current values.
    COVVirtualHandleSettingData work = GetDefaults();
    const int result = ReadSettings(document, owner_, *this, work);
    if (result == net::kStreamSuccess) {
      const net::ScopedLock lock(Sync());
      record->SetSettingData(work);
    }
    return result;
  } catch (...) {
    return net::SettingsReadFailure();
  }
}

int COVDeviceHandle::GetSetting(std::intptr_t vh, char** out) {
  const auto record = ShareVirtualHandleSetting(vh);
  if (!record || !out) return net::kUnexpected;
  try {
    const COVVirtualHandleSettingData data = CopySettingData(*record);
    COVXmlDocument document;
    Load(document, kSettingTemplate);
    const std::string route(data.GetRoute());
    const std::string ipVer = IPVerText(data.GetIPVer());
    Put(document, "Route", route);
    Put(document, "IPVer", ipVer);
    Put(document, "TimeOut", std::to_string(data.GetTimeOut()));
    Put(document, "Retry", std::to_string(data.GetRetry()));
    Put(document, "RetryInterval", std::to_string(data.GetRetryInterval()));
    if (!ipVer.empty() || SameLetters(route, "SHARE"))
      Put(document, "OverRouter", data.GetOverRoute() == kOverRouterTrue ? "TRUE" : "FALSE");
    std::string words;
    for (const ProtocolWord& protocol : kProtocols) {
      if (!(data.GetUseProtocol() & protocol.bit)) continue;
      if (!words.empty()) words += ';';
      words += protocol.word;
    }
    Put(document, "UseProtocol", words);

    std::unique_ptr<char[]> buffer = SaveText(document);
    char* handed = buffer.release();
    record->GetUserData()->SetSettingDataBuffer(&handed);
    *out = handed;
    return net::kStreamSuccess;
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    return dynamic_cast<EOVMemoryAllocException*>(thrown) ? net::kInitFailure : net::kUnexpected;
  } catch (const std::bad_alloc&) {
    return net::kInitFailure;
  } catch (...) {
    return net::kUnexpected;
  }
}
