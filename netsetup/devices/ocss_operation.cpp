// One SOAP 1.2 exchange of the configuration service: the request is written byte for byte, the answer is held to the
// service's rules, and every breach of them is 14 unless another code is named.
#include <string>

#include "net/base/api/memory_stream.h"
#include "netsetup/devices/api/ocss_binding.h"
#include "netsetup/devices/api/ocss_manager.h"

namespace {

[[noreturn]] void Refuse(_OVECM_RESULT result = OVECM_RESULT_XML) { throw result; }

void Require(bool condition, _OVECM_RESULT result = OVECM_RESULT_XML) {
  if (!condition) Refuse(result);
}

std::string Tag(_OV_XML_TAGTYPE type, const char* name, const char* prefix) {
  COVString out;
  COCSSWECDataUtility::MakeXMLElementTag(out, type, name, prefix);
  return std::string(out.View());
}

std::string Namespace(const char* uri, const char* prefix) {
  COVString out;
  COCSSWECDataUtility::MakeXMLNamespaceDeclaration(out, uri, prefix);
  return std::string(out.View());
}

std::string Element(const char* name, const char* prefix, const std::string& text) {
  return Tag(OV_XML_TAG_START, name, prefix) + text + Tag(OV_XML_TAG_END, name, prefix);
}

bool InSoap(const COVXmlElement& element, const char* name) {
  return ocss::IsElement(element, name, ocss::kSoapNamespace);
}

bool SameText(const COVString& a, const COVString& b) { return a.CompareNoCase(b) == 0; }

// An answer's text, which must be one whole text: a piece of it must not pass for it.
const COVString& Value(const COVXmlElement& element) {
  const COVString* text = net::WholeText(element);
  Require(text != nullptr);
  return *text;
}

}  // namespace

namespace ocss {

bool IsElement(const COVXmlElement& element, const char* localName, const char* namespaceURI) {
  return COVXMLUtility::ValidateXMLElement(element, localName, namespaceURI);
}

}  // namespace ocss

_OVECM_RESULT COCSSOperation::GetData(IOCSSEndPointIF& endPoint, const OCSSNameList& names, IOVStream& answer,
                                      bool& isFault) {
  return exchange(endPoint, OCSS_OPERATION_GetData, &names, answer, isFault);
}

_OVECM_RESULT COCSSOperation::SetData(IOCSSEndPointIF& endPoint, IOVStream& data, bool& isFault) {
  return exchange(endPoint, OCSS_OPERATION_SetData, nullptr, data, isFault);
}

_OVECM_RESULT COCSSOperation::exchange(IOCSSEndPointIF& endPoint, _OCSS_OPERATION operation, const OCSSNameList* names,
                                       IOVStream& data, bool& isFault) {
  COVThreadLock lock(&operationSync_);
  if (!lock.Lock()) return OVECM_RESULT_UNEXPECTED;
  const _OVECM_RESULT result = ovecm::Guarded([&] {
    makeWSAInfo(endPoint, operation);
    clearSOAPFaultInfo(isFault);
    if (operation == OCSS_OPERATION_GetData && (names == nullptr || names->empty()))
      throw OVECM_RESULT_INVALID_ARGUMENT;
    names_ = names;
    data_ = &data;
    executeOperation(endPoint, operation, isFault);
  });
  names_ = nullptr;
  data_ = nullptr;
  return result;
}

