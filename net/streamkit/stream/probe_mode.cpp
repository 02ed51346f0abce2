// The probe-mode document: what the next OVProbe looks for.
#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "net/base/api/exception.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "net/base/api/xml_text.h"
#include "net/streamkit/probe/kv_probe.h"
#include "net/streamkit/stream/stream_api.h"

namespace {

constexpr const char* kUnknownElement = "UNKOWN_ELEMENT";
constexpr const char* kUnknownAttribute = "UNKOWN_ATTRIBUTE";

const COVXmlElement* Child(const COVXmlDocument& document, const char* name) {
  const COVXmlElement* root = document.GetRootElement();
  return root ? root->GetFirstElementByTagName(name) : nullptr;
}

// A decimal number, or nothing for a text that is none or leaves the 32-bit range.
std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < INT32_MIN || value > UINT32_MAX) {
    return std::nullopt;
  }
  return value;
}

// Thrown for a value that is not one whole text: the document is refused.
struct CutValue {};

const COVString& Value(const COVXmlElement& element) {
  const COVString* text = net::WholeText(element);
  if (!text) throw CutValue();
  return *text;
}

std::int32_t Setting(const COVXmlDocument& document, const char* name, std::int32_t fallback, bool zeroAllowed) {
  const COVXmlElement* element = Child(document, name);
  const std::optional<std::int64_t> value = element ? Number(Value(*element).View()) : std::nullopt;
  // The time-out is read unsigned and then taken as a signed number.
  if (!value) return fallback;
  const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
  return number > 0 || (zeroAllowed && number == 0) ? number : fallback;
}

}  // namespace

namespace net {

bool ProbeSettings::SetSubnetAddress(const std::string& network, const std::string& mask) {
  in_addr address{}, netmask{};
  if (inet_pton(AF_INET, network.c_str(), &address) != 1 || inet_pton(AF_INET, mask.c_str(), &netmask) != 1) {
    return false;
  }
  subnets.emplace_back(network, mask);
  return true;
}

}  // namespace net

COVString COVStreamAPI::getXMLElementValue(const COVXmlDocument& document, const char* name) {
  const COVXmlElement* element = Child(document, name);
  return element ? Value(*element) : COVString(kUnknownElement);
}

COVString COVStreamAPI::getXMLAttribValue(const COVXmlDocument& document, const char* name, const char* attribute) {
  const COVXmlElement* element = Child(document, name);
  return element ? element->GetAttribute(attribute) : COVString(kUnknownAttribute);
}

bool COVStreamAPI::setProbeModeAttr(const COVXmlDocument& document, const char* name, const char* attribute,
                                    COVString& value) {
  value = getXMLAttribValue(document, name, attribute);
  if (value == kUnknownAttribute) {
    value = COVString();
    return false;
  }
  return true;
}

void COVStreamAPI::SetFilter(net::ProbeFilter filter, const std::string& text) { probe_->SetFilter(filter, text); }

net::ProbeSettings COVStreamAPI::GetProbeSettings() const { return probe_ ? probe_->Settings() : net::ProbeSettings(); }

int COVStreamAPI::SetProbeMode(const char* text) {
  if (!initialized_) return net::kNotInitialized;
  if (!text) return net::kInvalidArgument;
  const std::scoped_lock lock(probeModeLock_);
  probeMode_ = net::kProbeByIp;
  probeMac_ = COVString();
  mergeNotification_ = false;
  try {
    COVXmlDocument document;
    net::ParseXml(text, document);

    SetFilter(net::ProbeFilter::kNone, "");
    // A value in pieces refuses the document before anything of it is taken, as a missing Mode does.
    for (const char* name : {"Mode", "TimeOut", "Retry", "RetryInterval", "ExtendInfo"}) {
      if (const COVXmlElement* element = Child(document, name); element && !net::WholeText(*element)) {
        return net::kDocumentRefused;
      }
    }
    const COVString target = getXMLElementValue(document, "Mode");
    if (target == kUnknownElement) return net::kDocumentRefused;
    const COVString type = getXMLAttribValue(document, "Mode", "Type");
    const std::string targetText(target.View());
    if (type == "NAME") {
      probeMode_ = net::kProbeByName;
      probeName_ = target;
    } else if (type == "ID") {
      probeMode_ = net::kProbeById;
      probeId_ = target;
    } else if (type == "IP") {
      probeMode_ = net::kProbeByIp;
      probeIp_ = target;
      if (!targetText.empty()) SetFilter(net::ProbeFilter::kIpAddress, targetText);
    } else if (type == "MACADDRESS") {
      probeMode_ = net::kProbeByMac;
      probeMac_ = target;
      if (!targetText.empty()) SetFilter(net::ProbeFilter::kMacAddress, targetText);
    } else {
      probeMode_ = 0;
      return net::kDocumentRefused;
    }
    const COVXmlElement* mode = Child(document, "Mode");
    if (const COVXmlElement* list = mode->GetFirstElementByTagName("SubnetAddressList");
        probeMode_ == net::kProbeByIp && list) {
      SetFilter(net::ProbeFilter::kNone, "");
      probe_->ClearSubnetAddress();
      probeIp_ = COVString();
      for (const IOVXmlNode* node : *list->GetChildNodes()) {
        if (node->GetNodeType() != OVXML_NODE_ELEMENT) continue;
        const auto* entry = static_cast<const COVXmlElement*>(node);
        const std::string network(entry->GetAttribute("networkAddress").View());
        const std::string mask(entry->GetAttribute("subnetMask").View());
        if (!network.empty() && !mask.empty()) probe_->SetSubnetAddress(network, mask);
      }
    }
    probe_->SetTTL(mode->GetAttribute("OverRouter") == "TRUE" ? 128 : 1);
    mergeNotification_ = mode->GetAttribute("MergeNotification") == "TRUE";

    std::uint8_t protocols = 0, versions = 0;
    if (const COVXmlElement* protocol = Child(document, "Protocol")) {
      const std::string_view p = protocol->GetAttribute("p").View(), ip = protocol->GetAttribute("ip").View();
      protocols = (p.find("OVPC") != std::string_view::npos ? net::kProbeOvpc : 0) |
                  (p.find("SLP") != std::string_view::npos ? net::kProbeSlp : 0);
      versions = (ip.find("IPv4") != std::string_view::npos ? net::kProbeIPv4 : 0) |
                 (ip.find("IPv6") != std::string_view::npos ? net::kProbeIPv6 : 0);
    }
    const std::int32_t timeout = Setting(document, "TimeOut", 40000, false);
    const std::int32_t retry = Setting(document, "Retry", 3, true);
    std::int32_t interval = Setting(document, "RetryInterval", 10000, false);
    if ((std::int64_t{retry} + 1) * interval < timeout)
      interval = static_cast<std::int32_t>(timeout / (std::int64_t{retry} + 1));
    probe_->SetProbeSetting(versions, protocols, retry, interval);

    const COVXmlElement* extend = Child(document, "ExtendInfo");
    extendInfo_ = extend && Value(*extend) == "TRUE";
    return net::kStreamSuccess;
  } catch (CutValue) {
    return net::kDocumentRefused;
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    if (dynamic_cast<EOVOpenException*>(thrown) || dynamic_cast<EOVIOException*>(thrown)) return net::kInvalidArgument;
    return dynamic_cast<EOVMemoryAllocException*>(thrown) ? net::kInitFailure : net::kUnexpected;
  } catch (const std::bad_alloc&) {
    return net::kInitFailure;
  } catch (...) {
    return net::kUnexpected;
  }
}
