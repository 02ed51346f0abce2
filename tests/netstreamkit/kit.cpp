#include "tests/netstreamkit/kit.h"

#include <dlfcn.h>

#include <regex>
#include <stdexcept>

#include "tests/support/api/folders.h"

namespace kit_test {
namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescaped(std::string text) {
  for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                  {"&gt;", ">"},
                                  {"&quot;", "\""},
                                  {"&apos;", "'"},
                                  {"&amp;", "&"}}) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + c.size())) {
      text.replace(at, entity.size(), c);
    }
  }
  return text;
}

}  // namespace

Kit::Kit() {
  const std::string path = (test::Component("NetStreamKit.bundle") / "Contents/Linux/NetStreamKit.so").string();
  void* const bundle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!bundle) throw std::runtime_error(std::string("cannot load NetStreamKit: ") + dlerror());
  const auto resolve = [bundle](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(bundle, name));
    if (!entry) throw std::runtime_error(std::string("NetStreamKit does not export ") + name);
  };
#define KIT_RESOLVE(name) resolve(name, #name)
  KIT_RESOLVE(OVCreateStream);
  KIT_RESOLVE(OVDeleteStream);
  KIT_RESOLVE(OVInitialize);
  KIT_RESOLVE(OVTerminate);
  KIT_RESOLVE(OVCreateDeviceHandle);
  KIT_RESOLVE(OVDeleteDeviceHandle);
  KIT_RESOLVE(OVSetDeviceHandleSetting);
  KIT_RESOLVE(OVGetDeviceCapability);
  KIT_RESOLVE(OVSendStream);
  KIT_RESOLVE(OVRecvStream);
  KIT_RESOLVE(OVSendRecvStream);
  KIT_RESOLVE(OVGetRecvStatus);
  KIT_RESOLVE(OVGetRecvDataSize);
  KIT_RESOLVE(OVRecvCancel);
  KIT_RESOLVE(OVDeleteBuffer);
  KIT_RESOLVE(OVSetProbeMode);
  KIT_RESOLVE(OVGetDeviceInfoCollection);
  KIT_RESOLVE(OVGetDeviceHandleSetting);
  KIT_RESOLVE(OVProbe);
  KIT_RESOLVE(OVStopProbe);
  KIT_RESOLVE(OVFindFirst);
  KIT_RESOLVE(OVFindNext);
  KIT_RESOLVE(OVClean);
  KIT_RESOLVE(OVCreateMIMEUtil);
  KIT_RESOLVE(OVDeleteMIMEUtil);
  KIT_RESOLVE(OVMIMEAdd);
  KIT_RESOLVE(OVMIMEEncode);
  KIT_RESOLVE(OVMIMEJoinData);
  KIT_RESOLVE(OVMIMEGetData);
  KIT_RESOLVE(OVMIMEDecode);
  KIT_RESOLVE(OVMIMESplitData);
  KIT_RESOLVE(OVMIMEDeleteBuffer);
#undef KIT_RESOLVE
}

const Kit& Kit::Get() {
  static const Kit kit;
  return kit;
}

Stream::Stream() : stream_(Kit::Get().OVCreateStream()) {
  if (!stream_) throw std::runtime_error("OVCreateStream gave no stream");
  const int result = Kit::Get().OVInitialize(stream_, "");
  if (result != 0) {
    Kit::Get().OVDeleteStream(stream_);
    throw std::runtime_error("OVInitialize gave " + std::to_string(result));
  }
}

Stream::~Stream() {
  Kit::Get().OVTerminate(stream_);
  Kit::Get().OVDeleteStream(stream_);
}

std::intptr_t Stream::Open(const std::string& address, const std::string& settings) const {
  return Kit::Get().OVCreateDeviceHandle(stream_, address.c_str(), settings.empty() ? nullptr : settings.c_str());
}

std::string Stream::Capability(std::intptr_t vh) const {
  char* document = nullptr;
  if (!Kit::Get().OVGetDeviceCapability(stream_, vh, &document) || !document) return "";
  std::string text = document;
  Kit::Get().OVDeleteBuffer(stream_, vh, &document);
  return text;
}

Stream::Reply Stream::Exchange(std::intptr_t vh, const std::string& request) const {
  std::string document = request;
  char* buffer = nullptr;
  Reply reply{Kit::Get().OVSendRecvStream(stream_, vh, document.data(), &buffer, nullptr), "", false};
  if (buffer) {
    // A reply in MIME form holds Base64 text only after its XML, so it too ends at its first zero.
    reply.text = buffer;
    Kit::Get().OVDeleteBuffer(stream_, vh, &buffer);
    reply.released = buffer == nullptr;
  }
  return reply;
}

