// The USB connections' framing and the wrapper's reading of device ids, without a plug-in: the raw line is a script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "netsetup/devices/api/usb_connection.h"

namespace {

using testing::ElementsAre;

// Builds a frame: "OVD4", the channel, the final flag and a four-byte length, highest byte first,
// that counts these 10 header bytes too. "hello" thus gets the length 15, written 00 00 00 0F. A
// length of zero or more replaces the computed one, so that a test can send a header that
// contradicts its data.
std::string Frame(std::string_view data, bool final, std::uint8_t channel = 0x21, std::int64_t length = -1) {
  const auto total = static_cast<std::uint32_t>(length >= 0 ? length : static_cast<std::int64_t>(data.size()) + 10);
  std::string frame = "OVD4";
  frame += static_cast<char>(channel);
  frame += static_cast<char>(final ? 1 : 0);
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>(total >> shift);
  return frame + std::string(data);
}

// The raw line as a script: what each read gives, and a record of what was written.
class ScriptedLine : public CUSBConnectionNonD4 {
 public:
  // The handler gets no plug-in path; the four overrides below take the place of the raw line. A
  // dummyLength of 0 means that no dummy bytes follow the command.
  explicit ScriptedLine(std::int32_t dummyLength = 0)
      : CUSBConnectionNonD4("Printer_port", "Printer", "port", std::make_shared<CIOHandlerNS>(nullptr), dummyLength) {}

  _OVECM_RESULT OpenLM() override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT CloseLM() override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT WriteLM(const unsigned char* data, int size, int) override {
    // One entry for each call, so tests can check where the connection splits its output as well
    // as the bytes.
    writes.emplace_back(reinterpret_cast<const char*>(data), size);
    return OVECM_RESULT_SUCCESS;
  }
  _OVECM_RESULT ReadLM(unsigned char* buffer, int size, int& got, int) override {
    got = 0;
    // An exhausted script fails, whereas an empty string in it is a successful read of no bytes.
    if (reads.empty()) return OVECM_RESULT_COMMUNICATION;  // the line times out
    const std::string next = reads.front();
    reads.pop_front();
    // The entry has already left the script, so whatever exceeds size is lost and does not turn up
    // in the next read.
    got = std::min<int>(size, static_cast<int>(next.size()));
    std::copy_n(next.begin(), got, buffer);
    return OVECM_RESULT_SUCCESS;
  }

  // Opens the line and sends a one-frame request, so that reading may begin.
  void Ask() {
    ASSERT_EQ(Open(), OVECM_RESULT_SUCCESS);
    int written = 0;
    // The final flag ends the request and makes the response due; a Read before that is refused.
    ASSERT_EQ(Write(reinterpret_cast<const unsigned char*>("q"), 1, written, true), OVECM_RESULT_SUCCESS);
    // Drops the command and the request frame from the record.
    writes.clear();
  }

  // Reads the message; the result of the first failing read, or 0.
  _OVECM_RESULT ReadAll(std::string& message, int size = 64) {
    // Bounded, so that a Read which keeps succeeding without reaching the end gives
    // OVECM_RESULT_FAILED and does not hang the test.
    for (int calls = 0; calls < 1000; ++calls) {
      std::vector<unsigned char> buffer(size);
      int got = 0;
      bool end = false;
      if (const _OVECM_RESULT result = Read(buffer.data(), size, got, end)) return result;
      message.append(reinterpret_cast<const char*>(buffer.data()), got);
      if (end) return OVECM_RESULT_SUCCESS;
    }
    return OVECM_RESULT_FAILED;
  }

