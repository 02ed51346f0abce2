// The configuration service without a network: answers read by the service's rules, data paths, the two framings
// on a scripted connection, and the converter between data sets and properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "netsetup/base/api/digests.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/ocss_binding.h"
#include "netsetup/devices/api/ocss_converter.h"
#include "netsetup/devices/api/ocss_manager.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/framework/api/ovefw.h"
#include "platform/core/api/clock.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

// Returns a copy and not the view, because callers pass temporary COVString objects whose
// characters are gone once the calling expression ends.
std::string Text(const COVString& text) { return std::string(text.View()); }

// Reads the stream from its opening to its end in blocks of 512 bytes. The loop stops on 0 and on
// a negative count alike, so a read error shows up as a shorter text and not as a failure of its
// own. Bytes are appended by count, which keeps zero bytes.
std::string Contents(IOVStream& stream) {
  stream.Open(OPEN_MODE_READ);
  std::string out;
  std::uint8_t block[512];
  for (std::int32_t got; (got = stream.Read(block, sizeof block)) > 0;) out.append(reinterpret_cast<char*>(block), got);
  stream.Close();
  return out;
}

// Whether the work failed with one of the family, which is destroyed.
bool Throws(auto&& work) {
  // The family is thrown by pointer, so the catcher owns the object and has to destroy it.
  // Anything thrown as another type passes through and fails the test by itself.
  try {
    work();
  } catch (EOVException* thrown) {
    thrown->Destroy();
    return true;
  }
  return false;
}

// Replaces what the stream held: clearing first keeps a longer earlier text from showing behind a
// shorter one when a test fills the same stream again. The stream is left closed, as Contents
// opens it itself.
void Fill(IOVStream& stream, const std::string& text) {
  stream.Clear();
  stream.Open(OPEN_MODE_WRITE);
  net::WriteText(stream, text);
  stream.Close();
}

// These strings are built at start-up in the order written here, and later ones such as
// kDataElement are put together from them, so a constant has to stand above its users.
const std::string kSoap = ocss::kSoapNamespace;
const std::string kWsa = ocss::kAddressingNamespace;
const std::string kWec = ocss::kServiceNamespace;
const std::string kData = ocss::kDataNamespace;
// Analyze hands this id to the analyser as that of the request, and Header puts it in RelatesTo by
// default, so an answer built with the defaults matches its request.
const std::string kMessage = "urn:uuid:4a2b9f00-0000-4000-8000-00000000000a";

// The defaults make the header of a good answer to GetData, and a test changes an argument to
// break one rule. The arguments go in unescaped, which lets a case place markup such as a comment
// inside the action.
std::string Header(const std::string& relatesTo = kMessage, const std::string& action = kWec + "/GetDataResponse") {
  return "<soap:Header><wsa:To>" + std::string(ocss::kAnonymousRole) + "</wsa:To><wsa:Action>" + action +
         "</wsa:Action><wsa:RelatesTo>" + relatesTo + "</wsa:RelatesTo></soap:Header>";
}

// The prefixes soap, wsa and wec are bound here, so whatever goes inside may use them without
// declaring them. With the default argument the XML declaration is 38 characters long, and the
// case without a declaration cuts off exactly that many.
std::string Envelope(const std::string& inside, const std::string& declaration = "encoding=\"utf-8\"") {
  return "<?xml version=\"1.0\" " + declaration + "?><soap:Envelope xmlns:soap=\"" + kSoap + "\" xmlns:wsa=\"" + kWsa +
         "\" xmlns:wec=\"" + kWec + "\">" + inside + "</soap:Envelope>";
}

std::string Body(const std::string& inside) { return "<soap:Body>" + inside + "</soap:Body>"; }

// The element binds its own default and nwcp namespaces, so it still makes sense once taken out of
// the envelope. The address in it is the text that the CDATA and comment cases replace.
const std::string kDataElement = "<Data xmlns=\"" + kData + "\" xmlns:nwcp=\"" + kData +
                                 "/nwcp\"><Group id=\"nwcp:NWDataInfo\"><d id=\"nwcp:IPAddress\">192.0.2.2</d></Group>"
                                 "</Data>";
const std::string kGetResponse = "<wec:GetDataResponse>" + kDataElement + "</wec:GetDataResponse>";

// The argument goes behind the Value inside Code: a whole Subcode element, or nothing for a fault
// that lacks one.
std::string Fault(const std::string& code) {
  return "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value>" + code +
         "</soap:Code><soap:Reason><soap:Text>busy</soap:Text></soap:Reason></soap:Fault>";
}

struct Analysis {
  _OVECM_RESULT result;
  bool fault;
  std::string answer;
};

// Runs one answer through a fresh analyser, so no fault state is carried from one case to the
// next. Guarded turns a failure thrown by the analyser into a result code. The answer stream is
// read only if something was written to it; an empty text stands for no data. With wsa false the
// header is not held to the request, as on USB.
Analysis Analyze(const std::string& document, _OCSS_OPERATION operation = OCSS_OPERATION_GetData, bool wsa = true) {
  COCSSOperation analyser;
  analyser.SetWSAInfo(wsa, kMessage.c_str());
  COVMemoryStream answer;
  analyser.SetAnswerStream(&answer);
  COVMemoryStream response;
  Fill(response, document);
  const _OVECM_RESULT result = ovecm::Guarded([&] { analyser.analyzeSOAPResponseMessage(operation, response); });
  return {result, analyser.IsSOAPFault(), answer.GetDataLength() > 0 ? Contents(answer) : std::string()};
}

