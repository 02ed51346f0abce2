// Ports: where an operator's workers send and receive datagrams, made from a port address such as
// "UDP:192.0.2.10:161" by the registered port type.
#pragma once

#include <Poco/SharedPtr.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "net/packets/api/kvg.h"

namespace kvg {

using KV_PORT_CAPABILITY = std::int32_t;
inline constexpr KV_PORT_CAPABILITY KV_PORT_CAPABILITY_RESEND = 0;  // A request may be sent again after a time-out.

// The worker asks IsUnicast once, when it is constructed, so a port's answer must stay the same
// for its whole life.
class IKVPort {
 public:
  virtual ~IKVPort() = default;
  virtual KVERR IsUnicast(bool& unicast) const = 0;
  // A port may take only part of the bytes: the worker calls again with the rest until all are
  // out, and treats a success with nothing sent as busy.
  virtual KVERR Send(const std::string& bytes, std::uint32_t& sent) = 0;
  virtual KVERR Receive(std::string& bytes, std::string* source) = 0;
  virtual void Stop() = 0;
  virtual bool IsStop() = 0;
  virtual KVERR SetTimeout(std::int32_t milliseconds) { return (void)milliseconds, KVERR_SUCCESS; }
  virtual KVERR GetPortCapability(KV_PORT_CAPABILITY capability, bool& supported) = 0;
  // The time-out the port was made with, in milliseconds.
  virtual std::int32_t InitialTimeout() const { return 0; }
};

using PortPtr = std::shared_ptr<IKVPort>;
using PortList = std::list<PortPtr>;

class CKVPortCreator {
 public:
  class IPortCreate {
   public:
    // Both bounds are inclusive. The atomic value lets one thread read an option while another
    // sets it; it also makes the struct uncopyable, so map entries are built in place.
    struct COptVal {
      std::atomic<std::int32_t> value;
      std::int32_t minimum, maximum;
    };
    using OptionMap = std::map<std::string, COptVal>;

    virtual KVERR Initialize() = 0;
    virtual KVERR Terminate() = 0;
    virtual PortList operator()(const std::string& destination, bool unicast) const = 0;
    virtual KVERR Enum(std::list<std::string>& names) const = 0;
    virtual ~IPortCreate() = default;
    virtual OptionMap& getOptionMap() const = 0;

    KVERR SetOption(const std::string& name, std::int32_t value);
    KVERR GetOption(const std::string& name, std::int32_t& value) const;
  };

  static CKVPortCreator& Get();
  KVERR Register(const std::string& name, IPortCreate& type);
  KVERR Initialize();
  KVERR Terminate();
  KVERR SetOption(const std::string& name, std::int32_t value);
  KVERR GetOption(const std::string& name, std::int32_t& value) const;
  KVERR Enum(const std::string& type, std::list<std::string>& names) const;
  // The text before the first colon picks the type, the rest goes to that type. Success can come
  // with an empty list, so a caller that needs a port must check for one.
  KVERR Create(const std::string& address, PortList& ports, bool unicast) const;

 private:
  IPortCreate* Find(const std::string& name, std::string& rest) const;

  // Borrowed pointers: a registered type must outlive every use of the creator.
  std::map<std::string, IPortCreate*> types_;
};

}  // namespace kvg