void COCSSOperation::makeWSAInfo(IOCSSEndPointIF& endPoint, _OCSS_OPERATION operation) {
  wsa_ = false;
  to_.Clear();
  action_.Clear();
  messageId_.Clear();
  IOCSSBindingProtocolIF* binding = endPoint.GetBindingProtocol();
  if (binding == nullptr || !binding->IsSupportWSAMessaging()) return;
  IOCSSConnectionIF* connection = endPoint.GetConnection();
  if (connection == nullptr) throw OVECM_RESULT_INVALID_ARGUMENT;
  to_ = COVString(("http://" + std::string(connection->GetWSAToHostName().View()) + ocss::kServicePath).c_str());
  if (operation == OCSS_OPERATION_GetData) {
    action_ = COVString((std::string(ocss::kServiceNamespace) + "/GetData").c_str());
  } else if (operation == OCSS_OPERATION_SetData) {
    action_ = COVString((std::string(ocss::kServiceNamespace) + "/SetData").c_str());
  } else {
    throw OVECM_RESULT_INVALID_ARGUMENT;
  }
  messageId_ = COVString(("urn:uuid:" + std::string(COVGUIDUtility::CreateGuidString(false, true).View())).c_str());
  wsa_ = true;
}

void COCSSOperation::SetWSAInfo(bool on, const char* messageId) {
  wsa_ = on;
  messageId_ = messageId ? messageId : "";
  clearSOAPFaultInfo(fault_);
}

void COCSSOperation::clearSOAPFaultInfo(bool& isFault) {
  isFault = false;
  fault_ = false;
  faultCode_.Clear();
  faultSubCode_.Clear();
  faultReason_.Clear();
}

void COCSSOperation::executeOperation(IOCSSEndPointIF& endPoint, _OCSS_OPERATION operation, bool& isFault) {
  COVMemoryStream request;
  COVMemoryStream response;
  makeSOAPRequestMessage(operation, request);
  const bool get = operation == OCSS_OPERATION_GetData;
  const bool set = operation == OCSS_OPERATION_SetData;
  COVXMLUtility::OutputDebugStream(request,
                                   get   ? "GetDataRequest.xml"
                                   : set ? "SetDataRequest.xml"
                                         : "UnknownRequest.xml",
                                   "SOAP", false);
  IOCSSBindingProtocolIF* binding = endPoint.GetBindingProtocol();
  if (binding == nullptr) throw OVECM_RESULT_INTERNAL;
  bool deviceError = false;
  const _OVECM_RESULT result = binding->ExecuteOperation(endPoint, request, response, deviceError);
  if (result != OVECM_RESULT_SUCCESS) throw result;
  COVXMLUtility::OutputDebugStream(response,
                                   get   ? "GetDataResponse.xml"
                                   : set ? "SetDataResponse.xml"
                                         : "UnknownResponse.xml",
                                   "SOAP", false);
  analyzeSOAPResponseMessage(operation, response);
  // The device said that the request failed, in the framing's status, and its answer names no fault to report.
  if (deviceError && !fault_) throw OVECM_RESULT_COMMUNICATION;
  isFault = fault_;
}

void COCSSOperation::makeSOAPRequestMessage(_OCSS_OPERATION operation, IOVStream& request) {
  std::string text = R"(<?xml version="1.0" encoding="utf-8"?>)";
  text += Tag(OV_XML_TAG_OPEN, "Envelope", "soap");
  text += Namespace(ocss::kSoapNamespace, "soap");
  if (wsa_) text += Namespace(ocss::kAddressingNamespace, "wsa");
  text += Namespace(ocss::kServiceNamespace, "wec");
  text += Namespace(ocss::kNWCPNamespace, "nwcp");
  text += ">";
  if (wsa_) {
    text +=
        Element("Header", "soap",
                Element("To", "wsa", std::string(to_.View())) + Element("Action", "wsa", std::string(action_.View())) +
                    Element("MessageID", "wsa", std::string(messageId_.View())));
  }
  text += Tag(OV_XML_TAG_START, "Body", "soap");
  request.Clear();
  request.Open(OPEN_MODE_WRITE);
  if (operation == OCSS_OPERATION_GetData) {
    std::string names;
    if (names_ != nullptr) {
      for (const COVString& name : *names_) names += Element("Name", "wec", "nwcp:" + std::string(name.View()));
    }
    text += Element("GetDataRequest", "wec", Element("RequestedDataSet", "wec", names));
    net::WriteText(request, text);
  } else if (operation == OCSS_OPERATION_SetData) {
    text += Tag(OV_XML_TAG_START, "SetDataRequest", "wec");
    net::WriteText(request, text);
    if (data_ != nullptr) {
      data_->Open(OPEN_MODE_READ);
      std::uint8_t block[2048];
      for (std::int32_t got; (got = data_->Read(block, sizeof block)) > 0;) request.Write(block, got);
      data_->Close();
    }
    net::WriteText(request, Tag(OV_XML_TAG_END, "SetDataRequest", "wec"));
  } else {
    request.Close();
    throw OVECM_RESULT_INTERNAL;
  }
  net::WriteText(request, Tag(OV_XML_TAG_END, "Body", "soap") + Tag(OV_XML_TAG_END, "Envelope", "soap"));
  request.Close();
}

