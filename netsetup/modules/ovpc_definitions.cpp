#include "netsetup/modules/api/ovpc_definitions.h"

#include "net/base/api/exception.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/define_loader.h"
#include "netsetup/modules/api/ovpc_module.h"

namespace {

constexpr net::Module kField{"OVMDOVPC", "OVPCField"};
constexpr net::Module kFieldList{"OVMDOVPC", "OVPCFieldList"};
constexpr net::Module kFunction{"OVMDOVPC", "OVPCFunction"};
constexpr net::Module kPacketList{"OVMDOVPC", "OVPCPacketList"};
constexpr net::Module kPacketFormat{"OVMDOVPC", "OVPCPacketFormat"};

[[noreturn]] void BadAttribute(net::Site site, COVXmlElement* element, const char* attribute) {
  net::Throw<EOVDefineFormatException>(site, static_cast<const char*>(element->ToString()), attribute);
}

// A whole decimal number, else the fallback.
std::int32_t Decimal(const COVString& text, std::int32_t fallback) {
  const std::string_view view = text.View();
  if (view.empty()) return fallback;
  std::size_t i = view[0] == '-' || view[0] == '+' ? 1 : 0;
  if (i == view.size()) return fallback;
  for (; i < view.size(); ++i) {
    if (view[i] < '0' || view[i] > '9') return fallback;
  }
  return text.ToInt32(fallback);
}

bool IsElement(IOVXmlNode* node, const char* name) {
  return node->GetNodeType() == OVXML_NODE_ELEMENT && node->GetNodeName() == name;
}

struct TypeRow {
  const char* name;
  OVPC_FIELD_TYPE type;
  std::int32_t size;  // -1: "size" is required.
};

constexpr TypeRow kTypes[] = {
    {"Byte", OVPC_FIELD_TYPE_BYTE, 1},
    {"ByteArray", OVPC_FIELD_TYPE_BYTE_ARRAY, -1},
    {"NullByteArray", OVPC_FIELD_TYPE_NULL_BYTE_ARRAY, 1},
    {"VarByteArray", OVPC_FIELD_TYPE_VAR_BYTE_ARRAY, 2},
    {"VarByteArrayBytePrefix", OVPC_FIELD_TYPE_VAR_BYTE_ARRAY_BYTE_PREFIX, 1},
    {"String", OVPC_FIELD_TYPE_STRING, -1},
    {"NullString", OVPC_FIELD_TYPE_NULL_STRING, 1},
    {"VarString", OVPC_FIELD_TYPE_VAR_STRING, 2},
    {"VarStringBytePrefix", OVPC_FIELD_TYPE_VAR_STRING_BYTE_PREFIX, 1},
    {"LengthString", OVPC_FIELD_TYPE_LENGTH_STRING, 2},
    {"IPV4Address", OVPC_FIELD_TYPE_IPV4_ADDRESS, 4},
    {"MACAddress", OVPC_FIELD_TYPE_MAC_ADDRESS, 6},
    {"ULong", OVPC_FIELD_TYPE_ULONG, 4},
    {"UInt32", OVPC_FIELD_TYPE_ULONG, 4},
    {"UShort", OVPC_FIELD_TYPE_USHORT, 2},
    {"LEUShort", OVPC_FIELD_TYPE_LE_USHORT, 2},
    {"Password", OVPC_FIELD_TYPE_PASSWORD, 0},
    {"PasswordHash", OVPC_FIELD_TYPE_PASSWORD_HASH, 0},
    {"CipherKey", OVPC_FIELD_TYPE_CIPHER_KEY, 0},
    {"WEPKeyInfo", OVPC_FIELD_TYPE_WEP_KEY_INFO, 0},
};

}  // namespace

COVPCField::~COVPCField() { delete group_; }

