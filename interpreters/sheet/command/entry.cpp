// The exports, and the state machine that tells commands from their data and decides what each read returns.
#include <cstring>

#include "interpreters/frame/api/interpreter.h"
#include "interpreters/sheet/command/state.h"
#include "interpreters/sheet/shims.h"
#include "platform/core/api/export.h"

namespace sheet {

// Takes the host's writes and reads and runs them as a conversation of commands, data and replies.
// INTWrite hands bytes to GetWxIdCode, which first offers them to CommandData as data for the
// command in progress and otherwise starts a new command; INTRead lets Read choose the reply. Both
// sides share g_nWxIdCode for the command, g_nLevelFlag for its phase and g_nResults for the
// answer byte, so writes and reads must alternate as the protocol says. INTInitEx has to come
// first, since it stores the callbacks and clears this state, and CallGuard keeps calls apart by
// the engine's lock.
CDevice& Device() {
  static CDevice device;
  return device;
}

CSystem& System() {
  static CSystem system;
  return system;
}

// Recursive, so code that already runs under the lock can take it again on the same thread.
std::recursive_mutex& EngineLock() {
  static std::recursive_mutex lock;
  return lock;
}

int g_nWxIdCode = 0;
// For commands with data, 2 means the command was accepted and its answer is due, 3 that data is
// expected, and 4 that the answer to the data is due. For scans, 2 is a header due, 3 a block due,
// 4 a block waiting for its ACK, and 5 the final part, with 6 for the last block of ESC G after
// its header.
int g_nLevelFlag = 0;
int g_nResults = 0;
// While this is 1, a block read is answered with a single ACK instead of image data.
std::uint8_t g_bySwCancelEvent = 0;
// Full blocks still owed to the host; the last block is not counted.
std::uint64_t g_nBlockCounter = 0;
std::int16_t g_bDummyRead = 0;
// Atomic because CallGuard looks at it before it holds the lock.
std::atomic<std::uint8_t> g_nMaintenance = 0;
// Carries the value from the write that names the address to the read that fetches it.
std::uint32_t g_dwReadInfo = 0;
std::uint8_t g_byStatus = 0, g_byErrorCode = 0, g_byMainStatus = 0, g_byMainStatus2 = 0, g_byAdfStatus = 0,
             g_byTpuStatus = 0;
std::uint8_t g_ExtendStatus[42] = {};
IMGDEF img;
std::int64_t g_nTotalLines = 0;
std::int64_t g_nUserScanLineBytes = 0;
std::int64_t g_nPreFeedReadLines = 0;
int m_nIsMonoScan = 0;
int m_nMultiLineCounter = 0;

namespace {

// INTWrite and INTRead compare g_nWxIdCode with the literal 21, so kMaintenance must keep that
// value.
enum Command : int {
  kNone = 0,
  kIdentity = 1,
  kExtendedIdentity = 2,
  kStatus = 3,
  kExtendedStatus = 4,
  kScanLines = 5,
  kEscS = 6,
  kPushButton = 7,
  kResolution = 8,
  kArea = 9,
  kColour = 10,
  kFormat = 11,
  kGamma = 12,
  kGammaTable = 13,
  kThreshold = 14,
  kOption = 15,
  kScanMode = 16,
  kLinesPerBlock = 17,
  kEscN = 18,
  kInitialise = 19,
  kEscw = 20,
  kMaintenance = 21,
  kWriteInfo = 22,
  kReadInfo = 23,
  kFsIdentity = 33,
  kFsStatus = 34,
  kFsScan = 35,
  kFsS = 36,
  kFsParameters = 37,
  kEject = 65,
  kEmCommand = 66,
  kAbort = 129,
};

// The bit in g_byStatus that says no full block is left; CommandData uses it to move a scan to its
// final phase.
constexpr std::uint8_t kEndOfData = 0x20;
constexpr int kSheetEndedResult = kSheetEnded;

struct EscLetter {
  std::uint8_t letter;
  int id;
};
// Letters that only select a command and enter phase 2. Those that act at once have their own
// cases in GetWxESCIdCode.
constexpr EscLetter kPlainEsc[] = {
    {'I', kIdentity}, {'i', kExtendedIdentity}, {'A', kArea},      {'C', kColour},    {'D', kFormat},
    {'N', kEscN},     {'R', kResolution},       {'S', kEscS},      {'Z', kGamma},     {'d', kLinesPerBlock},
    {'e', kOption},   {'g', kScanMode},         {'t', kThreshold}, {'z', kGammaTable}};

// Back to idle, so that the next write is read as a new command. The count of blocks owed is left
// alone.
void ResetState() {
  g_nWxIdCode = kNone;
  g_nLevelFlag = 0;
  g_nResults = 0;
  g_bDummyRead = 0;
  g_bySwCancelEvent = 0;
}

// These commands share one exchange: command, ACK, data, answer. CommandData and Read both rely on
// this list, so a command added here also needs an answer in CommandData or ParameterAnswer.
bool IsParameterCommand(int id) {
  switch (id) {
    case kResolution:
    case kArea:
    case kColour:
    case kFormat:
    case kGamma:
    case kGammaTable:
    case kThreshold:
    case kOption:
    case kScanMode:
    case kLinesPerBlock: return true;
    default: return false;
  }
}

// Gamma, gamma table and option never get here, because CommandData answers them itself; any other
// id without a case is refused with NAK.
int ParameterAnswer(int id, const std::uint8_t* data, std::uint32_t length) {
  switch (id) {
    case kResolution: return SetResolution(data, length);
    case kArea: return SetScanArea(data, length);
    case kColour: return SetScanColor(data, length);
    case kFormat: return SetDataFormat(data, length);
    case kThreshold: return SetScanThreshold(data, length);
    case kScanMode: return SetScanMode(data, length);
    case kLinesPerBlock: return SetLineCounter(data, length);
    default: return kNak;
  }
}

int GetWxESCIdCode(std::uint8_t letter) {
  g_nResults = kAck;
  switch (letter) {
    case '!': {
      g_nWxIdCode = kPushButton;
      g_nLevelFlag = 1;
      std::uint8_t button = 0;
      RequestPushButtonStatus(&button);
      // The button value is the answer byte of a later read. It may be any number, so the function
      // returns 1 here, as the caller would take most values of g_nResults for a failure.
      g_nResults = button;
      g_nLevelFlag = 2;
      return 1;
    }
    case '1':
    case 0xE1:
    case 0xE2: {
      const int id = letter == '1' ? kMaintenance : letter == 0xE1 ? kWriteInfo : kReadInfo;
      if (g_nLevelFlag == 3 && g_nWxIdCode == id) {
        g_nResults = kNak;
      } else {
        g_nWxIdCode = id;
        g_nResults = kAck;
        g_nLevelFlag = 2;
      }
      return 1;
    }
    case '@':
      g_nWxIdCode = kInitialise;
      // A failed initialisation does not fail the write, since the caller accepts NAK too. The
      // host learns of it from the byte it reads next.
      g_nResults = Initialize() == 1 ? kAck : kNak;
      g_nLevelFlag = 2;
      break;
    case 'F':
      g_nWxIdCode = kStatus;
      g_nResults = 1;
      g_nLevelFlag = 2;
      break;
    case 'G':
      g_nWxIdCode = kScanLines;
      // A new scan forgets the cancel, the eject and the blocks still owed of a scan before it: its own blocks are
      // counted from its first header.
      g_bySwCancelEvent = 0;
      Device().ejected_ = false;
      g_nBlockCounter = 0;
      g_nResults = StartScanStandard();
      g_nLevelFlag = 2;
      break;
    case 'f':
      g_nWxIdCode = kExtendedStatus;
      FillExtendedStatus();
      g_nResults = kAck;
      g_nLevelFlag = 2;
      break;
    case 'w': g_nWxIdCode = kEscw; break;
    default:
      for (const EscLetter& entry : kPlainEsc) {
        if (entry.letter == letter) {
          g_nWxIdCode = entry.id;
          g_nLevelFlag = 2;
          break;
        }
      }
      break;
  }
  return g_nResults;
}

// Least significant byte first: 01 02 00 00 gives 513.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
}

// Stage 1: the bytes are data of the command in progress. Gives -1 when they are not.
int CommandData(const std::uint8_t* data, std::uint32_t length) {
  // Copies, because the code below changes the phase and still has to judge by the one the write
  // arrived in.
  const int id = g_nWxIdCode;
  const int phase = g_nLevelFlag;
  // A block is acknowledged (or cancelled) with one byte; a longer write is the host's next command, which after a
  // cancel must not be swallowed as an acknowledgement.
  if ((id == kScanLines || id == kFsScan) && phase == 4 && length == 1) {
    if (data[0] == kCan) {
      // FS G raises the flag before StopScan and ESC G after it, so StopScan runs under different
      // conditions for the two; keep the order when changing either.
      if (id == kFsScan) g_bySwCancelEvent = 1;
      g_nResults = StopScan();
      if (id == kScanLines) g_bySwCancelEvent = 1;
    }
    // ESC G sends a header before every block, so an ACK leads back to phase 2, or to 5 for the
    // final header. FS G has no headers between blocks and goes straight to the next block. With
    // three full blocks its counter falls to 2, 1 and 0, and the third ACK leads to phase 5 and
    // the last block.
    if (id == kScanLines) {
      g_nLevelFlag = (g_byStatus & kEndOfData) != 0 ? 5 : 2;
    } else {
      g_nLevelFlag = g_nBlockCounter == 0 && (g_byStatus & kEndOfData) != 0 ? 5 : 3;
    }
    return 1;
  }
  // Data counts only after the host has read the ACK of the command, which is what moves the phase
  // to 3. Anything else is handed back to be read as a new command.
  if (phase != 3) return -1;
  if (IsParameterCommand(id)) {
    int answer = kNak;
    if (id == kGamma) {
      answer = data[0] == 4   ? (SetGammaCorrection(1.8f) == 1 ? kAck : kNak)
               : data[0] == 3 ? (SetGammaCorrection(1.0f) == 1 ? kAck : kNak)
                              : kNak;
    } else if (id == kGammaTable) {
      answer = DownloadGammaTable(data, length) == 1 ? kAck : kNak;
    } else if (id == kOption) {
      // Only the first byte is checked, and nothing is stored.
      answer = data[0] < 2 ? kAck : kNak;
    } else {
      answer = ParameterAnswer(id, data, length);
    }
    g_nResults = answer;
    g_nLevelFlag = 4;
    if (id == kGamma || id == kGammaTable) return answer;
    if (id == kOption) return 1;
    // A refused parameter fails the write as well, while gamma, gamma table and option report a
    // refusal only in the answer. In each case the phase is already 4, so the NAK can still be
    // read.
    return answer == kAck ? 1 : 0;
  }
  switch (id) {
    case kMaintenance: {
      g_nResults = length >= 2 ? MaintenanceRequest(static_cast<std::uint16_t>(data[0] | data[1] << 8)) : kNak;
      g_nLevelFlag = 4;
      return g_nResults;
    }
    case kWriteInfo:
    case kReadInfo: {
      // The address is two bytes, low byte first. A negative result stands for too little data or
      // an address that is not known.
      const int address = length >= 2 ? InformationAddress(static_cast<std::uint16_t>(data[0] | data[1] << 8)) : -1;
      const bool all = length >= 2 && data[0] == 0xFF && data[1] == 0xFF && id == kWriteInfo;
      g_nLevelFlag = 4;
      if (id == kWriteInfo) {
        // Two bytes of address and four of value are needed. The address FF FF is let through
        // although it has no entry of its own.
        if (length < 6 || (address < 0 && !all)) {
          g_nResults = kNak;
          return 0;
        }
        if (all) {
          // FF FF writes the same value to all three counters, and the answer is the result of the
          // last write.
          for (const int each : {kScanCountAddress, kJamCountAddress, kFatalCountAddress}) {
            g_nResults = RequestWriteInformation(each, data + 2);
          }
        } else {
          g_nResults = RequestWriteInformation(address, data + 2);
        }
      } else {
        if (address < 0) {
          g_nResults = kNak;
          return 0;
        }
        // The device is asked now, during the write; the read that follows only hands out the kept
        // value.
        std::uint8_t value[4] = {};
        g_nResults = RequestReadInformation(address, value);
        g_dwReadInfo = U32(value);
      }
      return g_nResults == kAck || g_nResults == kNak ? 1 : 0;
    }
    case kFsParameters:
      g_nResults = SetScanParameter(data, length);
      g_nLevelFlag = 4;
      return g_nResults == kAck || g_nResults == kNak ? 1 : 0;
    default: return -1;
  }
}

// Returns nonzero when the write is accepted. CommandData must be asked first, because a data byte
// may have the same value as a control character such as CAN.
int GetWxIdCode(const std::uint8_t* data, std::uint32_t length) {
  if (length == 0) return 0;
  if (const int result = CommandData(data, length); result >= 0) return result;
  switch (data[0]) {
    case kFormFeed: {
      g_nWxIdCode = kEject;
      g_nLevelFlag = 1;
      const int result = EjectPaper();
      // The answer byte is ACK whatever the eject gave; its result shows only in the success of
      // the write.
      g_nResults = kAck;
      g_nLevelFlag = 2;
      return result;
    }
    case kCan:
      g_nWxIdCode = kAbort;
      g_nLevelFlag = 4;
      AbortScanning();
      return 1;
    case kEm:
      g_nWxIdCode = kEmCommand;
      g_nResults = kAck;
      g_nLevelFlag = 2;
      return 1;
    case kEsc: {
      if (length < 2) return 0;
      const int result = GetWxESCIdCode(data[1]);
      // Brings the mixed results down to accepted or not: NAK counts as accepted, since it is an
      // answer for the host to read.
      return result == 1 || result == kAck || result == kNak ? 1 : 0;
    }
    case kFs:
      if (length < 2) return 0;
      switch (data[1]) {
        case 'F':
          g_nWxIdCode = kFsStatus;
          g_nResults = 1;
          g_nLevelFlag = 2;
          return 1;
        case 'G':
          g_nWxIdCode = kFsScan;
          // The block counter needs no reset here, unlike for ESC G, because InfoBlock overwrites
          // it before the first block.
          g_bySwCancelEvent = 0;
          Device().ejected_ = false;
          g_nResults = StartScanStandard();
          g_nLevelFlag = 2;
          return g_nResults;
        case 'I':
          g_nWxIdCode = kFsIdentity;
          g_nResults = 1;
          g_nLevelFlag = 2;
          return 1;
        case 'S':
          g_nWxIdCode = kFsS;
          g_nResults = 1;
          return 1;
        case 'W':
          g_nWxIdCode = kFsParameters;
          g_nResults = kAck;
          g_nLevelFlag = 2;
          return kAck;
        default: return g_nResults;
      }
    default: return 0;
  }
}

std::uint32_t AnswerByte(std::uint8_t* buffer, std::uint32_t length) {
  if (length == 0) return 0;
  buffer[0] = static_cast<std::uint8_t>(g_nResults);
  return 1;
}

// Answers FS G with 14 bytes: STX, the status, and three little-endian 32-bit values at offsets 2,
// 6 and 10. It also sets up the block count and phase for the reads that follow, and a shorter
// buffer gets only the beginning.
std::uint32_t InfoBlock(std::uint8_t* buffer, std::uint32_t length) {
  RefreshHeaderStatus();
  const std::uint64_t full = FullBlocks();
  // The end-of-data bit is masked out of the copy, so the host does not see it here even when
  // there is no full block.
  std::uint8_t block[14] = {kStx, static_cast<std::uint8_t>(g_byStatus & ~kEndOfData)};
  const auto put = [&](int at, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(value >> 8 * i);
  };
  put(2, static_cast<std::uint64_t>(GetLineCounter()));
  put(6, full);
  put(10, static_cast<std::uint64_t>(LastBlockByteCounter()));
  g_nBlockCounter = full;
  // Without full blocks the scan goes straight to phase 5, and the next read delivers the last
  // block with no ACK in between.
  if (full > 0) {
    g_byStatus &= ~kEndOfData;
    g_nLevelFlag = 3;
  } else {
    g_byStatus |= kEndOfData;
    g_nLevelFlag = 5;
  }
  const std::uint32_t n = std::min<std::uint32_t>(length, sizeof block);
  std::memcpy(buffer, block, n);
  return n;
}

// A block and its trailer byte, when the host's buffer holds them.
void DeliverBlock(std::uint8_t* buffer, std::uint32_t length, bool last) {
  const int result = ReadImageData(buffer, length, g_nWxIdCode != kScanLines);
  if (last) {
    StopScan();
    g_bDummyRead = 0;
    return;
  }
  if (result == kSheetEndedResult) g_bDummyRead = 1;
  // The test for zero comes first because the counter is unsigned and would wrap. The block that
  // brings it to 0 sets the end-of-data bit, which the following ACK acts on.
  if (g_nBlockCounter > 0 && --g_nBlockCounter == 0) g_byStatus |= kEndOfData;
  if (result == 1 || result == kSheetEndedResult) g_nResults = kAck;
}

std::uint32_t ScanHeader(std::uint8_t* buffer, std::uint32_t length, bool last) {
  if (last) {
    // Keeps only bits 0x80 and 0x20 of the old status and sets 0x12, so 0x21 becomes 0x32.
    g_byStatus = static_cast<std::uint8_t>((g_byStatus & 0xA0) | 0x12);
    CheckFatalError();
  } else {
    RefreshHeaderStatus();
    FullBlocks();
    // Filled at the first header only, ESC G having set it to 0. Later headers must leave it
    // alone, or the blocks already sent would be owed again.
    if (g_nBlockCounter == 0) g_nBlockCounter = FullBlocks();
  }
  const std::int64_t lineBytes = GetByteCounter();
  // While full blocks are owed, a block has the set number of lines. Otherwise the count comes
  // from the size of the last block: 1200 bytes at 120 a line make 10. A line size of zero gives
  // no lines instead of a division by zero.
  const std::int64_t lines = g_nBlockCounter != 0 ? m_nMultiLineCounter
                             : lineBytes > 0      ? LastBlockByteCounter() / lineBytes
                                                  : 0;
  std::uint8_t header[6] = {kStx,
                            g_byStatus,
                            static_cast<std::uint8_t>(lineBytes),
                            static_cast<std::uint8_t>(lineBytes >> 8),
                            static_cast<std::uint8_t>(lines),
                            static_cast<std::uint8_t>(lines >> 8)};
  const std::uint32_t n = std::min<std::uint32_t>(length, sizeof header);
  std::memcpy(buffer, header, n);
  return n;
}

// Picks the reply from the command and its phase, then moves the phase on. It returns true even
// when the reply is a NAK or nothing was written, so the host has to judge by the bytes.
bool Read(std::uint8_t* buffer, std::uint32_t length) {
  const int id = g_nWxIdCode;
  const int phase = g_nLevelFlag;
  bool cancelledRead = false;
  std::uint32_t written = 0;
  switch (id) {
    case kIdentity:
    case kExtendedIdentity:
    case kExtendedStatus: {
      // The last argument tells the reply function whether this is the first read after the
      // command; later reads pass false and stay in phase 3.
      const auto reply = id == kIdentity ? ReplyEscI : id == kExtendedIdentity ? ReplyEsci : ReplyEscf;
      if (phase == 2) {
        written = reply(buffer, length, true);
        g_nLevelFlag = 3;
      } else if (phase >= 3) {
        written = reply(buffer, length, false);
      }
      break;
    }
    case kStatus: written = ReplyEscF(buffer, length); break;
    case kPushButton:
      if (phase == 2) {
        RefreshHeaderStatus();
        // The header comes first, and the read after it fetches the button value that the command
        // left in g_nResults.
        const std::uint8_t header[4] = {kStx, g_byStatus, 1, 0};
        written = std::min<std::uint32_t>(length, 4);
        std::memcpy(buffer, header, written);
        g_nLevelFlag = 3;
      } else {
        written = AnswerByte(buffer, length);
      }
      break;
    case kScanLines:
    case kFsScan: {
      const bool lines = id == kScanLines;
      // A cancel from the host is answered in place of the block.
      const auto deliverUnlessCancelled = [&](bool last) {
        // The flag is not cleared here, so further block reads also get the ACK until a new scan
        // or a reset.
        if (g_bySwCancelEvent == 1) {
          g_nResults = kAck;
          written = AnswerByte(buffer, length);
          cancelledRead = true;
        } else {
          DeliverBlock(buffer, length, last);
          written = length;
        }
      };
      // ESC G alternates header and block, in phases 2 and 3 for the full blocks and 5 and 6 for
      // the last one. FS G gets one information block in phase 2 and then only blocks.
      if (phase == 2 || (lines && phase == 5)) {
        written = lines ? ScanHeader(buffer, length, phase == 5) : InfoBlock(buffer, length);
        if (lines) g_nLevelFlag = phase == 5 ? 6 : 3;
      } else if (phase == 3) {
        deliverUnlessCancelled(false);
        g_nLevelFlag = 4;
      } else if (!lines || phase != 4) {
        deliverUnlessCancelled(true);
      } else {
        DeliverBlock(buffer, length, true);
        written = length;
      }
      break;
    }
    case kMaintenance:
      if (phase == 2) {
        written = AnswerByte(buffer, length);
        g_nLevelFlag = 3;
      } else if (phase == 4) {
        // The operation starts when the host reads the answer, not when it writes the code.
        // g_nResults is looked at after the one-second wait, so the byte shows the state at that
        // moment.
        StartMaintenanceThread();
        Sleep(1000);
        written = AnswerByte(buffer, length);
      }
      break;
    case kWriteInfo:
    case kFsParameters:
      if (phase == 2) {
        written = AnswerByte(buffer, length);
        g_nLevelFlag = 3;
      } else if (phase == 4) {
        written = AnswerByte(buffer, length);
      }
      break;
    case kReadInfo:
      if (phase == 2) {
        written = AnswerByte(buffer, length);
        g_nLevelFlag = 3;
      } else if (phase == 4) {
        const std::uint8_t value[4] = {
            static_cast<std::uint8_t>(g_dwReadInfo), static_cast<std::uint8_t>(g_dwReadInfo >> 8),
            static_cast<std::uint8_t>(g_dwReadInfo >> 16), static_cast<std::uint8_t>(g_dwReadInfo >> 24)};
        written = std::min<std::uint32_t>(length, 4);
        std::memcpy(buffer, value, written);
      }
      break;
    case kFsIdentity:
      if (phase == 2) written = ReplyFsI(buffer, length);
      break;
    case kFsStatus:
      if (phase == 2) {
        written = ReplyFsF(buffer, length);
        g_nLevelFlag = 3;
      } else {
        written = AnswerByte(buffer, length);
      }
      break;
    default:
      if (IsParameterCommand(id)) {
        written = AnswerByte(buffer, length);
        // Reading the ACK is what opens the data phase. The read in phase 4 gives the answer to
        // the data and leaves the phase as it is.
        if (phase == 2) g_nLevelFlag = 3;
      } else {
        written = AnswerByte(buffer, length);
      }
      break;
  }
  (void)written;
  // A NAK ends the command: the state goes back to idle, so the next write is not mistaken for its
  // data.
  if (!cancelledRead && length > 0 && buffer[0] == kNak && id != kFsScan && id != kEmCommand) ResetState();
  return true;
}

// While a maintenance operation runs, its query goes past the engine's lock without waiting: it does not touch the
// device. Every other call waits for the lock.
class CallGuard {
 public:
  explicit CallGuard(bool query) : running_(g_nMaintenance == kMaintenanceRunning) {
    if (running_ && query) {
      // When the lock is taken, the query goes on without it, and locked_ stays false so that the
      // destructor does not release a lock it never got.
      locked_ = EngineLock().try_lock();
    } else {
      EngineLock().lock();
      locked_ = true;
      // Read again under the lock, because an operation may have begun or ended while this call
      // waited.
      running_ = g_nMaintenance == kMaintenanceRunning;
    }
  }
  ~CallGuard() {
    if (locked_) EngineLock().unlock();
  }
  // A copy would release the lock a second time.
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

