// OVPC: a 14-byte header and the data fields of the reply's definition, big-endian, over UDP port 3289.

#include <Poco/SharedPtr.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "net/packets/log/kv_log.h"
#include "net/packets/model/definitions.h"
#include "net/packets/model/packet_creator.h"
#include "platform/core/api/bytes.h"

namespace kvg {
namespace {

constexpr const char* PROTOCOL_NAME_OVPC = "OVPC";
constexpr std::string_view PROTOCOL_ID_OLVEX = "OLVEX";
constexpr std::string_view kPacketTypes = "PIQSCNpiqscn*";
constexpr std::size_t kHeaderSize = 14;
constexpr int kLengthString = 500;  // Starts with its own 2-byte length.
constexpr int kNullString = 501;    // Runs to the end of the datagram.
constexpr int kLongestField = 502;

constexpr const char* OVPC_PROTOCOLID = "ProtocolID";
constexpr const char* OVPC_PACKETTYPE = "PacketType";
constexpr const char* OVPC_DEVICETYPE = "DeviceType";
constexpr const char* OVPC_DEVICENUMBER = "DeviceNumber";
constexpr const char* OVPC_FUNCTION = "Function";
constexpr const char* OVPC_RESULT = "Result";
constexpr const char* OVPC_DATALENGTH = "DataLength";

struct SHeaderFieldOVPC {
  const char* name;
  std::uint32_t size;
  const char* typeName;
};

constexpr SHeaderFieldOVPC HEADER_FIELDS_INFO[] = {
    {OVPC_PROTOCOLID, 5, "String"}, {OVPC_PACKETTYPE, 1, "Byte"}, {OVPC_DEVICETYPE, 1, "Byte"},
    {OVPC_DEVICENUMBER, 1, "Byte"}, {OVPC_FUNCTION, 2, "UShort"}, {OVPC_RESULT, 2, "UShort"},
    {OVPC_DATALENGTH, 2, "UShort"},
};

struct SOVPCField {
  std::string name, sizeField, counterField;
  bool hasResult = false;
  std::uint16_t result = 0;
  std::string version;
  std::int32_t size = 0;
  std::string type;
};

struct SOVPCCommand {
  std::uint8_t deviceType = 0;
  std::uint16_t function = 0;
  char packetType = 0;
  std::vector<Poco::SharedPtr<SOVPCField>> fields;
};

using CommandKey = std::uint32_t;

CommandKey MakeKey(std::uint8_t deviceType, std::uint16_t function, char packetType) {
  return std::uint32_t{deviceType} << 24 | std::uint32_t{static_cast<std::uint8_t>(function)} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(function >> 8)} << 8 | static_cast<std::uint8_t>(packetType);
}

bool IsPacketType(char letter) { return letter != 0 && kPacketTypes.find(letter) != std::string_view::npos; }

class COVPCBehavior final : public IProtocolBehavior {
 public:
  KVERR GetDefaultPort(std::uint16_t& port) const override { return port = 3289, KVERR_SUCCESS; }
  KVERR IsSupportIPv4(bool& supported) const override { return supported = true, KVERR_SUCCESS; }
  KVERR IsSupportIPv6(bool& supported) const override { return supported = false, KVERR_SUCCESS; }
  KVERR GetName(std::string& name) const override { return name = PROTOCOL_NAME_OVPC, KVERR_SUCCESS; }

  KVERR ParseXMLElement(PXP_Parser& parser) override {
    std::uint8_t deviceType = 0;
    std::uint16_t function = 0;
    std::vector<SOVPCCommand*> commands;
    std::vector<Poco::SharedPtr<SOVPCField>> fields;
    return ReadSection(
        parser,
        [&](const std::string& name, int depth) {
          if (depth == 1 && name == "Function") return ReadFunction(parser, deviceType, function);
          if (depth == 2 && name == "Command") return ReadCommand(parser, deviceType, function, commands);
          if (depth == 2 && name == "Field") return ReadField(parser, fields);
          return KVERR_PROTOCOL_FORMAT;
        },
        [&](int depth) {
          if (depth != 1) return;
          for (SOVPCCommand* command : commands) command->fields = fields;
          commands.clear();
          fields.clear();
        });
  }