void COVPCField::Analyzes(COVModuleController* controller, COVXmlElement* element) {
  name_ = element->GetAttribute("name");
  if (name_.GetLength() == 0) BadAttribute(kField, element, "name");
  propertyPath_ = element->GetAttribute("propertyPath");
  size = -1;
  type = OVPC_FIELD_TYPE_NONE;
  std::int32_t typeSize = 0;
  const COVString& typeName = element->GetAttribute("type");
  for (const TypeRow& row : kTypes) {
    if (typeName.CompareNoCase(row.name) == 0) {
      type = row.type;
      typeSize = row.size;
      break;
    }
  }
  size = Decimal(element->GetAttribute("size"), typeSize);
  if (size < 0) BadAttribute(kField, element, "size");
  offset = Decimal(element->GetAttribute("offset"), -1);
  defaultValue_ = element->GetAttribute("defaultValue");
  terminate_ = 2;
  const COVString& terminate = element->GetAttribute("terminate");
  if (terminate.CompareNoCase("FF") == 0) terminate_ = 0;
  if (terminate.CompareNoCase("FFFF") == 0) terminate_ = 1;
  if (element->GetChildNodes()->GetCount() > 0) {
    group_ = new COVPCFieldList;
    group_->Analyzes(controller, element);
  }
}

void COVPCFieldList::Clear() {
  for (COVPCField* field : fields_) delete field;
  fields_.clear();
}

void COVPCFieldList::Analyzes(COVModuleController* controller, COVXmlElement* element) try {
  for (IOVXmlNode* node : *element->GetChildNodes()) {
    if (!IsElement(node, "Field")) continue;
    auto* field = new COVPCField;
    try {
      field->Analyzes(controller, static_cast<COVXmlElement*>(node));
    } catch (...) {
      delete field;
      throw;
    }
    fields_.push_back(field);
  }
} catch (...) {
  net::ConvertAtBorder(kFieldList);
}

void COVPCFunction::Analyzes(COVModuleController* /*controller*/, COVXmlElement* element) {
  deviceType_ = element->GetAttribute("deviceType");
  if (deviceType_.GetLength() != 2 || !deviceType_.HexStringToByte(deviceTypeByte_)) {
    BadAttribute(kFunction, element, "deviceType");
  }
  function_ = element->GetAttribute("function");
  if (function_.GetLength() != 4 || function_.HexStringToByteArray(functionBytes_, 2) != 2) {
    BadAttribute(kFunction, element, "function");
  }
  const COVString& packetType = element->GetAttribute("packetType");
  if (packetType.GetLength() == 0) BadAttribute(kFunction, element, "packetType");
  packetType_ = packetType.GetAt(0);
  deviceNumber_ = element->GetAttribute("deviceNumber");
  key_ = deviceType_;
  key_ += function_;
  sendUnencryption_ = element->GetAttributeBooleanValue("sendUnencryption", false);
  saveDeviceNumber_ = element->GetAttributeBooleanValue("saveDeviceNumber", false);
  onTimeout_ = element->GetAttributeBooleanValue("onTimeout", true);
  onError_ = element->GetAttributeBooleanValue("onError", true);
  onErrorWithData_ = element->GetAttributeBooleanValue("onErrorWithData", true);
  errorWithDataOK_ = element->GetAttributeBooleanValue("errorWithDataOK", false);
  onUnsupported_ = element->GetAttributeBooleanValue("onUnsupported", true);
  forceSetup_ = element->GetAttributeBooleanValue("forceSetup", false);
  condition_ = element->GetAttribute("condition");
  for (IOVXmlNode* node : *element->GetChildNodes()) {
    if (!IsElement(node, "FieldName")) continue;
    auto* child = static_cast<COVXmlElement*>(node);
    const COVString& name = child->GetAttribute("name");
    if (name.GetLength() > 0) fieldNames_[name] = child->GetAttribute("propertyPath");
  }
}

bool COVPCFunction::CheckFieldName(const char* name) const {
  return fieldNames_.empty() || fieldNames_.contains(COVString(name));
}

COVString COVPCFunction::GetFieldPropertyPath(const char* name) const {
  const auto it = fieldNames_.find(COVString(name));
  return it == fieldNames_.end() ? COVString() : it->second;
}

COVPCPacketList::~COVPCPacketList() {
  for (COVPCFunction* function : functions_) delete function;
}

