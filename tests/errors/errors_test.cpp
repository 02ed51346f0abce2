// Each failure from where it starts (a status byte of the scanner, a network client's result, the byte pipe's
// error) through the driver's word, the engine's code and the TWAIN condition to what olvex-scan prints. Every stage
// is the real conversion, so a change to any one table shows here as the sentence the user would now read.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "companions/scan/api/sentences.h"
#include "scan/core/scanner/scanner_dev.h"
#include "scan/driver/api/errors.h"
#include "scan/driver/api/is_driver.h"
#include "scan/driver/error_handler.h"
#include "scan/driver/network/is_device.h"
#include "scan/driver/protocol/protocol.h"
#include "scan/twain/api/ol_twain.h"
#include "scan/twain/triplets/errors.h"

namespace {

namespace net = PMDD::net;

// A flatbed with a document feeder, the feeder in use.
struct FeederScanner : CScannerDev {
  FeederScanner() {
    optionType_ = OptionType::kFeeder;
    hardwareInfo_.wFeederType = kFeederTypeDocument;
  }
};

using Source = std::function<std::uint32_t()>;

Source FeederStatus(std::uint8_t feeder) {
  return [=] { return PMDD::DocumentFeederCondition(feeder); };
}
Source MainStatus(std::uint8_t main2) {
  return [=] { return PMDD::NotReadyError(main2); };
}
Source Lid(std::uint8_t main2) {
  return [=] { return PMDD::LidCondition(main2); };
}
Source NetResult(std::uint32_t result) {
  return [=] { return CErrorHandler::MapOldNetError(result); };
}
Source NetTrigger(std::uint32_t result) {
  return [=] { return CErrorHandler::MapOldNetTrigger(result); };
}
Source PipeError(std::int32_t error) {
  return [=] { return CErrorHandler::MapOldNetError(CErrorHandler::GetPMErrorCode(error)); };
}
// A read or write of the second protocol's driver bundle that failed.
Source TransferError(std::uint32_t error) {
  return [=] { return CErrorHandler::MapOldNetError(PMDD::CNetDeviceIS::ConvISDErrToPM(error, true)); };
}

constexpr std::string_view kMemory = "There is not enough memory for this scan.";
constexpr std::string_view kSettings = "The scanner cannot scan with these settings.";
constexpr std::string_view kWorkFiles = "The scan's work files could not be written.";
constexpr std::string_view kNoAnswer = "The scanner stopped answering.";
constexpr std::string_view kStopped = "The scanner stopped before the scan was finished.";

struct Row {
  const char* what;
  Source source;
  std::uint32_t word;
  ScErrCode code;
  Condition condition;
  std::string_view sentence;
};

TEST(ErrorPath, FromTheSourceToTheSentence) {
  const Row rows[] = {
      // The scanner's status. Conditions the user can mend were shown by the engine and pass as success.
      {"feeder jam", FeederStatus(PMDD::kUnitEnabled | PMDD::kUnitJam), kPMStatusPaperJam, kScFeederJam, TWCC_SUCCESS,
       kStopped},
      {"feeder empty", FeederStatus(PMDD::kUnitEnabled | PMDD::kUnitEmpty), kPMStatusPaperEmpty, kScFeederEmpty,
       TWCC_SUCCESS, kStopped},
      {"feeder cover", FeederStatus(PMDD::kUnitEnabled | PMDD::kUnitCoverOpen | PMDD::kUnitJam),
       kPMStatusFeederCoverOpen, kScFeederOpen, TWCC_SUCCESS, kStopped},
      {"lid open", Lid(PMDD::kMain2LidOpen), kPMStatusLidOpen, kScLidOpen, TWCC_SUCCESS, kStopped},
      {"not ready", MainStatus(0x40), kPMErrNotReady, kScNotReady, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"in use", MainStatus(PMDD::kMain2InUse), kPMErrInUse, kScBusy, TWCC_BUMMER, kStopped},
      // The network clients' results.
      {"failed", NetResult(net::kFailed), kPMErrNetFailure, kScNetFailure, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"unreachable", NetResult(net::kTransportUnreachable), kPMErrNetUnreachable, kScNetUnreachable,
       TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"closed", NetResult(net::kClosed), kPMErrNetClosed, kScNetClosed, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"time-out", NetResult(net::kConnectionLost), kPMErrNetTimeOut, kScNetTimeOut, TWCC_BUMMER, kStopped},
      {"newer server", NetResult(net::kNewerServer), kPMErrServerNewer, kScServerNewer, TWCC_BUMMER, kStopped},
      {"in use by a host", NetResult(net::kInUse), kPMErrInUseByHost, kScInUseByHost, TWCC_BUMMER, kStopped},
      {"access denied", NetResult(net::kAccessDenied), kPMErrAccessDenied, kScAccessDenied, TWCC_SUCCESS, kStopped},
      {"no scanner", NetResult(net::kServerHasNoScanner), kPMErrServerHasNoScanner, kScServerHasNoScanner,
       TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"stopped at scanner", NetResult(net::kStoppedAtScanner), kPMErrStoppedAtScanner, kScCancelled, TWCC_SUCCESS,
       kStopped},
      {"malformed header", NetResult(net::kWrongMagic), kPMErrBadReplyHeader, kScBadReplyHeader, TWCC_BADVALUE,
       kSettings},
      {"wrong length", NetResult(net::kWrongLength), kPMErrBadLength, kScBadLength, TWCC_BADVALUE, kSettings},
      {"no memory", NetResult(net::kNoParameterBlock), kPMErrMemory, kScNoMemory, TWCC_LOWMEMORY, kMemory},
      {"library missing", NetResult(net::kLibraryMissing), kPMErrNetLibraryMissing, kScLibraryMissing,
       TWCC_FILENOTFOUND, kStopped},
      {"block rejected", NetResult(net::kBlockRejected), kPMErrBlockRejected, kScBlockRejected, TWCC_CHECKDEVICEONLINE,
       kNoAnswer},
      // A write or read that fails is blamed on the unit in use.
      {"write", NetResult(net::kWriteUnsupported), kPMErrWrite, kScFeederCommError, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"read", NetResult(net::kReadUnusable), kPMErrRead, kScFeederCommError, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"start button", NetResult(net::kStartButton), kPMNoError, kScOk, TWCC_SUCCESS, kStopped},
      // What the scanner or its server reports while the client waits.
      {"trigger: server stopped", NetTrigger(net::kTrigger17), kPMEventServerStopped, kScServerStopped,
       TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"trigger: server failed", NetTrigger(net::kTrigger255), kPMEventServerFailed, kScServerFailed,
       TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"trigger: connection lost", NetTrigger(net::kTrigger16), kPMEventConnectionLost, kScConnectionLost, TWCC_SUCCESS,
       kStopped},
      {"trigger: cancelled", NetTrigger(net::kStoppedAtScanner), kPMEventCancelled, kScCancelled, TWCC_SUCCESS,
       kStopped},
      {"trigger: none", NetTrigger(net::kOk), kPMEventNone, kScNoEvent, TWCC_SUCCESS, kStopped},
      // The byte pipe's errors, through the result they stand for.
      {"pipe: no memory", PipeError(2), kPMErrMemory, kScNoMemory, TWCC_LOWMEMORY, kMemory},
      {"pipe: read", PipeError(10), kPMErrNetFailure, kScNetFailure, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"pipe: session", PipeError(12), kPMErrNetSessionFailed, kScNetSessionFailed, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"pipe: open", PipeError(14), kPMNoError, kScOk, TWCC_SUCCESS, kStopped},
      // How a network connection ends: hung up, gone quiet, or out of its protocol. Each has its own sentence.
      {"pipe: closed", PipeError(16), kPMErrNetClosed, kScNetClosed, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"pipe: gone", PipeError(9), kPMErrNetTimeOut, kScNetTimeOut, TWCC_BUMMER, kStopped},
      {"pipe: silent", PipeError(11), kPMErrNetFailure, kScNetFailure, TWCC_CHECKDEVICEONLINE, kNoAnswer},
      {"bundle: closed", TransferError(isd::kClosedByPeer), kPMErrNetClosed, kScNetClosed, TWCC_CHECKDEVICEONLINE,
       kNoAnswer},
      {"bundle: silent", TransferError(isd::kTimedOut), kPMErrNetSilent, kScNetSilent, TWCC_CHECKDEVICEONLINE,
       kNoAnswer},
      {"bundle: impossible length", TransferError(isd::kBadLength), kPMErrBadLength, kScBadLength, TWCC_BADVALUE,
       kSettings},
      {"bundle: not the protocol", TransferError(isd::kNotThisProtocol), kPMErrBadReplyHeader, kScBadReplyHeader,
       TWCC_BADVALUE, kSettings},
  };
  const FeederScanner scanner;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::uint32_t word = row.source();
    EXPECT_EQ(word, row.word);
    const ScErrCode code = scanner.ConvertErrCode(word);
    EXPECT_EQ(code, row.code);
    const Condition condition = ConvertErrorCodeToConditionCode(code);
    EXPECT_EQ(condition, row.condition);
    EXPECT_EQ(ConditionSentence(condition), row.sentence);
  }
}

// The engine codes that have a sentence of their own reach it; a new code in a TWAIN group changes its sentence.
TEST(ErrorPath, EachConditionHasItsSentence) {
  EXPECT_EQ(ConditionSentence(ConvertErrorCodeToConditionCode(kScDiskFull)), kWorkFiles);
  EXPECT_EQ(ConditionSentence(ConvertErrorCodeToConditionCode(kScWorkFileIo)), kWorkFiles);
  EXPECT_EQ(ConditionSentence(ConvertErrorCodeToConditionCode(kScResolutionTooHighForDescreening)),
            "The resolution is too high for descreening.");
}

}  // namespace