// --- the answer ---

void COCSSOperation::analyzeSOAPResponseMessage(_OCSS_OPERATION operation, IOVStream& response) {
  COVXmlDocument document;
  document.Load(response);
  Require(COVXMLUtility::ValidateXMLDeclaration(document));
  COVXmlElement* root = document.GetRootElement();
  Require(root != nullptr && InSoap(*root, "Envelope"));
  analyzeSOAPEnvelopeElement(operation, *root);
}

void COCSSOperation::analyzeSOAPEnvelopeElement(_OCSS_OPERATION operation, const COVXmlElement& envelope) {
  const COVXmlElement* header = nullptr;
  const COVXmlElement* body = nullptr;
  ocss::ForEachChildElement(envelope, [&](const COVXmlElement& child) {
    if (InSoap(child, "Header")) {
      Require(header == nullptr && body == nullptr);
      header = &child;
    } else if (InSoap(child, "Body")) {
      Require(body == nullptr);
      body = &child;
    }
    return true;
  });
  Require(body != nullptr);
  if (wsa_) {
    Require(header != nullptr);
    analyzeSOAPHeaderElement(operation, *header);
  }
  analyzeSOAPBodyElement(operation, *body);
}

void COCSSOperation::analyzeSOAPHeaderElement(_OCSS_OPERATION operation, const COVXmlElement& header) {
  std::string expected = operation == OCSS_OPERATION_GetData ? std::string(ocss::kServiceNamespace) + "/GetDataResponse"
                         : operation == OCSS_OPERATION_SetData
                             ? std::string(ocss::kServiceNamespace) + "/SetDataResponse"
                             : std::string("Unknown");
  int to = 0;
  int action = 0;
  int relatesTo = 0;
  ocss::ForEachChildElement(header, [&](const COVXmlElement& child) {
    if (!COVXMLUtility::ValidateNamespaceURI(child, ocss::kAddressingNamespace)) return true;
    const COVString name = child.GetLocalName();
    const COVString& text = Value(child);
    if (name == "To") {
      Require(++to == 1 && SameText(text, ocss::kAnonymousRole));
    } else if (name == "Action") {
      Require(++action == 1 && (SameText(text, ocss::kFaultAction) || SameText(text, expected.c_str())));
    } else if (name == "RelatesTo") {
      Require(++relatesTo == 1 && SameText(text, messageId_));
    }
    return true;
  });
  Require(to == 1 && action == 1 && relatesTo == 1);
}

void COCSSOperation::analyzeSOAPBodyElement(_OCSS_OPERATION operation, const COVXmlElement& body) {
  bool response = false;
  bool fault = false;
  ocss::ForEachChildElement(body, [&](const COVXmlElement& child) {
    const bool get = ocss::IsElement(child, "GetDataResponse", ocss::kServiceNamespace);
    const bool set = ocss::IsElement(child, "SetDataResponse", ocss::kServiceNamespace);
    if ((get && operation == OCSS_OPERATION_GetData) || (set && operation == OCSS_OPERATION_SetData)) {
      Require(!response);
      response = true;
      analyzeResponseData(child, get ? OVECM_RESULT_DEVICE_ERROR : OVECM_RESULT_NOT_ACCEPTED);
    } else if (InSoap(child, "Fault") && !fault) {
      fault = true;
      analyzeSOAPFaultElement(child);
    }
    return true;
  });
  Require(response || fault);
}