TEST(ServiceAnswers, AreHeldToTheRulesOfTheService) {
  struct Case {
    const char* name;
    std::string document;
    _OCSS_OPERATION operation;
    bool wsa;
    _OVECM_RESULT expected;
  };
  // The refusal sits on a List inside a Group, so a check of the outermost groups alone would miss
  // it.
  const std::string nested = "<wec:GetDataResponse><Data xmlns=\"" + kData +
                             "\"><Group id=\"nwcp:A\"><List id=\"nwcp:B\" return=\"FALSE\"><d id=\"x\">1</d></List>"
                             "</Group></Data></wec:GetDataResponse>";
  // The mark on a single d element refuses that value and not the set, so the answer as a whole
  // still counts as a success.
  const std::string refusedValue = "<wec:GetDataResponse><Data xmlns=\"" + kData +
                                   "\"><Group id=\"nwcp:A\"><d id=\"x\" return=\"false\">1</d></Group></Data>"
                                   "</wec:GetDataResponse>";
  // The answer's data go on as text, where a dropped CDATA section would leave no trace.
  const auto cut = [](const std::string& value) {
    std::string response = kGetResponse;
    // Swaps the nine characters of the address for other markup, so that nothing but the value
    // differs from a good answer.
    return response.replace(response.find("192.0.2.2"), 9, value);
  };
  // Two rules depend on the connection: a missing header or a wrong RelatesTo is an XML error with
  // addressing on and passes with it off. In "get answer to a set" the action is right for a set,
  // so only the element in the body gives it away. "blank and comments between data" closes the
  // first d and opens a second, so its comment stands between two elements and cuts no value.
  const std::vector<Case> cases = {
      {"good", Envelope(Header() + Body(kGetResponse)), OCSS_OPERATION_GetData, true, OVECM_RESULT_SUCCESS},
      {"no declaration", Envelope(Header() + Body(kGetResponse)).substr(38), OCSS_OPERATION_GetData, true,
       OVECM_RESULT_SUCCESS},
      {"other encoding", Envelope(Header() + Body(kGetResponse), "encoding=\"iso-8859-1\""), OCSS_OPERATION_GetData,
       true, OVECM_RESULT_XML},
      {"header after body", Envelope(Body(kGetResponse) + Header()), OCSS_OPERATION_GetData, true, OVECM_RESULT_XML},
      {"two bodies", Envelope(Header() + Body(kGetResponse) + Body(kGetResponse)), OCSS_OPERATION_GetData, true,
       OVECM_RESULT_XML},
      {"no header", Envelope(Body(kGetResponse)), OCSS_OPERATION_GetData, true, OVECM_RESULT_XML},
      {"no header over USB", Envelope(Body(kGetResponse)), OCSS_OPERATION_GetData, false, OVECM_RESULT_SUCCESS},
      {"wrong RelatesTo", Envelope(Header("urn:uuid:other") + Body(kGetResponse)), OCSS_OPERATION_GetData, true,
       OVECM_RESULT_XML},
      {"wrong RelatesTo over USB", Envelope(Header("urn:uuid:other") + Body(kGetResponse)), OCSS_OPERATION_GetData,
       false, OVECM_RESULT_SUCCESS},
      {"wrong action", Envelope(Header(kMessage, kWec + "/SetDataResponse") + Body(kGetResponse)),
       OCSS_OPERATION_GetData, true, OVECM_RESULT_XML},
      {"get answer to a set", Envelope(Header(kMessage, kWec + "/SetDataResponse") + Body(kGetResponse)),
       OCSS_OPERATION_SetData, true, OVECM_RESULT_XML},
      {"fault without subcode", Envelope(Header() + Body(Fault(""))), OCSS_OPERATION_GetData, true, OVECM_RESULT_XML},
      {"nested refusal", Envelope(Header() + Body(nested)), OCSS_OPERATION_GetData, true, OVECM_RESULT_DEVICE_ERROR},
      {"refused value only", Envelope(Header() + Body(refusedValue)), OCSS_OPERATION_GetData, true,
       OVECM_RESULT_SUCCESS},
      // A text in pieces is no answer, not its first piece.
      {"action in pieces", Envelope(Header(kMessage, kWec + "/GetDataResponse<!-- c -->x") + Body(kGetResponse)),
       OCSS_OPERATION_GetData, true, OVECM_RESULT_XML},
      {"fault code in CDATA",
       Envelope(Header(kMessage, ocss::kFaultAction) +
                Body(Fault("<soap:Subcode><soap:Value><![CDATA[wec:Busy]]></soap:Value></soap:Subcode>"))),
       OCSS_OPERATION_GetData, true, OVECM_RESULT_XML},
      {"data value in CDATA", Envelope(Header() + Body(cut("<![CDATA[192.0.2.2]]>"))), OCSS_OPERATION_GetData, true,
       OVECM_RESULT_XML},
      {"data value cut by CDATA", Envelope(Header() + Body(cut("192.0.2.<![CDATA[2]]>"))), OCSS_OPERATION_GetData, true,
       OVECM_RESULT_XML},
      {"data value cut by a comment", Envelope(Header() + Body(cut("192.0.2.<!-- c -->2"))), OCSS_OPERATION_GetData,
       true, OVECM_RESULT_XML},
      {"blank and comments between data", Envelope(Header() + Body(cut("192.0.2.2</d>\n <!-- c --> <d id=\"y\">1"))),
       OCSS_OPERATION_GetData, true, OVECM_RESULT_SUCCESS},
      {"not XML", "<soap:Envelope", OCSS_OPERATION_GetData, true, OVECM_RESULT_XML},
      {"other root", "<Envelope/>", OCSS_OPERATION_GetData, true, OVECM_RESULT_XML},
  };
  for (const Case& c : cases) {
    const Analysis seen = Analyze(c.document, c.operation, c.wsa);
    EXPECT_EQ(seen.result, c.expected) << c.name;
  }
  // A refused group still delivers the whole Data element.
  EXPECT_NE(Analyze(Envelope(Header() + Body(nested))).answer.find("return=\"FALSE\""), std::string::npos);
  EXPECT_NE(Analyze(Envelope(Header() + Body(kGetResponse))).answer.find("192.0.2.2"), std::string::npos);
}

// The analysis succeeds on a fault, so a caller has to ask IsSOAPFault before it treats the answer
// as data. The fault action is accepted in place of the response action of the operation, here
// SetData.
TEST(ServiceAnswers, AFaultIsNoFailureAndCarriesItsCodes) {
  COCSSOperation analyser;
  analyser.SetWSAInfo(true, kMessage.c_str());
  COVMemoryStream response;
  const std::string fault = Fault("<soap:Subcode><soap:Value>wec:Busy</soap:Value></soap:Subcode>");
  Fill(response, Envelope(Header(kMessage, ocss::kFaultAction) + Body(fault)));
  EXPECT_EQ(ovecm::Guarded([&] { analyser.analyzeSOAPResponseMessage(OCSS_OPERATION_SetData, response); }),
            OVECM_RESULT_SUCCESS);
  EXPECT_TRUE(analyser.IsSOAPFault());
  EXPECT_EQ(Text(analyser.GetLastSOAPFaultCode()), "soap:Receiver");
  EXPECT_EQ(Text(analyser.GetLastSOAPFaultSubCode()), "wec:Busy");
  EXPECT_EQ(Text(analyser.GetLastSOAPFaultReason()), "busy");
}

TEST(ServiceData, PathsFindTheirElementsAndRefuseMalformedSegments) {
  COVXmlDocument document;
  COVMemoryStream text;
  Fill(text, "<Data xmlns=\"" + kData +
                 "\"><Group id=\"nwcp:NWDataInfo\"><d id=\"nwcp:IPAddress\">192.0.2.2</d></Group>"
                 "<List id=\"nwcp:SSIDList\"><Group id=\"nwcp:SSIDInfo\" index=\"2\"><d id=\"nwcp:SSID\">Guest</d>"
                 "</Group></List><other xmlns=\"urn:x\" id=\"nwcp:NWDataInfo\"/></Data>");
  document.Load(text);
  const COVXmlElement& root = *document.GetRootElement();
  // A path is a chain of segments parted by dots, with an optional kind letter and @ before the id
  // and an optional index in brackets. The index is compared with the index attribute and not with
  // the position: the one SSIDInfo group carries index 2, so [2] finds Guest and [1] finds
  // nothing, although the group is the first in its list.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"G@nwcp:NWDataInfo.D@nwcp:IPAddress", "192.0.2.2"},
      {"nwcp:NWDataInfo.nwcp:IPAddress", "192.0.2.2"},
      {"L@nwcp:SSIDList.G@nwcp:SSIDInfo[2].D@nwcp:SSID", "Guest"},
      {"L@nwcp:SSIDList.G@nwcp:SSIDInfo[1].D@nwcp:SSID", nullptr},
      {"X@nwcp:NWDataInfo.D@nwcp:IPAddress", nullptr},
      {".G@nwcp:NWDataInfo", nullptr},
      {"G@nwcp:NWDataInfo.D@nwcp:IPAddress]", nullptr},
      {"GG@nwcp:NWDataInfo", nullptr},
      {"G@nwcp:NWDataInfo", nullptr},  // a group, not a value
      {"", nullptr},
  };
  for (const auto& [path, expected] : cases) {
    // The stale text shows that a failed lookup empties the value, so a caller that overlooks the
    // result does not go on with an old one.
    COVString value("stale");
    EXPECT_EQ(COCSSWECDataUtility::GetData(root, path, value), expected != nullptr) << path;
    EXPECT_EQ(Text(value), expected ? expected : "") << path;
  }
}

