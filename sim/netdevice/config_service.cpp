// The configuration service's answers, and its HTTP server.

#include "sim/netdevice/api/config_service.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/StreamCopier.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/core/api/clock.h"
#include "sim/netdevice/setup_layout.h"

namespace sim {
namespace {

// Requests are matched by namespace name and local name, compared as whole strings. A client may
// choose its own prefixes, but an envelope in another SOAP namespace is answered as unreadable.
constexpr const char* kSoap = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr const char* kAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
// 5 << 20 is 5,242,880 bytes, the length of the filler alone; the envelope around it comes on top.
constexpr std::size_t kOversize = 5 << 20;

// Goes through the text once, so the ampersands it adds are not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". Both kinds of quote are replaced too, so the result also fits inside an
// attribute value.
std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Looks at direct children only and returns the first match. A null parent gives null, so lookups
// can be nested without a check at each level. The element still belongs to its document and must
// not outlive it.
Poco::XML::Element* Child(Poco::XML::Element* parent, const char* uri, const char* name) {
  if (!parent) return nullptr;
  for (Poco::XML::Node* node = parent->firstChild(); node; node = node->nextSibling()) {
    auto* element = dynamic_cast<Poco::XML::Element*>(node);
    if (element && element->localName() == name && element->namespaceURI() == uri) return element;
  }
  return nullptr;
}

// Text nodes, such as the whitespace between elements, are skipped. A null parent gives an empty
// list, so a GetDataRequest without a RequestedDataSet gets an empty Data element and not a fault.
std::vector<Poco::XML::Element*> Children(Poco::XML::Element* parent) {
  std::vector<Poco::XML::Element*> list;
  for (Poco::XML::Node* node = parent ? parent->firstChild() : nullptr; node; node = node->nextSibling()) {
    if (auto* element = dynamic_cast<Poco::XML::Element*>(node)) list.push_back(element);
  }
  return list;
}

// "nwcp:SSIDScan" gives "SSIDScan". Without a colon, find returns npos, adding 1 wraps it to 0,
// and the whole name comes back.
std::string WithoutPrefix(const std::string& name) { return name.substr(name.find(':') + 1); }

}  // namespace

// The MAC text goes into two groups. The copy in AUTHENTICATIONDataInfo is the one that Answer
// hashes with the password, so a client must use the same spelling, colons included, to be
// accepted.
ServiceGroups DefaultServiceGroups(const std::array<std::uint8_t, 6>& mac, const std::string& address) {
  const std::string macText = layout::MacWithColons(mac);
  return {
      {"NWDataInfo",
       {{"MACAddress", macText},
        {"LanMode", "0"},
        {"IPAddressMode", "1"},
        {"IPAddress", address},
        {"SubnetMask", "255.255.255.0"},
        {"DefGateway", "0.0.0.0"},
        {"IPConflict", "0.0.0.0"},
        {"SupportDevice", "2"},
        {"HardwareType", "65538"},
        {"SupportTopology", "7"}}},
      {"WLANDataInfo",
       {{"WlanType", "0"},
        {"SSIDEdit", "OlvexNet"},
        {"AssociationMode", "1"},
        {"SecurityType", "2"},
        {"SignalLevel", "3"},
        {"SSIDCurrent", "OlvexNet"},
        {"Channel", "6"},
        {"WlanSetupProcess", "0"},
        {"WlanOpeRate", "B"}}},
      {"AUTHENTICATIONDataInfo", {{"AdminLock", "1"}, {"Version", "1.0"}, {"MACAddress", macText}}},
      {"SSIDScan", {{"SSIDScan", "2"}}},
      {"DIAGNOSISDataInfo",
       {{"DiagnosisData", "OK"},
        {"MultipleSSID", "0"},
        {"InterferenceLevel", "1"},
        {"SignalLevel", "3"},
        {"LinkState", "1"}}},
      {"WEBSETUPDataInfo", {{"WebServiceState", "0"}}},
      {"WEBDELETEDataInfo", {{"WebServiceState", "0"}}},
      {"NWPROXYDataInfo", {{"ProxyMode", "0"}}},
      {"STORAGEDataInfo", {{"MSNetwork", "1"}, {"FileSharingMode", "0"}, {"SharedName", "MEMORYCARD"}}},
  };
}

class ConfigService::Impl {
 public:
  // View takes no lock, so its callers hold this one. It is not recursive: code that holds it must
  // not call the public methods that lock it. The shared state is called with it held, and
  // HostedState then locks the host's mutex, so work that runs under the host's mutex must not
  // call back into a service that shares its state.
  mutable std::mutex mutex;
  std::condition_variable released;
  // Set once and not cleared again, so a wait that begins after the release returns at once.
  bool isReleased = false;
  ServiceGroups groups;
  ServiceOptions options;
  ServiceFault fault = ServiceFault::kNone;
  // A positive count is used up one request at a time, zero means no fault, and a negative count
  // is never used up.
  int faultCount = 0;
  std::vector<std::string> written;
  int requests = 0;
  std::vector<platform::Duration> arrivals;
  // Null until a state is shared; until then the groups above and the password in the options are
  // all there is.
  std::shared_ptr<ServiceState> state;

