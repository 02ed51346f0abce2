#include <gmock/gmock.h>

#include "sim/scanner/tests/host.h"
#include "tests/support/api/bytes.h"

namespace sim {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Pads the tokens with zeros to the 64 bytes of a reply header. The hexadecimal number in the
// first token counts the bytes behind the header, so INFOx0000034 announces 52 more.
Bytes Header(std::string_view tokens) {
  Bytes header = test::BytesOf(tokens);
  header.resize(64, 0);
  return header;
}

const Bytes kInfo = test::BytesOf("INFOx0000000");
const Bytes kFinish = test::BytesOf("FIN x0000000");
// The texts are padded with zeros to a multiple of four, which gives 20 + 20 + 12 = 52 bytes. The
// length is passed because the string would otherwise end at its first zero.
const Bytes kOfficeBlock = test::BytesOf(std::string("#PRDh00ASim Office\0\0#S/Nh00ASIM0000001\0\0#VERh0041.00", 52));

TEST(InquiryTest, FsYOpensTheInquiryAndFinEndsIt) {
  Host host;
  EXPECT_EQ(host.Fs('Y'), kAck);
  EXPECT_EQ(host.Ask(kInfo), test::Joined({Header("INFOx0000034#---"), kOfficeBlock}));
  EXPECT_EQ(host.Ask(kFinish), Header("FIN x0000000#---"));
  EXPECT_EQ(host.Fs('I').size(), 80u) << "back to commands";

  const Record record = host.Recorded();
  EXPECT_THAT(record.commands, ElementsAre("FS Y", "INFO", "FIN ", "FS I"));
  EXPECT_THAT(record.complaints, IsEmpty());
}

TEST(InquiryTest, TheBlockTellsWhatItIsGivenInPaddedDataTokens) {
  Host host;
  host.SetInformation({.product = "Sim Z", .serial = "K9", .version = "2.10.0"});
  host.Fs('Y');
  // A request may come in pieces, and parameters ride behind their length.
  host.Write(test::BytesOf("IN"));
  // Three token heads of 8 bytes and texts padded to 8, 4 and 8 bytes make 44, or 0x2C. The length
  // inside a token leaves the padding out: 005 for "Sim Z".
  EXPECT_EQ(host.Ask(test::BytesOf("FOx0000004abcd")),
            test::Joined({Header("INFOx000002C#---"),
                          test::BytesOf(std::string("#PRDh005Sim Z\0\0\0#S/Nh002K9\0\0#VERh0062.10.0\0\0", 44))}));
}

TEST(InquiryTest, FaultsStrikeAsManyRepliesAsTheyAreToldAndTheRestAreWhole) {
  const Bytes whole = test::Joined({Header("INFOx0000034#---"), kOfficeBlock});
  const struct {
    InquiryFault fault;
    std::string factor;
    Bytes reply;
  } cases[] = {
      {InquiryFault::kBusy, "LOCK", Header("INFOx0000000#nrdBUSY#---")},
      {InquiryFault::kWarmingUp, "LOCK", Header("INFOx0000000#nrdWUP #---")},
      {InquiryFault::kError, "LOCK", Header("INFOx0000000#errSCN LOCK#---")},
      {InquiryFault::kError, "PE", Header("INFOx0000000#errSCN PE  #---")},
      {InquiryFault::kWrongCode, "LOCK", Header("FIN x0000000#---")},
      {InquiryFault::kNoVersion, "LOCK",
       test::Joined({Header("INFOx0000028#---"), Bytes(kOfficeBlock.begin(), kOfficeBlock.begin() + 40)})},
      {InquiryFault::kSilence, "LOCK",
       test::Joined({Header("INFOx0000034#---"), Bytes(kOfficeBlock.begin(), kOfficeBlock.begin() + 26)})},
      {InquiryFault::kOversized, "LOCK", Header("INFOxFFFFFFF#---")},
  };
  for (const auto& [fault, factor, reply] : cases) {
    Host host;
    // The fault is set to strike twice, so the third INFO must be whole again. kNoVersion
    // announces the 40 bytes that it sends, while kSilence announces 52 and stops after 26.
    host.FailInquiry(fault, 2, factor);
    host.Fs('Y');
    EXPECT_EQ(host.Ask(kInfo), reply) << static_cast<int>(fault);
    EXPECT_EQ(host.Ask(kInfo), reply) << static_cast<int>(fault);
    EXPECT_EQ(host.Ask(kInfo), whole) << static_cast<int>(fault);
    EXPECT_EQ(host.Ask(kFinish), Header("FIN x0000000#---")) << "FIN itself is never struck";
  }

  Host forever;
  forever.FailInquiry(InquiryFault::kBusy);
  forever.Fs('Y');
  // Without a count the fault does not wear off, here for 50 requests.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(forever.Ask(kInfo), Header("INFOx0000000#nrdBUSY#---"));
}

TEST(InquiryTest, TheControlSequenceKnowsOnlyFinAndStrayRequestsAreNoted) {
  Host host;
  EXPECT_EQ(host.Fs('X'), kAck);
  EXPECT_EQ(host.Ask(kInfo), Header("INFOx0000000#errCMD UNKN#---"));
  EXPECT_EQ(host.Ask(test::BytesOf("INFOy0000000")), Bytes{}) << "a request without a length is not answered";
  EXPECT_EQ(host.Ask(kFinish), Header("FIN x0000000#---"));
  EXPECT_THAT(host.Recorded().complaints, ElementsAre("INFO: unknown", "INFO: a request without a length"));

  // A host that leaves in the middle of an inquiry leaves none behind for the next: neither the conversation, nor a
  // request that it had half sent, nor a reply that it never read, nor a command that waits for its parameters.
  const struct {
    const char* what;
    Bytes sent;
  } halfDone[] = {
      {"an inquiry", {}},
      {"a request half sent", test::BytesOf("IN")},
      {"a reply left unread", kInfo},
  };
  for (const auto& [what, sent] : halfDone) {
    EXPECT_EQ(host.Fs('Y'), kAck) << what;
    host.Write(sent);
    host.HostLeft();
    std::uint8_t left[1];
    // Even the reply to a whole INFO, already waiting to be read, must be gone.
    EXPECT_EQ(host.Read(left), 0u) << what;
    EXPECT_EQ(host.Fs('I').size(), 80u) << what;
  }
  EXPECT_EQ(host.Esc('C'), kAck);
  host.HostLeft();
  EXPECT_EQ(host.Fs('I').size(), 80u) << "a command that waited for its parameters";
  host.Fs('Y');
  host.Replug();
  EXPECT_EQ(host.Fs('I').size(), 80u);
}

}  // namespace
}  // namespace sim