// A value that a CDATA section, a comment or an instruction cuts is no value: a piece of it must not pass for it.
TEST(ServiceData, AValueInPiecesIsNone) {
  // For 0 and 1 with a comment between them, the first piece would read as 0 and the joined text
  // as 01; neither is accepted. Even a value that consists of one CDATA section and nothing else
  // counts as cut.
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"1", "1"},           {"<![CDATA[1]]>", nullptr},  {"0<!-- c -->1", nullptr},
      {"0<?x?>1", nullptr}, {"1<![CDATA[0]]>", nullptr},
  };
  for (const auto& [inside, expected] : cases) {
    COVXmlDocument document;
    COVMemoryStream text;
    Fill(text, "<Data xmlns=\"" + kData + "\"><Group id=\"nwcp:AUTHENTICATIONDataInfo\"><d id=\"nwcp:AdminLock\">" +
                   inside + "</d></Group></Data>");
    document.Load(text);
    COVString value("stale");
    EXPECT_EQ(COCSSWECDataUtility::GetData(*document.GetRootElement(), "G@nwcp:AUTHENTICATIONDataInfo.D@nwcp:AdminLock",
                                           value),
              expected != nullptr)
        << inside;
    EXPECT_EQ(Text(value), expected ? expected : "") << inside;
  }
}

// Text content is escaped, a<b becoming a&lt;b, while ids go out as given, so the caller has to
// pass ids that can stand in an attribute. Both helpers replace what out held before: the second
// comparison covers the whole string and finds nothing of the first. An empty id is refused with
// an exception.
TEST(ServiceData, ValuesAreEscapedAndIdsAreNot) {
  COVString out;
  COCSSWECDataUtility::MakeWECDataElement(out, "nwcp:IPAddress", nullptr, "a<b", "p");
  EXPECT_EQ(Text(out), "<p:d id=\"nwcp:IPAddress\">a&lt;b</p:d>");
  COCSSWECDataUtility::MakeWECElementStartTag(out, "Group", "a&b", "3", nullptr, false);
  EXPECT_EQ(Text(out), "<Group id=\"a&b\" index=\"3\">");
  EXPECT_TRUE(Throws([&] { COCSSWECDataUtility::MakeWECDataElement(out, "", nullptr, "x", nullptr); }));
}

// --- framing, on a connection that plays back a device's bytes ---

class ScriptedConnection : public IOCSSConnectionIF {
 public:
  // reportsEnd picks which kind of connection is played: false, as the HTTP tests use it, makes a
  // read past the script fail; true, for the USB tests, makes it report the end.
  explicit ScriptedConnection(std::string answer, bool reportsEnd = false)
      : answer_(std::move(answer)), reportsEnd_(reportsEnd) {}
  COVString GetConnectionName() override { return "scripted"; }
  COVString GetConnectionID() override { return "scripted"; }
  COVString GetWSAToHostName() override { return "192.0.2.2:80"; }
  _OVECM_RESULT Open() override {
    ++opens;
    return OVECM_RESULT_SUCCESS;
  }
  _OVECM_RESULT Close() override {
    ++closes;
    return OVECM_RESULT_SUCCESS;
  }
  // Takes the whole buffer in one go and keeps it, so sent holds the request byte for byte in the
  // order of the writes.
  _OVECM_RESULT Write(const std::uint8_t* data, std::int32_t length, std::int32_t& written, bool) override {
    sent.append(reinterpret_cast<const char*>(data), length);
    written = length;
    return OVECM_RESULT_SUCCESS;
  }
  // As TCP: a peer that has closed fails the read; as USB: the last bytes come with the end.
  _OVECM_RESULT Read(std::uint8_t* buffer, std::int32_t size, std::int32_t& got, bool& end) override {
    got = 0;
    // The script is used up. Without reportsEnd this is a failed read, and that is how an answer
    // cut short comes out of an exchange as OVECM_RESULT_INTERNAL.
    if (read_ >= answer_.size()) {
      if (!reportsEnd_) return OVECM_RESULT_INTERNAL;
      end = true;
      return OVECM_RESULT_SUCCESS;
    }
    got = static_cast<std::int32_t>(std::min<std::size_t>(size, answer_.size() - read_));
    std::copy_n(answer_.data() + read_, got, buffer);
    read_ += got;
    // The end is raised together with the last bytes and not one read later, so a reader that
    // ignored the bytes of a read with end set would lose the tail of the answer.
    end = reportsEnd_ && read_ == answer_.size();
    return OVECM_RESULT_SUCCESS;
  }
  // The tests keep the connection on the stack, so a Destroy called by its holder must not free
  // it.
  void Destroy() override {}

  // Tells how far the reader went, which shows whether it stopped where a finished or refused
  // answer should have stopped it.
  std::size_t Consumed() const { return read_; }
  std::string sent;
  int opens = 0;
  int closes = 0;

 private:
  std::string answer_;
  std::size_t read_ = 0;
  bool reportsEnd_;
};

struct Framed {
  _OVECM_RESULT result;
  std::string body;
  bool deviceError;
};

// Runs one request through the binding protocol alone, below the service operation: the body is
// not examined as SOAP here, so "ok" or "<r/>" will do. The end point lives for this call, while
// the connection stays with the caller, who can look at what was sent and consumed afterwards.
template <class EndPoint>
Framed Exchange(ScriptedConnection& connection, const std::string& request = "<r/>") {
  EndPoint endPoint;
  endPoint.SetConnection(&connection);
  COVMemoryStream in;
  Fill(in, request);
  COVMemoryStream out;
  bool deviceError = false;
  const _OVECM_RESULT result = endPoint.GetBindingProtocol()->ExecuteOperation(endPoint, in, out, deviceError);
  return {result, out.GetDataLength() > 0 ? Contents(out) : std::string(), deviceError};
}

// Stops after the second header, without the blank line, so a case can append headers and has to
// close the head itself.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\n";

// Content-Length is the byte count of the body, and <request/> has 10. The close is checked with
// at least 1, so closing more than once is allowed.
TEST(HttpFraming, RequestsArePostedWithTheirLengthAndAnEmptyHost) {
  ScriptedConnection connection(kOk + "Content-Length: 2\r\n\r\nok");
  ASSERT_EQ(Exchange<COCSSHTTPEndPoint>(connection, "<request/>").result, OVECM_RESULT_SUCCESS);
  EXPECT_EQ(connection.sent,
            "POST /Olvex_WS_Config HTTP/1.1\r\nHost: \r\nContent-Type: application/soap+xml\r\n"
            "Content-Length: 10\r\n\r\n<request/>");
  EXPECT_EQ(connection.opens, 1);
  EXPECT_GE(connection.closes, 1);
}