  // The groups with the device's own values over them.
  ServiceGroups View() const {
    // Works on a copy, so the device's values hide the stored ones in the result without
    // overwriting them.
    ServiceGroups view = groups;
    if (state) state->Read(view);
    return view;
  }

  // The map is ordered, so the values come out sorted by id, whatever their order in the request.
  std::string GroupXml(const std::string& name, const std::map<std::string, std::string>& values) const {
    std::string out = "<Group id=\"nwcp:" + name + "\">";
    for (const auto& [id, value] : values) out += "<d id=\"nwcp:" + id + "\">" + Escape(value) + "</d>";
    return out + "</Group>";
  }

  // Each row follows the order of the names array: the first reads as WlanType 0, SSID OlvexNet,
  // Channel 6, SecurityType 2 and SignalLevel 3. The index attribute counts from 1.
  std::string SsidList() const {
    const char* entries[][5] = {{"0", "OlvexNet", "6", "2", "3"}, {"1", "Guest", "11", "0", "1"}};
    std::string out = "<List id=\"nwcp:SSIDList\">";
    int index = 1;
    for (const auto& entry : entries) {
      out += "<Group id=\"nwcp:SSIDInfo\" index=\"" + std::to_string(index++) + "\">";
      const char* names[] = {"WlanType", "SSID", "Channel", "SecurityType", "SignalLevel"};
      for (int i = 0; i < 5; ++i) out += std::string("<d id=\"nwcp:") + names[i] + "\">" + entry[i] + "</d>";
      out += "</Group>";
    }
    return out + "</List>";
  }

  // Leaves the element open; the caller appends the groups and the closing tag. The default
  // namespace, the service's name with "-data" added, is the one in which Answer looks for the
  // Data of a SetDataRequest.
  std::string DataOpen() const {
    const std::string& ns = options.serviceNamespace;
    return "<Data xmlns=\"" + ns + "-data\" xmlns:nwcp=\"" + ns + "-data/nwcp\">";
  }
};

ConfigService::ConfigService(ServiceGroups groups, ServiceOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->groups = std::move(groups);
  impl_->options = std::move(options);
}
ConfigService::~ConfigService() = default;

// Replaces both the fault and what was left of an earlier count. With a count of 2, the next two
// requests get the fault and the third is answered normally.
void ConfigService::SetFault(ServiceFault fault, int count) {
  const std::lock_guard lock(impl_->mutex);
  impl_->fault = fault;
  impl_->faultCount = count;
}

void ConfigService::Share(std::shared_ptr<ServiceState> state) {
  const std::lock_guard lock(impl_->mutex);
  impl_->state = std::move(state);
}

void ConfigService::SetFraming(ServiceFraming framing) {
  const std::lock_guard lock(impl_->mutex);
  impl_->options.framing = framing;
}

ServiceFraming ConfigService::Framing() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->options.framing;
}

// Called once for each request that reaches the service. It records the request and its time even
// when there is no fault to hand out.
ServiceFault ConfigService::TakeFault() {
  const std::lock_guard lock(impl_->mutex);
  ++impl_->requests;
  impl_->arrivals.push_back(platform::Now());
  if (impl_->fault == ServiceFault::kNone || impl_->faultCount == 0) return ServiceFault::kNone;
  if (impl_->faultCount > 0) --impl_->faultCount;
  return impl_->fault;
}

void ConfigService::Release() {
  const std::lock_guard lock(impl_->mutex);
  impl_->isReleased = true;
  impl_->released.notify_all();
}

