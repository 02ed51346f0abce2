// NetStreamKit as a client outside the suite sees it: the bundle loaded by its path, its functions looked up by
// name, and what a client reads out of the reply documents.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/streamkit/api/netstreamkit.h"

namespace kit_test {

// The maker's enterprise number, as the build gave it to the packet definitions.
inline const std::string kEnterprise = "1.3.6.1.4.1." + std::to_string(OLVEX_ENTERPRISE_NUMBER);

class Kit {
 public:
  // The bundle, loaded once per process; throws when it or one of its functions is missing.
  static const Kit& Get();

#define KIT_ENTRY(name) decltype(&::name) name = nullptr
  KIT_ENTRY(OVCreateStream);
  KIT_ENTRY(OVDeleteStream);
  KIT_ENTRY(OVInitialize);
  KIT_ENTRY(OVTerminate);
  KIT_ENTRY(OVCreateDeviceHandle);
  KIT_ENTRY(OVDeleteDeviceHandle);
  KIT_ENTRY(OVSetDeviceHandleSetting);
  KIT_ENTRY(OVGetDeviceCapability);
  KIT_ENTRY(OVSendStream);
  KIT_ENTRY(OVRecvStream);
  KIT_ENTRY(OVSendRecvStream);
  KIT_ENTRY(OVGetRecvStatus);
  KIT_ENTRY(OVGetRecvDataSize);
  KIT_ENTRY(OVRecvCancel);
  KIT_ENTRY(OVDeleteBuffer);
  KIT_ENTRY(OVSetProbeMode);
  KIT_ENTRY(OVGetDeviceInfoCollection);
  KIT_ENTRY(OVGetDeviceHandleSetting);
  KIT_ENTRY(OVProbe);
  KIT_ENTRY(OVStopProbe);
  KIT_ENTRY(OVFindFirst);
  KIT_ENTRY(OVFindNext);
  KIT_ENTRY(OVClean);
  KIT_ENTRY(OVCreateMIMEUtil);
  KIT_ENTRY(OVDeleteMIMEUtil);
  KIT_ENTRY(OVMIMEAdd);
  KIT_ENTRY(OVMIMEEncode);
  KIT_ENTRY(OVMIMEJoinData);
  KIT_ENTRY(OVMIMEGetData);
  KIT_ENTRY(OVMIMEDecode);
  KIT_ENTRY(OVMIMESplitData);
  KIT_ENTRY(OVMIMEDeleteBuffer);
#undef KIT_ENTRY

 private:
  Kit();
};

// An initialised stream, terminated and deleted when this goes.
class Stream {
 public:
  Stream();
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  void* Get() const { return stream_; }

  // A device handle for the address; the settings document may be empty.
  std::intptr_t Open(const std::string& address, const std::string& settings = "") const;
  std::string Capability(std::intptr_t vh) const;

  struct Reply {
    int result;
    std::string text;  // The whole reply: the XML, and in MIME form the items after it.
    bool released;     // OVDeleteBuffer nulled the pointer to the reply.
  };
  // One request and its reply through OVSendRecvStream; the reply buffer is given back.
  Reply Exchange(std::intptr_t vh, const std::string& request) const;

 private:
  void* stream_;
};

// A direct request: one Group per record of key=value pairs, each Group's text its value (none when empty).
struct Record {
  std::string oid;
  std::string type;
  std::string rtype;
  std::string value;
};
std::string DirectRequest(const std::vector<Record>& records, bool mimeReply = false);
// A table request for named values of the device's definitions.
std::string TableRequest(const std::vector<std::string>& names);

// The text of the first element of that name, or nothing.
std::string ElementText(const std::string& document, const std::string& name);

// One Group or d element of a reply: its attributes and text.
struct Element {
  std::map<std::string, std::string> attributes;
  std::string text;
};
std::vector<Element> Elements(const std::string& document, const std::string& name);

// A request document in MIME form: the XML, then the items as one multipart text.
std::string JoinedWithItems(const std::string& xml, const std::map<std::string, std::string>& items);

// The items of a reply in MIME form, by id.
std::map<std::string, std::string> MimeItems(const std::string& reply);

}  // namespace kit_test
