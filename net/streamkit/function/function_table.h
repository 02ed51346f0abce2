// Reads a client's request document into a request list or access records, and names the packet that carries it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "net/streamkit/function/request_data.h"

namespace net {

// IP versions a device handle may use.
inline constexpr std::uint8_t kIpVersion4 = 0x01;
inline constexpr std::uint8_t kIpVersion6 = 0x10;

// The function texts that tell the sender what a request is. Every failure holds "ERROR", but for kUnknownFunction.
inline constexpr const char* kMemoryAllocError = "MEMORY_ALLOC_ERROR";
inline constexpr const char* kXmlFormError = "XML_FORM_ERROR";
inline constexpr const char* kUndefinedFunctionError = "UNDEFINED_FUNCTION_NAME_ERROR";
inline constexpr const char* kMimeItemError = "MIME_ITEM_ERROR";  // A direct request names an item it lacks.
inline constexpr const char* kUnknownFunction = "UNKOWN_FUNCTION";
inline constexpr const char* kTableFunction = "GetDirecData";
inline constexpr const char* kStatusFunction = "GetStatus";
inline constexpr const char* kSnmpFunction = "<SNMP>\n";
inline constexpr const char* kLocalStatusFunction = "LocalGetStatus";
inline constexpr const char* kLocalFunction = "ExecSendRecv";
inline constexpr const char* kWithMimeMarker = "<!-- _XML_With_MIMEData_ -->\n";
inline constexpr const char* kReturnMimeMarker = "<!-- _RETURN_VALUE_IS_MIME_ -->\n";
inline constexpr const char* kReturnNormalMarker = "<!-- _RETURN_VALUE_IS_NORMAL_ -->\n";

// The request and reply skeletons, a zero-terminated XML text.
const char* TemplateText();

// What one request document became. The virtual handle takes both lists.
struct ReadRequest {
  std::string function;
  std::unique_ptr<COVRequestDataList> requests;
  std::unique_ptr<AccessList> accesses;
};

}  // namespace net

class COVFunction : public COVLockableObject {
 public:
  ~COVFunction() override = default;

  void SetDocument();  // Loads the templates; throws what the XML reader throws.
  const COVXmlDocument* GetTemplates() const { return templates_.get(); }

  // Reads a request document (XML, optionally followed by a MIME text of items) sent on a virtual handle whose
  // device may be reached by the given IP versions. The packet name is chosen for a table request.
  net::ReadRequest GetFunction(const char* document, std::int32_t virtualHandle, std::uint8_t ipVersions,
                               std::string& packetName) const;

  // Shared with the replies still to be built, which may outlive this reader.
  std::shared_ptr<const COVXmlDocument> SharedTemplates() const { return templates_; }

  COVXmlElement* GetTemplatetDataByName(const char* format, const char* name) const;
  // The first element of a format's template in a templates document; null when there is none.
  static COVXmlElement* TemplateElement(const COVXmlDocument& templates, const char* format, const char* name);

 private:
  std::shared_ptr<COVXmlDocument> templates_;
};