  // The device gate, skipped while a maintenance operation runs.
  bool Gate() const { return running_ || IsDeviceReady(); }

 private:
  bool running_;
  bool locked_ = false;
};

}  // namespace

}  // namespace sheet

using namespace sheet;

OLVEX_EXPORT bool INTInitEx(PmddReadWriteProc bulkRead, PmddReadWriteProc bulkWrite, PmddControlProc controlPipe,
                            void* userData) {
  return platform::ExportGuard(false, [&]() -> bool {
    try {
      // A thread of an earlier host must not see the callbacks change under it.
      JoinMaintenanceThread();
      std::lock_guard lock(EngineLock());
      // The callbacks are stored before Initialize, so that it runs with those of the new host.
      Device().SetUsbBulkRead(bulkRead);
      Device().SetUsbBulkWrite(bulkWrite);
      Device().SetUsbControlPipe(controlPipe);
      Device().SetUserData(userData);
      const int initialized = Initialize();
      // The protocol state is cleared even when Initialize failed; its result is kept and returned
      // at the end.
      g_nWxIdCode = 0;
      g_nLevelFlag = 0;
      g_nResults = 0;
      g_bDummyRead = 0;
      g_bySwCancelEvent = 0;
      InitialStatus();
      return initialized == 1;
    } catch (...) {
      return false;
    }
  });
}