TEST(HttpFraming, AnswersByLengthAndChunksAreReadExactlyAndBreachesAreRefused) {
  const std::string twentySix = "abcdefghijklmnopqrstuvwxyz";
  struct Case {
    const char* name;
    std::string answer;
    _OVECM_RESULT expected;
    std::string body;
  };
  // Chunk sizes are hexadecimal: 1A announces the 26 letters, 3 the word "end", and 0 closes the
  // list. In the row with abX the size 2 takes ab, and X stands where the line end has to follow.
  // A status of 500 is read like 200, because SOAP over HTTP sends faults with it. With 50 bytes
  // announced and 5 sent, the failure of the connection's own read comes through as the result.
  const std::vector<Case> cases = {
      {"length", kOk + "Content-Length: 5\r\n\r\nhelloMORE", OVECM_RESULT_SUCCESS, "hello"},
      {"status 500",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/soap+xml\r\nContent-Length: 3"
       "\r\n\r\nbad",
       OVECM_RESULT_SUCCESS, "bad"},
      {"chunked", kOk + "Transfer-Encoding: chunked\r\n\r\n1A\r\n" + twentySix + "\r\n3\r\nend\r\n0\r\n\r\n",
       OVECM_RESULT_SUCCESS, twentySix + "end"},
      {"chunk extension", kOk + "Transfer-Encoding: chunked\r\n\r\n1a;x=1\r\n" + twentySix + "\r\n0\r\n\r\n",
       OVECM_RESULT_COMMUNICATION, ""},
      {"chunk not followed by a line end", kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n0\r\n\r\n",
       OVECM_RESULT_COMMUNICATION, ""},
      {"other encoding", kOk + "Transfer-Encoding: gzip\r\n\r\n", OVECM_RESULT_COMMUNICATION, ""},
      {"charset", "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: 2\r\n\r\nok",
       OVECM_RESULT_COMMUNICATION, ""},
      {"length 0", kOk + "Content-Length: 0\r\n\r\n", OVECM_RESULT_COMMUNICATION, ""},
      {"length not a number", kOk + "Content-Length: ten\r\n\r\n", OVECM_RESULT_COMMUNICATION, ""},
      {"until close", kOk + "\r\nthe body", OVECM_RESULT_INTERNAL, ""},
      {"tab in a header", kOk + "Content-Length:\t2\r\n\r\nok", OVECM_RESULT_INTERNAL, ""},
      {"line without colon", kOk + "Broken\r\n\r\n", OVECM_RESULT_COMMUNICATION, ""},
      {"status line without code", "HTTP/1.1\r\n\r\n", OVECM_RESULT_COMMUNICATION, ""},
      {"other protocol", "ICY 200 OK\r\n\r\n", OVECM_RESULT_COMMUNICATION, ""},
      {"cut short", kOk + "Content-Length: 50\r\n\r\nshort", OVECM_RESULT_INTERNAL, ""},
  };
  for (const Case& c : cases) {
    ScriptedConnection connection(c.answer);
    const Framed seen = Exchange<COCSSHTTPEndPoint>(connection);
    EXPECT_EQ(seen.result, c.expected) << c.name;
    // The body is compared for successes alone, as a refused exchange may already have written a
    // part of it to the stream.
    if (c.expected == OVECM_RESULT_SUCCESS) {
      EXPECT_EQ(seen.body, c.body) << c.name;
    }
    EXPECT_GE(connection.closes, 1) << c.name;
  }
  // Nothing past the announced length is taken from the connection.
  ScriptedConnection connection(kOk + "Content-Length: 5\r\n\r\nhelloMORE");
  Exchange<COCSSHTTPEndPoint>(connection);
  // The count covers the head and the five letters of hello, so a single byte of MORE read ahead
  // into a buffer would show here.
  EXPECT_EQ(connection.Consumed(), (kOk + "Content-Length: 5\r\n\r\nhello").size());
}

TEST(HttpFraming, OneLimitHoldsForTheWholeResponse) {
  // The limit is set on the class and not on one end point, so it would hold for later tests too.
  // The checks below use EXPECT, which goes on after a failure, so the line that restores the
  // default is reached.
  COCSSBindingProtocolBase::SetResponseLimit(300);
  const std::string big(400, 'x');
  // Head and body count together. The two chunks of C8, 200 bytes each, would pass one by one but
  // make 400 in all, and the padded header breaks the limit before any body comes. FFFFFFFF has to
  // be refused by its announced size; a signed 32-bit number would hold it as -1, which is below
  // any limit.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"announced length", kOk + "Content-Length: 400\r\n\r\n" + big},
      {"chunks", kOk + "Transfer-Encoding: chunked\r\n\r\nC8\r\n" + big.substr(0, 200) + "\r\nC8\r\n" +
                     big.substr(0, 200) + "\r\n0\r\n\r\n"},
      {"one huge chunk", kOk + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n" + big},
      {"headers", kOk + "X-Padding: " + std::string(1000, 'p') + "\r\n"},
  };
  for (const auto& [name, answer] : cases) {
    ScriptedConnection connection(answer);
    EXPECT_EQ(Exchange<COCSSHTTPEndPoint>(connection).result, OVECM_RESULT_COMMUNICATION) << name;
    // One byte past the limit of 300 may be taken to notice the breach, and no more.
    EXPECT_LE(connection.Consumed(), 301u) << name;
  }
  // The head takes 76 bytes here, which makes 176 with the body, well within the 300.
  ScriptedConnection fits(kOk + "Content-Length: 100\r\n\r\n" + big.substr(0, 100));
  EXPECT_EQ(Exchange<COCSSHTTPEndPoint>(fits).result, OVECM_RESULT_SUCCESS);
  COCSSBindingProtocolBase::SetResponseLimit(COCSSBindingProtocolBase::kDefaultResponseLimit);
}

TEST(UsbFraming, TheTextHeaderCarriesTheDeviceStatus) {
  const std::string esc = "\x1B\r\n";
  struct Case {
    std::string answer;
    _OVECM_RESULT expected;
    bool deviceError;
  };
  // A good head is WSDRes:, a status of three digits, ESC and a line end, 13 bytes in all. With
  // 001 the exchange still succeeds and just raises deviceError, which leaves the verdict to the
  // operation that reads the body. The other rows have a different word, a head that stops one
  // byte early, and 2100 bytes with no ending to the head.
  const std::vector<Case> cases = {
      {"WSDRes:000" + esc + "<soap/>", OVECM_RESULT_SUCCESS, false},
      {"WSDRes:001" + esc + "<soap/>", OVECM_RESULT_SUCCESS, true},
      {"WSDAns:000" + esc + "<soap/>", OVECM_RESULT_INTERNAL, false},
      {"WSDRes:000\x1B\r", OVECM_RESULT_INTERNAL, false},
      {std::string(2100, 'W'), OVECM_RESULT_INTERNAL, false},
  };
  for (const Case& c : cases) {
    // The head gives no length for the body, so the end reported by the connection is what closes
    // it.
    ScriptedConnection connection(c.answer, true);
    const Framed seen = Exchange<COCSSUSBEndPoint>(connection, "<q/>");
    EXPECT_EQ(seen.result, c.expected) << c.answer.substr(0, 12);
    EXPECT_EQ(seen.deviceError, c.deviceError) << c.answer.substr(0, 12);
    if (c.expected == OVECM_RESULT_SUCCESS) {
      EXPECT_EQ(seen.body, "<soap/>");
    }
    EXPECT_EQ(connection.sent, "WSDConfigReq:Operation" + esc + "<q/>");
  }
}

