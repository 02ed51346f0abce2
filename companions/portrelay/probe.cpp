#include "companions/portrelay/probe.h"

#include <charconv>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "companions/portrelay/links.h"
#include "companions/portrelay/search.h"
#include "companions/portrelay/snmp.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"

namespace portrelay {
namespace {

using platform::PropertyList;

// How long the probe listens for devices, on the platform clock.
constexpr platform::Duration kProbeTime = std::chrono::seconds(3);
constexpr platform::Duration kPollStep = std::chrono::milliseconds(50);
constexpr char kStreamKitPath[] = "/Olvex/Components/NetStreamKit.bundle";

// The entries of NetStreamKit that the probe uses, as its header declares them.
struct StreamKit {
  void* (*create)() = nullptr;
  void (*remove)(void*) = nullptr;
  int (*initialize)(void*, const char*) = nullptr;
  int (*terminate)(void*) = nullptr;
  std::intptr_t (*probe)(void*, void (*)(std::intptr_t, std::intptr_t, std::int32_t, void*), void*) = nullptr;
  void (*stopProbe)(void*) = nullptr;
  bool (*capability)(void*, std::intptr_t, char**) = nullptr;
  int (*deleteBuffer)(void*, std::intptr_t, char**) = nullptr;

  bool Bind(platform::Bundle& bundle) {
    return bundle.Bind("OVCreateStream", create) && bundle.Bind("OVDeleteStream", remove) &&
           bundle.Bind("OVInitialize", initialize) && bundle.Bind("OVTerminate", terminate) &&
           bundle.Bind("OVProbe", probe) && bundle.Bind("OVStopProbe", stopProbe) &&
           bundle.Bind("OVGetDeviceCapability", capability) && bundle.Bind("OVDeleteBuffer", deleteBuffer);
  }
};

struct Found {
  std::mutex mutex;
  std::vector<std::intptr_t> handles;
};

void OnDevice(std::intptr_t, std::intptr_t handle, std::int32_t status, void* parameter) {
  if (status != 0 || !parameter) return;
  auto* found = static_cast<Found*>(parameter);
  const std::lock_guard lock(found->mutex);
  found->handles.push_back(handle);
}

std::string FirstAddress(const std::string& capability) {
  std::string address = ElementText(capability, "IPV4_Address");
  if (address.empty()) address = ElementText(capability, "IPAddress");
  return address;
}

}  // namespace

namespace {

void AppendUtf8(std::string& text, std::uint32_t code) {
  const auto put = [&](std::uint32_t byte) { text += static_cast<char>(byte); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | code >> 6);
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | code >> 12);
    put(0x80 | (code >> 6 & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | code >> 18);
    put(0x80 | (code >> 12 & 0x3F));
    put(0x80 | (code >> 6 & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

// The text of an element as it stood before it was written into the document.
std::string Unescaped(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string plain;
  while (!text.empty()) {
    const std::size_t at = text.find('&');
    plain += text.substr(0, at);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at);
    const std::size_t end = text.find(';');
    const std::string_view entity = end == std::string_view::npos ? std::string_view() : text.substr(1, end - 1);
    bool read = false;
    for (const auto& [word, character] : kNamed) {
      if (entity == word) {
        plain += character;
        read = true;
      }
    }
    std::uint32_t code = 0;
    if (!read && entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x';
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      const auto [past, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      read = error == std::errc() && past == digits.data() + digits.size() && !digits.empty() && code > 0 &&
             code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
      if (read) AppendUtf8(plain, code);
    }
    if (!read) {
      // Not a reference: the ampersand stays as it is.
      plain += '&';
      text.remove_prefix(1);
      continue;
    }
    text.remove_prefix(end + 1);
  }
  return plain;
}

}  // namespace

std::string ElementText(const std::string& document, const std::string& name) {
  const std::string open = "<" + name;
  for (std::size_t at = document.find(open); at != std::string::npos; at = document.find(open, at + 1)) {
    const std::size_t after = at + open.size();
    if (after >= document.size() || (document[after] != '>' && document[after] != ' ')) continue;
    const std::size_t end = document.find('>', after);
    if (end == std::string::npos || document[end - 1] == '/') return "";
    const std::size_t close = document.find("</" + name + ">", end);
    return close == std::string::npos ? "" : Unescaped(std::string_view(document).substr(end + 1, close - end - 1));
  }
  return "";
}

PropertyList ProbeNetwork(const std::string& community, const std::function<bool()>& stopped) {
  PropertyList result;
  const platform::BundlePtr bundle =
      platform::OpenBundle(platform::FolderPath(platform::Folder::kLibrary) + kStreamKitPath);
  StreamKit kit;
  if (!bundle || !kit.Bind(*bundle)) return result;
  void* stream = kit.create();
  if (!stream) return result;
  if (kit.initialize(stream, "") != 0) {
    kit.remove(stream);
    return result;
  }
  Found found;
  if (kit.probe(stream, OnDevice, &found) != 0) {
    for (const platform::Deadline deadline(kProbeTime); !deadline.Passed() && !stopped();) {
      platform::SleepFor(kPollStep);
    }
    kit.stopProbe(stream);
  }

  PropertyList::Array printers, scanners;
  std::vector<std::intptr_t> handles;
  {
    const std::lock_guard lock(found.mutex);
    handles = found.handles;
  }
  for (const std::intptr_t handle : handles) {
    char* document = nullptr;
    if (!kit.capability(stream, handle, &document) || !document) continue;
    const std::string capability = document;
    kit.deleteBuffer(stream, handle, &document);
    const std::string address = FirstAddress(capability);
    if (address.empty()) continue;
    const auto session = SnmpSession::Open(address, community);
    const auto reply = session ? session->Request(0xA0, kDeviceIdOid) : std::nullopt;
    std::string deviceId;
    if (reply && reply->errorStatus == 0 && !reply->bindings.empty()) {
      deviceId.assign(reply->bindings.front().value.begin(), reply->bindings.front().value.end());
    }
    const auto model = DeviceIdField(deviceId, "MDL");
    if (model && !model->empty()) {
      PropertyList printer;
      printer.Set("InfoPrinterName", PropertyList(*model));
      const std::string uri = "socket://" + (address.find(':') != std::string::npos ? "[" + address + "]" : address);
      printer.Set("InfoAddress", PropertyList(platform::Bytes(uri.begin(), uri.end())));
      printer.Set("InfoDeviceID", PropertyList(deviceId));
      printers.push_back(std::move(printer));
    } else {
      PropertyList scanner;
      scanner.Set("InfoScannerName", PropertyList(ElementText(capability, "Device_Name")));
      scanner.Set("InfoMACAddress", PropertyList(ElementText(capability, "MAC_Address")));
      scanner.Set("InfoTargetName", PropertyList(address));
      scanners.push_back(std::move(scanner));
    }
  }
  kit.terminate(stream);
  kit.remove(stream);
  if (!printers.empty()) result.Set("InfoPrinterList", PropertyList(std::move(printers)));
  if (!scanners.empty()) result.Set("InfoScannerList", PropertyList(std::move(scanners)));
  return result;
}

}  // namespace portrelay