OLVEX_EXPORT bool INTWrite(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(false, [&]() -> bool {
    if (buffer == nullptr || length == 0) return false;
    try {
      // A query is the maintenance code itself, expected in phase 3, or a new ESC 1. The command
      // and phase are looked at before the lock is taken, since the answer decides how to take it.
      const bool query =
          (g_nWxIdCode == 21 && g_nLevelFlag == 3) || (length >= 2 && buffer[0] == kEsc && buffer[1] == '1');
      const CallGuard guard(query);
      if (!guard.Gate()) return false;
      return GetWxIdCode(buffer, length) != 0;
    } catch (...) {
      return false;
    }
  });
}

OLVEX_EXPORT bool INTRead(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(false, [&]() -> bool {
    if (buffer == nullptr) return false;
    try {
      // Any read under the maintenance command counts as a query, so the host can poll while the
      // operation runs.
      const CallGuard guard(g_nWxIdCode == 21);
      if (!guard.Gate()) return false;
      return Read(buffer, length);
    } catch (...) {
      return false;
    }
  });
}

// The engine and its buffers stay, but the host's callbacks may be gone once this returns: a calibration or cleaning
// still running on the maintenance thread is waited for, so that it cannot call them afterwards.
OLVEX_EXPORT void INTClose() {
  platform::ExportGuard([&] {
    try {
      JoinMaintenanceThread();
    } catch (...) {
    }
  });
}
OLVEX_EXPORT std::int16_t INTGetUSBError() {
  return platform::ExportGuard(std::int16_t{0}, [&]() -> std::int16_t { return 0; });
}
OLVEX_EXPORT std::int32_t INTGetInterpreterError() {
  return platform::ExportGuard(std::int32_t{kInterpreterNoMemory}, [&]() -> std::int32_t { return 0; });
}