  KVERR InitPacket(const std::string& command, CPacket& packet) const override {
    const auto* const found = FindCommand(byName_, command);
    if (!found) return KVERR_INVALID_PARAM;
    const SOVPCCommand& definition = **found;
    if (const KVERR code = MakeHeader(packet, definition); code != KVERR_SUCCESS) return code;
    return MakeBody(packet, definition, 0);
  }

  KVERR EncodePacket(const CPacket& packet, std::string& out, KV_PRIVACY_MODE, const std::string*) const override {
    out.clear();
    std::list<std::string> names;
    packet.EnumFields(names);
    for (const std::string& name : names) {
      std::string value;
      if (const KVERR code = packet.GetField(name, value); code != KVERR_SUCCESS) return code;
      out += value;
    }
    return KVERR_SUCCESS;
  }

  KVERR DecodePacket(const std::string& data, CPacket& packet, KV_PRIVACY_MODE, const std::string*) const override {
    platform::ByteReader in(platform::AsBytes(data));
    if (!PROTOCOL_ID_OLVEX.starts_with(platform::AsText(in.Upto(PROTOCOL_ID_OLVEX.size())))) {
      return KVERR_INVALID_PARAM;
    }
    if (in.AtEnd()) return KVERR_PROTOCOL_MOREDATA;
    const auto packetType = static_cast<char>(in.U8());
    if (!IsPacketType(packetType)) return KVERR_INVALID_PARAM;
    const std::uint8_t deviceType = in.U8();
    in.Skip(1);  // the device number
    const std::uint16_t function = in.U16();
    const std::uint16_t result = in.U16();
    const std::uint16_t dataLength = in.U16();
    if (in.Overran() || in.Remaining() < dataLength) return KVERR_PROTOCOL_MOREDATA;

    const auto found = byKey_.find(MakeKey(deviceType, function, packetType));
    if (found == byKey_.end()) {
      LogError("DecodePacket", KVERR_PROTOCOL_FORMAT, "NO CORRESPONDING FORMAT DATA! %?i,%?i,%?i", int{deviceType},
               int{function}, int{static_cast<unsigned char>(packetType)});
      return KVERR_PROTOCOL_FORMAT;
    }
    const SOVPCCommand& definition = *found->second;
    if (const KVERR code = MakeHeader(packet, definition); code != KVERR_SUCCESS) return code;
    if (const KVERR code = MakeBody(packet, definition, result); code != KVERR_SUCCESS) return code;

    in.Seek(0);
    for (const SHeaderFieldOVPC& row : HEADER_FIELDS_INFO) {
      if (const KVERR code = packet.SetField(row.name, std::string(platform::AsText(in.Take(row.size))));
          code != KVERR_SUCCESS) {
        return code;
      }
    }
    // A field may be cut short by the end of the datagram; one that would begin past its end is a datagram cut short.
    bool cut = false;
    for (const auto& field : definition.fields) {
      if (field->hasResult && field->result != result) continue;
      if (cut) return KVERR_PROTOCOL_MOREDATA;
      std::size_t length = 0;
      if (field->size == 0) {
        std::int64_t value = 0;
        if (const KVERR code = packet.GetField(field->sizeField, value); code != KVERR_SUCCESS) return code;
        if (value < 0 || value > kLongestField) return KVERR_INVALID_PARAM;
        length = static_cast<std::size_t>(value);
      } else if (field->size == kLengthString) {
        // The field begins with its own length, which counts itself.
        platform::ByteReader peek = in;
        length = peek.U16();
        if (peek.Overran()) return KVERR_PROTOCOL_MOREDATA;
        if (length == 0) length = 2;
      } else if (field->size == kNullString) {
        length = in.Remaining();
      } else {
        length = static_cast<std::size_t>(field->size);
      }
      const platform::ByteSpan value = in.Upto(length);
      cut = value.size() < length;
      if (const KVERR code = packet.SetField(field->name, std::string(platform::AsText(value)));
          code != KVERR_SUCCESS) {
        return code;
      }
    }
    return KVERR_SUCCESS;
  }

