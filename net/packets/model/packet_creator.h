// The codec registry and the packet creator, which holds one codec per protocol of the loaded definitions.
#pragma once

#include <map>
#include <shared_mutex>
#include <string>

#include "net/packets/model/packet.h"

namespace kvg {

class CProtocolBehaviorFactory {
 public:
  class Creator {
   public:
    virtual IProtocolBehavior* operator()() const = 0;
    virtual ~Creator() = default;
  };

  static CProtocolBehaviorFactory& Get();
  KVERR Register(const std::string& name, const Creator& creator);
  KVERR Create(const std::string& name, IProtocolBehavior*& behavior) const;

 private:
  std::map<std::string, const Creator*> creators_;
};

template <class Behavior>
KVERR RegisterBehavior(const char* name) {
  struct Made final : CProtocolBehaviorFactory::Creator {
    IProtocolBehavior* operator()() const override { return new Behavior; }
  };
  static const Made creator;
  return CProtocolBehaviorFactory::Get().Register(name, creator);
}

class CKVPacketCreator {
 public:
  static CKVPacketCreator& Get();

  KVERR Load(const std::string& definitions);
  KVERR Unload();
  KVERR Create(const std::string& name, IKVPacket*& packet) const;
  KVERR Create(const IKVPacket& source, IKVPacket*& copy) const;
  KVERR CreateFromBinary(const std::string& bytes, IKVPacket*& packet, KV_PRIVACY_MODE mode,
                         const std::string* key) const;
  KVERR GetPort(const std::string& protocol, std::uint16_t& port) const;
  KVERR GetSupportIP(const std::string& protocol, bool& ipv4, bool& ipv6) const;
  KVERR GetCommandFromKeyName(const std::string& keyName, const std::string& protocol, std::string& command) const;

 private:
  KVERR ParseXml(PXP_Parser& parser);
  KVERR AddSupportProtocol(const std::string& name);
  BehaviorPtr Find(const std::string& protocol) const;

  std::map<std::string, BehaviorPtr> behaviors_;
  mutable std::shared_mutex lock_;
};

}  // namespace kvg
