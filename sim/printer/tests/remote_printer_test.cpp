// The printer's replies, read here field by field from their layouts.
#include "sim/printer/api/remote_printer.h"

#include <gmock/gmock.h>

#include <map>

namespace {

using platform::Bytes;
using platform::ByteSpan;
using sim::PrinterFault;

// A request is two letters, a little-endian 16-bit parameter count and the parameters: ("cd", {0})
// becomes 'c', 'd', 1, 0, 0.
Bytes Request(std::string_view command, Bytes parameters) {
  return platform::ByteWriter(std::endian::little)
      .Text(command)
      .U16(static_cast<std::uint16_t>(parameters.size()))
      .Put(parameters)
      .Take();
}

Bytes Reply(sim::RemotePrinter& printer, std::string_view command, Bytes parameters) {
  const sim::RemotePrinter::Outcome outcome = printer.Answer(Request(command, std::move(parameters)));
  EXPECT_EQ(outcome.what, sim::RemotePrinter::Outcome::What::kReply) << command;
  return outcome.reply;
}

std::string Text(ByteSpan bytes, std::size_t at, std::size_t length) {
  return std::string(platform::AsText(bytes.subspan(at, length)));
}

// The low byte comes first: 48, 0 reads as 48, and 1, 1 as 257.
std::uint16_t Little(ByteSpan bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }

TEST(RemotePrinterTest, DeviceInformationPutsTheSerialWhereItsVersionSays) {
  struct Case {
    std::uint8_t version;
    std::size_t length, field;
    std::string text;
    bool counts;
  };
  // The pairs 7 and 8, 16 and 17, 18 and 19 stand on either side of a change of layout, so a
  // boundary moved by one version fails here.
  const Case cases[] = {{7, 72, 47, "OLVEXSIMUSB0000001", false}, {8, 64, 47, "SC00012345", true},
                        {16, 64, 47, "SC00012345", true},         {17, 80, 62, "SC00012345", true},
                        {18, 80, 62, "SC00012345", true},         {19, 92, 74, "SC00012345", true}};
  for (const Case& c : cases) {
    sim::RemotePrinter printer;
    printer.Update([&](sim::PrinterRecord& record) { record.infoVersion = c.version; });
    const Bytes reply = Reply(printer, "cd", {0});
    ASSERT_EQ(reply.size(), c.length) << int(c.version);
    EXPECT_EQ(Text(reply, 0, 12), "@BDC PS\r\ncd:");
    // The length at offset 14 leaves out the 16 bytes up to and including itself: a 64-byte reply
    // holds 48 there.
    EXPECT_EQ(Little(reply, 14) + 16u, reply.size());
    EXPECT_EQ(reply[16], c.counts ? 3 : 0);
    EXPECT_EQ(reply[17], c.counts ? 1 : 0);
    EXPECT_EQ(Text(reply, c.field, c.text.size()), c.text) << int(c.version);
    // The version is found from the end, third from last and after a slash, because its offset
    // from the start moves with the length.
    EXPECT_EQ(reply[reply.size() - 4], '/');
    EXPECT_EQ(reply[reply.size() - 3], c.version);
  }
}

TEST(RemotePrinterTest, ExtensionComesInChunksAfterItsSize) {
  sim::RemotePrinter printer;
  // Two parameter bytes ask for the extension, where the single {0} above asks for the
  // information. Chunk 0 tells the number of chunks: 300 bytes in pieces of 128 make 3.
  const Bytes size = Reply(printer, "cd", {0, 0});
  const Bytes expected = {'@', 'B', 'D', 'C', ' ', 'P', 'S', '\r', '\n', 'c', 'd', ':', 0, 0, ':', 3, 0, ';', '\f'};
  EXPECT_EQ(size, expected);

  Bytes joined;
  // Chunks count from 1, since 0 asks for the size. A reply has 21 bytes before its 128 bytes of
  // data and 4 after them, 153 together, so the data lies from offset 21 up to 149.
  for (std::uint8_t chunk = 1; chunk <= 3; ++chunk) {
    const Bytes reply = Reply(printer, "cd", {chunk, 0});
    ASSERT_EQ(reply.size(), 153u);
    EXPECT_EQ(Text(reply, 0, 12), "@BDC PS\r\ncd:");
    EXPECT_NE(Text(reply, 15, 2), "NA");
    joined.insert(joined.end(), reply.begin() + 21, reply.begin() + 149);
  }
  const Bytes extension = printer.Record().extension;
  ASSERT_EQ(joined.size(), 384u);
  EXPECT_EQ(Bytes(joined.begin(), joined.begin() + 300), extension);
  // The last chunk holds only 300 - 256 = 44 bytes of the extension and is filled up with 84
  // zeros.
  EXPECT_EQ(Bytes(joined.begin() + 300, joined.end()), Bytes(84, 0));
  // A chunk past the last is refused, and a refusal goes without the "@BDC PS" line.
  EXPECT_EQ(Reply(printer, "cd", {4, 0}), (Bytes{'c', 'd', ':', 0, ':', 'N', 'A', ';', '\f'}));
}

TEST(RemotePrinterTest, StatusHoldsItsCodeInkAndBothSerials) {
  sim::RemotePrinter printer;
  printer.Update([](sim::PrinterRecord& record) { record.statusCode = 2; });
  const Bytes reply = Reply(printer, "st", {1});
  ASSERT_GT(reply.size(), 12u);
  EXPECT_EQ(Text(reply, 0, 10), "@BDC ST2\r\n");
  // The body's length follows the ten-byte first line and does not count those 12 bytes.
  const std::size_t body = Little(reply, 10);
  ASSERT_EQ(reply.size(), 12 + body);
  std::map<std::uint8_t, Bytes> records;
  // A record is a type, a length and that many bytes of value, so the next one starts 2 + length
  // further on. The map makes the checks below independent of the records' order.
  for (std::size_t at = 12; at < reply.size(); at += 2 + reply[at + 1]) {
    ASSERT_LE(at + 2 + reply[at + 1], reply.size());
    records[reply[at]] = Bytes(reply.begin() + at + 2, reply.begin() + at + 2 + reply[at + 1]);
  }
  EXPECT_EQ(records[0x01], Bytes{2});
  // Pairs of an ink's number and its level: ink 1 at 80, ink 2 at 64, and so on. The "ii" request
  // gives the same pairs.
  EXPECT_EQ(records[0x0F], (Bytes{1, 80, 2, 64, 3, 41, 4, 12}));
  EXPECT_EQ(platform::AsText(records[0x1F]), "SP00012345");
  EXPECT_EQ(platform::AsText(records[0x40]), "SQ00012345");

  printer.SetFaults({.fault = PrinterFault::kRecordPastBody});
  const Bytes broken = Reply(printer, "st", {1});
  // The walk stops at the first record that reaches or passes the end of the reply. With this
  // fault that is record 0x40, whose length runs 40 bytes too far, so the search must not step
  // over it.
  std::size_t at = 12;
  while (at + 2 + broken[at + 1] < broken.size()) at += 2 + broken[at + 1];
  EXPECT_EQ(broken[at], 0x40);
  EXPECT_EQ(at + 2 + broken[at + 1], broken.size() + 40);
}

TEST(RemotePrinterTest, AnswersTheOtherRequests) {
  sim::RemotePrinter printer;
  EXPECT_EQ(platform::AsText(Reply(printer, "rp", {0})), "@BDC PS\r\nrp:PAGES:1234;JAMS:2;CLEANINGS:5;\f");
  EXPECT_EQ(platform::AsText(Reply(printer, "ia", {0})), "@BDC PS\r\nia:CSIC:K-0815;C-0816;M-0817;Y-0818;\f");
  EXPECT_EQ(Reply(printer, "ii", {1, 0}), (Bytes{'@', 'B', 'D', 'C', ' ', 'P', 'S', '\r', '\n', 'i', 'i', ':',
                                                 0,   4,   1,   80,  2,   64,  3,   41,   4,    12,  ';', '\f'}));
  // The second parameter picks one ink and is repeated at offset 12; with 0 there, as above, the
  // number of inks and all four pairs follow. Ink 5 does not exist and gets NA.
  const Bytes third = Reply(printer, "ii", {1, 3});
  EXPECT_EQ(Bytes(third.begin() + 12, third.end()), (Bytes{3, 3, 41, ';', '\f'}));
  EXPECT_EQ(platform::AsText(Reply(printer, "ii", {1, 5})), "ii:NA;\f");
  EXPECT_EQ(platform::AsText(Reply(printer, "vi", {4})), "vi:NA;\f");
  EXPECT_EQ(platform::AsText(Reply(printer, "vi", {0})), "vi:00:OVPF.1.05.A3;\f");
  // Firmware 04 is refused until the record names one. Emptied CSIC data is no refusal: the reply
  // stays, but without values and without the "@BDC PS" line.
  printer.Update([](sim::PrinterRecord& record) {
    record.firmware04 = "OVPF.2.00";
    record.csic.clear();
  });
  EXPECT_EQ(platform::AsText(Reply(printer, "vi", {4})), "vi:04:OVPF.2.00;\f");
  EXPECT_EQ(platform::AsText(Reply(printer, "ia", {0})), "ia:;\f");
  EXPECT_EQ(Reply(printer, "ps", {}), Bytes{0x18});
  const Bytes id = Reply(printer, "di", {});
  // Unlike the other lengths here, this one has its high byte first and counts its own two bytes.
  EXPECT_EQ((id[0] << 8 | id[1]), int(id.size()));
  EXPECT_EQ(Text(id, 2, id.size() - 2), printer.Record().deviceId);
  EXPECT_EQ(printer.Answer(Request("zz", {0})).what, sim::RemotePrinter::Outcome::What::kSilent);
  // Eleven requests through Reply and the unknown "zz": a request that gets no answer is recorded
  // too.
  EXPECT_EQ(printer.Requests().size(), 12u);
}

TEST(RemotePrinterTest, FaultsShapeTheReplies) {
  sim::RemotePrinter printer;
  // Taken before a fault is set, as the measure for the cut, lengthened and unaffected replies
  // below.
  const Bytes good = Reply(printer, "cd", {0});
  using What = sim::RemotePrinter::Outcome::What;

  printer.SetFaults({.fault = PrinterFault::kRefuseNA});
  // A refused "cd" repeats its parameter byte before NA or BUSY; "ia" and "vi" have nothing
  // between their colon and the word.
  EXPECT_EQ(Reply(printer, "cd", {0}), (Bytes{'c', 'd', ':', 0, ':', 'N', 'A', ';', '\f'}));
  EXPECT_EQ(platform::AsText(Reply(printer, "ia", {0})), "ia:NA;\f");
  EXPECT_EQ(Text(Reply(printer, "st", {1}), 0, 10), "@BDC ST2\r\n") << "the status is no remote request";
  printer.SetFaults({.fault = PrinterFault::kRefuseBusy});
  EXPECT_EQ(Reply(printer, "cd", {0}), (Bytes{'c', 'd', ':', 0, ':', 'B', 'U', 'S', 'Y', ';', '\f'}));
  EXPECT_EQ(platform::AsText(Reply(printer, "vi", {0})), "vi:BUSY;\f");

  printer.SetFaults({.fault = PrinterFault::kShort});
  // Cut at 46 bytes, the reply ends before the serial number, which starts at offset 47 at the
  // earliest in the layouts tested above.
  EXPECT_EQ(Reply(printer, "cd", {0}), Bytes(good.begin(), good.begin() + 46));
  printer.SetFaults({.fault = PrinterFault::kOverlong});
  const Bytes overlong = Reply(printer, "cd", {0});
  EXPECT_EQ(overlong.size(), good.size() + 4096);
  EXPECT_TRUE(std::equal(good.begin(), good.end(), overlong.begin()));
  printer.SetFaults({.fault = PrinterFault::kWrongHeader});
  EXPECT_EQ(Text(Reply(printer, "cd", {0}), 0, 12), "#BDC PS\r\ncd:");

  // Silence strikes the status as well, which the two refusals leave alone.
  printer.SetFaults({.fault = PrinterFault::kSilent});
  EXPECT_EQ(printer.Answer(Request("st", {1})).what, What::kSilent);
  printer.SetFaults({.fault = PrinterFault::kUnplug, .only = "vi"});
  EXPECT_EQ(Reply(printer, "cd", {0}), good) << "only the request named";
  EXPECT_EQ(printer.Answer(Request("vi", {0})).what, What::kUnplug);
}

TEST(RemotePrinterTest, FindsWhereARequestEnds) {
  using sim::RemotePrinter;
  // No value means that more bytes are needed: here half of the parameter count is absent, and
  // next one of two parameters.
  EXPECT_EQ(RemotePrinter::RequestLength(Bytes{'c', 'd', 1}), std::nullopt);
  EXPECT_EQ(RemotePrinter::RequestLength(Bytes{'c', 'd', 2, 0, 1}), std::nullopt);
  // The 'x' belongs to whatever follows: 4 bytes of head and 2 parameters make 6.
  EXPECT_EQ(RemotePrinter::RequestLength(Bytes{'c', 'd', 2, 0, 1, 0, 'x'}), 6u);
  // The count reads 1 + 256. The result covers the 5 bytes at hand, where no value would mean
  // waiting for 261.
  EXPECT_EQ(RemotePrinter::RequestLength(Bytes{'c', 'd', 1, 1, 1}), 5u) << "257 parameter bytes: no request";
}

}  // namespace