// The predicate covers both a release that came before the wait and a spurious wake-up. The wait
// is bounded, and the caller is not told whether the release or the time limit ended it.
void ConfigService::WaitReleased() {
  std::unique_lock lock(impl_->mutex);
  impl_->released.wait_for(lock, platform::RealDuration(std::chrono::minutes(5)), [&] { return impl_->isReleased; });
}

ServiceGroups ConfigService::Groups() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->View();
}

std::vector<std::string> ConfigService::Written() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->written;
}

int ConfigService::RequestCount() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<platform::Duration> ConfigService::RequestTimes() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->arrivals;
}

// A fault for a request that cannot be read, or when one is asked for.
static std::string FaultBody(const std::string& code, const std::string& subcode, const std::string& reason) {
  return "<soap:Fault><soap:Code><soap:Value>" + code + "</soap:Value><soap:Subcode><soap:Value>" + subcode +
         "</soap:Value></soap:Subcode></soap:Code><soap:Reason><soap:Text xml:lang=\"en\">" + reason +
         "</soap:Text></soap:Reason></soap:Fault>";
}

// Carries out the request first and applies the fault to the reply afterwards, so a SetDataRequest
// answered with "The device is busy" has still stored its values. Failures inside the try block
// all end in the same catch, which empties the body; the value thrown does not matter.
std::string ConfigService::Answer(const std::string& request, bool addressing, ServiceFault fault) {
  const std::string& ns = impl_->options.serviceNamespace;
  std::string messageId, action, body;
  std::string responseAction = "/GetDataResponse";
  try {
    Poco::XML::DOMParser parser;
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
    const Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(request);
    Poco::XML::Element* envelope = document->documentElement();
    if (!envelope || envelope->localName() != "Envelope" || envelope->namespaceURI() != kSoap) throw 1;
    // Read before the body is examined, so that a fault about an unreadable body can still name
    // its request. Without a MessageID, the reply carries an empty RelatesTo.
    if (Poco::XML::Element* id = Child(Child(envelope, kSoap, "Header"), kAddressing, "MessageID")) {
      messageId = id->innerText();
    }
    Poco::XML::Element* soapBody = Child(envelope, kSoap, "Body");
    // Held to the end of the try block, so the groups of one request are read or written as a
    // unit. The view is taken once, before any write, and does not show what this request changes.
    const std::lock_guard lock(impl_->mutex);
    const ServiceGroups view = impl_->View();
    if (Poco::XML::Element* get = Child(soapBody, ns.c_str(), "GetDataRequest")) {
      body = "<wec:GetDataResponse>" + impl_->DataOpen();
      for (Poco::XML::Element* name : Children(Child(get, ns.c_str(), "RequestedDataSet"))) {
        const std::string group = WithoutPrefix(name->innerText());
        // The list is not among the stored groups and is built on request. A name that is neither
        // this nor a known group is left out of the reply without a fault.
        if (group == "SSIDList") {
          body += impl_->SsidList();
        } else if (const auto found = view.find(group); found != view.end()) {
          body += impl_->GroupXml(group, found->second);
        }
      }
      body += "</Data></wec:GetDataResponse>";
    } else if (Poco::XML::Element* set = Child(soapBody, ns.c_str(), "SetDataRequest")) {
      responseAction = "/SetDataResponse";
      Poco::XML::Element* data = Child(set, (ns + "-data").c_str(), "Data");
      if (!data) throw 1;
      std::string written = "<Data>";
      body = "<wec:SetDataResponse>" + impl_->DataOpen();
      for (Poco::XML::Element* group : Children(data)) {
        const std::string name = WithoutPrefix(group->getAttribute("id"));
        std::map<std::string, std::string> values;
        for (Poco::XML::Element* value : Children(group))
          values[WithoutPrefix(value->getAttribute("id"))] = value->innerText();
        // Recorded for every group, also for those below that are answered without being stored.
        // The record joins the list only once all groups have been handled.
        written += impl_->GroupXml(name, values);
        std::map<std::string, std::string> reply;
        if (name == "AUTHENTICATIONDataInfo") {
          // No password at all differs from an empty one. An empty one is matched by the MD5 of
          // the MAC text alone, while with none the result is "0" whatever was sent. The reply
          // holds only the result, never the digest.
          const std::optional<std::string> password =
              impl_->state ? impl_->state->Password() : std::optional(impl_->options.password);
          std::string macText;
          if (const auto group = view.find("AUTHENTICATIONDataInfo"); group != view.end()) {
            if (const auto mac = group->second.find("MACAddress"); mac != group->second.end()) macText = mac->second;
          }
          const std::string expected = layout::Md5Hex(password.value_or("") + macText);
          reply["AdminLockAuthResult"] = password && values["AdminPassword"] == expected ? "1" : "0";
        } else if (name == "SSIDScan") {
          reply["SSIDScan"] = "1";
        } else {
          // Merges by id: values that the request does not name stay as they were, and a group not
          // seen before is created. The shared state gets just the values that were sent.
          for (const auto& [id, value] : values) impl_->groups[name][id] = value;
          if (impl_->state) impl_->state->Write(name, values);
          reply = values;
        }
        body += impl_->GroupXml(name, reply);
      }
      impl_->written.push_back(written + "</Data>");
      body += "</Data></wec:SetDataResponse>";
    } else {
      throw 1;
    }
  } catch (...) {
    body.clear();
  }
  // Both kinds of request start the body with text, so an empty one means that something was
  // thrown. This comes first, so an unreadable request is reported as such even when another fault
  // is set.
  if (body.empty()) {
    body = FaultBody("soap:Sender", "wec:InvalidRequest", "The request cannot be read");
  } else if (fault == ServiceFault::kReceiverFault || fault == ServiceFault::kStatus500) {
    body = FaultBody("soap:Receiver", "wec:Busy", "The device is busy");
  } else if (fault == ServiceFault::kSenderFault) {
    body = FaultBody("soap:Sender", "wec:InvalidArgs", "The request was refused");
  }
  const bool isFault = body.starts_with("<soap:Fault>");
  if (fault == ServiceFault::kWrongRelatesTo) messageId = "urn:uuid:00000000-0000-4000-8000-000000000000";

  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + std::string(kSoap) + "\"";
  if (addressing) out += " xmlns:wsa=\"" + std::string(kAddressing) + "\"";
  out += " xmlns:wec=\"" + ns + "\">";
  if (addressing) {
    out += "<soap:Header><wsa:To>" + std::string(kAnonymous) + "</wsa:To><wsa:Action>" +
           (isFault ? std::string(kAddressing) + "/fault" : ns + responseAction) + "</wsa:Action><wsa:RelatesTo>" +
           Escape(messageId) + "</wsa:RelatesTo></soap:Header>";
  }
  out += "<soap:Body>" + body + "</soap:Body></soap:Envelope>";
  // The message id is escaped and cannot contain this tag, so the first match is the real body. As
  // an XML comment, the filler makes the reply huge but leaves it well-formed.
  if (fault == ServiceFault::kOversize)
    out.insert(out.find("<soap:Body>"), "<!--" + std::string(kOversize, 'x') + "-->");
  return out;
}

