// OlvexSLP: SLP version 2 Attribute Requests and Replies over UDP port 427.

#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "net/packets/log/kv_log.h"
#include "net/packets/model/definitions.h"
#include "net/packets/model/packet_creator.h"
#include "platform/core/api/bytes.h"

namespace kvg {
namespace {

constexpr const char* PROTOCOL_NAME_OLVEXSLP = "OlvexSLP";
constexpr const char* OLVEXSLP_VERSION = "Version";
constexpr const char* OLVEXSLP_FUNCTIONID = "Function-ID";
constexpr const char* OLVEXSLP_FLAGS = "Flags";
constexpr const char* OLVEXSLP_NEXTEXTOFFSET = "Next Extension Offset";
constexpr const char* OLVEXSLP_XID = "XID";
constexpr const char* OLVEXSLP_LANGUAGETAG = "Language Tag";
constexpr const char* OLVEXSLP_REQUEST_URL = "URL";
constexpr const char* OLVEXSLP_REQUEST_SCOPELIST = "scope-list";
constexpr const char* OLVEXSLP_REQUEST_TAGLIST = "tag-list";
constexpr const char* OLVEXSLP_REPLY_ERRORCODE = "Error Code";
constexpr const char* OLVEXSLP_REPLY_ATTRAUTHS = "AttrAuths";
constexpr const char* SCOPELIST_DEFAULT = "DEFAULT";
constexpr char LIST_DELIMIT = ',';

constexpr std::uint8_t kVersion = 2;
constexpr std::int64_t kAttributeRequest = 6, kAttributeReply = 7;
constexpr std::uint32_t kLongestValue = 1400;
constexpr std::size_t kFixedHeader = 14;
constexpr std::size_t kLengthEnd = 5;  // version, function and the 3-byte length

constexpr FieldRow HEADER_FIELDS_INFO[] = {
    {OLVEXSLP_VERSION, 1},       {OLVEXSLP_FUNCTIONID, 1}, {OLVEXSLP_FLAGS, 2},
    {OLVEXSLP_NEXTEXTOFFSET, 3}, {OLVEXSLP_XID, 2},        {OLVEXSLP_LANGUAGETAG, KV_FIELD_TYPE_OCTET_STRING},
};
constexpr FieldRow ATTRRQST_FIELDS_INFO[] = {
    {"PRList", KV_FIELD_TYPE_OCTET_STRING},
    {OLVEXSLP_REQUEST_URL, KV_FIELD_TYPE_OCTET_STRING},
    {OLVEXSLP_REQUEST_SCOPELIST, KV_FIELD_TYPE_OCTET_STRING},
    {OLVEXSLP_REQUEST_TAGLIST, KV_FIELD_TYPE_OCTET_STRING},
    {"SLP SPI", KV_FIELD_TYPE_OCTET_STRING},
};

struct SOlvexSLPAttrRqst {
  std::uint16_t flags = 0;
  std::string language, url;
  std::vector<std::string> tags;
};

// One process-wide transaction id; requests are made under the library lock, so it needs no lock of its own, but
// an atomic keeps a caller outside the entry functions safe too.
std::atomic<std::uint16_t> g_xid{0};

// Splits an attribute list at the commas that stand outside parentheses, so that a value may hold commas.
std::vector<std::string> SplitAttributes(const std::string& list) {
  std::vector<std::string> pieces;
  if (list.empty()) return pieces;
  std::string piece;
  int depth = 0;
  for (const char c : list) {
    if (c == LIST_DELIMIT && depth == 0) {
      pieces.push_back(std::move(piece));
      piece.clear();
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    piece += c;
  }
  pieces.push_back(std::move(piece));
  return pieces;
}

class COlvexSLPBehavior final : public IProtocolBehavior {
 public:
  KVERR GetDefaultPort(std::uint16_t& port) const override { return port = 427, KVERR_SUCCESS; }
  KVERR IsSupportIPv4(bool& supported) const override { return supported = true, KVERR_SUCCESS; }
  KVERR IsSupportIPv6(bool& supported) const override { return supported = true, KVERR_SUCCESS; }
  KVERR GetName(std::string& name) const override { return name = PROTOCOL_NAME_OLVEXSLP, KVERR_SUCCESS; }
  KVERR GetCommandFromKeyName(const std::string&, std::string&) const override { return KVERR_INVALID_PARAM; }
  KVERR GetSeparateIndex(const CPacket&, std::list<std::int32_t>&, std::int32_t) const override {
    return KVERR_PROTOCOL_ERROR;
  }

  KVERR ParseXMLElement(PXP_Parser& parser) override {
    SOlvexSLPAttrRqst* current = nullptr;
    return ReadSection(
        parser,
        [&](const std::string& name, int depth) {
          if (depth == 1 && name == "AttrRqst") return ReadRequest(parser, current);
          if (depth == 1 && name == "AttrRply") return KVERR_SUCCESS;
          if (depth == 2 && name == "Tag" && current) return ReadTag(parser, *current);
          if (depth == 2 && name == "Attribute") return ReadAttribute(parser);
          return KVERR_PROTOCOL_FORMAT;
        },
        [&](int depth) {
          if (depth == 1) current = nullptr;
        });
  }

  KVERR InitPacket(const std::string& command, CPacket& packet) const override {
    const SOlvexSLPAttrRqst* const found = FindCommand(requests_, command);
    if (!found) return KVERR_INVALID_PARAM;
    const SOlvexSLPAttrRqst& request = *found;
    if (const KVERR code = AddFields(packet, HEADER_FIELDS_INFO); code != KVERR_SUCCESS) return code;
    const std::uint16_t xid = g_xid.load();
    KVERR code = SetHeader(packet, kAttributeRequest, request.flags, 0, xid, request.language);
    if (code != KVERR_SUCCESS) return code;
    g_xid.store(static_cast<std::uint16_t>(xid + 1));  // 65535 wraps to 0.
    if ((code = AddFields(packet, ATTRRQST_FIELDS_INFO)) != KVERR_SUCCESS) return code;
    std::string tags;
    for (const std::string& tag : request.tags) tags += (tags.empty() ? "" : ",") + tag;
    if ((code = packet.SetField(OLVEXSLP_REQUEST_URL, request.url)) != KVERR_SUCCESS) return code;
    if ((code = packet.SetField(OLVEXSLP_REQUEST_SCOPELIST, std::string(SCOPELIST_DEFAULT))) != KVERR_SUCCESS) {
      return code;
    }
    return packet.SetField(OLVEXSLP_REQUEST_TAGLIST, tags);
  }

  KVERR EncodePacket(const CPacket& packet, std::string& out, KV_PRIVACY_MODE, const std::string*) const override {
    out.clear();
    std::int64_t version = 0, function = 0;
    if (const KVERR code = packet.GetField(OLVEXSLP_VERSION, version); code != KVERR_SUCCESS) return code;
    if (const KVERR code = packet.GetField(OLVEXSLP_FUNCTIONID, function); code != KVERR_SUCCESS) return code;
    if (function != kAttributeRequest && function != kAttributeReply) return KVERR_INVALID_PARAM;
    // Everything behind the length, which counts the whole message.
    platform::ByteWriter rest;
    for (const char* name : {OLVEXSLP_FLAGS, OLVEXSLP_NEXTEXTOFFSET, OLVEXSLP_XID}) {
      std::string bytes;
      if (const KVERR code = packet.GetField(name, bytes); code != KVERR_SUCCESS) return code;
      rest.Text(bytes);
    }
    std::vector<const char*> variable = {OLVEXSLP_LANGUAGETAG};
    if (function == kAttributeRequest) {
      for (const FieldRow& row : ATTRRQST_FIELDS_INFO) variable.push_back(row.name);
    }
    for (const char* name : variable) {
      std::string bytes;
      if (const KVERR code = packet.GetField(name, bytes); code != KVERR_SUCCESS) return code;
      if (bytes.size() > 0xFFFF) return KVERR_INVALID_PARAM;
      rest.U16(static_cast<std::uint16_t>(bytes.size())).Text(bytes);
    }
    const std::size_t length = kLengthEnd + rest.Position();
    if (length > 0xFFFFFF) return KVERR_INVALID_PARAM;
    platform::ByteWriter message;
    message.U8(static_cast<std::uint8_t>(version & 0xFF)).U8(static_cast<std::uint8_t>(function));
    message.U24(static_cast<std::uint32_t>(length)).Put(rest.Written());
    out = platform::AsText(message.Written());
    return KVERR_SUCCESS;
  }

  KVERR DecodePacket(const std::string& data, CPacket& packet, KV_PRIVACY_MODE, const std::string*) const override {
    platform::ByteReader in(platform::AsBytes(data));
    if (in.AtEnd()) return KVERR_PROTOCOL_MOREDATA;
    if (in.U8() != kVersion) return KVERR_INVALID_PARAM;
    if (in.AtEnd()) return KVERR_PROTOCOL_MOREDATA;
    const std::int64_t function = in.U8();
    if (function != kAttributeRequest && function != kAttributeReply) return KVERR_INVALID_PARAM;
    const std::size_t length = in.U24();
    if (in.Overran() || data.size() < kFixedHeader) return KVERR_PROTOCOL_MOREDATA;
    // The message is what its length declares; it must hold at least the fixed header and the language tag.
    in.Seek(0);
    platform::ByteReader message = in.Sub(length);
    message.Skip(kLengthEnd);
    const std::uint16_t flags = message.U16();
    const std::uint32_t nextExtension = message.U24();
    const std::uint16_t xid = message.U16();
    const std::string language(platform::AsText(message.Take(message.U16())));
    if (message.Overran()) return KVERR_PROTOCOL_MOREDATA;

    if (const KVERR code = AddFields(packet, HEADER_FIELDS_INFO); code != KVERR_SUCCESS) return code;
    KVERR code = SetHeader(packet, function, flags, nextExtension, xid, language);
    if (code != KVERR_SUCCESS) return code;
    platform::ByteReader& body = message;
    const auto variable = [&](std::string& value) {
      value = platform::AsText(body.Take(body.U16()));
      return body.Overran() ? KVERR_PROTOCOL_MOREDATA : KVERR_SUCCESS;
    };
    if (function == kAttributeRequest) {
      for (const FieldRow& row : ATTRRQST_FIELDS_INFO) {
        std::string value;
        if ((code = variable(value)) != KVERR_SUCCESS) return code;
        if ((code = packet.AddField(row.name, row.type, OVPC_TYPENAME_UNKNOWN)) != KVERR_SUCCESS) return code;
        if ((code = packet.SetField(row.name, value)) != KVERR_SUCCESS) return code;
      }
      return KVERR_SUCCESS;
    }
    const std::string error(platform::AsText(body.Take(2)));
    if (body.Overran()) return KVERR_PROTOCOL_MOREDATA;
    if ((code = packet.AddField(OLVEXSLP_REPLY_ERRORCODE, 2, OVPC_TYPENAME_UNKNOWN)) != KVERR_SUCCESS) return code;
    if ((code = packet.SetField(OLVEXSLP_REPLY_ERRORCODE, error)) != KVERR_SUCCESS) return code;
    std::string list;
    if ((code = variable(list)) != KVERR_SUCCESS) return code;
    if ((code = AddAttributes(packet, list)) != KVERR_SUCCESS) return code;
    if (!body.AtEnd()) {
      if ((code = packet.AddField(OLVEXSLP_REPLY_ATTRAUTHS, KV_FIELD_TYPE_OCTET_STRING, OVPC_TYPENAME_UNKNOWN)) !=
          KVERR_SUCCESS) {
        return code;
      }
      return packet.SetField(OLVEXSLP_REPLY_ATTRAUTHS, std::string(platform::AsText(body.Rest())));
    }
    return KVERR_SUCCESS;
  }

  KVERR IsPaired(const IKVPacket& a, const IKVPacket& b, bool& paired) const override {
    std::int64_t functionA = 0, functionB = 0;
    if (const KVERR code = a.GetField(OLVEXSLP_FUNCTIONID, functionA); code != KVERR_SUCCESS) return code;
    if (const KVERR code = b.GetField(OLVEXSLP_FUNCTIONID, functionB); code != KVERR_SUCCESS) return code;
    const bool pair = (functionA == kAttributeRequest && functionB == kAttributeReply) ||
                      (functionA == kAttributeReply && functionB == kAttributeRequest);
    if (!pair) return paired = false, KVERR_SUCCESS;
    std::int64_t xidA = 0, xidB = 0;
    if (const KVERR code = a.GetField(OLVEXSLP_XID, xidA); code != KVERR_SUCCESS) return code;
    if (const KVERR code = b.GetField(OLVEXSLP_XID, xidB); code != KVERR_SUCCESS) return code;
    paired = xidA == xidB;
    return KVERR_SUCCESS;
  }

  KVERR GetInitialValue(KV_FIELD_TYPE type, std::string& value) const override {
    if (type == KV_FIELD_TYPE_INTEGER || type == KV_FIELD_TYPE_OCTET_STRING) return value.clear(), KVERR_SUCCESS;
    if (type >= 1 && type <= 3) return value.assign(type, '\0'), KVERR_SUCCESS;
    LogError("GetInitialValue", KVERR_NOT_SUPPORT, "%x IS'NT SUPPORTED!", static_cast<unsigned>(type));
    return KVERR_NOT_SUPPORT;
  }

  KVERR GetNumericField(const CPacket& packet, const std::string& name, std::int64_t& value) const override {
    KV_FIELD_TYPE type = 0;
    if (const KVERR code = IntegerType(packet, name, type); code != KVERR_SUCCESS) return code;
    std::string bytes;
    if (const KVERR code = packet.GetField(name, bytes); code != KVERR_SUCCESS) return code;
    if (type != KV_FIELD_TYPE_INTEGER) return CBinaryCoder::Decode(bytes, value, false);
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(bytes.c_str(), &end, 10);
    if (end == bytes.c_str() || errno == ERANGE) return KVERR_INVALID_PARAM;
    value = read;
    return KVERR_SUCCESS;
  }

  KVERR SetNumericField(std::int64_t value, const std::string& name, CPacket& packet) const override {
    KV_FIELD_TYPE type = 0;
    if (const KVERR code = IntegerType(packet, name, type); code != KVERR_SUCCESS) return code;
    if (type == KV_FIELD_TYPE_INTEGER) return packet.SetField(name, std::to_string(value));
    std::string bytes;
    if (const KVERR code = CBinaryCoder::Encode(value, bytes, false); code != KVERR_SUCCESS) return code;
    if (bytes.size() > type) return KVERR_OVERFLOW;
    bytes.insert(0, type - bytes.size(), '\0');
    return packet.SetField(name, bytes);
  }

  KVERR GetSizeConstraint(const CPacket& packet, const std::string& name, std::uint32_t& maxSize,
                          bool& fixed) const override {
    KV_FIELD_TYPE type = 0;
    if (const KVERR code = packet.GetFieldType(name, type); code != KVERR_SUCCESS) return code;
    const bool tagged = type > KV_FIELD_TYPE_SIZE_MASK;
    maxSize = tagged ? kLongestValue : type;
    fixed = !tagged;
    return KVERR_SUCCESS;
  }

 private:
  static KVERR SetHeader(CPacket& packet, std::int64_t function, std::uint16_t flags, std::uint32_t extension,
                         std::uint16_t xid, const std::string& language) {
    KVERR code = packet.SetField(OLVEXSLP_VERSION, std::int64_t{kVersion});
    if (code == KVERR_SUCCESS) code = packet.SetField(OLVEXSLP_FUNCTIONID, function);
    if (code == KVERR_SUCCESS) code = packet.SetField(OLVEXSLP_FLAGS, std::int64_t{flags});
    if (code == KVERR_SUCCESS) code = packet.SetField(OLVEXSLP_NEXTEXTOFFSET, std::int64_t{extension});
    if (code == KVERR_SUCCESS) code = packet.SetField(OLVEXSLP_XID, std::int64_t{xid});
    if (code == KVERR_SUCCESS) code = packet.SetField(OLVEXSLP_LANGUAGETAG, language);
    return code;
  }

  // Pieces are "(tag=value)" or a bare keyword tag, which carries no value and is passed over.
  KVERR AddAttributes(CPacket& packet, const std::string& list) const {
    for (const std::string& piece : SplitAttributes(list)) {
      const std::size_t equals = piece.size() > 1 ? piece.find('=', 1) : std::string::npos;
      if (equals == std::string::npos) {
        if (piece.empty() || piece.front() == '(') return KVERR_INVALID_PARAM;
        continue;
      }
      const std::string tag = piece.substr(1, equals - 1);
      const auto declared = types_.find(tag);
      if (declared == types_.end()) continue;
      const std::string value = piece.substr(equals + 1, piece.size() - equals - 2);
      if (const KVERR code = packet.AddField(tag, declared->second, OVPC_TYPENAME_UNKNOWN); code != KVERR_SUCCESS) {
        return code;
      }
      if (const KVERR code = packet.SetField(tag, value); code != KVERR_SUCCESS) return code;
    }
    return KVERR_SUCCESS;
  }

  static KVERR IntegerType(const CPacket& packet, const std::string& name, KV_FIELD_TYPE& type) {
    if (const KVERR code = packet.GetFieldType(name, type); code != KVERR_SUCCESS) return code;
    if (type == KV_FIELD_TYPE_INTEGER || (type >= 1 && type <= 3)) return KVERR_SUCCESS;
    LogError("GetNumericField", KVERR_NOT_SUPPORT, "%x IS'NT INTEGER COMPATIBLE!", static_cast<unsigned>(type));
    return KVERR_NOT_SUPPORT;
  }

  KVERR ReadRequest(PXP_Parser& parser, SOlvexSLPAttrRqst*& current) {
    std::string name;
    SOlvexSLPAttrRqst request;
    const KVERR code = ForEachAttribute(parser, [&](const std::string& attribute, const std::string& value) {
      if (attribute == "name") return name = value, KVERR_SUCCESS;
      if (attribute == "language") return request.language = value, KVERR_SUCCESS;
      if (attribute == "url") return request.url = value, KVERR_SUCCESS;
      if (attribute == "flags") {
        if (const auto flags = ParseWhole(value, 16, 0, 0xFFFF)) {
          return request.flags = static_cast<std::uint16_t>(*flags), KVERR_SUCCESS;
        }
      }
      return RefuseAttribute("parseAttrRqstElement", attribute, value);
    });
    if (code != KVERR_SUCCESS) return code;
    for (const auto& [value, message] :
         {std::pair{&name, "NO NAME REQUEST!"}, std::pair{&request.language, "NO LANGUAGE REQUEST!"},
          std::pair{&request.url, "NO URL REQUEST!"}}) {
      if (value->empty()) return RefuseElement("parseAttrRqstElement", message);
    }
    current = &requests_.emplace(name, std::move(request)).first->second;
    return KVERR_SUCCESS;
  }

  static KVERR ReadTag(PXP_Parser& parser, SOlvexSLPAttrRqst& request) {
    const KVERR code = ForEachAttribute(parser, [&](const std::string& attribute, const std::string& value) {
      if (attribute != "name") return RefuseAttribute("parseTagElement", attribute, value);
      request.tags.push_back(value);
      return KVERR_SUCCESS;
    });
    if (code != KVERR_SUCCESS) return code;
    return request.tags.empty() ? RefuseElement("parseTagElement", "NO TAG REQUEST!") : KVERR_SUCCESS;
  }

  KVERR ReadAttribute(PXP_Parser& parser) {
    std::string name;
    KV_FIELD_TYPE type = 0;
    const KVERR code = ForEachAttribute(parser, [&](const std::string& attribute, const std::string& value) {
      if (attribute == "name") return name = value, KVERR_SUCCESS;
      if (attribute == "type") {
        type = value == "Integer" ? KV_FIELD_TYPE_INTEGER : value == "String" ? KV_FIELD_TYPE_OCTET_STRING : 0;
        return KVERR_SUCCESS;
      }
      return RefuseAttribute("parseAttributeElement", attribute, value);
    });
    if (code != KVERR_SUCCESS) return code;
    const char* refusal = name.empty() ? "NO NAME ATTRIBUTE!" : type == 0 ? "NO TYPE ATTRIBUTE!" : nullptr;
    if (refusal) return RefuseElement("parseAttributeElement", refusal);
    return types_.emplace(name, type).second ? KVERR_SUCCESS : RefuseRepeat("parseAttributeElement", name);
  }

  std::map<std::string, KV_FIELD_TYPE> types_;
  std::map<std::string, SOlvexSLPAttrRqst> requests_;
};

}  // namespace

KVERR SupportOlvexSLP() { return RegisterBehavior<COlvexSLPBehavior>(PROTOCOL_NAME_OLVEXSLP); }

}  // namespace kvg