void COVPCPacketList::AnalyzesFunctions(COVModuleController* controller, COVXmlElement* element) try {
  for (IOVXmlNode* node : *element->GetChildNodes()) {
    if (!IsElement(node, "Function")) continue;
    auto* function = new COVPCFunction;
    functions_.push_back(function);  // Kept even when it reads badly: the list frees it.
    function->Analyzes(controller, static_cast<COVXmlElement*>(node));
  }
} catch (...) {
  net::ConvertAtBorder(kPacketList);
}

void COVPCPacketDataFormat::Analyzes(COVModuleController* controller, COVMDOVPC* factory, COVXmlElement* element) {
  const COVString& version = element->GetAttribute("version");
  if (version.GetLength() > 0) version_ = factory->StringToVersion(version);
  result_ = element->GetAttribute("result");
  if (result_.GetLength() > 0) result_.HexStringToByteArray(resultBytes_, 2);
  packetTypes_ = element->GetAttribute("packetType");
  COVPCFieldList::Analyzes(controller, element);
  std::int32_t running = 0;
  for (const COVPCField* field : GetFields()) {
    if (field->offset >= 1) running = field->offset;
    if (field->type == OVPC_FIELD_TYPE_MAC_ADDRESS) {
      macFieldOffset_ = running;
      break;
    }
    running += field->size;
  }
}

bool COVPCPacketDataFormat::CheckPacketData(COVMDOVPC* /*factory*/, std::int32_t version,
                                            const std::uint8_t* resultBytes, char packetType) const {
  if (COVMDOVPC::CompareVersion(version, version_) < 0) return false;
  if (result_.GetLength() > 0 && resultBytes &&
      (resultBytes[0] != resultBytes_[0] || resultBytes[1] != resultBytes_[1])) {
    return false;
  }
  if (packetTypes_.GetLength() > 0 && packetType != 0 &&
      packetTypes_.View().find(packetType) == std::string_view::npos) {
    return false;
  }
  return true;
}

COVPCPacketFormat::~COVPCPacketFormat() {
  for (COVPCPacketDataFormat* format : send_) delete format;
  for (COVPCPacketDataFormat* format : recv_) delete format;
}

COVPCPacketDataFormat* COVPCPacketFormat::analyzesPacketData(COVModuleController* controller, COVMDOVPC* factory,
                                                             COVXmlElement* element) {
  auto* format = new COVPCPacketDataFormat;
  try {
    format->Analyzes(controller, factory, element);
  } catch (...) {
    delete format;
    throw;
  }
  return format;
}

void COVPCPacketFormat::Analyzes(COVModuleController* controller, COVMDOVPC* factory, COVXmlElement* element) {
  deviceType_ = element->GetAttribute("deviceType");
  if (deviceType_.GetLength() == 0) BadAttribute(kPacketFormat, element, "deviceType");
  function_ = element->GetAttribute("function");
  if (function_.GetLength() == 0) BadAttribute(kPacketFormat, element, "function");
  key_ = deviceType_;
  key_ += function_;
  propertyPath_ = element->GetAttribute("propertyPath");
  const COVString& version = element->GetAttribute("version");
  if (version.GetLength() > 0) version_ = factory->StringToVersion(version);
  forceEncrypts_ = element->GetAttributeBooleanValue("forceEncrypts", false);
  for (IOVXmlNode* node : *element->GetChildNodes()) {
    if (IsElement(node, "SendDataFormat")) {
      send_.push_back(analyzesPacketData(controller, factory, static_cast<COVXmlElement*>(node)));
    } else if (IsElement(node, "RecvDataFormat")) {
      recv_.push_back(analyzesPacketData(controller, factory, static_cast<COVXmlElement*>(node)));
    }
  }
}

COVPCPacketDataFormat* COVPCPacketFormat::SearchPacketDataFormat(COVMDOVPC* factory, bool receiveSide,
                                                                 std::int32_t version, const std::uint8_t* resultBytes,
                                                                 char packetType) const {
  COVPCPacketDataFormat* kept = nullptr;
  for (COVPCPacketDataFormat* candidate : receiveSide ? recv_ : send_) {
    if (!candidate->CheckPacketData(factory, version, resultBytes, packetType)) continue;
    if (!kept || COVMDOVPC::CompareVersion(candidate->GetVersion(), kept->GetVersion()) >= 0) kept = candidate;
  }
  return kept;
}
