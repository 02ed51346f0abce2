// The token client against a scripted transport: the bytes it sends, how it reads replies, and the status of each
// way a reply can go wrong.
#include <gtest/gtest.h>

#include <deque>

#include "platform/core/api/clock.h"
#include "tests/support/api/bytes.h"
#include "update/devices/api/scanner_transport.h"
#include "update/devices/api/wxci2.h"

namespace update {
namespace {

using platform::Bytes;

Bytes Header(std::string_view tokens) {
  Bytes header = test::BytesOf(tokens);
  header.resize(64, 0);
  return header;
}

// Answers each request with the next scripted reply; a read past what is there fails, as a silent device would.
class Scripted : public Interface {
 public:
  std::deque<Bytes> replies;
  std::vector<Bytes> written;
  std::size_t largestRead = 0;
  bool closed = false;

  void Close() override { closed = true; }
  std::int16_t Write(std::span<const std::uint8_t> bytes) override {
    written.emplace_back(bytes.begin(), bytes.end());
    if (pending_.empty() && !replies.empty()) {
      pending_ = replies.front();
      replies.pop_front();
    }
    return kTransportOk;
  }
  std::int16_t Read(std::span<std::uint8_t> buffer) override {
    largestRead = std::max(largestRead, buffer.size());
    if (pending_.size() < buffer.size()) return kUsbReadFailed;
    std::copy_n(pending_.begin(), buffer.size(), buffer.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(buffer.size()));
    return kTransportOk;
  }