// A device that keeps a connection busy with a byte now and then, each in good time for the read, has the exchange
// end when its time is up, over either framing and whatever the connection's own reads allow.
TEST(Framing, AnAnswerThatTricklesEndsWhenTheExchangesTimeIsUp) {
  class Trickling : public ScriptedConnection {
   public:
    using ScriptedConnection::ScriptedConnection;
    // Ignores the size asked for and takes one byte from the script through the base class, which
    // keeps Consumed right.
    _OVECM_RESULT Read(std::uint8_t* buffer, std::int32_t, std::int32_t& got, bool& end) override {
      platform::SleepFor(std::chrono::seconds(1));
      return ScriptedConnection::Read(buffer, 1, got, end);
    }
  };
  // An answer whose bytes take 300 s, well past the exchange's bound, and that is whole when let run.
  const std::string body(300, 'x');
  // At this speed the 300 s of waiting shrink to about 0.3 s. The speed is not tied to an object
  // of this test, so it has to go back to 1 at the end; the checks in between are EXPECT and not
  // ASSERT, so that line is reached.
  platform::SetClockSpeed(1000);
  Trickling usb("WSDRes:000\x1B\r\n" + body, true);
  EXPECT_EQ(Exchange<COCSSUSBEndPoint>(usb).result, OVECM_RESULT_TIMEOUT);
  const std::string answer = kOk + "Content-Length: 300\r\n\r\n" + body;
  Trickling http(answer);
  EXPECT_EQ(Exchange<COCSSHTTPEndPoint>(http).result, OVECM_RESULT_TIMEOUT);
  EXPECT_GE(http.closes, 1);
  // Fewer bytes consumed than the answer holds shows that the time, and not the end of the answer,
  // stopped the exchange.
  EXPECT_LT(http.Consumed(), answer.size());
  platform::SetClockSpeed(1);
}

// A status other than "000" is the request's failure unless the answer carries a fault to report.
TEST(UsbFraming, AStatusOtherThanSuccessFailsARequestWhoseAnswerNamesNoFault) {
  const std::string esc = "\x1B\r\n";
  const std::string fault = Fault("<soap:Subcode><soap:Value>wec:Busy</soap:Value></soap:Subcode>");
  const struct {
    std::string status;
    std::string body;
    _OVECM_RESULT expected;
    bool fault;
  } cases[] = {
      {"000", kGetResponse, OVECM_RESULT_SUCCESS, false},
      {"001", kGetResponse, OVECM_RESULT_COMMUNICATION, false},
      {"001", fault, OVECM_RESULT_SUCCESS, true},
  };
  for (const auto& c : cases) {
    // The envelope has no header, which USB allows. The request goes through the whole operation
    // here and not through Exchange, because the status is read by the framing and the fault by
    // the analysis, and the result needs both.
    ScriptedConnection connection("WSDRes:" + c.status + esc + Envelope(Body(c.body)), true);
    COCSSUSBEndPoint endPoint;
    endPoint.SetConnection(&connection);
    COVMemoryStream data;
    bool fault = false;
    EXPECT_EQ(endPoint.GetOperation()->GetData(endPoint, {"NWDataInfo"}, data, fault), c.expected) << c.status;
    EXPECT_EQ(fault, c.fault) << c.status;
  }
}

TEST(ServiceRequests, AreWrittenByteForByteAndAnEmptyListSendsNothing) {
  // The operation makes a message id of its own for the request, so RelatesTo cannot be filled in
  // beforehand. "placeholder" does not match that id, and apart from it the answer is a good one.
  const std::string answer = Envelope(Header("placeholder") + Body(kGetResponse));
  ScriptedConnection connection(kOk + "Content-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer);
  COCSSHTTPEndPoint endPoint;
  endPoint.SetConnection(&connection);
  auto* operation = static_cast<COCSSOperation*>(endPoint.GetOperation());
  COVMemoryStream data;
  bool fault = false;
  EXPECT_EQ(operation->GetData(endPoint, {}, data, fault), OVECM_RESULT_INVALID_ARGUMENT);
  EXPECT_EQ(connection.sent, "");
  // The answer names another message, so the exchange fails after the request went out whole.
  EXPECT_EQ(operation->GetData(endPoint, {"NWDataInfo", "a&b"}, data, fault), OVECM_RESULT_XML);
  const std::string id = Text(operation->GetMessageID());
  // The prefix urn:uuid: has 9 characters and a UUID in its text form 36.
  EXPECT_EQ(id.size(), 9u + 36u);
  const std::string body = connection.sent.substr(connection.sent.find("\r\n\r\n") + 4);
  // The To address is put together from GetWSAToHostName and the path of the service. The names of
  // the data sets get the prefix nwcp: and go out unescaped, a&b staying as it is, so a caller has
  // to pass names that can stand in XML text.
  EXPECT_EQ(body, "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + kSoap + "\" xmlns:wsa=\"" +
                      kWsa + "\" xmlns:wec=\"" + kWec + "\" xmlns:nwcp=\"" + kData +
                      "/nwcp\"><soap:Header><wsa:To>http://192.0.2.2:80/Olvex_WS_Config</wsa:To><wsa:Action>" + kWec +
                      "/GetData</wsa:Action><wsa:MessageID>" + id +
                      "</wsa:MessageID></soap:Header><soap:Body><wec:GetDataRequest><wec:RequestedDataSet>"
                      "<wec:Name>nwcp:NWDataInfo</wec:Name><wec:Name>nwcp:a&b</wec:Name></wec:RequestedDataSet>"
                      "</wec:GetDataRequest></soap:Body></soap:Envelope>");
}

TEST(ServiceManager, MakesEndPointsOnlyWithAConverterAndAKnownBinding) {
  // The calls follow the order the manager needs: Initialize, then a converter registered under
  // the binding, then the end point. With an empty third argument the converter registered under
  // the binding's own name is used, while "other" names none. NWCPv1:FTP fails even with the HTTP
  // converter named, because the binding itself is unknown.
  COCSSManager manager;
  ScriptedConnection connection("");
  EXPECT_EQ(manager.CreateEndPoint(ocss::kHTTPBinding, &connection, ""), nullptr);  // not initialised
  ASSERT_EQ(manager.Initialize(nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(manager.CreateEndPoint(ocss::kHTTPBinding, &connection, ""), nullptr);  // no converter
  COVEFWOCSSXMLConverter converter;
  ASSERT_EQ(manager.SetXMLConverter(ocss::kHTTPBinding, &converter), OVECM_RESULT_SUCCESS);
  IOCSSEndPointIF* endPoint = manager.CreateEndPoint(ocss::kHTTPBinding, &connection, "");
  ASSERT_NE(endPoint, nullptr);
  EXPECT_EQ(endPoint->GetXMLConverter(), &converter);
  EXPECT_EQ(Text(endPoint->GetEndPointName()), "NWCPv1:HTTP:TCP");
  EXPECT_TRUE(endPoint->GetBindingProtocol()->IsSupportWSAMessaging());
  // The caller releases the end point. The connection and the converter given to it are objects on
  // the stack and remain the test's own.
  endPoint->Destroy();
  EXPECT_EQ(manager.CreateEndPoint(ocss::kHTTPBinding, &connection, "other"), nullptr);
  EXPECT_EQ(manager.CreateEndPoint("NWCPv1:FTP", &connection, ocss::kHTTPBinding), nullptr);
  EXPECT_EQ(manager.CreateEndPoint(ocss::kHTTPBinding, nullptr, ""), nullptr);
}

TEST(ServiceRequests, EachCommandAsksForItsDataSetsInOrder) {
  COVECMNIFInfo record;
  // The stale entry shows that the list is replaced and not added to. The order is compared too,
  // because the names go into the request in the order of the list. FactReset over USB leaves the
  // list empty, and an empty list is what GetData refuses as an invalid argument.
  OCSSNameList names{"stale"};
  record.MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_HTTP, OVECM_COMMAND_GetDetail);
  EXPECT_EQ(names, (OCSSNameList{"NWDataInfo", "NWPROXYDataInfo", "WEBSETUPDataInfo"}));
  record.MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_GetDetail);
  EXPECT_EQ(names, (OCSSNameList{"NWDataInfo", "WLANDataInfo", "STORAGEDataInfo"}));
  record.MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_HTTP, OVECM_COMMAND_GetListInfo);
  EXPECT_EQ(names, (OCSSNameList{"WEBSETUPDataInfo"}));
  record.MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_FactReset);
  EXPECT_TRUE(names.empty());
}

