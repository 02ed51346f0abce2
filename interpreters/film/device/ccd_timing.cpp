// The CCD drive byte, the line timing with its event table, and the light-on times, each sent only when it changed.
#include <algorithm>
#include <utility>

#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {
namespace {

constexpr std::uint8_t kDrive = 0x11, kLineTimes = 0x21, kLightTimes = 0x22;
// Marks a free slot. As the largest 32-bit value it also sorts behind every real time.
constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

struct Event {
  std::uint32_t mask = kEmpty, time = kEmpty;
};

}  // namespace

// Clears the memory of what was last sent. A generated pattern never equals the all-zero events,
// because its free slots become 0xFFFFFFFF, so the next comparison in Send_Event_Pattern fails and
// the table goes out.
void Device::Init_Prev_CCD_Setting() {
  prevDrive_ = 255;
  prevEvents_ = {};
}

bool Device::Send_CCD_Drive_Cmd(std::uint8_t ccdMode, bool clock10) {
  // The top bit carries the clock choice, so mode 5 becomes 0x85 with clock10. The mode itself has
  // to stay below 128.
  const auto v = static_cast<std::uint8_t>(ccdMode + (clock10 ? 0x80 : 0));
  if (v == prevDrive_) return true;
  prevDrive_ = v;
  return channel_.SendRS_Command(kDrive, true) && channel_.SendData({&v, 1}) && channel_.ReadReply();
}

// Collects the events in any order, sorts and merges them, then packs them into eventWords_ and
// Event_Pattern_Buffer. Nothing is sent here.
void Device::Generate_Event_Pattern(const stCCD_Time& time, bool clock10) {
  const auto& T = time.T;
  // scale converts a time to clock units, and late does the same for a time 100 later. For t = 300
  // they give 1000 and 1333 with clock10, 600 and 800 without.
  const auto scale = [clock10](std::uint32_t t) { return clock10 ? 10 * t / 3 : 2 * t; };
  const auto late = [clock10](std::uint32_t t) { return clock10 ? (10 * t + 1000) / 3 : 2 * t + 200; };
  const std::uint32_t start = clock10 ? 613 : 400;
  std::array<Event, 64> events{};
  events[0] = {0, 0};
  events[1] = {0x39C00000, clock10 ? 10u : 40u};
  events[2] = {0x39C00000, clock10 ? 280u : 200u};
  std::size_t f = 3;
  const auto pair = [&](std::uint32_t mask, std::uint32_t t) {
    events[f++] = {mask, scale(t)};
    events[f++] = {mask, late(t)};
  };
  if (T[1] != 0) pair(0x00400000, T[1]);
  if (T[2] != 0) pair(0x00800000, T[2]);
  if (T[3] != 0) pair(0x01000000, T[3]);
  if (T[5] != 0) {
    // h is the slot behind the one or two opening events, where the closing events go.
    std::size_t h = f + 1;
    if (T[6] != 0) {
      events[f] = {0x20000000, start};
      events[f + 1] = {0x10000000, scale(T[6])};
      h = f + 2;
    } else {
      events[f] = {0x10000000, start};
    }
    const std::uint32_t e5 = scale(T[5]);
    if (T[7] != 0) {
      const std::uint32_t e8 = scale(T[8]);
      events[h] = {0x30000000, scale(T[7])};
      // The masks depend on how T[5] lies to T[7] and T[8]. With T[5] = 500, T[7] = 200, T[8] =
      // 300 and no clock10, 0x30000000 falls at 400, 0x10000000 at 600 and 0x20000000 at 1000. The
      // slots need not be in time order yet.
      if (T[8] < T[5]) {
        events[h + 1] = {0x10000000, e8};
        events[h + 2] = {0x20000000, e5};
      } else if (T[5] < T[7]) {
        events[h + 1] = {0x20000000, e5};
        events[h + 2] = {0x20000000, e8};
      } else {
        events[h + 1] = {0x20000000, e8};
      }
    } else {
      events[h] = {0x20000000, e5};
    }
  } else if (T[6] == 0) {
    events[f] = {0x10000000, start};
  }
  // Exchange sort by time that also joins events of equal time: 0x00400000 and 0x10000000, both at
  // 400, become 0x10400000. The emptied slot then moves to the end, which the search for k relies
  // on.
  for (std::size_t i = 0; i < events.size(); ++i) {
    for (std::size_t j = i + 1; j < events.size(); ++j) {
      if (events[j].time < events[i].time) {
        std::swap(events[i], events[j]);
      } else if (events[j].time == events[i].time && events[j].time != kEmpty) {
        events[i].mask |= events[j].mask;
        events[j] = {};
      }
    }
  }
  const auto k = static_cast<std::size_t>(
      std::ranges::find_if(events, [](const Event& e) { return e.mask == kEmpty && e.time == kEmpty; }) -
      events.begin());
  // If the last event carries 0x20000000 without 0x10000000, a closing event is added 8 units
  // before the line ends. T[0] = 5000 without clock10 puts it at 9992.
  if (k > 0 && k < events.size() && (events[k - 1].mask & 0x30000000) == 0x20000000) {
    events[k] = {0x10000000, clock10 ? 10 * T[0] / 3 - 8 : 2 * T[0] - 8};
  }
  platform::ByteWriter out(Event_Pattern_Buffer, std::endian::little);
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Mask and time share one word, so a time must stay below 0x00400000, the lowest mask bit in
    // use.
    eventWords_[i] = events[i].mask | events[i].time;
    out.U32(eventWords_[i]);
  }
}