  KVERR IsPaired(const IKVPacket& request, const IKVPacket& reply, bool& paired) const override {
    std::int64_t a = 0, b = 0;
    if (const KVERR code = request.GetField(OVPC_PACKETTYPE, a); code != KVERR_SUCCESS) return code;
    if (const KVERR code = reply.GetField(OVPC_PACKETTYPE, b); code != KVERR_SUCCESS) return code;
    const auto lower = [](std::int64_t letter) {
      const char c = static_cast<char>(letter & 0xFF);
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if ((a & 0xFF) == (b & 0xFF) || lower(a) != lower(b)) return paired = false, KVERR_SUCCESS;
    // The device type belongs to the command as much as the function does: 00-0000 and 02-0000 are two questions,
    // and a late or repeated answer to one must not be taken for the other's, whose fields it does not hold.
    std::int64_t functionA = 0, functionB = 0, typeA = 0, typeB = 0;
    if (const KVERR code = request.GetField(OVPC_FUNCTION, functionA); code != KVERR_SUCCESS) return code;
    if (const KVERR code = reply.GetField(OVPC_FUNCTION, functionB); code != KVERR_SUCCESS) return code;
    if (const KVERR code = request.GetField(OVPC_DEVICETYPE, typeA); code != KVERR_SUCCESS) return code;
    if (const KVERR code = reply.GetField(OVPC_DEVICETYPE, typeB); code != KVERR_SUCCESS) return code;
    paired = (functionA & 0xFFFF) == (functionB & 0xFFFF) && (typeA & 0xFF) == (typeB & 0xFF);
    return KVERR_SUCCESS;
  }

  KVERR GetInitialValue(KV_FIELD_TYPE type, std::string& value) const override {
    if ((type & ~KV_FIELD_TYPE_SIZE_MASK) != 0) {
      LogError("GetInitialValue", KVERR_NOT_SUPPORT, "%x IS'NT SUPPORTED!", static_cast<unsigned>(type));
      return KVERR_NOT_SUPPORT;
    }
    value.assign(type, '\0');
    return KVERR_SUCCESS;
  }

  KVERR GetNumericField(const CPacket& packet, const std::string& name, std::int64_t& value) const override {
    std::string bytes;
    if (const KVERR code = packet.GetField(name, bytes); code != KVERR_SUCCESS) return code;
    return CBinaryCoder::Decode(bytes, value, false);
  }

  KVERR SetNumericField(std::int64_t value, const std::string& name, CPacket& packet) const override {
    std::string bytes;
    if (const KVERR code = CBinaryCoder::Encode(value, bytes, false); code != KVERR_SUCCESS) return code;
    std::uint32_t maxSize = 0;
    bool fixed = false;
    if (const KVERR code = GetSizeConstraint(packet, name, maxSize, fixed); code != KVERR_SUCCESS) return code;
    if (bytes.size() > maxSize) return KVERR_OVERFLOW;
    if (fixed) bytes.insert(0, maxSize - bytes.size(), '\0');
    return packet.SetField(name, bytes);
  }

  KVERR GetSizeConstraint(const CPacket& packet, const std::string& name, std::uint32_t& maxSize,
                          bool& fixed) const override {
    KV_FIELD_TYPE type = 0;
    if (const KVERR code = packet.GetFieldType(name, type); code != KVERR_SUCCESS) return code;
    if (type != 0) {
      maxSize = type;
      fixed = type != kLengthString && type != kNullString;
      return KVERR_SUCCESS;
    }
    unsigned char deviceType = 0, packetType = 0;
    unsigned short function = 0;
    if (const KVERR code = packet.GetField(OVPC_DEVICETYPE, deviceType); code != KVERR_SUCCESS) return code;
    if (const KVERR code = packet.GetField(OVPC_PACKETTYPE, packetType); code != KVERR_SUCCESS) return code;
    if (const KVERR code = packet.GetField(OVPC_FUNCTION, function); code != KVERR_SUCCESS) return code;
    maxSize = kLongestField;
    fixed = false;
    if (const auto found = byKey_.find(MakeKey(deviceType, function, static_cast<char>(packetType)));
        found != byKey_.end()) {
      for (const auto& field : found->second->fields) {
        std::int32_t length = 0;
        if (field->name == name && packet.GetField32(field->sizeField, length) == KVERR_SUCCESS) {
          maxSize = static_cast<std::uint32_t>(length);
          fixed = true;
        }
      }
    }
    return KVERR_SUCCESS;
  }

  KVERR GetCommandFromKeyName(const std::string& keyName, std::string& command) const override {
    for (const auto& [name, definition] : byName_) {
      for (const auto& field : definition->fields) {
        if (field->name != keyName) continue;
        char text[32];
        std::snprintf(text, sizeof text, "OVPC.%02x-%04x%c", definition->deviceType, definition->function,
                      static_cast<char>(definition->packetType - 32));
        command = text;
        return KVERR_SUCCESS;
      }
    }
    return KVERR_INVALID_PARAM;
  }

  KVERR GetSeparateIndex(const CPacket&, std::list<std::int32_t>&, std::int32_t) const override {
    return KVERR_PROTOCOL_ERROR;
  }

 private:
  static KVERR MakeHeader(CPacket& packet, const SOVPCCommand& command) {
    for (const SHeaderFieldOVPC& row : HEADER_FIELDS_INFO) {
      if (const KVERR code = packet.AddField(row.name, row.size, row.typeName); code != KVERR_SUCCESS) return code;
    }
    KVERR code = packet.SetField(OVPC_PROTOCOLID, std::string(PROTOCOL_ID_OLVEX));
    if (code == KVERR_SUCCESS) code = packet.SetField(OVPC_PACKETTYPE, static_cast<unsigned char>(command.packetType));
    if (code == KVERR_SUCCESS) code = packet.SetField(OVPC_DEVICETYPE, command.deviceType);
    if (code == KVERR_SUCCESS && (command.packetType == 'P' || command.packetType == 'I')) {
      code = packet.SetField(OVPC_DEVICENUMBER, static_cast<unsigned char>(255));
    }
    if (code == KVERR_SUCCESS) code = packet.SetField(OVPC_FUNCTION, command.function);
    return code;
  }

  static KVERR MakeBody(CPacket& packet, const SOVPCCommand& command, std::uint16_t result) {
    for (const auto& field : command.fields) {
      if (field->hasResult && field->result != result) continue;
      const KVERR code = packet.AddField(field->name, static_cast<KV_FIELD_TYPE>(field->size), field->type);
      if (code != KVERR_SUCCESS) return code;
    }
    return KVERR_SUCCESS;
  }

  static KVERR ReadFunction(PXP_Parser& parser, std::uint8_t& deviceType, std::uint16_t& function) {
    bool hasType = false, hasFunction = false;
    const KVERR code = ForEachAttribute(parser, [&](const std::string& name, const std::string& value) {
      const auto number = ParseWhole(value, 16, 0, name == "deviceType" ? 0xFF : 0xFFFF);
      if ((name != "deviceType" && name != "function") || !number) {
        return RefuseAttribute("parseFunctionElement", name, value);
      }
      (name == "deviceType" ? hasType : hasFunction) = true;
      if (name == "deviceType") deviceType = static_cast<std::uint8_t>(*number);
      if (name == "function") function = static_cast<std::uint16_t>(*number);
      return KVERR_SUCCESS;
    });
    if (code != KVERR_SUCCESS) return code;
    if (!hasType) LogError("parseFunctionElement", KVERR_PROTOCOL_FORMAT, "NO DEVICETYPE COMMAND!");
    if (!hasFunction) LogError("parseFunctionElement", KVERR_PROTOCOL_FORMAT, "NO FUNCTION COMMAND!");
    return hasType && hasFunction ? KVERR_SUCCESS : KVERR_PROTOCOL_FORMAT;
  }

  KVERR ReadCommand(PXP_Parser& parser, std::uint8_t deviceType, std::uint16_t function,
                    std::vector<SOVPCCommand*>& commands) {
    auto command = std::make_unique<SOVPCCommand>();
    command->deviceType = deviceType;
    command->function = function;
    std::string name;
    const KVERR code = ForEachAttribute(parser, [&](const std::string& attribute, const std::string& value) {
      if (attribute == "name") return name = value, KVERR_SUCCESS;
      if (attribute == "packetType" && !value.empty() && IsPacketType(value[0])) {
        return command->packetType = value[0], KVERR_SUCCESS;
      }
      return RefuseAttribute("parseCommandElement", attribute, value);
    });
    if (code != KVERR_SUCCESS) return code;
    SOVPCCommand* const registered = command.get();
    if (const KVERR failed = RegisterCommand(name, std::move(command)); failed != KVERR_SUCCESS) return failed;
    commands.push_back(registered);
    return KVERR_SUCCESS;
  }

  KVERR RegisterCommand(const std::string& name, std::unique_ptr<SOVPCCommand> command) {
    if (name.empty() || command->packetType == 0) {
      if (name.empty()) LogError("registerCommand", KVERR_PROTOCOL_FORMAT, "NO NAME COMMAND!");
      if (command->packetType == 0) LogError("registerCommand", KVERR_PROTOCOL_FORMAT, "NO PACKETTYPE COMMAND!");
      return KVERR_PROTOCOL_FORMAT;
    }
    const CommandKey key = MakeKey(command->deviceType, command->function, command->packetType);
    if (byKey_.contains(key)) {
      LogError("registerCommand", KVERR_PROTOCOL_FORMAT, "%?i,%?i,%?i ALREADY EXISTS!", int{command->deviceType},
               int{command->function}, int{static_cast<unsigned char>(command->packetType)});
      return KVERR_PROTOCOL_FORMAT;
    }
    if (byName_.contains(name)) return RefuseRepeat("registerCommand", name);
    byKey_.emplace(key, command.get());
    byName_.emplace(name, std::move(command));
    return KVERR_SUCCESS;
  }

  static KVERR ReadField(PXP_Parser& parser, std::vector<Poco::SharedPtr<SOVPCField>>& fields) {
    Poco::SharedPtr<SOVPCField> field(new SOVPCField);
    const KVERR code = ForEachAttribute(parser, [&](const std::string& name, const std::string& value) {
      if (name == "name") return field->name = value, KVERR_SUCCESS;
      if (name == "type") return field->type = value, KVERR_SUCCESS;
      if (name == "counterField") return field->counterField = value, KVERR_SUCCESS;
      if (name == "version") return field->version = value, KVERR_SUCCESS;
      if (name == "sizeField") return field->sizeField = value, field->size = 0, KVERR_SUCCESS;
      if (name == "size") {
        if (const auto size = ParseWhole(value, 10, 0, kLongestField)) {
          return field->size = static_cast<std::int32_t>(*size), KVERR_SUCCESS;
        }
      }
      if (name == "result") {
        if (const auto result = ParseWhole(value, 16, 0, 0xFFFF)) {
          field->hasResult = true;
          return field->result = static_cast<std::uint16_t>(*result), KVERR_SUCCESS;
        }
      }
      return RefuseAttribute("parseFieldElement", name, value);
    });
    if (code != KVERR_SUCCESS) return code;
    if (field->name.empty()) return RefuseElement("parseFieldElement", "NO NAME FIELD!");
    fields.push_back(field);
    return KVERR_SUCCESS;
  }

  std::map<std::string, std::unique_ptr<SOVPCCommand>> byName_;
  std::map<CommandKey, SOVPCCommand*> byKey_;
};

}  // namespace

KVERR SupportOVPC() { return RegisterBehavior<COVPCBehavior>(PROTOCOL_NAME_OVPC); }

}  // namespace kvg
