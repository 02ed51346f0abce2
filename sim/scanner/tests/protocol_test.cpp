/*
 * Checks the scanner's command protocol from the host's side: identities and status, the framing
 * of image blocks, refusals, injected faults and timing. Most tests drive a Host, whose scan
 * helpers send the settings, start the scan and acknowledge block after block, and then look at
 * the raw replies. What the scanner itself noted, in commands, transcript and complaints, is
 * compared as well, so a reworded complaint breaks tests here. The default request is 16 x 10
 * pixels in 8-bit colour with 4 lines to a block, and many of the expected numbers follow from it.
 */
#include <chrono>
#include <random>

#include "sim/scanner/tests/host.h"

namespace sim {
namespace {

using Lines = std::vector<std::string>;
const Bytes kCancel{0x18};

// Reads a little-endian number of the given width in bytes, as the replies hold them.
std::uint32_t NumberAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
  return platform::ByteReader(std::span(bytes).subspan(offset), std::endian::little).Unsigned(width);
}

TEST(ProtocolTest, ExtendedIdentityAndStatus) {
  Host host({.feeder = std::nullopt, .filmUnit = FilmUnitConfig{.secondArea = Extent{11, 12}, .holder = 3}});
  const Bytes identity = host.Fs('I');
  ASSERT_EQ(identity.size(), 80);
  for (const auto& [offset, value] : {std::pair{4, 600}, {16, 32752}, {24, 7020}, {28, 0}, {36, 1620}, {72, 12}}) {
    EXPECT_EQ(NumberAt(identity, offset, 4), value) << offset;
  }
  EXPECT_EQ(std::string(&identity[46], &identity[66]), "Sim Office      1.00");

  host.SetCondition(Condition::kBusy);
  host.SetCondition(Condition::kFilmCoverOpen);
  // Both conditions are still set here, so the one status reply below has to show them together.
  host.Esc('e', {1});
  EXPECT_EQ(host.Fs('F'), (Bytes{0x41, 0, 0xE2, 0xC0, 3, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0}));
}

TEST(ProtocolTest, StandardIdentityAndStatus) {
  Host host({.level = Level::kEsc, .glassSizeSensors = true});
  host.PlaceOnGlass(TestChart(50));
  // Behind the 4-byte head come 13 bytes: resolutions 50 and 600 (0x0258), then an area of 5100
  // (0x13EC) by 7020 (0x1B6C).
  EXPECT_EQ(host.Esc('I'), (Bytes{2, 0, 13, 0, 'S', '1', 'R', 50, 0, 'R', 0x58, 2, 'A', 0xEC, 0x13, 0x6C, 0x1B}));
  EXPECT_EQ(host.Esc('f'), (Bytes{2, 0, 24, 0, 0x11, 0x80, 0xEC, 0x13, 0xD0, 0x20, 0, 0, 0, 0,
                                  0, 0, 0,  0, 0,    0,    0,    0,    0,    0,    0, 0, 8, 0}));
  const Bytes inquiry = host.Esc('?');
  EXPECT_EQ(std::string(inquiry.begin() + 12, inquiry.end()), "Sim Office      1.00");
}

TEST(ProtocolTest, AnOlderModelNamesItselfInItsStatusCutToSixteenCharacters) {
  for (const auto& [name, field] :
       {std::pair{"Sim Network", "Sim Network     "}, {"A name of twenty chars", "A name of twenty"}}) {
    Host host({.statusName = name});
    const Bytes status = host.Esc('f');
    // The name adds a field of 16 characters behind 26 bytes, hence 42. Shorter names are filled
    // up with blanks.
    ASSERT_EQ(status.size(), 4u + 42);
    EXPECT_EQ(NumberAt(status, 2, 2), 42u);
    EXPECT_EQ(std::string(status.begin() + 4 + 26, status.end()), field);
    EXPECT_EQ(status[4 + 1] & 0x80, 0x80) << "the feeder is still reported at data byte 1";
  }
}

TEST(ProtocolTest, BlocksAreAnnouncedAndTranscribed) {
  Host host;
  const Scan scan = host.ExtendedScan({});
  EXPECT_EQ(scan.header, (Bytes{2, 0, 192, 0, 0, 0, 2, 0, 0, 0, 96, 0, 0, 0}));
  const Record record = host.Recorded();
  // The last block has no acknowledgement after it, as the page is over once it has been sent.
  EXPECT_EQ(Lines(record.transcript.end() - 5, record.transcript.end()),
            (Lines{"< image 192 00", "> 06", "< image 192 00", "> 06", "< image 96 00"}));
  EXPECT_EQ(record.commands, (Lines{"FS W", "FS G"}));

  // The last block is counted apart even when it is full: 8 lines are 1 block and a last one of
  // 192 bytes, not 2 and nothing.
  EXPECT_EQ(host.ExtendedScan({.height = 8}).header, (Bytes{2, 0, 192, 0, 0, 0, 1, 0, 0, 0, 192, 0, 0, 0}));
  // StandardScan keeps the header of the last block: status 0x20 marks the end, with 48 bytes to a
  // line and 2 lines.
  EXPECT_EQ(host.StandardScan({}).header, (Bytes{2, 0x20, 48, 0, 2, 0}));
}

TEST(ProtocolTest, RefusesWhatItCannotDo) {
  Host host;
  // At 300 dpi the glass is 2550 x 3510 pixels, so a left of 2535 with the width of 16 is one too
  // far. With 0xFFFFFFF8 the sum would wrap round to 8 in 32 bits and must still be refused. Depth
  // 1 fails in colour, and a line-art width of 12 does not fill whole bytes.
  const Request impossible[] = {{.dpi = 49},
                                {.dpi = 1201},
                                {.left = 2535},
                                {.left = 0xFFFFFFF8},
                                {.top = 3501},
                                {.width = 0},
                                {.mode = 0x11},
                                {.depth = 1},
                                {.depth = 7},
                                {.unit = 3},
                                {.width = 12, .mode = 0, .depth = 1}};
  for (int i = 0; const Request& request : impossible) EXPECT_EQ(host.Set(request), kNak) << i++;
  EXPECT_EQ(host.Recorded().complaints.size(), std::size(impossible));
  // The furthest corner that still fits: 2534 + 16 = 2550 and 3500 + 10 = 3510.
  EXPECT_EQ(host.Set({.left = 2534, .top = 3500}), kAck);

  EXPECT_EQ(host.Esc('A', {0, 0, 0, 0, 12, 0, 1, 0}), kNak);
  EXPECT_EQ(host.Esc('i'), kNak);
  EXPECT_EQ(Host({.level = Level::kEsc}).Fs('I'), kNak);
  EXPECT_EQ(Host({.level = Level::kD1}).Esc('K'), kNak);
  EXPECT_EQ(Host().Esc('G'), (Bytes{2, 0x40, 0, 0, 0, 0}));
}

TEST(ProtocolTest, RecordsTablesAndMatrix) {
  Host host;
  Bytes table(257, 7);
  table[0] = 'G';
  EXPECT_EQ(host.Esc('z', table), kAck);
  EXPECT_EQ(host.Esc('m', {1, 2, 3, 4, 5, 6, 7, 8, 9}), kAck);
  EXPECT_EQ(host.Recorded().gammaTables.at('G').back(), 7);
  EXPECT_EQ(host.Recorded().colorMatrix->back(), 9);
  // Nothing lies on the glass, so all 16 * 10 * 3 = 480 bytes are white. The table of sevens is
  // recorded and leaves the picture alone.
  EXPECT_EQ(host.ExtendedScan({}).pixels, Bytes(480, 255));
}

TEST(ProtocolTest, CancelAndResetEndAPageWhoseDataWasNeverRead) {
  for (const Bytes& command : {kCancel, Bytes{0x1B, '@'}}) {
    Host host;
    host.Set({});
    // Written without reading, so the first block is still waiting when the command comes. A reply
    // of ACK alone shows that the block was thrown away.
    host.Write(Bytes{0x1C, 'G'});
    EXPECT_EQ(host.Ask(command), kAck);
    EXPECT_FALSE(host.Scanning());
    EXPECT_TRUE(host.Recorded().complaints.empty());
  }
}

TEST(ProtocolTest, ComplainsOfAHostThatTalksOutOfTurn) {
  Host host;
  host.Set({});
  host.Fs('G');
  // The block has been read but not acknowledged. The status is answered all the same, and it ends
  // the page, so the ACK after it has nothing to confirm.
  EXPECT_EQ(host.Fs('F').size(), 16);
  EXPECT_TRUE(host.Ask(kAck).empty());
  EXPECT_EQ(host.Recorded().complaints, (Lines{"FS F: sent amid a page", "ACK: no block was waiting for it"}));
}

TEST(ProtocolTest, EachFaultStrikesOnceAtItsLine) {
  const struct {
    Fault fault;
    std::uint8_t firstByte;
    std::uint32_t blockBytes;
    Bytes statuses;
  } cases[] = {
      {Fault::kFatalBlock, 2, 192, {0, 0x80}},
      {Fault::kStopKey, 2, 192, {0, 0x10, 0x10}},
      {Fault::kStall, 2, 192, {0}},
      {Fault::kUnplug, 2, 192, {0}},
      {Fault::kBadHeader, 0x7F, 192, {0, 0, 0}},
      {Fault::kOversizedHeader, 2, 16 << 20, {0, 0, 0}},
  };
  for (const auto& [fault, firstByte, blockBytes, statuses] : cases) {
    Host host;
    host.Inject(fault, {.afterScans = 1, .line = 4});
    EXPECT_EQ(host.ExtendedScan({}).statuses, Bytes(3));
    const Scan scan = host.ExtendedScan({});
    EXPECT_EQ(scan.header[0], firstByte);
    // An oversized header announces 16 MiB, yet the blocks keep their size; ExtendedScan never
    // relies on the announced one.
    EXPECT_EQ(NumberAt(scan.header, 2, 4), blockBytes);
    EXPECT_EQ(scan.statuses, statuses);
    EXPECT_EQ(host.Connected(), fault != Fault::kUnplug);
    if (!host.Connected()) host.Replug();
    // Ends the page that a fault may have left open, so that the third scan can show that the
    // fault is spent.
    EXPECT_EQ(host.Esc('@'), kAck);
    EXPECT_EQ(host.ExtendedScan({}).statuses, Bytes(3));
  }
  Host host;
  host.Inject(Fault::kFatalBlock, {.line = 4});
  EXPECT_EQ(host.StandardScan({}).statuses, (Bytes{0, 0x80}));
}

TEST(ProtocolTest, WarmUpHoldsTheScanBackUntilItEndsOrIsCancelled) {
  Host host;
  host.WarmUp(2);
  EXPECT_EQ(host.ExtendedScan({}).header[1], 0x80);
  // The warm-up is counted in status replies: bit 0x02 is set in two of them and gone in the
  // third. The refused scan before them used none up.
  for (const int expected : {3, 3, 1}) EXPECT_EQ(host.Fs('F')[0], expected);
  host.WarmUp(Scanner::kForever);
  EXPECT_EQ(host.Esc('w'), kAck);
  EXPECT_EQ(host.ExtendedScan({}).header[1], 0);
}

TEST(ProtocolTest, FocusCountersButtonsAndCapture) {
  Host host({.focus = FocusConfig{}});
  EXPECT_EQ(host.Esc('p', {0x40 + 61}), kNak);
  EXPECT_EQ(host.Esc('p', {0xFF}), kAck);
  EXPECT_EQ(host.Esc('q'), (Bytes{2, 0, 2, 0, 0, 0x40 + 25}));

  host.SetCounter(12, 0x01020304);
  // The counter comes lowest byte first. ESC 0xE1 below takes the same number and filler and then
  // the new value in four bytes.
  EXPECT_EQ(host.Esc(0xE2, {12, 0}), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(host.Esc(0xE1, {12, 0, 0, 0, 0, 0}), kAck);
  EXPECT_EQ(host.Counter(12), 0);

  host.PressButton(4);
  // A press is reported once; the next question finds 0.
  for (const int expected : {4, 0}) EXPECT_EQ(host.Esc('!').back(), expected);

  // The answer is a single byte of its own and not an ACK: 0x80 when the capture is done, 0x40
  // when the scanner is busy.
  EXPECT_EQ(host.Esc('('), Bytes{0x80});
  EXPECT_TRUE(host.Captured());
  host.SetCondition(Condition::kBusy);
  EXPECT_EQ(host.Esc('('), Bytes{0x40});
}

TEST(ProtocolTest, AFilterCanRefuseACommand) {
  Host host;
  // The filter gets the command's name and may rewrite the reply in place. Commands that it does
  // not name, such as ESC @, keep theirs.
  host.FilterReplies([](std::string_view command, Bytes& reply) {
    if (command == "ESC e") reply = kNak;
  });
  EXPECT_EQ(host.Esc('e'), kNak);
  EXPECT_EQ(host.Esc('@'), kAck);
}

TEST(ProtocolTest, ImageDataComesNoFasterThanThePace) {
  Host host({.bytesPerSecond = 100'000});
  const auto start = std::chrono::steady_clock::now();
  host.ExtendedScan({.width = 100, .height = 40});
  // 100 * 40 * 3 = 12,000 bytes take 120 ms at this pace. Only a lower bound is checked, since a
  // slow machine can add time but not save it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(ProtocolTest, SurvivesAHostThatTalksNonsense) {
  const Bytes alphabet{0x1B, 0x1B, 0x1C, 'G', 'G', 'A', 'R', 'H', 'D', 'C', 'e',
                       'd',  'S',  6,    6,   4,   12,  24,  25,  0,   1,   16};
  // The fixed seed makes each run send the same bytes, so a failure can be repeated.
  std::mt19937 random(1);
  for (int round = 0; round < 300; ++round) {
    Host host({.feeder = FeederConfig{.detectsPageEnd = true, .centred = true}});
    host.LoadFeeder({NoisePage(9, 7, 100), NoisePage(3, 3, 600, 1, 1, 1)});
    host.Set({.unit = std::uint8_t(round % 3)});
    for (int step = 0; step < 100; ++step) {
      host.Write(Bytes{alphabet[random() % alphabet.size()]});
      // The room may be empty, and up to 199 bytes seldom match a block, so replies are often left
      // half read.
      Bytes room(random() % 200);
      host.Read(room);
    }
    // Whatever state the nonsense led to, plugging in again must clear it, or ESC @ could be taken
    // for parameters.
    host.Replug();
    ASSERT_EQ(host.Esc('@'), kAck);
  }
}

}  // namespace
}  // namespace sim