std::string DirectRequest(const std::vector<Record>& records, bool mimeReply) {
  const bool set = !records.empty() && records.front().rtype == "SetRequest";
  const std::string root = set ? "SetData" : "GetData";
  std::string groups;
  for (const Record& record : records) {
    const std::string id = "access=MIB;oid=" + record.oid + ";type=" + record.type + ";rtype=" + record.rtype + ";";
    const std::string receive = mimeReply && &record == &records.front() ? " recvtype=\"mime\"" : "";
    groups += "<Group id=\"" + Escaped(id) + "\"" + receive +
              (record.value.empty() ? "/>" : ">" + Escaped(record.value) + "</Group>");
  }
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + "><DataInfo><Data>" + groups +
         "</Data></DataInfo></" + root + ">";
}

std::string TableRequest(const std::vector<std::string>& names) {
  std::string values;
  for (const std::string& name : names) values += "<d id=\"" + Escaped(name) + "\"/>";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GetData><DataInfo><Data><Group id=\"GetData\">" + values +
         "</Group></Data></DataInfo></GetData>";
}

std::string ElementText(const std::string& document, const std::string& name) {
  const std::regex element("<" + name + "(\\s[^>]*)?>([^<]*)</" + name + ">");
  std::smatch match;
  return std::regex_search(document, match, element) ? Unescaped(match[2]) : "";
}

std::vector<Element> Elements(const std::string& document, const std::string& name) {
  static const std::regex attribute("([A-Za-z_]+)=\"([^\"]*)\"");
  const std::regex element("<" + name + "((\\s+[A-Za-z_]+=\"[^\"]*\")*)\\s*(/>|>([^<]*))");
  std::vector<Element> found;
  for (auto it = std::sregex_iterator(document.begin(), document.end(), element); it != std::sregex_iterator(); ++it) {
    Element item;
    const std::string attributes = (*it)[1];
    for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute); a != std::sregex_iterator();
         ++a) {
      item.attributes[(*a)[1]] = Unescaped((*a)[2]);
    }
    item.text = Unescaped((*it)[4]);
    found.push_back(std::move(item));
  }
  return found;
}

std::string JoinedWithItems(const std::string& xml, const std::map<std::string, std::string>& items) {
  const Kit& kit = Kit::Get();
  void* const mime = kit.OVCreateMIMEUtil();
  for (const auto& [name, value] : items) {
    std::string id = name, bytes = value;
    kit.OVMIMEAdd(mime, id.data(), bytes.data(), static_cast<int>(bytes.size()));
  }
  char *text = nullptr, *joined = nullptr;
  int length = 0;
  std::string result;
  std::string document = xml;
  if (kit.OVMIMEEncode(mime, &text, &length) == 0 &&
      kit.OVMIMEJoinData(mime, document.data(), text, &joined, &length) == 0) {
    result = joined;
  }
  kit.OVMIMEDeleteBuffer(mime, &text);
  kit.OVMIMEDeleteBuffer(mime, &joined);
  kit.OVDeleteMIMEUtil(mime);
  return result;
}

std::map<std::string, std::string> MimeItems(const std::string& reply) {
  const Kit& kit = Kit::Get();
  void* const mime = kit.OVCreateMIMEUtil();
  std::string joined = reply;
  char *xml = nullptr, *text = nullptr;
  int xmlLength = 0, textLength = 0;
  std::map<std::string, std::string> items;
  if (kit.OVMIMESplitData(mime, joined.data(), &xml, &xmlLength, &text, &textLength) == 0 && text &&
      kit.OVMIMEDecode(mime, text) == 0) {
    for (const Element& group : Elements(reply, "Group")) {
      const auto mimeId = group.attributes.find("mimeid");
      for (std::string id : {mimeId == group.attributes.end() ? std::string() : mimeId->second, group.text}) {
        char* data = nullptr;
        int length = 0;
        if (!id.empty() && kit.OVMIMEGetData(mime, id.data(), &data, &length) == 0) {
          items[id] = std::string(data, length);
          kit.OVMIMEDeleteBuffer(mime, &data);
        }
      }
    }
  }
  kit.OVMIMEDeleteBuffer(mime, &xml);
  kit.OVMIMEDeleteBuffer(mime, &text);
  kit.OVDeleteMIMEUtil(mime);
  return items;
}

}  // namespace kit_test