class ConfigServiceServer::Impl {
 public:
  // What the handlers share with the server. Stopping the server ends its connections but waits for no handler, and
  // one may yet begin on a request read just before, when the service that it would ask may be gone.
  struct Life {
    std::mutex mutex;
    std::condition_variable idle;
    int answering = 0;   // handlers that may reach the service; the server waits for these before it goes
    bool ended = false;  // once set, a request is refused without the service
  };

  class Handler : public Poco::Net::HTTPRequestHandler {
   public:
    Handler(ConfigService& service, std::shared_ptr<Life> life) : service_(service), life_(std::move(life)) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
      {
        // The check and the count share one lock. Were they apart, the destructor could find
        // nobody answering in between and let the service go while this handler went on to use it.
        const std::lock_guard lock(life_->mutex);
        if (life_->ended) {
          response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
          response.setContentLength(0);
          response.send();
          return;
        }
        ++life_->answering;
      }
      // Created after the increment that it undoes, and outside the locked block, because its
      // destructor takes the same mutex. The count also drops when Answer throws.
      const Answering answering(*life_);
      Answer(request, response);
    }

   private:
    class Answering {
     public:
      explicit Answering(Life& life) : life_(life) {}
      ~Answering() {
        const std::lock_guard lock(life_.mutex);
        if (--life_.answering == 0) life_.idle.notify_all();
      }
      Answering(const Answering&) = delete;
      Answering& operator=(const Answering&) = delete;

