#include "net/packets/model/definitions.h"

#include <cerrno>
#include <cstdlib>

#include "net/packets/log/kv_log.h"

namespace kvg {

std::optional<std::int64_t> ParseWhole(const std::string& text, int base, std::int64_t minimum, std::int64_t maximum) {
  if (text.empty()) return minimum <= 0 && maximum >= 0 ? std::optional<std::int64_t>(0) : std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, base);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < minimum || value > maximum) return std::nullopt;
  return value;
}

KVERR ReadSection(PXP_Parser& parser, const std::function<KVERR(const std::string& name, int depth)>& start,
                  const std::function<void(int depth)>& end) {
  int depth = 0;
  for (;;) {
    switch (parser.next()) {
      case PXP_EVENT_ERROR:
        LogError("ParseXMLElement", KVERR_PROTOCOL_PARSER, "PXP:%?i", static_cast<int>(parser.getError()));
        return KVERR_PROTOCOL_PARSER;
      case PXP_START_DOCUMENT:
        LogError("ParseXMLElement", KVERR_PROTOCOL_FORMAT, "UNEXPECTED START DOC!");
        return KVERR_PROTOCOL_FORMAT;
      case PXP_END_DOCUMENT:
        LogError("ParseXMLElement", KVERR_PROTOCOL_FORMAT, "UNEXPECTED END DOC!");
        return KVERR_PROTOCOL_FORMAT;
      case PXP_START_TAG: {
        ++depth;
        const std::string name = parser.getLocalName() ? parser.getLocalName() : "";
        const KVERR code = start(name, depth);
        if (code == KVERR_PROTOCOL_FORMAT) {
          LogError("ParseXMLElement", code, "%s ON LEVEL%?i IS UNKNOWN ELEMENT!", name, depth);
        }
        if (code != KVERR_SUCCESS) return code;
        break;
      }
      case PXP_END_TAG:
        end(depth);
        if (--depth < 0) return KVERR_SUCCESS;
        break;
      default: break;
    }
  }
}

KVERR ForEachAttribute(PXP_Parser& parser,
                       const std::function<KVERR(const std::string& name, const std::string& value)>& each) {
  for (std::int32_t i = 0; i < parser.getAttributeCount(); ++i) {
    const char* name = parser.getAttributeName(i);
    const char* value = parser.getAttributeValue(i);
    if (const KVERR code = each(name ? name : "", value ? value : ""); code != KVERR_SUCCESS) return code;
  }
  return KVERR_SUCCESS;
}

KVERR RefuseAttribute(const char* operation, const std::string& name, const std::string& value) {
  LogError(operation, KVERR_PROTOCOL_FORMAT, "NAME:%s, VALUE:%s", name, value);
  return KVERR_PROTOCOL_FORMAT;
}

KVERR RefuseElement(const char* operation, const char* message) {
  LogError(operation, KVERR_PROTOCOL_FORMAT, message);
  return KVERR_PROTOCOL_FORMAT;
}

KVERR RefuseRepeat(const char* operation, const std::string& name) {
  LogError(operation, KVERR_PROTOCOL_FORMAT, "%s ALREADY EXISTS!", name);
  return KVERR_PROTOCOL_FORMAT;
}

KVERR RefuseCommand(const std::string& command) {
  LogError("InitPacket", KVERR_INVALID_PARAM, "%s NOT EXISTS!", command);
  return KVERR_INVALID_PARAM;
}

}  // namespace kvg
