// Identity and status replies, and the status bytes they carry.
#include <algorithm>
#include <cstring>

#include "interpreters/sheet/command/state.h"

namespace sheet {
namespace {

// Serialises the identity and status records sent to the host and keeps the shared status bytes in
// step with the device. The check functions fold sensor, jam and fatal states into those bytes,
// the refresh functions reset and recombine them, and the reply functions write them out through
// Reply. Some replies come in two calls: with header set, the caller gets four bytes announcing
// the size of the record that the second call returns. ReplyEscf only copies g_ExtendStatus, so
// FillExtendedStatus must have run before it.
constexpr std::uint16_t kBaseDpi = 600, kLowDpi = 300, kWidest = 5100, kLongest = 8400;

// Builds a reply in full, then hands over what fits.
class Reply {
 public:
  // There is no bounds check, so a reply must stay within the 96 bytes of the buffer. The longest
  // built here, in ReplyFsI, takes 80.
  Reply& U8(std::uint8_t v) { return bytes_[size_++] = v, *this; }
  // Low byte first: 600, or 0x0258, goes out as 58 02.
  Reply& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
  Reply& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
  Reply& Zeros(int n) {
    while (n-- > 0) U8(0);
    return *this;
  }
  Reply& Text(const char* text, int n) {
    for (int i = 0; i < n; ++i) U8(static_cast<std::uint8_t>(text[i]));
    return *this;
  }
  std::uint32_t To(std::uint8_t* out, std::uint32_t length) const {
    const std::uint32_t n = std::min<std::uint32_t>(length, size_);
    std::memcpy(out, bytes_, n);
    return n;
  }

 private:
  std::uint8_t bytes_[96] = {};
  std::uint32_t size_ = 0;
};

// The size must equal the length of the body that follows, so changing a record means changing the
// number passed here.
std::uint32_t Header(std::uint8_t* out, std::uint32_t length, std::uint16_t size) {
  return Reply().U8(kStx).U8(g_byStatus).U16(size).To(out, length);
}

}  // namespace

int CheckPaperSensor() {
  const int ready = Device().IsAdfSensorReady();
  if (ready == 0) {
    g_byMainStatus2 |= 0x08;
    g_byAdfStatus |= 0x08;
  } else {
    g_byMainStatus2 &= ~0x08;
    g_byAdfStatus &= ~0x08;
  }
  return ready;
}

int CheckPaperJam() {
  const int jam = Device().IsScanPaperJam();
  // The latched jam is dropped once the sheet is gone, yet this call still reports it from the
  // local copy; the next call reads the device again.
  if (jam == 1 && Device().IsAdfSensorReady() == 0) Device().SetPaperJam(0, 0);
  g_byAdfStatus = static_cast<std::uint8_t>(jam == 1 ? g_byAdfStatus | 0x04 : g_byAdfStatus & ~0x04);
  return jam;
}

// Reports a fatal state from the device or from an earlier status. It sets the bits but does not
// clear them; RefreshPaperStatus does that.
int CheckFatalError() {
  const int fatal = Device().IsFatalError() != 0 ? 1 : 0;
  const int old = (g_byStatus & 0x80) != 0 ? 1 : 0;
  if (fatal != 0) {
    g_byErrorCode |= 0x80;
    g_byStatus |= 0x80;
  }
  return fatal | old;
}

bool IsDeviceReady() { return Device().CheckPowerOn() != kDeviceGone; }

void RefreshHeaderStatus() {
  // Keeps the fatal bit alone from the old value, so the 0x20 that FullBlocks may have set is
  // dropped here.
  g_byStatus = static_cast<std::uint8_t>((g_byStatus & 0x80) | 0x12);
  CheckFatalError();
}

namespace {

// Reads the paper sensors afresh and clears the fatal bits that the last status carried.
void RefreshPaperStatus() {
  g_byAdfStatus = 0xC0;
  CheckPaperSensor();
  CheckPaperJam();
  g_byErrorCode &= ~0x80;
  g_byStatus &= ~0x80;
  g_byAdfStatus &= 0xFC;
  g_byTpuStatus = 0;
  g_byMainStatus2 = 0xC0;
  // Asked a second time because the reset of g_byMainStatus2 just above wiped the paper bit that
  // the first call had put there.
  CheckPaperSensor();
}

}  // namespace

void FillExtendedStatus() {
  g_byMainStatus = 0x01;
  RefreshPaperStatus();
  Reply record;
  // The record comes to 42 bytes, the size ReplyEscf announces.
  record.U8(0x01).U8(g_byAdfStatus).U16(kWidest).U16(kLongest).U8(0).U16(0).U16(0).U8(g_byMainStatus2);
  record.U16(kWidest).U16(kLongest).Zeros(10).Text(kModelName, 16);
  record.To(g_ExtendStatus, sizeof g_ExtendStatus);
}

void InitialStatus() {
  g_byMainStatus = 0x41;
  RefreshPaperStatus();
  RefreshHeaderStatus();
  // Leaves no error but the fatal one, which RefreshHeaderStatus has just set again if the device
  // still reports it.
  g_byErrorCode &= 0x80;
  CheckFatalError();
  g_byMainStatus = static_cast<std::uint8_t>((g_byMainStatus & 0xBD) | 0x40);
}

std::uint32_t ReplyEscI(std::uint8_t* out, std::uint32_t length, bool header) {
  if (header) return Header(out, length, 13);
  return Reply().Text("D2", 2).U8('R').U16(kLowDpi).U8('R').U16(kBaseDpi).U8('A').U16(kWidest).U16(kLongest).To(out,
                                                                                                                length);
}

std::uint32_t ReplyEsci(std::uint8_t* out, std::uint32_t length, bool header) {
  if (header) return Header(out, length, 29);
  Reply reply;
  reply.U16(kBaseDpi).U8(0x55).Zeros(11).U16(300).U16(600).U16(0);
  return reply.U16(150).U16(300).U16(600).U16(1200).U8(0).To(out, length);
}

std::uint32_t ReplyEscF(std::uint8_t* out, std::uint32_t length) {
  RefreshHeaderStatus();
  return Reply().U8(kStx).U8(g_byStatus).U16(0).To(out, length);
}

std::uint32_t ReplyEscf(std::uint8_t* out, std::uint32_t length, bool header) {
  if (header) {
    // Refreshed before the header is built, so that it carries the current fatal state.
    RefreshHeaderStatus();
    return Header(out, length, 42);
  }
  const std::uint32_t n = std::min<std::uint32_t>(length, sizeof g_ExtendStatus);
  std::memcpy(out, g_ExtendStatus, n);
  return n;
}

std::uint32_t ReplyFsI(std::uint8_t* out, std::uint32_t length) {
  Reply reply;
  reply.Text("D2", 2).U16(0).U32(kBaseDpi).U32(kLowDpi).U32(kBaseDpi).U32(kWidest).U32(kWidest).U32(kLongest);
  reply.U32(kWidest).U32(kLongest).Zeros(8).U8(0x41).U8(0x04).Text(kModelName, 16).Text("1.00", 4).U8(16).U8(8);
  return reply.Zeros(12).To(out, length);
}

std::uint32_t ReplyFsF(std::uint8_t* out, std::uint32_t length) {
  // Has side effects beyond this reply: it rebuilds g_ExtendStatus and clears the fatal bits in
  // g_byStatus and g_byErrorCode.
  FillExtendedStatus();
  return Reply().U8(g_byMainStatus).U8(g_byAdfStatus).U8(g_byTpuStatus).U8(g_byMainStatus2).Zeros(12).To(out, length);
}

}  // namespace sheet
