#include "net/packets/model/packet_creator.h"

#include <cstring>
#include <mutex>

#include "net/base/api/pxp_parser.h"
#include "net/packets/log/kv_log.h"

namespace kvg {
namespace {

class DefinitionInput final : public pxp::MarkedInput {
 public:
  explicit DefinitionInput(const std::string& text) : text_(text) {}

 private:
  std::int32_t ReadSource(void* buffer, std::int32_t size) override {
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), text_.size() - position_);
    std::memcpy(buffer, text_.data() + position_, count);
    position_ += count;
    return static_cast<std::int32_t>(count);
  }

  const std::string& text_;
  std::size_t position_ = 0;
};

}  // namespace

CProtocolBehaviorFactory& CProtocolBehaviorFactory::Get() {
  static CProtocolBehaviorFactory factory;
  return factory;
}

KVERR CProtocolBehaviorFactory::Register(const std::string& name, const Creator& creator) {
  if (!creators_.emplace(name, &creator).second) {
    LogError("Register", KVERR_INVALID_PARAM, "%s ALREADY EXISTS!", name);
    return KVERR_INVALID_PARAM;
  }
  return KVERR_SUCCESS;
}

KVERR CProtocolBehaviorFactory::Create(const std::string& name, IProtocolBehavior*& behavior) const {
  const auto found = creators_.find(name);
  if (found == creators_.end()) return KVERR_INVALID_PARAM;
  try {
    behavior = (*found->second)();
  } catch (const std::bad_alloc& failure) {
    LogError("Create", KVERR_NO_MEMORY, "FAILED TO NEW ProtocolBehavior! %s", std::string(failure.what()));
    return KVERR_NO_MEMORY;
  }
  return KVERR_SUCCESS;
}

CKVPacketCreator& CKVPacketCreator::Get() {
  static CKVPacketCreator creator;
  return creator;
}

KVERR CKVPacketCreator::Load(const std::string& definitions) {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("Load", result);
  PXP_Parser parser;
  DefinitionInput input(definitions);
  if (!parser.initialize(pxp::kDocumentLimits) || !parser.setInput(&input)) {
    LogError("Load", KVERR_PROTOCOL_PARSER, "PXP:%?i", static_cast<int>(parser.getError()));
    return result = KVERR_PROTOCOL_PARSER;
  }
  return result = ParseXml(parser);
}

KVERR CKVPacketCreator::ParseXml(PXP_Parser& parser) {
  int depth = 0;
  for (;;) {
    switch (parser.next()) {
      case PXP_EVENT_ERROR:
        LogError("parseXML", KVERR_PROTOCOL_PARSER, "PXP:%?i", static_cast<int>(parser.getError()));
        return KVERR_PROTOCOL_PARSER;
      case PXP_END_DOCUMENT: return KVERR_SUCCESS;
      case PXP_END_TAG: --depth; break;
      case PXP_START_TAG: {
        const std::string name = parser.getLocalName() ? parser.getLocalName() : "";
        if (++depth == 1 && name != "PacketFormat") {
          LogError("parseXML", KVERR_PROTOCOL_FORMAT, "%s IS NOT PACKETFORMAT!", name);
          return KVERR_PROTOCOL_FORMAT;
        }
        if (depth == 2) {
          if (const KVERR code = AddSupportProtocol(name); code != KVERR_SUCCESS) return code;
          BehaviorPtr behavior = Find(name);
          if (!behavior) return KVERR_PROTOCOL_NOT_SUPPORT;
          if (const KVERR code = behavior->ParseXMLElement(parser); code != KVERR_SUCCESS) return code;
          depth = 1;
        }
        break;
      }
      default: break;
    }
  }
}

KVERR CKVPacketCreator::AddSupportProtocol(const std::string& name) {
  const std::unique_lock lock(lock_);
  if (behaviors_.contains(name)) return KVERR_SUCCESS;
  IProtocolBehavior* made = nullptr;
  if (const KVERR code = CProtocolBehaviorFactory::Get().Create(name, made); code != KVERR_SUCCESS) return code;
  behaviors_.emplace(name, BehaviorPtr(made));
  return KVERR_SUCCESS;
}

