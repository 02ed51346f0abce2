/*
 * Pins down the exact results of small helpers: exception trace texts, number and hex conversion,
 * XML built by hand, GUID text, a log that writes nothing, and IPv4 socket addresses. The tests do
 * not depend on each other. The XML builders put their text in the out parameter and answer with a
 * bool. The address test depends on the order of its calls, because COVSocketAddress holds a text
 * and a system form made from it on request, and its setters differ in whether they drop that
 * form.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "net/base/api/variant.h"
#include "net/base/tests/helpers.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/base/api/trace.h"
#include "netsetup/base/api/xml_helpers.h"

namespace {

TEST(NetSetupExceptionTest, TraceTexts) {
  EXPECT_STREQ(EOVCommunicationException("OVStd", "OVSocket", 1, 65, "10.0.0.1").ToTraceString(),
               "EOVCommunicationException: Exception Address=10.0.0.1: System ErrorCode=65");
  // A null address is kept as an empty text, so callers can use GetAddress without a null check.
  EXPECT_STREQ(EOVCommunicationException("OVStd", "OVSocket", 1, 9, nullptr).GetAddress(), "");
  EXPECT_STREQ(EOVErrorResultException("OVStd", "M", 1, "OVPC", -3).ToTraceString(),
               "EOVErrorResultException: ProtocolName=OVPC: Result code=-3");
  EXPECT_STREQ(EOVNotExistException("OVStd", "M", 1, "x").ToTraceString(), "EOVNotExistException: Name=x");
  EXPECT_STREQ(EOVStopFunctionException("OVStd", "M", 1).ToTraceString(), "EOVStopFunctionException");
  EXPECT_STREQ(EOVTimeoutException("OVStd", "M", 1, true).ToTraceString(), "EOVTimeoutException");
  // 2 to the power of 40 needs more than 32 bits; cut to 32 it would print as 0.
  EXPECT_STREQ(EOVUnexpectedException("OVStd", "M", 1, std::uint64_t{1} << 40).ToTraceString(),
               "EOVUnexpectedException: Error code=1099511627776");
}

TEST(NetSetupNumbersTest, ThirtyTwoBitReaders) {
  // 77 is the default and comes back only when no digit is found. 4294967296 is 2 to the power of
  // 32 and wraps to 0, and 12.7 stops at the point.
  const struct {
    const char* text;
    std::uint32_t value;
  } cases[] = {{"4294967296", 0}, {"12.7", 12}, {"abc", 77}, {"", 77}};
  for (const auto& c : cases) EXPECT_EQ(COVString(c.text).ToUInt32(77), c.value) << c.text;
  std::uint32_t value = 5;
  EXPECT_TRUE(COVString("1A2").HexStringToUInt32(value));
  EXPECT_EQ(value, 0x1A2U);
  EXPECT_FALSE(COVString("0x").HexStringToUInt32(value));
  EXPECT_FALSE(COVString("12G4").HexStringToUInt32(value));
  // A failure leaves 0, neither the 0x1A2 from before nor the 0x12 that stands ahead of the G.
  EXPECT_EQ(value, 0U);
  // Little endian puts the lowest byte first, so 44 leads. The next line shows the padding to
  // eight digits.
  EXPECT_STREQ(COVString().UInt32ToHexString(0x11223344, OV_BYTE_ORDER_LITTLE_ENDIAN, false), "44332211");
  EXPECT_STREQ(COVString().UInt32ToHexString(0xA, OV_BYTE_ORDER_BIG_ENDIAN, true), "0000000A");

  COVVariant longValue;
  longValue.SetLong(-4);
  EXPECT_EQ(longValue.GetInt32(), -4);
  COVVariant text;
  text.Set("1");
  // The text is not converted, even though it reads as a number.
  EXPECT_TRUE(net::test::Thrown<EOVInvalidCallException>([&] { text.GetInt32(); }));
}

TEST(XmlUtilityTest, TextsBuiltByHand) {
  COVString out;
  // Each input character is replaced once: the ampersand of the new &lt; is not escaped again.
  EXPECT_TRUE(COVXMLUtility::ConvertPredefinedEntities("a<&b", out));
  EXPECT_STREQ(out, "a&lt;&amp;b");
  EXPECT_FALSE(COVXMLUtility::ConvertPredefinedEntities(nullptr, out));
  // An open tag is left without its closing bracket so that attributes, which are made with a
  // leading space, can be appended.
  EXPECT_TRUE(COVXMLUtility::MakeXMLElementTag(out, OV_XML_TAG_OPEN, "n", "p"));
  EXPECT_STREQ(out, "<p:n");
  EXPECT_TRUE(COVXMLUtility::MakeXMLElementTag(out, OV_XML_TAG_EMPTY, "n", nullptr));
  EXPECT_STREQ(out, "<n/>");
  EXPECT_FALSE(COVXMLUtility::MakeXMLElementTag(out, static_cast<_OV_XML_TAGTYPE>(4), "n", "p"));
  // A refused tag type also empties out, so the <n/> from the call before is gone.
  EXPECT_EQ(out.GetLength(), 0);
  // The value goes in as given, with < left alone. A value that needs entities has to pass through
  // ConvertPredefinedEntities first.
  EXPECT_TRUE(COVXMLUtility::MakeXMLAttribute(out, "a", "p", "v<"));
  EXPECT_STREQ(out, " p:a=\"v<\"");
  EXPECT_TRUE(COVXMLUtility::MakeXMLNamespaceDeclaration(out, "urn:x", "p"));
  EXPECT_STREQ(out, " xmlns:p=\"urn:x\"");
  EXPECT_FALSE(COVXMLUtility::MakeNodeName(out, "", "p"));

  std::istringstream text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:a xmlns:p=\"URN:X\"/>");
  COVPXPStream input(&text);
  PXP_Parser parser;
  parser.initialize(pxp::kDocumentLimits);
  ASSERT_TRUE(parser.setInput(&input));
  // Skips what comes before the root, since the namespace is asked for at its start tag.
  while (parser.hasNext() && parser.next() != PXP_START_TAG) {
  }
  EXPECT_STREQ(parser.getNamespaceURI(), "URN:X");
  char bytes[4] = {'x'};
  COVPXPStream none(nullptr);
  // Without a source stream a read gives 0 bytes and leaves the buffer untouched.
  EXPECT_EQ(none.read(bytes, sizeof bytes), 0);
  EXPECT_EQ(bytes[0], 'x');

  COVXmlDocument document;
  std::istringstream again("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:a xmlns:p=\"URN:X\"/>");
  COVMemoryStream stream;
  net::test::Fill(stream, again.str());
  document.Load(stream);
  EXPECT_TRUE(COVXMLUtility::ValidateXMLDeclaration(document));
  // The namespace matches URN:X without regard to case, while the element name must match exactly,
  // as the next check shows.
  EXPECT_TRUE(COVXMLUtility::ValidateXMLElement(*document.GetRootElement(), "a", "urn:x"));
  EXPECT_FALSE(COVXMLUtility::ValidateElementName(*document.GetRootElement(), "A"));
}

TEST(GuidTest, FormsOfAGuid) {
  // The last eight bytes print as a group of two and a group of six: 0123 and 456789abcdef.
  const _OVGUID guid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_STREQ(COVGUIDUtility::ConvertGuidString(guid, false, false), "{01234567-89ab-cdef-0123-456789abcdef}");
  EXPECT_STREQ(COVGUIDUtility::ConvertGuidString(guid, true, true), "01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_NE(COVGUIDUtility::CreateGuidString(false, false), COVGUIDUtility::CreateGuidString(false, false));
}

TEST(TraceTest, WritesNothingAndNamesFiles) {
  COVDebugLogger logger;
  // Opening reports success although no log is open afterwards, so a caller that checks only this
  // result carries on.
  EXPECT_TRUE(logger.OpenLog("/nowhere/log.txt", true, true, true));
  EXPECT_FALSE(logger.IsOpenLog());
  // Formatting 5 as %s would read a bad pointer, so the call must leave the format alone.
  logger.WriteLogFormat("%s %d", 5);  // the arguments do not even match
  COVTrace::OutputDebug("M", "U", 1, 0, "%s");
  const COVString stem = COVDebugLogger::GetCurrentDateTimeString(false);
  // Fourteen characters and a closing underscore, ready for more of a name to follow.
  EXPECT_EQ(stem.GetLength(), 15);
  EXPECT_EQ(stem[14], '_');
}

}  // namespace

namespace {

// This build resolves IPv4 alone, and an unknown host is the broadcast address.
TEST(NetSetupAddressTest, IPv4Only) {
  COVSocketAddress unknown(OV_PROTOCOL_UDP, "no-such-host.invalid", 1);
  // Stops the test here if the size is wrong, because four bytes are read next.
  ASSERT_EQ(unknown.GetIPAddressSize(), 4);
  EXPECT_EQ(COVString().ByteArrayToHexString(unknown.GetIPAddress(), 4, false), COVString("ffffffff"));

  // Leading zeros do not mean octal: 010 is 10, not 8, and 037 is 37, not 31.
  COVSocketAddress octal(OV_PROTOCOL_UDP, "192.168.010.037", 1);
  ASSERT_EQ(octal.GetIPAddressSize(), 4);
  EXPECT_EQ(octal.GetIPAddress()[2], 10);
  EXPECT_EQ(octal.GetIPAddress()[3], 37);

  COVSocketAddress address;
  const std::uint8_t bytes[4] = {192, 168, 0, 200};
  address.SetIPv4Address(bytes);
  EXPECT_STREQ(address.GetAddress(), "192.168.0.200");
  address.SetAddress("10.0.5.7");
  address.SetPort(99);
  // The bits outside the mask are set to one: the last byte 7 becomes 255 and the first three
  // stay. The port is kept.
  address.ConvertSubnetBroadcast("255.255.255.0");
  EXPECT_STREQ(address.GetAddress(), "10.0.5.255");
  EXPECT_EQ(address.GetPort(), 99);

  // The lower-case forms neither make nor drop the system's form.
  COVSocketAddress raw(OV_PROTOCOL_UDP, "10.1.2.3", 7);
  // Null until GetIPAddress has made the form; after that both calls give the same pointer.
  EXPECT_EQ(raw.getIPAddress(), nullptr);
  ASSERT_NE(raw.GetIPAddress(), nullptr);
  const std::uint8_t* const form = raw.getIPAddress();
  ASSERT_EQ(form, raw.GetIPAddress());
  // Changes the text but keeps the form, so the two disagree until the form is dropped.
  raw.setIPv4Address(bytes);
  EXPECT_STREQ(raw.GetAddress(), "192.168.0.200");
  EXPECT_EQ(raw.getIPAddress(), form);
  EXPECT_EQ(form[3], 3);  // still the bytes of the old text
  raw.SetIPv4Address(bytes);
  // The capitalised setter dropped the form, so the next GetIPAddress builds it from the new text
  // and ends in 200.
  EXPECT_EQ(raw.getIPAddress(), nullptr);
  EXPECT_EQ(raw.GetIPAddress()[3], 200);
  raw.SetAddressType(static_cast<_OV_ADDRESS_TYPE>(3));
  // Null bytes give the zero address and leave the type at 3; real bytes, as below, set it to 1.
  raw.setIPv4Address(nullptr);
  EXPECT_STREQ(raw.GetAddress(), "0.0.0.0");
  EXPECT_EQ(raw.GetAddressType(), 3);
  raw.setIPv4Address(bytes);
  EXPECT_EQ(raw.GetAddressType(), 1);

  // An IPX address has no IP form, so the size is 0 and the pointer null.
  COVSocketAddress ipx(OV_PROTOCOL_IPX, "", 0);
  EXPECT_EQ(ipx.GetAddressType(), 3);
  EXPECT_STREQ(ipx.GetAddress(), "");
  EXPECT_EQ(ipx.GetIPAddressSize(), 0);
  EXPECT_EQ(ipx.getIPAddress(), nullptr);

  std::list<COVSocketAddress> list;
  COVSocketAddress::GetAddressList(list);
  // Loopback is left out of the list. An empty list passes too, so the test does not need a
  // network.
  for (const COVSocketAddress& entry : list) EXPECT_STRNE(entry.GetAddress(), "127.0.0.1");
}

}  // namespace