  std::deque<std::string> reads;
  std::vector<std::string> writes;
};

// The order of tokens does not decide the kind: OJL together with a printer language wins over D4,
// and OVD4 wins over a D4 named before it. OJL alone gives kNone. Case and a missing last
// semicolon make no difference.
TEST(UsbDeviceId, CommandKindsAndDummyLength) {
  const struct {
    const char* id;
    CUSBDriverWrapper::CommandKind kind;
  } cases[] = {
      {"CMD:OJL,OLXPDL;", CUSBDriverWrapper::kPrinterLanguagesOnly},
      {"CMD:D4,OJL,OLXPDLV2;", CUSBDriverWrapper::kPrinterLanguagesOnly},
      {"CMD:D4,OVD4;", CUSBDriverWrapper::kNonD4},
      {"cmd:d4,ovd4", CUSBDriverWrapper::kNonD4},
      {"CMD:D4L3;MDL:X;", CUSBDriverWrapper::kD4},
      {"CMD:D4;", CUSBDriverWrapper::kD4},
      {"CMD:OJL;", CUSBDriverWrapper::kNone},
      {"MDL:X;", CUSBDriverWrapper::kNone},
      {"CMD:,D4;", CUSBDriverWrapper::kNone},  // a leading comma belongs to the token
      {nullptr, CUSBDriverWrapper::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CUSBDriverWrapper::purseCmdSection(c.id), c.kind) << (c.id ? c.id : "null");
  }
  // The DDS value is hexadecimal, so 1A is 26. A missing section, an empty value, one that is not
  // hexadecimal and a null id give 0, the length at which no dummy bytes are sent.
  EXPECT_EQ(CUSBDriverWrapper::purseDDSSection("DDS:1A;"), 26u);
  EXPECT_EQ(CUSBDriverWrapper::purseDDSSection("dds:1a"), 26u);
  EXPECT_EQ(CUSBDriverWrapper::purseDDSSection("MDL:X;"), 0u);
  EXPECT_EQ(CUSBDriverWrapper::purseDDSSection("DDS:;"), 0u);
  EXPECT_EQ(CUSBDriverWrapper::purseDDSSection("DDS:XY;"), 0u);
  EXPECT_EQ(CUSBDriverWrapper::purseDDSSection(nullptr), 0u);
}

TEST(UsbDriverWrapper, WithoutThePlugInInTheProgramsBundleAnswersUnexpected) {
  CUSBDriverWrapper wrapper;
  EXPECT_EQ(wrapper.Initialize(nullptr), OVECM_RESULT_UNEXPECTED);
  // The stale entry proves that the list is emptied even though Initialize failed.
  std::list<COVString> ids{"stale"};
  EXPECT_EQ(wrapper.CreateConnections(ids, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_TRUE(ids.empty());
}

TEST(UsbRawLine, ARequestIsTheCommandTheDummyBytesAndFramesOfAtMost256Bytes) {
  ScriptedLine line(26);
  ASSERT_EQ(line.Open(), OVECM_RESULT_SUCCESS);
  const std::string message(600, 'm');
  int written = 0;
  ASSERT_EQ(line.Write(reinterpret_cast<const unsigned char*>(message.data()), 600, written, true),
            OVECM_RESULT_SUCCESS);
  EXPECT_EQ(written, 600);
  // The command, the dummy bytes, then the message in three pieces.
  ASSERT_EQ(line.writes.size(), 5u);
  // The explicit count keeps the zero bytes; built from the literal alone, the string would end at
  // the first of them.
  EXPECT_EQ(line.writes[0], std::string("\x00\x00\x00\x1B\x01@OJL 1284.4\n@OJL\t\t\t\t\t\n", 27));
  EXPECT_EQ(line.writes[1], std::string(26, '\x11'));
  // The length 0x266 is 614: the 10 header bytes, the four bytes 00 00 08 00 and the 600 of the
  // message. It covers all three pieces, 256 + 256 + 102, so only the first piece starts with a
  // header.
  EXPECT_EQ(line.writes[2].substr(0, 14), std::string("OVD4\x21\x01\x00\x00\x02\x66\x00\x00\x08\x00", 14));
  std::vector<std::size_t> sizes;
  for (std::size_t i = 2; i < line.writes.size(); ++i) sizes.push_back(line.writes[i].size());
  EXPECT_THAT(sizes, ElementsAre(256u, 256u, 102u));
  EXPECT_EQ(line.GetState(), CUSBConnectionNonD4::kReceiving);

  // Writing while the response is due, and reading before any request, are out of turn.
  EXPECT_EQ(line.Write(reinterpret_cast<const unsigned char*>("x"), 1, written, true), OVECM_RESULT_DEVICE_ERROR);
  ScriptedLine idle;
  ASSERT_EQ(idle.Open(), OVECM_RESULT_SUCCESS);
  unsigned char byte = 0;
  int got = 0;
  bool end = false;
  EXPECT_EQ(idle.Read(&byte, 1, got, end), OVECM_RESULT_DEVICE_ERROR);
  // The refused Read left this line ready for a request, so it is the null data that is turned
  // down here.
  EXPECT_EQ(idle.Write(nullptr, 1, written, true), OVECM_RESULT_INVALID_ARGUMENT);
}

TEST(UsbRawLine, ASecondRequestSendsTheCommandAgainAndOnlyTheLastFrameCarriesTheFlag) {
  ScriptedLine line;
  ASSERT_EQ(line.Open(), OVECM_RESULT_SUCCESS);
  int written = 0;
  ASSERT_EQ(line.Write(reinterpret_cast<const unsigned char*>("ab"), 2, written, false), OVECM_RESULT_SUCCESS);
  ASSERT_EQ(line.Write(reinterpret_cast<const unsigned char*>("cd"), 2, written, true), OVECM_RESULT_SUCCESS);
  // One command and two frames: the second Write continues the same request and sends no command
  // of its own.
  ASSERT_EQ(line.writes.size(), 3u);  // no dummy bytes without DDS
  // Byte 5 is the final flag, after the four letters and the channel.
  EXPECT_EQ(line.writes[1][5], '\x00');
  EXPECT_EQ(line.writes[2][5], '\x01');
  line.reads = {Frame("ok", true)};
  std::string answer;
  ASSERT_EQ(line.ReadAll(answer), OVECM_RESULT_SUCCESS);
  // Reading the final frame to its end returns the line to kIdle, and only then may the next
  // request be written.
  EXPECT_EQ(line.GetState(), CUSBConnectionNonD4::kIdle);
  line.writes.clear();
  ASSERT_EQ(line.Write(reinterpret_cast<const unsigned char*>("ef"), 2, written, true), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(line.writes.size(), 2u);
  EXPECT_EQ(line.writes[0].size(), 27u);
}

// The cut frame breaks after 13 bytes, the 10 of the header and "hel", so the next read starts in
// mid-data without a header. Of the two kinds of status reply, "@BDC ST" runs up to a closing FF,
// while "@BDC ST2" names its length in two bytes, low byte first: 03 00 covers "xyz", and FF 7F
// claims 32767 where five bytes follow.
TEST(UsbRawLine, ReadsFramesAcrossReadsAndPassesOverStatusReplies) {
  const struct {
    const char* name;
    std::deque<std::string> reads;
    std::string message;
  } cases[] = {
      {"one frame", {Frame("hello", true)}, "hello"},
      {"two frames in one read", {Frame("hel", false) + Frame("lo", true)}, "hello"},
      {"a frame cut between reads", {Frame("hello world", true).substr(0, 13), "lo world"}, "hello world"},
      {"status replies first",
       {std::string("@BDC ST\r\nPS:0;\xFF", 15) + std::string("@BDC ST2\r\n\x03\x00xyz", 15) + Frame("hi", true)},
       "hi"},
      {"empty reads are used up", {"", "", Frame("hi", true)}, "hi"},
      // The closing byte of the first status reply never came: the rest of that read is passed over.
      {"a status reply without its end", {"@BDC ST\r\nPS:0;...", Frame("hi", true)}, "hi"},
      // A status reply that claims more than was read ends with what was read; the frame comes next.
      {"a status reply longer than the read", {std::string("@BDC ST2\r\n\xFF\x7Fshort", 17), Frame("hi", true)}, "hi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLine line;
    line.Ask();
    line.reads = c.reads;
    std::string message;
    // The buffer of 4 is smaller than most messages, so the rest of a frame has to be kept from
    // one Read to the next: "hello world" needs at least three calls.
    EXPECT_EQ(line.ReadAll(message, 4), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(message, c.message);
  }
}

// Each script spoils one thing and must end in the same result. A length of 6 is less than the
// header's own 10 bytes. 0x80000000 is positive as a 64-bit argument, so Frame writes it out as 80
// 00 00 00, which is negative when read as a signed 32-bit number.
TEST(UsbRawLine, RefusesFramesThatBreakTheRules) {
  const struct {
    const char* name;
    std::deque<std::string> reads;
  } cases[] = {
      {"another channel", {Frame("hi", true, 0x22)}},
      {"shorter than its header", {Frame("hi", true, 0x21, 6)}},
      {"a length of zero", {Frame("hi", true, 0x21, 0)}},
      {"a negative length", {Frame("hi", true, 0x21, 0x80000000)}},
      {"no data identifier", {"X" + Frame("hi", true).substr(1)}},
      {"a header cut short", {std::string("OVD4\x21\x01\x00", 7)}},
      {"nothing but empty reads", std::deque<std::string>(20, "")},
      {"the line fails", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLine line;
    line.Ask();
    line.reads = c.reads;
    std::string message;
    EXPECT_EQ(line.ReadAll(message), OVECM_RESULT_COMMUNICATION);
  }
}

}  // namespace

namespace {

// A path with no plug-in behind it still gives a usable handler whose calls report failure, so
// neither connection needs a check of its own before Open. Close after a failed Open answers
// OVECM_RESULT_INTERNAL, which tells it apart from the communication error of Open itself.
TEST(UsbPlugInMissing, EveryCallFailsAndNoPrinterIsListed) {
  const auto handler = std::make_shared<CIOHandlerNS>("/nonexistent/UsbRelay.plugin");
  EXPECT_FALSE(handler->HasInterface());
  EXPECT_EQ(handler->createList(), nullptr);
  EXPECT_EQ(handler->open("usb-00000000-0"), usbrelay::kFailed);
  EXPECT_EQ(handler->closeChannel(nullptr), 0);
  CUSBConnection d4("P_t", "P", "usb-00000000-0", handler);
  EXPECT_EQ(d4.Open(), OVECM_RESULT_COMMUNICATION);
  EXPECT_EQ(d4.Close(), OVECM_RESULT_INTERNAL);  // no channel
  CUSBConnectionNonD4 line("P_t", "P", "usb-00000000-0", handler, 0);
  EXPECT_EQ(line.Open(), OVECM_RESULT_COMMUNICATION);
  EXPECT_EQ(line.Close(), OVECM_RESULT_INTERNAL);  // the line never opened
}

}  // namespace