 private:
  Bytes pending_;
};

const Bytes kAck{0x06};
const Bytes kBlock = test::BytesOf(std::string("#PRDh00ASim Office\0\0#S/Nh00ASIM0000001\0\0#VERh0041.00", 52));
const Bytes kInfo = test::Joined({Header("INFOx0000034#---"), kBlock});
const Bytes kFin = Header("FIN x0000000#---");

TEST(Tokens, AreBuiltOnFourByteBoundaries) {
  WXCI2DataConstructor tokens;
  tokens.AppendFourCharString("INFO");
  tokens.AppendDecimal(7);
  tokens.AppendInteger(-12);
  tokens.AppendHex(4095);
  tokens.AppendData(test::BytesOf("abcde"));
  tokens.AppendData({});
  EXPECT_EQ(tokens.Data(), test::BytesOf(std::string("INFOd007i-000012x0000FFFh005abcde\0\0\0h000", 40)));

  WXCI2DataEnumerator read(tokens.Data());
  EXPECT_EQ(read.NextObject(), WxciToken(std::string("INFO")));
  EXPECT_EQ(read.NextObject(), WxciToken(std::int64_t{7}));
  EXPECT_EQ(read.NextObject(), WxciToken(std::int64_t{-12}));
  EXPECT_EQ(read.NextObject(), WxciToken(std::int64_t{4095}));
  EXPECT_EQ(read.NextObject(), WxciToken(test::BytesOf("abcde")));
  EXPECT_EQ(read.NextObject(), WxciToken(Bytes{}));
  EXPECT_FALSE(read.NextObject());

  // A token cut short is the end, and so is a data block whose padding is missing.
  WXCI2DataEnumerator cut(test::BytesOf("x00"));
  EXPECT_FALSE(cut.NextObject());
  WXCI2DataEnumerator unpadded(test::BytesOf("h005abcde"));
  EXPECT_FALSE(unpadded.NextObject());
  // A length with a sign is no length, and nothing is made of it.
  WXCI2DataEnumerator signed_(test::BytesOf("h-0Aabcdefghijkl"));
  EXPECT_FALSE(signed_.NextObject());
  EXPECT_EQ(FourCharCode("INFO"), 0x494E464Fu);
  EXPECT_EQ(FourCharCode("INF"), 0u);
  EXPECT_EQ(StringWithFourCharCode(0x464E4920), "FNI ");
}

TEST(Tokens, InformationBlockKeepsItsThreeTexts) {
  const auto information = WXCI2Scanner::ParseInfoData(
      test::BytesOf(std::string("#XYZh002ab\0\0#PRDh003Sim\0#S/Nh002\xff\xfe\0\0#VERh0041.00", 48)));
  const std::map<std::string, std::string> expected{{"#PRD", "Sim"}, {"#VER", "1.00"}};
  EXPECT_EQ(information, expected);
}

TEST(TokenClient, ReadsTheInformationAndEndsTheInquiry) {
  Scripted transport;
  transport.replies = {kAck, kInfo, kFin};
  WXCI2Scanner scanner(transport);
  ASSERT_EQ(scanner.Open(), kWxciOk);
  EXPECT_TRUE(scanner.IsOpen());
  EXPECT_EQ(scanner.Sequence(), 2);
  EXPECT_EQ(scanner.Version(), "1.00");
  EXPECT_EQ(scanner.ProductName(), "Sim Office");
  EXPECT_EQ(scanner.SerialNumber(), "SIM0000001");
  EXPECT_EQ(scanner.Close(), kWxciOk);
  EXPECT_EQ(transport.written,
            (std::vector<Bytes>{{0x1C, 0x59}, test::BytesOf("INFOx0000000"), test::BytesOf("FIN x0000000")}));
}

TEST(TokenClient, EachBrokenReplyHasItsStatus) {
  struct Case {
    const char* what;
    std::deque<Bytes> replies;
    std::int16_t status;
  };
  const Case cases[] = {
      {"no acknowledgement of FS Y", {Bytes{0x15}}, kWxciNoSequence},
      {"the wrong reply code", {kAck, Header("FIN x0000000#---")}, kWxciWrongReply},
      {"locked", {kAck, Header("INFOx0000000#errSCN LOCK#---")}, kWxciLocked},
      {"paper jam", {kAck, Header("INFOx0000000#errSCN PJ  #---")}, kWxciPaperJam},
      {"an unlisted factor", {kAck, Header("INFOx0000000#errSCN ABCD#---")}, kWxciScannerError},
      {"reserved", {kAck, Header("INFOx0000000#nrdRSVD#---")}, kWxciReserved},
      {"another reason", {kAck, Header("INFOx0000000#nrdZZZZ#---")}, kWxciOk},
      {"busy, then ready",
       {kAck, Header("INFOx0000000#nrdBUSY#---"), Header("INFOx0000000#nrdWUP #---"), kInfo},
       kWxciOk},
      {"a short data block",
       {kAck, test::Joined({Header("INFOx0000034#---"), test::BytesOf("#PRD")})},
       kWxciReadFailed},
      {"a short header", {kAck, test::BytesOf("INFOx0000034")}, kWxciReadFailed},
      {"no length token", {kAck, Header("INFOINFO")}, kWxciReadFailed},
  };
  for (const Case& c : cases) {
    Scripted transport;
    transport.replies = c.replies;
    WXCI2Scanner scanner(transport);
    EXPECT_EQ(scanner.Open(), c.status) << c.what;
    EXPECT_EQ(scanner.IsOpen(), c.status == kWxciOk) << c.what;
  }
}

TEST(TokenClient, RefusesAnOversizedDataBlockBeforeReadingIt) {
  for (const char* length : {"x0100001", "x0FFFFFF"}) {
    Scripted transport;
    transport.replies = {kAck, Header(std::string("INFO") + length + "#---")};
    WXCI2Scanner scanner(transport);
    EXPECT_EQ(scanner.Open(), kWxciReadFailed) << length;
    EXPECT_EQ(transport.largestRead, 64u) << "nothing of the block was asked for";
  }
  Scripted transport;
  transport.replies = {kAck, test::Joined({Header("INFOx0100000#---"), Bytes(0x100000, 0)})};
  WXCI2Scanner scanner(transport);
  EXPECT_EQ(scanner.Open(), kWxciOk) << "a block of exactly 1 MB is read";
}

TEST(TokenClient, ABusyScannerIsAskedEvery100msUntilTheBound) {
  // The bound and the intervals are on the platform clock, and so is the work between them: at this speed a turn of
  // the loop may take 10 ms of real time, and the end a second, before the counts below fail.
  platform::SetClockSpeed(5);
  Scripted transport;
  transport.replies = {kAck};
  for (int i = 0; i < 1000; ++i) transport.replies.push_back(Header("INFOx0000000#nrdBUSY#---"));
  WXCI2Scanner scanner(transport);
  const platform::Duration start = platform::Now();
  EXPECT_EQ(scanner.Open(), kWxciScannerError);
  const platform::Duration spent = platform::Now() - start;
  EXPECT_GE(spent, WXCI2Scanner::kMostRetrying);
  EXPECT_LT(spent, WXCI2Scanner::kMostRetrying + std::chrono::seconds(5));
  // One request every 100 ms over 60 s, at most; the loop's own turns may stretch an interval a little.
  const std::size_t requests = transport.written.size() - 1;
  EXPECT_GE(requests, 400u);
  EXPECT_LE(requests, 602u);

  Scripted once;
  once.replies = {kAck, Header("INFOx0000000#nrdBUSY#---")};
  WXCI2Scanner noRetry(once);
  noRetry.SetRetry(false);
  EXPECT_EQ(noRetry.Open(), kWxciScannerError);
  EXPECT_EQ(once.written.size(), 2u);
  platform::SetClockSpeed(1);
}

// A header that never reaches "#---" ends at the header's bound when it comes fast, and at the reply's time when it
// comes a token at a time, each in good time for its read.
TEST(TokenClient, AHeaderWithoutEndFailsAtItsBounds) {
  class Endless : public Interface {
   public:
    Endless(platform::Duration pause, int reads) : pause_(pause), most_(reads) {}
    std::size_t asked = 0;
    void Close() override {}
    std::int16_t Write(std::span<const std::uint8_t>) override { return kTransportOk; }
    std::int16_t Read(std::span<std::uint8_t> buffer) override {
      const Bytes reply = reads_++ == 0 ? kAck : reads_ == 2 ? Header("INFOx0000000") : test::BytesOf("ZZZZ");
      if (reads_ > 2) {
        platform::SleepFor(pause_);
        asked += buffer.size();
      }
      // Past this the peer gives up, so that a client without bounds fails late instead of never.
      if (buffer.size() != reply.size() || reads_ > most_) return kNetworkFailure;
      std::copy(reply.begin(), reply.end(), buffer.begin());
      return kTransportOk;
    }

   private:
    platform::Duration pause_;
    int most_;
    int reads_ = 0;
  };
  // On the real clock, so that only the header's bound can end it: at the slow case's speed the reply's time passed
  // in 0.3 s of real time, which a thousand reads took on a loaded machine.
  Endless fast(platform::Duration::zero(), 100000);
  EXPECT_EQ(WXCI2Scanner(fast).Open(), kWxciReadFailed);
  EXPECT_LE(fast.asked, WXCI2Scanner::kMostHeaderBytes);
  EXPECT_GE(fast.asked, WXCI2Scanner::kMostHeaderBytes - 4);

  // Fast enough that the reply's five minutes pass in three seconds, slow enough that the 30 s after them are a third
  // of a real second for the work of the last read and the return: at a thousand times they were 30 ms, which a
  // loaded machine overran.
  platform::SetClockSpeed(100);
  Endless slow(std::chrono::seconds(10), 100);
  const platform::Duration start = platform::Now();
  EXPECT_EQ(WXCI2Scanner(slow).Open(), kWxciReadFailed);
  const platform::Duration spent = platform::Now() - start;
  EXPECT_GE(spent, WXCI2Scanner::kLongestReply);
  EXPECT_LT(spent, WXCI2Scanner::kLongestReply + std::chrono::seconds(30));
  platform::SetClockSpeed(1);
}

TEST(TokenClient, CloseAfterAFailedOpenSendsNothing) {
  Scripted transport;
  transport.replies = {Bytes{0x15}};
  WXCI2Scanner scanner(transport);
  EXPECT_EQ(scanner.Open(), kWxciNoSequence);
  const std::size_t sent = transport.written.size();
  EXPECT_EQ(scanner.Close(), kWxciOk);
  EXPECT_EQ(transport.written.size(), sent);
  EXPECT_EQ(scanner.RunSequence("INFO", {}, nullptr, nullptr), kWxciNoSequence);
}

}  // namespace
}  // namespace update
