// A virtual handle's settings document: read into its exchange settings, and written back from them.
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "net/base/api/exception.h"
#include "net/base/api/memory_stream.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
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

void Load(COVXmlDocument& document, const char* text) {
  COVMemoryStream stream;
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::int32_t>(std::strlen(text)));
  stream.Close();
  document.Load(stream);
}

// The text of the root's child of that name; nothing when there is no such child.
std::optional<std::string> Element(const COVXmlDocument& document, const char* name) {
  const COVXmlElement* root = document.GetRootElement();
  const COVXmlElement* element = root ? root->GetFirstElementByTagName(name) : nullptr;
  if (!element) return std::nullopt;
  return std::string(element->GetText());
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
  struct Number {
    const char* name;
    std::int32_t fallback, minimum;
    void (COVVirtualHandleSettingData::*set)(std::int32_t);
  };
  const Number numbers[] = {
      {"TimeOut", handle.GetDefaultTimeOutSetting(), 0, &COVVirtualHandleSettingData::SetTimeOut},
      {"Retry", handle.GetDefaultRetry(), 0, &COVVirtualHandleSettingData::SetRetry},
      {"RetryInterval", handle.GetDefaultRetryInterval(), 1, &COVVirtualHandleSettingData::SetRetryInterval},
  };
  for (const Number& number : numbers) {
    const auto text = Element(document, number.name);
    if (!text) continue;
    const auto value = net::SettingNumber(*text, number.fallback, number.minimum);
    if (!value) return net::kDocumentRefused;
    (work.*number.set)(*value);
  }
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

}  // namespace

int COVDeviceHandle::SetSetting(std::intptr_t vh, const char* text) {
  COVVirtualHandleSetting* record = GetVirtualHandleSetting(vh);
  if (!record || !text) return net::kDocumentRefused;
  try {
    COVXmlDocument document;
    Load(document, text);
    // Elements left out keep the device's defaults, not the handle's current values.
    COVVirtualHandleSettingData work = defaults_;
    const int result = ReadSettings(document, owner_, *this, work);
    if (result == net::kStreamSuccess) record->SetSettingData(work);
    return result;
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    if (dynamic_cast<EOVMemoryAllocException*>(thrown)) return net::kInitFailure;
    return dynamic_cast<EOVXmlException*>(thrown) ? net::kDocumentRefused : net::kUnexpected;
  } catch (const std::bad_alloc&) {
    return net::kInitFailure;
  } catch (...) {
    return net::kUnexpected;
  }
}

int COVDeviceHandle::GetSetting(std::intptr_t vh, char** out) {
  COVVirtualHandleSetting* record = GetVirtualHandleSetting(vh);
  if (!record || !out) return net::kUnexpected;
  try {
    const COVVirtualHandleSettingData& data = *record->GetSettingData();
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

    document.SetCrLfString("\r\n");
    document.SetFormatFlag(true);
    COVMemoryStream stream;
    document.Save(stream);
    const auto length = static_cast<std::size_t>(stream.GetDataLength());
    auto buffer = std::make_unique<char[]>(length + 1);
    stream.Open(OPEN_MODE_READ);
    const std::int32_t read =
        length ? stream.Read(reinterpret_cast<std::uint8_t*>(buffer.get()), static_cast<std::int32_t>(length)) : 0;
    stream.Close();
    buffer[static_cast<std::size_t>(read)] = '\0';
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