     private:
      Life& life_;
    };

    // The fault is taken before the method and path are checked, so a request that ends in 404 is
    // counted and uses up one fault as well.
    void Answer(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
      std::string body;
      Poco::StreamCopier::copyToString(request.stream(), body);
      const ServiceFault fault = service_.TakeFault();
      if (request.getMethod() != "POST" || request.getURI() != "/Olvex_WS_Config") {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
        response.setContentLength(0);
        response.send();
        return;
      }
      // Nothing is sent: the handler holds its thread until the release or the time limit, then
      // returns without a response.
      if (fault == ServiceFault::kSilent) {
        service_.WaitReleased();
        return;
      }
      const std::string answer = service_.Answer(body, true, fault);
      if (fault == ServiceFault::kStatus500)
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
      response.setContentType(fault == ServiceFault::kCharset ? "application/soap+xml; charset=utf-8"
                                                              : "application/soap+xml");
      // With kUntilClose, neither a length nor chunks mark the end of the reply; only closing the
      // connection does. The headers must be complete before send, which writes them out.
      response.setKeepAlive(false);
      switch (service_.Framing()) {
        case ServiceFraming::kLength: response.setContentLength(static_cast<std::streamsize>(answer.size())); break;
        case ServiceFraming::kChunked: response.setChunkedTransferEncoding(true); break;
        case ServiceFraming::kUntilClose: break;
      }
      std::ostream& out = response.send();
      // Several writes, so that chunks and reads split the document.
      for (std::size_t at = 0; at < answer.size(); at += 700) out << answer.substr(at, 700) << std::flush;
    }

    ConfigService& service_;
    const std::shared_ptr<Life> life_;
  };

  class Factory : public Poco::Net::HTTPRequestHandlerFactory {
   public:
    Factory(ConfigService& service, std::shared_ptr<Life> life) : service_(service), life_(std::move(life)) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
      // The HTTP server takes ownership of the handler and deletes it after the request.
      return new Handler(service_, life_);
    }

   private:
    ConfigService& service_;
    const std::shared_ptr<Life> life_;
  };

  // The library's own message says only "Net Exception": the address, the port and the system's reason say what went
  // wrong.
  static Poco::Net::ServerSocket Listening(const std::string& address, std::uint16_t port) {
    try {
      return Poco::Net::ServerSocket(Poco::Net::SocketAddress(address, port));
    } catch (const Poco::Exception& error) {
      // A positive code is taken as an errno value and put into words; otherwise the exception's
      // own text is used.
      const std::string reason = error.code() > 0 ? std::strerror(error.code()) : error.displayText();
      throw std::runtime_error("no configuration service on " + address + " port " + std::to_string(port) + ": " +
                               reason);
    }
  }

  // Members are initialized in the order of their declaration, so life_ must stay declared before
  // server_ for the factory to get a valid pointer. If the port cannot be bound, Listening throws
  // before a server exists.
  Impl(ConfigService& service, std::uint16_t port, const std::string& address)
      : service_(service),
        server_(new Factory(service, life_), Listening(address, port), new Poco::Net::HTTPServerParams) {
    server_.start();
  }
  // The release comes first, or a handler held by the silent fault would keep the wait below going
  // until its time limit. Waiting gives up the lock, so handlers can count themselves out. One
  // that begins later finds ended set and answers 503; its shared pointer keeps Life alive for
  // that.
  ~Impl() {
    service_.Release();
    server_.stopAll(true);
    std::unique_lock lock(life_->mutex);
    life_->ended = true;
    life_->idle.wait(lock, [&] { return life_->answering == 0; });
  }

 private:
  // Not owned: the service must outlive this object, whose destructor still calls it.
  ConfigService& service_;
  const std::shared_ptr<Life> life_ = std::make_shared<Life>();
  Poco::Net::HTTPServer server_;
};

ConfigServiceServer::ConfigServiceServer(ConfigService& service, std::uint16_t port, const std::string& address)
    : impl_(std::make_unique<Impl>(service, port, address)) {}
// Destroying Impl runs the shutdown above, so this blocks until the last handler using the service
// has finished.
ConfigServiceServer::~ConfigServiceServer() = default;

}  // namespace sim