// --- the converter ---

class Converter : public ::testing::Test {
 protected:
  // A record of an initialised manager, whose properties are the manager's.
  Converter() : record(Make()) {}
  // The record is taken out while the manager still runs; in the other order a terminated manager
  // would be asked to remove it.
  ~Converter() override {
    manager.RemoveNIFInfo(&record);
    manager.Terminate();
  }
  // Runs while the members are being constructed and uses callback and manager, so both have to be
  // declared above record. The fixture gets a folder of its own with a copy of the package file,
  // and that folder is the manager's root. A failure aborts, because ASSERT works only in a
  // function that returns nothing.
  COVECMNIFInfo& Make() {
    const fs::path root = test::Home() / ("converter-" + std::to_string(++counter));
    fs::create_directories(root);
    fs::copy_file(OVRES_PACKAGE, root / "ovres200.dat", fs::copy_options::overwrite_existing);
    const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                                 {"Initialize.DisableLocalizeUtility", "true"},
                                 {"Initialize.XMLDefineFileConfFile", ""},
                                 {"Initialize.USBDriverWrapper.Disable", "true"}};
    if (manager.Initialize(&callback, nullptr, nullptr, &options) != OVECM_RESULT_SUCCESS) std::abort();
    auto* made = dynamic_cast<COVECMNIFInfo*>(manager.GetOVECMApi()->CreateTarget());
    if (made == nullptr) std::abort();
    return *made;
  }

  // Shared by the fixtures of one run, which gives them the folders converter-1, converter-2 and
  // so on.
  static inline int counter = 0;
  IOVECMCallbackIF callback;
  COVECM manager;
  COVECMNIFInfo& record;
  COVEFWOCSSXMLConverter converter;

  // Plays one answer of a device into the record. The groups are wrapped in a Data element that
  // binds nwcp, and the command tells the converter what the answer is for. Merges add up: a
  // second call works on the properties that the first one left. With OCSS_OPERATION_SetData the
  // groups are read as the reply to a set.
  _OVECM_RESULT Merge(const std::string& groups, _OVECM_COMMAND command,
                      _OCSS_OPERATION operation = OCSS_OPERATION_GetData) {
    COVMemoryStream data;
    Fill(data, "<Data xmlns=\"" + kData + "\" xmlns:nwcp=\"" + kData + "/nwcp\">" + groups + "</Data>");
    return converter.CreatePropertyTree(data, record, OVECM_CONNECT_TYPE_OCSS_USB, command, operation);
  }
  // Makes the Data element of a request from the properties the record holds now. A failure is
  // noted with EXPECT, since the function returns a value, and the caller's own comparison then
  // runs on whatever was written.
  std::string Request(_OVECM_COMMAND command) {
    COVMemoryStream data;
    EXPECT_EQ(converter.CreateDeviceInfoXML(record, data, OVECM_CONNECT_TYPE_OCSS_USB, command), OVECM_RESULT_SUCCESS);
    return Contents(data);
  }
  // A missing property reads as an empty text here, so a test that has to tell missing from empty
  // asks GetConstProperty.
  std::string Property(const char* path) { return Text(record.GetPropertyString(path)); }
};

// The index attribute is left out when the argument is empty. Ids and values are not escaped, so
// they have to be fit for XML as they stand.
std::string Group(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values,
                  const std::string& index = "") {
  std::string out = "<Group id=\"nwcp:" + name + "\"" + (index.empty() ? "" : " index=\"" + index + "\"") + ">";
  for (const auto& [id, value] : values) out += "<d id=\"nwcp:" + id + "\">" + value + "</d>";
  return out + "</Group>";
}

// A whole address answer in which the tests vary topology and mac. With topology 7 the wireless
// values of a detail answer are taken up, with 3 they are not. SupportDevice is read as
// hexadecimal but HardwareType as decimal: 65538 is hexadecimal 10002, the form in which the fixed
// properties name it.
std::string NWData(const std::string& topology, const std::string& mac = "00:00:5E:00:53:01") {
  return Group("NWDataInfo", {{"MACAddress", mac},
                              {"LanMode", "1"},
                              {"IPAddressMode", "1"},
                              {"IPAddress", "192.0.2.2"},
                              {"SubnetMask", "255.255.255.0"},
                              {"DefGateway", "0.0.0.0"},
                              {"IPConflict", "0.0.0.0"},
                              {"SupportDevice", "12"},
                              {"HardwareType", "65538"},
                              {"SupportTopology", topology}});
}

// WlanType has to remain the first value of 0 in this text, because a test replaces the first >0<
// to get an unknown type.
const std::string kWlan = Group("WLANDataInfo", {{"WlanType", "0"},
                                                 {"SSIDEdit", "OlvexNet"},
                                                 {"AssociationMode", "1"},
                                                 {"SecurityType", "2"},
                                                 {"SignalLevel", "3"},
                                                 {"SSIDCurrent", "OlvexNet"},
                                                 {"Channel", "6"},
                                                 {"WlanSetupProcess", "0"},
                                                 {"WlanOpeRate", "B"}});

TEST_F(Converter, ListInfoFillsTheAddressesAndTheModelNames) {
  // The model name comes from the property USB.ModelName and not from the answer, so a list answer
  // fails until that property is set. It is then copied to the properties under 05_0000 and
  // 02_0000_01, while the one under 04_0000 stays empty.
  EXPECT_EQ(Merge(NWData("7"), OVECM_COMMAND_GetListInfo), OVECM_RESULT_INTERNAL);  // no model name yet
  ASSERT_TRUE(record.SetPropertyString("USB.ModelName", "Sim USB Printer"));
  ASSERT_EQ(Merge(NWData("7"), OVECM_COMMAND_GetListInfo), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Property("MACAddress"), "00005E005301");
  EXPECT_EQ(Property("OVPC.00_0010.IPAddress"), "192.0.2.2");
  EXPECT_EQ(Property("OVPC.00_0010.NICAutoIP"), "32768");
  EXPECT_EQ(Property("OVPC.00_0008.CurrentTopology"), "4");
  EXPECT_EQ(Property("SupportDevice"), "18");  // hexadecimal 12
  EXPECT_EQ(Property("OVPC.00_0005.HardwareType"), "65538");
  EXPECT_EQ(Property("OVPC.05_0000.ModelName"), "Sim USB Printer");
  EXPECT_EQ(Property("OVPC.02_0000_01.ModelName"), "Sim USB Printer");
  EXPECT_EQ(Property("OVPC.04_0000.ModelName"), "");
}

