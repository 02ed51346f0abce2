// The client of the second protocol against a driver bundle that replays records: how each command is sequenced,
// extended image requests, events, and records that no server should cause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "scan/driver/network/is_client.h"

namespace PMDD {
namespace {

using platform::Bytes;
using testing::ElementsAre;
using testing::ElementsAreArray;

// A copy of one record passed to write, so that it can be compared after the client's buffer has
// gone.
struct Written {
  std::uint32_t type, firstCount;
  Bytes data;
  std::uint32_t secondCount;
};

// The driver bundle's side: records to hand out, and what was written.
struct FakeDriver {
  std::deque<std::pair<std::uint32_t, Bytes>> records;
  std::vector<Written> writes;
  bool emptyForEver = false;  // hands out empty records once the queue has run dry
  isd::UserInfoList users{};
  std::uint32_t openResult = isd::kOk;
};
// Global because the entries are plain function pointers, and the lambdas behind them can capture
// nothing.
FakeDriver g_driver;

CNetDeviceIS::Entries FakeEntries() {
  CNetDeviceIS::Entries e;
  e.open = [](std::uint32_t, std::uint32_t, std::uint32_t* flags, isd::UserInfoList* users) {
    *flags = 1;
    *users = g_driver.users;
    // The user list is filled in whatever the result, so a refused open can still say who holds
    // the scanner.
    return g_driver.openResult;
  };
  e.close = [](std::uint32_t, std::uint32_t) {};
  e.read = [](std::uint32_t, std::uint32_t timeout, isd::ReadData* record, std::uint32_t* rest) -> std::uint32_t {
    record->dataLength = 0;
    *rest = 0;
    auto& records = g_driver.records;
    // A timeout of 0 only looks for an event at the head of the queue. A reply at the head counts
    // as nothing there, and hides an event queued behind it.
    if (records.empty() || (timeout == 0 && records.front().first != isd::kEvent)) {
      // Success with a length of 0 and the type left as the caller had it. A client that waited
      // only for a timeout would loop for ever on this.
      if (g_driver.emptyForEver && timeout != 0) return isd::kOk;
      return isd::kTimedOut;
    }
    auto& [type, bytes] = records.front();
    const std::size_t count = std::min<std::size_t>(bytes.size(), record->bufferSize);
    record->type = type;
    record->dataLength = static_cast<std::uint32_t>(count);
    std::memcpy(record->buffer, bytes.data(), count);
    // What does not fit stays for the next read, as the driver bundle keeps it.
    *rest = static_cast<std::uint32_t>(bytes.size() - count);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    // With emptyForEver the record goes even if part of it was announced in `rest`, so the
    // promised remainder does not come.
    if (bytes.empty() || g_driver.emptyForEver) records.pop_front();
    return isd::kOk;
  };
  e.write = [](std::uint32_t, std::uint32_t, const isd::WriteData* record) {
    g_driver.writes.push_back({record->type, record->firstCount, Bytes(record->data, record->data + record->dataLength),
                               record->secondCount});
    return std::uint32_t{isd::kOk};
  };
  e.startJob = [](std::uint32_t, std::uint32_t, std::uint32_t*) { return std::uint32_t{isd::kOk}; };
  e.getIpVersion = [](const char*, std::uint16_t* version) {
    *version = 1;
    return std::uint32_t{isd::kOk};
  };
  return e;
}

// Each test starts from an emptied fake driver and a fixed capability word, since both are globals
// that outlive a test. Extended images are left out of the word; the test that needs them adds the
// bit.
class IsClient : public testing::Test {
 protected:
  IsClient() {
    g_driver = {};
    net::g_lScanServerSupportFunction = net::kKeepAlive | net::kScanControl | net::kExtendedCommands;
  }

  static void Serve(std::uint32_t type, const Bytes& bytes) { g_driver.records.emplace_back(type, bytes); }
  // Takes the log and empties it, so each expectation sees just the writes since the last call. A
  // bare Writes() discards those of the set-up.
  static std::vector<Written> Writes() { return std::exchange(g_driver.writes, {}); }

