// The configuration service's client: the table of converters and the factory of end points, the SOAP exchange of one
// GetData or SetData, and the helpers that write and find the elements of the service's data format.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "net/base/api/lock.h"
#include "net/base/api/xml_document.h"
#include "netsetup/base/api/xml_helpers.h"
#include "netsetup/devices/api/ocss.h"

class COCSSManager : public IOCSSManagerIF {
 public:
  COCSSManager() = default;
  COCSSManager(const COCSSManager&) = delete;
  COCSSManager& operator=(const COCSSManager&) = delete;
  ~COCSSManager() override;

  COVString GetManagerName() override { return ocss::kManagerName; }
  // The settings are not read.
  _OVECM_RESULT Initialize(const COVXmlElement* settings) override;
  // Forgets the converters (it never owns them).
  void Terminate() override;
  // Throw the value 2 before Initialize, 4 for a null argument.
  _OVECM_RESULT SetXMLConverter(const char* name, const IOCSSXMLConverterIF* converter) override;
  IOCSSXMLConverterIF* GetXMLConverter(const char* name) override;
  // An empty converter name takes the converter registered under the binding name. Null on any failure.
  IOCSSEndPointIF* CreateEndPoint(const char* bindingName, IOCSSConnectionIF* connection,
                                  const char* converterName) override;

  bool IsInitialized() const { return initialized_; }

 private:
  std::map<COVString, IOCSSXMLConverterIF*> converters_;
  COVThreadSync tableSync_;
  // Read without the table's lock by the command threads.
  std::atomic<bool> initialized_ = false;
};

// One request and its answer. Nothing outlives an exchange but the last fault's texts.
class COCSSOperation : public IOCSSOperationIF {
 public:
  COVString GetOperationName() override { return ocss::kManagerName; }
  // Names without prefix ("NWDataInfo"); the answer's Data element is written into `answer` as XML text.
  _OVECM_RESULT GetData(IOCSSEndPointIF& endPoint, const OCSSNameList& names, IOVStream& answer,
                        bool& isFault) override;
  // `data` holds the Data element to send, and afterwards the answer's.
  _OVECM_RESULT SetData(IOCSSEndPointIF& endPoint, IOVStream& data, bool& isFault) override;
  bool IsSOAPFault() override { return fault_; }
  COVString GetLastSOAPFaultCode() override { return faultCode_; }
  COVString GetLastSOAPFaultSubCode() override { return faultSubCode_; }
  COVString GetLastSOAPFaultReason() const { return faultReason_; }

  // The request that was built last, for those who check the wire.
  const COVString& GetMessageID() const { return messageId_; }

 protected:
  virtual void makeWSAInfo(IOCSSEndPointIF& endPoint, _OCSS_OPERATION operation);
  virtual void clearSOAPFaultInfo(bool& isFault);
  virtual void executeOperation(IOCSSEndPointIF& endPoint, _OCSS_OPERATION operation, bool& isFault);
  virtual void makeSOAPRequestMessage(_OCSS_OPERATION operation, IOVStream& request);

 public:
  // Reads a response document as the exchange does; throws the result values. For tests and fuzzing.
  void analyzeSOAPResponseMessage(_OCSS_OPERATION operation, IOVStream& response);
  // Makes the state that makeWSAInfo would for a request with or without WS-Addressing.
  void SetWSAInfo(bool on, const char* messageId);
  void SetAnswerStream(IOVStream* stream) { data_ = stream; }

 private:
  _OVECM_RESULT exchange(IOCSSEndPointIF& endPoint, _OCSS_OPERATION operation, const OCSSNameList* names,
                         IOVStream& data, bool& isFault);
  void analyzeSOAPEnvelopeElement(_OCSS_OPERATION operation, const COVXmlElement& envelope);
  void analyzeSOAPHeaderElement(_OCSS_OPERATION operation, const COVXmlElement& header);
  void analyzeSOAPBodyElement(_OCSS_OPERATION operation, const COVXmlElement& body);
  void analyzeSOAPFaultElement(const COVXmlElement& fault);
  void analyzeSOAPCodeElement(const COVXmlElement& code);
  void analyzeSOAPSubcodeElement(const COVXmlElement& subcode);
  void analyzeSOAPReasonElement(const COVXmlElement& reason);
  void analyzeResponseData(const COVXmlElement& response, _OVECM_RESULT refused);
  bool checkReturnAttributes(const COVXmlElement& element, const COVString& path);

  COVThreadSync operationSync_;
  const OCSSNameList* names_ = nullptr;
  IOVStream* data_ = nullptr;
  bool wsa_ = false;
  COVString to_;
  COVString action_;
  COVString messageId_;
  bool fault_ = false;
  COVString faultCode_;
  COVString faultSubCode_;
  COVString faultReason_;
};

// Builders throw the value 15 when a piece cannot be made (4 for an empty name or id); readers answer null or false.
class COCSSWECDataUtility {
 public:
  static void ConvertPredefinedEntities(const char* text, COVString& out);
  static void MakeXMLAttribute(COVString& out, const char* name, const char* prefix, const char* value);
  static void MakeXMLNamespaceDeclaration(COVString& out, const char* uri, const char* prefix);
  static void MakeXMLElementTag(COVString& out, _OV_XML_TAGTYPE type, const char* name, const char* prefix);
  static void MakeNodeName(COVString& out, const char* name, const char* prefix);
  static void MakeWECElementStartTag(COVString& out, const char* name, const char* id, const char* index,
                                     const char* prefix, bool keepOpen);
  static void MakeWECDataElement(COVString& out, const char* id, const char* index, const char* value,
                                 const char* prefix);

  static COVXmlElement* GetElement(const COVXmlElement& parent, _OCSS_WEC_DATATYPE kind, const char* id,
                                   const char* index);
  // "G@nwcp:NWDataInfo.D@nwcp:IPAddress": one segment per level, K@ID[INDEX] or NAME[INDEX].
  static COVXmlElement* GetElementByPath(const COVXmlElement& root, const char* path);
  static bool GetData(const COVXmlElement& root, const char* path, COVString& value);
};

namespace ocss {

// The children of an element that are elements, in document order.
template <class Visit>
void ForEachChildElement(const COVXmlElement& parent, Visit&& visit) {
  COVXmlNodeList* children = parent.GetChildNodes();
  if (children == nullptr) return;
  for (COVXmlNodeConstIterator it = children->ConstIterator(); !it.IsDone(); it.Next()) {
    if (COVXmlElement* element = net::AsElement(it.Current())) {
      if (!visit(*element)) return;
    }
  }
}

bool IsElement(const COVXmlElement& element, const char* localName, const char* namespaceURI);

}  // namespace ocss