void COCSSOperation::analyzeSOAPFaultElement(const COVXmlElement& faultElement) {
  fault_ = true;
  int codes = 0;
  int reasons = 0;
  ocss::ForEachChildElement(faultElement, [&](const COVXmlElement& child) {
    if (InSoap(child, "Code")) {
      Require(++codes == 1 && reasons == 0);
      analyzeSOAPCodeElement(child);
    } else if (InSoap(child, "Reason")) {
      Require(++reasons == 1);
      analyzeSOAPReasonElement(child);
    }
    return true;
  });
  Require(codes == 1 && reasons == 1);
}

void COCSSOperation::analyzeSOAPCodeElement(const COVXmlElement& code) {
  int values = 0;
  int subcodes = 0;
  ocss::ForEachChildElement(code, [&](const COVXmlElement& child) {
    if (InSoap(child, "Value")) {
      Require(++values == 1 && subcodes == 0);
      faultCode_ = Value(child);
    } else if (InSoap(child, "Subcode")) {
      Require(++subcodes == 1 && values == 1);
      analyzeSOAPSubcodeElement(child);
    }
    return true;
  });
  Require(values == 1 && subcodes == 1);
}

void COCSSOperation::analyzeSOAPSubcodeElement(const COVXmlElement& subcode) {
  int values = 0;
  ocss::ForEachChildElement(subcode, [&](const COVXmlElement& child) {
    if (InSoap(child, "Value")) {
      Require(++values == 1);
      faultSubCode_ = Value(child);
    }
    return true;
  });
  Require(values == 1);
}

void COCSSOperation::analyzeSOAPReasonElement(const COVXmlElement& reason) {
  bool found = false;
  ocss::ForEachChildElement(reason, [&](const COVXmlElement& child) {
    if (!InSoap(child, "Text")) return true;
    faultReason_ = Value(child);
    found = true;
    return false;
  });
  Require(found);
}

void COCSSOperation::analyzeResponseData(const COVXmlElement& response, _OVECM_RESULT refused) {
  const COVXmlElement* data = nullptr;
  ocss::ForEachChildElement(response, [&](const COVXmlElement& child) {
    if (!ocss::IsElement(child, "Data", ocss::kDataNamespace)) return true;
    data = &child;
    return false;
  });
  // The data go on as text and are read again, which would make a value cut by a CDATA section look whole.
  Require(data != nullptr && net::TextsWhole(*data));
  const bool accepted = checkReturnAttributes(*data, "Data");
  if (data_ == nullptr) Refuse(OVECM_RESULT_INTERNAL);
  data_->Clear();
  data->Save(*data_, true);
  if (!accepted) Refuse(refused);
}

bool COCSSOperation::checkReturnAttributes(const COVXmlElement& element, const COVString& path) {
  bool accepted = true;
  ocss::ForEachChildElement(element, [&](const COVXmlElement& child) {
    if (!ocss::IsElement(child, "Group", ocss::kDataNamespace) && !ocss::IsElement(child, "List", ocss::kDataNamespace))
      return true;
    std::string childPath = std::string(path.View()) + "." + std::string(child.GetAttribute("id").View());
    if (const COVString& index = child.GetAttribute("index"); index.GetLength() > 0)
      childPath += "[" + std::string(index.View()) + "]";
    if (!child.GetAttributeBooleanValue("return", true) || !checkReturnAttributes(child, childPath.c_str())) {
      accepted = false;
      return false;
    }
    return true;
  });
  return accepted;
}