// A device's address is kept in one form, whichever way its answer writes it; one that names no single station is
// refused with the answer, so that such a device is never read as one that can be set up.
TEST_F(Converter, ListInfoKeepsAStationsAddressInOneFormAndRefusesAnyOther) {
  ASSERT_TRUE(record.SetPropertyString("USB.ModelName", "Sim USB Printer"));
  for (const char* written : {"00:00:5e:00:53:01", "00-00-5E-00-53-01", "00005e005301"}) {
    ASSERT_EQ(Merge(NWData("7", written), OVECM_COMMAND_GetListInfo), OVECM_RESULT_SUCCESS) << written;
    EXPECT_EQ(Property("MACAddress"), "00005E005301") << written;
  }
  // In order: all zeros, broadcast, a multicast address (the lowest bit of its first byte is set),
  // broadcast in small letters, five bytes, seven bytes, mixed separators and an empty text.
  for (const char* written : {"00:00:00:00:00:00", "FF:FF:FF:FF:FF:FF", "01:00:5E:00:00:01", "ff:ff:ff:ff:ff:ff",
                              "00:00:5E:00:53", "00:00:5E:00:53:01:02", "00:00:5E-00:53:01", ""}) {
    EXPECT_EQ(Merge(NWData("7", written), OVECM_COMMAND_GetListInfo), OVECM_RESULT_FAILED) << written;
    EXPECT_EQ(Property("MACAddress"), "00005E005301") << written;  // what an earlier answer gave stays
    COVMemoryStream data;
    Fill(data, "<Data xmlns=\"" + kData + "\" xmlns:nwcp=\"" + kData + "/nwcp\">" + NWData("7", written) + "</Data>");
    // The refusal is thrown as a plain _OVECM_RESULT value and not as a pointer of the exception
    // family, so Throws would not catch it.
    EXPECT_THROW(converter.GetMACAddress(data), _OVECM_RESULT) << written;
  }
}

TEST_F(Converter, DetailTakesWirelessValuesOnlyFromAWirelessDevice) {
  // The answer with topology 3 has to go first, on a record without wireless properties. After the
  // second merge the SSID is there, and a check for its absence would say nothing about the
  // filter. The storage values are taken up even from the first answer.
  ASSERT_EQ(Merge(NWData("3") + kWlan +
                      Group("STORAGEDataInfo", {{"MSNetwork", "0"}, {"FileSharingMode", "1"}, {"SharedName", "CARD"}}),
                  OVECM_COMMAND_GetDetail),
            OVECM_RESULT_SUCCESS);
  EXPECT_EQ(record.GetConstProperty("OVPC.00_0094.SSID"), nullptr);
  EXPECT_EQ(Property("OVPC.05_0013.ShaerdStorageNum.0.SharedName"), "CARD");
  // The value is translated and not copied: MSNetwork 0 in the answer gives 1 here.
  EXPECT_EQ(Property("OVPC.00_0040_41.EnableMSNetwork"), "1");
  ASSERT_EQ(Merge(NWData("7") + kWlan +
                      Group("STORAGEDataInfo", {{"MSNetwork", "0"}, {"FileSharingMode", "1"}, {"SharedName", "CARD"}}),
                  OVECM_COMMAND_GetDetail),
            OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Property("OVPC.00_0094.SSID"), "OlvexNet");
  EXPECT_EQ(Property("OVPC.00_0093.STAMode"), "1");
  // WlanOpeRate is translated as well, the text B becoming 55.
  EXPECT_EQ(Property("OVPC.00_0093.SendDataRate"), "55");
  std::string badType = kWlan;
  // Turns WlanType from 0 into 2. The unknown type fails the merge instead of being passed over.
  badType.replace(badType.find(">0<"), 3, ">2<");
  EXPECT_EQ(Merge(NWData("7") + badType, OVECM_COMMAND_GetDetail), OVECM_RESULT_FAILED);
}

TEST_F(Converter, AnSSIDListIsSortedByLevelFilteredAndCutToFourteen) {
  // No address answer has been merged into this record, so the topology that marks it as wireless
  // is put in by hand.
  ASSERT_TRUE(record.SetPropertyString("OVPC.00_0008.SupportTopology", "7"));
  std::string list = "<List id=\"nwcp:SSIDList\">";
  int index = 0;
  const auto add = [&](const std::string& ssid, const std::string& security, const std::string& channel,
                       const std::string& level, const std::string& type = "0") {
    list += Group(
        "SSIDInfo",
        {{"WlanType", type}, {"SSID", ssid}, {"Channel", channel}, {"SecurityType", security}, {"SignalLevel", level}},
        std::to_string(++index));
  };
  // The two bad entries carry level 3 and stand before ap0, so either of them, if kept, would take
  // slot 0 and the check for ap0 would fail. first-two and second-two share a level and show that
  // equal levels keep the order of the list.
  add("weakest", "0", "1", "9");
  add("first-two", "0", "1", "2");
  add("second-two", "0", "1", "2");
  add("bad-security", "5", "1", "3");
  add("bad-channel", "0", "300", "3");
  add("adhoc", "1", "11", "1", "1");
  // ap0 to ap11 get level 3 and ap12 to ap16 level 0. With the two entries of level 2 that fills
  // the fourteen places, so the five at level 0 are cut. So is "weakest", although its level is
  // written as 9.
  for (int i = 0; i < 17; ++i) add("ap" + std::to_string(i), "2", "6", i < 12 ? "3" : "0");
  list += "</List>";
  ASSERT_EQ(Merge(list, OVECM_COMMAND_GetWirelessLANInfo), OVECM_RESULT_SUCCESS);
  // The fourteen entries fill two tables of seven, and both give the total as their count. Counted
  // from zero, ap11 is entry 11 and lands in slot 11 - 7 = 4 of the second table; the two entries
  // of level 2 are 12 and 13 and take slots 5 and 6. The ad hoc network goes to a table of its own
  // and uses up none of the fourteen.
  EXPECT_EQ(Property("OVPC.00_0056.ESSIDCount"), "14");
  EXPECT_EQ(Property("OVPC.00_0057.ESSIDCount"), "14");
  EXPECT_EQ(Property("OVPC.00_0058.IBSSIDCount"), "1");
  EXPECT_EQ(Property("OVPC.00_0056.ESSID.0.ESSIDName"), "ap0");
  // The security numbers are translated: 2 in the answer becomes 4 here, and the 1 of the ad hoc
  // network becomes 3 below.
  EXPECT_EQ(Property("OVPC.00_0056.ESSID.0.SecurityType"), "4");
  EXPECT_EQ(Property("OVPC.00_0057.ESSID.4.ESSIDName"), "ap11");
  EXPECT_EQ(Property("OVPC.00_0057.ESSID.5.ESSIDName"), "first-two");
  EXPECT_EQ(Property("OVPC.00_0057.ESSID.6.ESSIDName"), "second-two");
  EXPECT_EQ(Property("OVPC.00_0058.IBSSID.0.IBSSIDName"), "adhoc");
  EXPECT_EQ(Property("OVPC.00_0058.IBSSID.0.SecurityType"), "3");
  EXPECT_EQ(Property("OVPC.00_0056.PacketID"), Property("OVPC.00_0059.PacketID"));
  for (const char* gone : {"weakest", "bad-security", "bad-channel", "ap12"}) {
    for (int slot = 0; slot < 7; ++slot) {
      for (const char* table : {"OVPC.00_0056", "OVPC.00_0057"}) {
        const std::string path = std::string(table) + ".ESSID." + std::to_string(slot) + ".ESSIDName";
        EXPECT_NE(Property(path.c_str()), gone) << path;
      }
    }
  }
}