namespace {

// What an image-capture module hands over of a device it opened. Nothing in the command path reads it.
struct RtUsb {
  void* device;
  void* interface;
  std::uint8_t pipes[3];
};
// Owned here: the setter replaces the record and the clearing call deletes it. The two pointers
// inside are only kept, not released.
RtUsb* g_RtUsb = nullptr;

}  // namespace

OLVEX_EXPORT std::int32_t SetRtUsbFromImageCapture(void* deviceInterface, void* interfaceInterface, std::uint8_t pipe1,
                                                   std::uint8_t pipe2, std::uint8_t pipe3) {
  return platform::ExportGuard(std::int32_t{-108}, [&]() -> std::int32_t {
    // Checked before the old record is deleted, so a call with a null pointer or a zero pipe
    // leaves the earlier one in place.
    if (deviceInterface == nullptr || interfaceInterface == nullptr || pipe1 == 0 || pipe2 == 0 || pipe3 == 0)
      return -50;
    delete g_RtUsb;
    g_RtUsb = new RtUsb{deviceInterface, interfaceInterface, {pipe1, pipe2, pipe3}};
    return 0;
  });
}

OLVEX_EXPORT void ClearRtUsbFromImageCapture() {
  platform::ExportGuard([&] {
    delete g_RtUsb;
    // Set to null so that a second call, or a later setter, does not delete the same record twice.
    g_RtUsb = nullptr;
  });
}