  // The client keeps pointers to the two members above it. Declared after them, it is destroyed
  // before them.
  CNetDeviceIS device_{FakeEntries(), 7};
  CErrorHandler errors_;
  CNetClientIS4ISD client_{&device_, &errors_};
};

// Matches a pass-through record whose first count equals its data size and whose second count, the
// bytes expected back, is `receive`.
MATCHER_P2(PassThrough, bytes, receive, "") {
  return arg.type == isd::kPassThrough && arg.data == Bytes(bytes) && arg.firstCount == arg.data.size() &&
         arg.secondCount == static_cast<std::uint32_t>(receive);
}

TEST_F(IsClient, SequencesEachCommandByItsPattern) {
  // One acknowledgement is queued for two writes: the send succeeds without an answer to its
  // parameter byte, which is left for a later check.
  Serve(isd::kReadBack, {kAck});
  EXPECT_TRUE(client_.SendEscCode('C', Bytes{2}));
  EXPECT_THAT(Writes(), ElementsAre(PassThrough(Bytes{kEsc, 'C'}, 1), PassThrough(Bytes{2}, 1)));

  EXPECT_TRUE(client_.SendEscCode('I', {}));
  EXPECT_THAT(Writes(), ElementsAre(PassThrough(Bytes{kEsc, 'I'}, 4)));
  EXPECT_TRUE(client_.SendFSCode('S', {}));
  EXPECT_THAT(Writes(), ElementsAre(PassThrough(Bytes{kFs, 'S'}, 64)));
  EXPECT_FALSE(client_.SendFSCode('X', {}));
  EXPECT_EQ(client_.GetLastError(), kPMErrBadCommand);
  EXPECT_FALSE(client_.SendEscCode(0xE2, Bytes{7, 0}));
  // Holds for both refusals above: neither an unknown FS code nor ESC 0xE2 gets as far as the
  // driver.
  EXPECT_TRUE(Writes().empty());

  Serve(isd::kReadBack, {kAck});
  EXPECT_TRUE(client_.FeedPaper());
  EXPECT_THAT(Writes(), ElementsAre(PassThrough(Bytes{kLoadPaper, 0}, 1)));
  EXPECT_FALSE(client_.Write(Bytes{1}));
  EXPECT_EQ(client_.GetLastError(), kPMErrWrite);
}

TEST_F(IsClient, AReplyHeaderAsksForTheDataThatItAnnounces) {
  ASSERT_TRUE(client_.SendEscCode('I', {}));
  Writes();
  // The length is little-endian in the last two bytes: 0x20, 0 is 32, which the empty write then
  // asks for.
  Serve(isd::kReadBack, {2, 0, 0x20, 0});
  std::array<std::uint8_t, 4> header{};
  EXPECT_TRUE(client_.Read(header));
  EXPECT_THAT(Writes(), ElementsAre(PassThrough(Bytes{}, 32)));

  // More than a reply buffer takes is refused, and nothing further is asked of the scanner.
  ASSERT_TRUE(client_.SendEscCode('I', {}));
  Writes();
  // 0x01, 0x01 is 257.
  Serve(isd::kReadBack, {2, 0, 0x01, 0x01});
  EXPECT_FALSE(client_.Read(header));
  EXPECT_EQ(client_.GetLastError(), kPMErrBadLength);
  EXPECT_FALSE(client_.SendEscCode('f', {}));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(IsClient, AWholeImageIsAskedForAtOnceWhenTheServerOffersIt) {
  // Added before the command is sent, on top of the word that the fixture sets.
  net::g_lScanServerSupportFunction |= net::kExtendedImages;
  ASSERT_TRUE(client_.SendFSCode('G', {}));
  Writes();
  Serve(isd::kReadBack, {2, 0, 0xE8, 3, 0, 0, 3, 0, 0, 0, 0xF4, 1, 0, 0});  // 3 of 1000 bytes, then 500
  std::array<std::uint8_t, 14> header{};
  ASSERT_TRUE(client_.Read(header));
  const std::vector<Written> writes = Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].type, isd::kImageRequest);
  // Block sizes in the request are one byte above those in the header: 1000 becomes 1001 and the
  // last 500 becomes 501.
  EXPECT_THAT(
      writes[0].data,
      ElementsAreArray(
          platform::ByteWriter().U32(3).U32(0).U32(1001).U32(1).U32(1001).U8(kAck).U32(1).U32(501).U8(kAck).Take()));
  // Blocks come as image records, and are acknowledged by the server.
  Serve(isd::kImageData, Bytes(1001, 9));
  std::vector<std::uint8_t> block(1001);
  EXPECT_TRUE(client_.Read(block));
  EXPECT_TRUE(client_.SendAck(kAck));
  EXPECT_TRUE(Writes().empty());
  // A stop while blocks are under way finds its end behind them, however many the server had sent ahead.
  for (int block = 0; block < 40; ++block) Serve(isd::kImageData, Bytes(1001, 9));
  Serve(isd::kImageEnd, {kAck});
  // The 40 blocks still queued have to be read past to reach the end record. The stop itself goes
  // out as an image control record, not as a passed-through CAN byte.
  EXPECT_TRUE(client_.SendAck(kCan));
  EXPECT_EQ(Writes().at(0).type, isd::kImageControl);
}

TEST_F(IsClient, WithoutExtendedImagesEachAckAsksForTheNextBlock) {
  ASSERT_TRUE(client_.SendFSCode('G', {}));
  Writes();
  Serve(isd::kReadBack, {2, 0, 0xE8, 3, 0, 0, 3, 0, 0, 0, 0xF4, 1, 0, 0});
  std::array<std::uint8_t, 14> header{};
  ASSERT_TRUE(client_.Read(header));
  EXPECT_THAT(Writes(), ElementsAre(PassThrough(Bytes{}, 1001)));
  // The header announces three blocks of 1000 and a last one of 500. The first was asked for as
  // the header was read, which leaves two full blocks and the short one for the three
  // acknowledgements.
  for (const int next : {1001, 1001, 501}) {
    EXPECT_TRUE(client_.SendAck(kAck));
    EXPECT_THAT(Writes(), ElementsAre(PassThrough(Bytes{kAck}, next)));
  }
}

TEST_F(IsClient, ImageDataMustComeWholeButOtherRepliesMayBeShort) {
  ASSERT_TRUE(client_.SendEscCode('G', {}));
  // 10 and 3 announce 10 * 3 = 30 bytes of image data; the 20 served below are too few.
  Serve(isd::kReadBack, {2, 0, 10, 0, 3, 0});
  std::array<std::uint8_t, 6> header{};
  ASSERT_TRUE(client_.Read(header));
  Serve(isd::kReadBack, Bytes(20, 1));
  std::array<std::uint8_t, 30> data{};
  EXPECT_FALSE(client_.Read(data));
  EXPECT_EQ(client_.GetLastError(), kPMErrBadLength);

  ASSERT_TRUE(client_.SendEscCode('(', {}));
  // One byte for a buffer of ten: outside image data, a short reply is a success.
  Serve(isd::kReadBack, {0x80});
  std::array<std::uint8_t, 10> access{};
  EXPECT_TRUE(client_.Read(access));
  EXPECT_EQ(access[0], 0x80);
}

TEST_F(IsClient, AStopAtTheScannerEndsTheImageWithoutWaitingAndIsClearedByAnyOtherReply) {
  ASSERT_TRUE(client_.SendEscCode('G', {}));
  // Set after the command went out, so it is the read that meets the stop.
  errors_.SetError(kPMErrStoppedAtScanner);
  std::array<std::uint8_t, 6> header{};
  EXPECT_TRUE(client_.Read(header));  // nothing is served: a read that waited would fail
  EXPECT_EQ(errors_.GetError(), kPMErrStoppedAtScanner);

  // A new command's reply is delivered as usual, and reading it clears the stop that the image
  // read left standing.
  ASSERT_TRUE(client_.SendEscCode('F', {}));
  Serve(isd::kReadBack, {1, 2, 3, 4});
  std::array<std::uint8_t, 4> status{};
  EXPECT_TRUE(client_.Read(status));
  EXPECT_EQ(status, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(errors_.GetError(), kPMNoError);
}

TEST_F(IsClient, EventsAmidReplies) {
  ASSERT_TRUE(client_.SendEscCode('F', {}));
  // Event 4 does not cut the read short: the reply behind it is taken first, and the call fails
  // afterwards.
  Serve(isd::kEvent, {4});
  Serve(isd::kReadBack, {0, 0, 0, 0});
  std::array<std::uint8_t, 4> status{};
  EXPECT_FALSE(client_.Read(status));
  EXPECT_EQ(client_.GetLastError(), kPMErrConnectionLost);  // read, and then reported

  ASSERT_TRUE(client_.SendEscCode('F', {}));
  Serve(isd::kEvent, {5});
  Serve(isd::kReadBack, {0, 0, 0, 0});
  EXPECT_FALSE(client_.Read(status));
  EXPECT_EQ(client_.GetLastError(), kPMErrServerStopped);
  // One record left also shows that the first half consumed its reply; otherwise there would be
  // two.
  EXPECT_EQ(g_driver.records.size(), 1u);  // the reply is left unread
}

TEST_F(IsClient, OversizedRecordsAreDroppedAndTheWaitEndsEvenWhenNothingMoreComes) {
  ASSERT_TRUE(client_.SendEscCode('@', {}));
  // An acknowledgement of several bytes is dropped, and the wait goes on.
  Serve(isd::kReadBack, Bytes(300, kAck));
  Serve(isd::kReadBack, {kAck});
  EXPECT_TRUE(client_.CheckAck());
  // Two bytes fail at once with a length error, unlike the 300 above, which are skipped while the
  // wait goes on.
  Serve(isd::kReadBack, {kAck, kAck});
  EXPECT_FALSE(client_.CheckAck());
  EXPECT_EQ(client_.GetLastError(), kPMErrBadLength);

  // A driver that announces more than it then hands out.
  g_driver.emptyForEver = true;
  Serve(isd::kReadBack, Bytes(300, 1));
  EXPECT_FALSE(client_.CheckAck());
  EXPECT_EQ(client_.GetLastError(), kPMErrUnexpectedReply);  // and no longer a record of any type
}

TEST_F(IsClient, ABusyScannerNamesItsFirstUser) {
  g_driver.openResult = isd::kInUse;
  g_driver.users.count = 1;
  std::strcpy(g_driver.users.users[0].name, "Ada");
  std::strcpy(g_driver.users.users[0].host, "192.0.2.7");
  char text[256] = "old";
  EXPECT_EQ(client_.NetworkConnect(text), PMDD::net::kInUse);
  EXPECT_STREQ(text, "Ada  192.0.2.7");

  // Fills the name to its last byte with no terminating zero. Such an entry is not used, and the
  // caller's text stays as it was.
  std::memset(g_driver.users.users[0].name, 'x', sizeof g_driver.users.users[0].name);
  std::strcpy(text, "old");
  EXPECT_EQ(client_.NetworkConnect(text), PMDD::net::kInUse);
  EXPECT_STREQ(text, "old");

  // The driver's result is still kInUse in both cases below; the user count alone decides which
  // error Open reports.
  g_driver.users.count = 50;  // more than the list holds
  EXPECT_FALSE(client_.Open());
  EXPECT_EQ(client_.GetLastError(), kPMErrInUseByHost);
  g_driver.users.count = 0;
  EXPECT_FALSE(client_.Open());
  EXPECT_EQ(client_.GetLastError(), kPMErrNoLines);
}

TEST_F(IsClient, ConnectingOffersExtendedImagesOnlyToAFreshCapabilityWord) {
  // A word of 0 is filled in on connecting, with 32 added to the 7. A word already at 7 is kept,
  // and the 32 is not added.
  net::g_lScanServerSupportFunction = 0;
  char text[256] = {};
  EXPECT_EQ(client_.NetworkConnect(text), 0u);
  EXPECT_EQ(net::g_lScanServerSupportFunction, 7u | 32u);
  net::g_lScanServerSupportFunction = 7;
  EXPECT_EQ(client_.NetworkConnect(text), 0u);
  EXPECT_EQ(net::g_lScanServerSupportFunction, 7u);
}

}  // namespace
}  // namespace PMDD