TEST_F(Converter, SetDetailSendsOnlyWhatWasChanged) {
  ASSERT_TRUE(record.SetPropertyString("USB.ModelName", "Sim"));
  ASSERT_EQ(Merge(NWData("7") + kWlan +
                      Group("STORAGEDataInfo", {{"MSNetwork", "1"}, {"FileSharingMode", "0"}, {"SharedName", "CARD"}}),
                  OVECM_COMMAND_GetDetail),
            OVECM_RESULT_SUCCESS);
  // Merging also sets properties, so the marks it left have to be cleared before the one change is
  // made; otherwise the request would carry merged values as well.
  record.ResetModify();
  // The address is stored as a socket address in a variant and not as text. Its protocol and its
  // port 0 do not show in the request, which carries the bare 192.0.2.77.
  ASSERT_TRUE(record.SetPropertyValue("OVPC.00_0010.IPAddress", [] {
    COVVariant address;
    address.Set(COVSocketAddress(OV_PROTOCOL_UDP, "192.0.2.77", 0));
    return address;
  }()));
  EXPECT_EQ(Request(OVECM_COMMAND_SetDetail),
            "<Data xmlns=\"" + kData + "\" xmlns:wec=\"" + kWec + "\" xmlns:nwcp=\"" + kData +
                "/nwcp\"><Group id=\"nwcp:NWDataInfo\"><d id=\"nwcp:IPAddress\">192.0.2.77</d></Group></Data>");
  COVMemoryStream data;
  // GetListInfo reads from the device and has no data to send, so asking for its request is
  // answered with a result code of its own.
  EXPECT_EQ(converter.CreateDeviceInfoXML(record, data, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_GetListInfo),
            OVECM_RESULT_NOT_SUPPORTED);
}

TEST_F(Converter, ThePasswordTravelsAsTheDigestOfItAndTheMACText) {
  // This answer brings the MAC address that goes into the digest, so it has to be merged before
  // the request is made.
  ASSERT_EQ(
      Merge(Group("AUTHENTICATIONDataInfo", {{"AdminLock", "1"}, {"Version", "1.0"}, {"MACAddress", "00005E005301"}}),
            OVECM_COMMAND_CheckPassword),
      OVECM_RESULT_SUCCESS);
  record.SetPassword("pass");
  const std::string secret = "pass00005E005301";
  COVMD5 md5;
  // The two sixteens differ in meaning: here it is the length of the text, 4 characters of
  // password and 12 of address, and below it is the size of an MD5 digest, which gives 32
  // hexadecimal digits.
  md5.MakeMessageDigest(reinterpret_cast<const std::uint8_t*>(secret.data()), 16);
  COVString hex;
  hex.ByteArrayToHexString(md5.GetMessageDigest(), 16, false);
  EXPECT_NE(Request(OVECM_COMMAND_CheckPassword).find("<d id=\"nwcp:AdminPassword\">" + Text(hex) + "</d>"),
            std::string::npos);
  // Read as the reply to a set, the group carries the outcome of the check. A result of 1 is
  // stored as a property, while 2 makes the merge fail.
  EXPECT_EQ(Merge(Group("AUTHENTICATIONDataInfo", {{"AdminLockAuthResult", "1"}}), OVECM_COMMAND_CheckPassword,
                  OCSS_OPERATION_SetData),
            OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Property("OCSS.AUTHENTICATIONDataInfo.AdminLockAuthResult"), "1");
  EXPECT_EQ(Merge(Group("AUTHENTICATIONDataInfo", {{"AdminLockAuthResult", "2"}}), OVECM_COMMAND_CheckPassword,
                  OCSS_OPERATION_SetData),
            OVECM_RESULT_FAILED);
}

// The framework with its settings in a folder of the test's own.
class FixedFramework : public COVEFW {
 public:
  explicit FixedFramework(const fs::path& root) : root_(root.c_str()) {}
  // The settings write their folder as $(FWROOT_DIR)/conf, and this path is what stands in for the
  // variable.
  const COVString& GetRootPath() const override { return root_; }

 private:
  COVString root_;
};

TEST_F(Converter, FixedPropertiesApplyPerHardwareTypeAndTheFirstEntryWins) {
  const fs::path root = test::Home() / "fixed";
  fs::create_directories(root / "conf");
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // on disk before Initialize reads it.
  std::ofstream(root / "conf" / "fixed.xml")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?><FixPropertyInfo xmlns=\"" << ovefw::kFixPropertyNamespace
      << "\"><FixPropertySet hardwareType=\"default\">"
         "<Property path=\"Fixed.Name\" dataType=\"String\" value=\"default\" event=\"GetListInfo\"/>"
         "<Property path=\"Fixed.Level\" dataType=\"Byte\" value=\"7\" event=\"GetListInfo\"/>"
         "</FixPropertySet><FixPropertySet hardwareType=\"10002\">"
         "<Property path=\"Fixed.Name\" dataType=\"String\" value=\"first\" event=\"GetListInfo\"/>"
         "<Property path=\"Fixed.Name\" dataType=\"String\" value=\"second\" event=\"GetListInfo\"/>"
         "<Property path=\"Fixed.Other\" dataType=\"String\" value=\"x\" event=\"Unknown\"/>"
         "</FixPropertySet></FixPropertyInfo>";
  COVXmlDocument settings;
  COVMemoryStream text;
  Fill(text,
       "<Settings><FileList basePath=\"$(FWROOT_DIR)/conf\"><File name=\"fixed.xml\" "
       "format=\"xml\"/></FileList></Settings>");
  settings.Load(text);
  FixedFramework framework(root);
  converter.Initialize(&framework, settings.GetRootElement());
  ASSERT_TRUE(record.SetPropertyString("USB.ModelName", "Sim"));
  // The answer reports hardware type 65538, hexadecimal 10002, so the second set applies. Its
  // first Fixed.Name wins over its second and over the one in the default set. Fixed.Level stands
  // in the default set alone and still comes through as 7. Fixed.Other hangs on an event that is
  // not known and is not set.
  ASSERT_EQ(Merge(NWData("7"), OVECM_COMMAND_GetListInfo), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Property("Fixed.Name"), "first");
  EXPECT_EQ(Property("Fixed.Level"), "7");
  EXPECT_EQ(record.GetConstProperty("Fixed.Other"), nullptr);
  // Terminate empties the table, so the two entries counted after the next Initialize come from
  // the shipped file alone.
  converter.Terminate();
  EXPECT_TRUE(converter.GetFixPropertyTable().empty());

  // The shipped file, enciphered, from the framework's own folder.
  fs::create_directories(root / "Framework");
  fs::copy_file(OVRES_FIXED, root / "Framework" / "ovres304.dat", fs::copy_options::overwrite_existing);
  // Without settings the converter turns to ovres304.dat in the Framework folder under the root.
  converter.Initialize(&framework, nullptr);
  EXPECT_EQ(converter.GetFixPropertyTable().size(), 2u);
  ASSERT_EQ(Merge(NWData("7"), OVECM_COMMAND_GetListInfo), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Property("OCSS.FixProperty.ServiceName"), "NWCPv1");

  Fill(text,
       "<Settings><FileList basePath=\"$(FWROOT_DIR)/conf\"><File name=\"fixed.xml\" "
       "format=\"zip\"/></FileList></Settings>");
  settings.Load(text);
  // The file named here still exists and was read before as xml, so the unknown format alone makes
  // Initialize throw.
  EXPECT_TRUE(Throws([&] { converter.Initialize(&framework, settings.GetRootElement()); }));
}

}  // namespace