BehaviorPtr CKVPacketCreator::Find(const std::string& protocol) const {
  const std::shared_lock lock(lock_);
  const auto found = behaviors_.find(protocol);
  return found == behaviors_.end() ? BehaviorPtr() : found->second;
}

KVERR CKVPacketCreator::Unload() {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("Unload", result, true);
  const std::unique_lock lock(lock_);
  behaviors_.clear();
  return result = KVERR_SUCCESS;
}

KVERR CKVPacketCreator::Create(const std::string& name, IKVPacket*& packet) const {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("Create", result);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return result = KVERR_INVALID_PARAM;
  const BehaviorPtr behavior = Find(name.substr(0, dot));
  if (!behavior) return result = KVERR_PROTOCOL_NOT_SUPPORT;
  std::unique_ptr<CPacket> made;
  try {
    made = std::make_unique<CPacket>(behavior);
  } catch (const std::bad_alloc& failure) {
    LogError("Create", KVERR_NO_MEMORY, "FAILED TO new CPacket(spBehavior)! %s", std::string(failure.what()));
    return result = KVERR_NO_MEMORY;
  }
  if (const KVERR code = made->Init(name.substr(dot + 1)); code != KVERR_SUCCESS) return result = code;
  packet = made.release();
  return result = KVERR_SUCCESS;
}

KVERR CKVPacketCreator::Create(const IKVPacket& source, IKVPacket*& copy) const {
  const auto* ours = dynamic_cast<const CPacket*>(&source);
  if (!ours) return KVERR_INVALID_PARAM;
  try {
    copy = new CPacket(*ours);
  } catch (const std::bad_alloc& failure) {
    LogError("Create", KVERR_NO_MEMORY, "FAILED TO new CPacket(*pSrcPacket)! %s", std::string(failure.what()));
    return KVERR_NO_MEMORY;
  }
  return KVERR_SUCCESS;
}

KVERR CKVPacketCreator::CreateFromBinary(const std::string& bytes, IKVPacket*& packet, KV_PRIVACY_MODE mode,
                                         const std::string* key) const {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("CreateFromBinary", result);
  const std::shared_lock lock(lock_);
  KVERR remembered = KVERR_ERROR;
  for (const auto& [name, behavior] : behaviors_) {
    std::unique_ptr<CPacket> made;
    try {
      made = std::make_unique<CPacket>(behavior);
    } catch (const std::bad_alloc& failure) {
      LogError("CreateFromBinary", KVERR_NO_MEMORY, "FAILED TO new CPacket(it->second)! %s",
               std::string(failure.what()));
      return result = KVERR_NO_MEMORY;
    }
    const KVERR code = behavior->DecodePacket(bytes, *made, mode, key);
    if (code == KVERR_SUCCESS) {
      packet = made.release();
      return result = KVERR_SUCCESS;
    }
    if (code == KVERR_PROTOCOL_FORMAT || (code == KVERR_PROTOCOL_MOREDATA && remembered == KVERR_ERROR)) {
      remembered = code;
    }
  }
  return result = remembered;
}

KVERR CKVPacketCreator::GetPort(const std::string& protocol, std::uint16_t& port) const {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("GetPort", result);
  const BehaviorPtr behavior = Find(protocol);
  return result = behavior ? behavior->GetDefaultPort(port) : KVERR_PROTOCOL_NOT_SUPPORT;
}

KVERR CKVPacketCreator::GetSupportIP(const std::string& protocol, bool& ipv4, bool& ipv6) const {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("GetSupportIP", result);
  const BehaviorPtr behavior = Find(protocol);
  if (!behavior) return result = KVERR_PROTOCOL_NOT_SUPPORT;
  if (const KVERR code = behavior->IsSupportIPv4(ipv4); code != KVERR_SUCCESS) return result = code;
  return result = behavior->IsSupportIPv6(ipv6);
}

KVERR CKVPacketCreator::GetCommandFromKeyName(const std::string& keyName, const std::string& protocol,
                                              std::string& command) const {
  const BehaviorPtr behavior = Find(protocol);
  if (!behavior) return KVERR_INVALID_PARAM;
  std::string found;
  if (behavior->GetCommandFromKeyName(keyName, found) != KVERR_SUCCESS) return KVERR_INVALID_PARAM;
  command = std::move(found);
  return KVERR_SUCCESS;
}

}  // namespace kvg