bool Device::Send_Event_Pattern() {
  if (eventWords_ == prevEvents_) return true;
  prevEvents_ = eventWords_;
  return DownloadTable_BYTE(7, 0, Event_Pattern_Buffer);
}

// Compares and stores in one step, so a second call without a change returns true. T[4] is left
// out because it is neither sent nor used in the pattern.
bool Device::CompareAndStoreTiming() {
  const auto& a = CCD_Time_param.T;
  const auto& b = Prev_CCD_Time_param.T;
  const bool same = prevTimingValid_ && a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3] &&
                    std::equal(a.begin() + 5, a.end(), b.begin() + 5);
  Prev_CCD_Time_param = CCD_Time_param;
  prevTimingValid_ = true;
  return same;
}

// The pattern is rebuilt before the comparison, so eventWords_ is current even when nothing is
// sent.
bool Device::Send_Acc_Time() {
  Generate_Event_Pattern(CCD_Time_param, Check_10MHz_Clock());
  if (CompareAndStoreTiming()) return true;
  const auto& T = CCD_Time_param.T;
  const auto block = platform::ByteWriter(std::endian::little).U24(T[0]).U24(T[1]).U24(T[2]).U24(T[3]).Take();
  // Four 24-bit values make 12 bytes; the block goes out at a length of 26.
  platform::Bytes bytes = block;
  bytes.resize(26);
  return channel_.SendRS_Command(kLineTimes, true) && channel_.SendData(bytes) && channel_.ReadReply() &&
         Send_Event_Pattern();
}

bool Device::TPU_Send_Acc_Time(const stShift& s) {
  CCD_Time_param.T = {s.Acc_Time, s.Light_Start[0], s.Light_Start[1], s.Light_Start[2], 0,
                      s.Skip_End, s.Skip_Start,     s.Event_1,        s.Event_2};
  return Send_Acc_Time();
}

// Purpose selects which light-on times are sent; the others stay zero from the reset. Purpose 2
// sends nothing and still succeeds, while an infrared scan in the default case sends three zero
// times.
bool Device::Send_Shift_Time_2(const stScanning_Param& p) {
  SHST_Time_param = {};
  std::uint8_t mode = 0;
  switch (p.Purpose) {
    case 2: return true;
    case 7:
    case 23:
      SHST_Time_param[0] = LED_Time_param[0];
      mode = 1;
      break;
    case 9:
    case 25:
    case 26:
    case 28:
      SHST_Time_param[2] = LED_Time_param[3];
      mode = 4;
      break;
    case 0:
    case 1:
    case 4: SHST_Time_param[2] = LED_Time_param[3]; break;
    default:
      if (p.IR_Flag == 1) break;
      if (p.TPU_Flag == 1) {
        SHST_Time_param[2] = LED_Time_param[3];
      } else {
        SHST_Time_param[0] = LED_Time_param[0];
        SHST_Time_param[1] = LED_Time_param[1];
      }
  }
  const std::uint8_t select = ESC_G_Scan_Param.Lamp_Select;
  platform::ByteWriter block(std::endian::little);
  block.U24(SHST_Time_param[0]).U24(SHST_Time_param[1]).U24(SHST_Time_param[2]).U8(mode);
  // The last byte is 1 when bit 2 or 3 of Lamp_Select is set: 0x04 gives 1, 0x03 gives 0.
  block.U8(Check_10MHz_Clock() ? 1 : 0).U8(select != 0 && (select & 0x0C) != 0 ? 1 : 0);
  return channel_.SendRS_Command(kLightTimes, true) && channel_.SendData(block.Take()) && channel_.ReadReply();
}

}  // namespace film::device
