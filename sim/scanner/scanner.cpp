/*
 * Gives the host side and the tests one locked entry to the simulated scanner. Bytes from the host
 * go one by one through Write into the Firmware, and its replies come back through Read, which
 * sleeps to keep the configured pace. The other methods play the user at the machine, plan faults
 * or look at the state. Machine, Record and Firmware live together in State behind one mutex,
 * reached through Lock.
 */
#include "sim/scanner/api/scanner.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "sim/scanner/firmware.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// The same table serves lookup and listing, so a name added here appears in both.
constexpr std::pair<std::string_view, Fault> kFaultNames[] = {
    {"jam", Fault::kJam},
    {"paper-out", Fault::kPaperOut},
    {"fatal-block", Fault::kFatalBlock},
    {"stop-key", Fault::kStopKey},
    {"stall", Fault::kStall},
    {"unplug", Fault::kUnplug},
    {"bad-header", Fault::kBadHeader},
    {"oversized-header", Fault::kOversizedHeader},
};

constexpr std::pair<std::string_view, InquiryFault> kInquiryFaultNames[] = {
    {"token-busy", InquiryFault::kBusy},
    {"token-warm-up", InquiryFault::kWarmingUp},
    {"token-error", InquiryFault::kError},
    {"token-wrong-code", InquiryFault::kWrongCode},
    {"token-no-version", InquiryFault::kNoVersion},
    {"token-silence", InquiryFault::kSilence},
    {"token-oversized", InquiryFault::kOversized},
};

// The array size is deduced, so one search serves tables of different length and value type. An
// unknown name gives nothing.
template <typename T, std::size_t kCount>
std::optional<T> Named(const std::pair<std::string_view, T> (&names)[kCount], std::string_view name) {
  for (const auto& [text, value] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

template <typename T, std::size_t kCount>
std::vector<std::string_view> NamesOf(const std::pair<std::string_view, T> (&names)[kCount]) {
  // The views point at string literals and stay valid after the call.
  std::vector<std::string_view> texts;
  for (const auto& entry : names) texts.push_back(entry.first);
  return texts;
}

// A host that comes late finds this much scanning time buffered, so that oversleeping does not lower the pace.
constexpr auto kBufferedTime = std::chrono::milliseconds(20);

}  // namespace

std::optional<Fault> FaultNamed(std::string_view name) { return Named(kFaultNames, name); }
std::vector<std::string_view> FaultNames() { return NamesOf(kFaultNames); }
std::optional<InquiryFault> InquiryFaultNamed(std::string_view name) { return Named(kInquiryFaultNames, name); }
std::vector<std::string_view> InquiryFaultNames() { return NamesOf(kInquiryFaultNames); }

struct Scanner::State {
  explicit State(ScannerConfig config) : machine{.config = std::move(config)} {}

  // Holds the lock for as long as it lives, which for a temporary is one whole statement.
  struct Locked {
    // Lets a caller write state_->Lock()->machine: the handle stays alive, and the mutex held,
    // until the statement ends.
    State* operator->() const { return state; }
    State* state;
    std::unique_lock<std::mutex> guard;
  };
  Locked Lock() { return {this, std::unique_lock(mutex)}; }

  // Not recursive: a method that holds the lock must not call another that takes it, nor lock
  // twice in one statement. Config() takes none, which is why Read may call it.
  std::mutex mutex;
  Machine machine;
  Record record;
  // Declared after the machine and the record, since it is constructed from both.
  Firmware firmware{machine, record};
  // The moment up to which the bytes already read have used up scanning time.
  Clock::time_point paidUntil;
};

Scanner::Scanner(ScannerConfig config) : state_(std::make_unique<State>(std::move(config))) {}
Scanner::~Scanner() = default;

const ScannerConfig& Scanner::Config() const { return state_->machine.config; }

void Scanner::Write(std::span<const std::uint8_t> bytes) {
  const auto state = state_->Lock();
  for (const std::uint8_t byte : bytes) {
    // Checked for each byte, because a byte can set off a planned unplugging and the rest of the
    // write must then be lost.
    if (state->machine.connected) state->firmware.Receive(byte);
  }
}

std::size_t Scanner::Read(std::span<std::uint8_t> buffer) {
  auto state = state_->Lock();
  if (!state->machine.connected) return 0;
  // Asked before the read, so that the pace does not depend on what reading does to the scan.
  const bool paced = Config().bytesPerSecond > 0 && state->firmware.Scanning();
  const std::size_t count = state->firmware.Read(buffer);
  if (paced) {
    const std::chrono::duration<double> cost(static_cast<double>(count) / Config().bytesPerSecond);
    // At 1,000,000 bytes a second, 64,000 bytes cost 64 ms. After a long pause the count starts 20
    // ms in the past, so the read sleeps 44 ms; when paidUntil is still ahead, the cost is added
    // to it.
    const auto due = state->paidUntil =
        std::max(state->paidUntil, Clock::now() - kBufferedTime) + std::chrono::duration_cast<Clock::duration>(cost);
    // Sleeping with the lock held would keep out a cancel or an Unplug. `due` is a copy, as
    // paidUntil may not be read from here on.
    state.guard.unlock();
    std::this_thread::sleep_until(due);
  }
  return count;
}

void Scanner::HostLeft() {
  const auto state = state_->Lock();
  state->machine.captured = false;
  state->firmware.HostLeft();
  // A sheet of which only the front was read goes out, so the next host does not begin on its
  // back.
  if (state->machine.feeder.BackIsNext()) state->machine.feeder.EjectSheet();
}

void Scanner::PlaceOnGlass(Page page) { state_->Lock()->machine.glass = std::move(page); }
void Scanner::LoadFeeder(std::vector<Page> pages) { state_->Lock()->machine.feeder.Load(pages); }

void Scanner::PlaceFilm(Page film, Page infrared) {
  const auto state = state_->Lock();
  state->machine.film = std::move(film);
  state->machine.filmInfrared = std::move(infrared);
}

void Scanner::ClearJam() {
  const auto state = state_->Lock();
  // Only a real jam costs a sheet; a second call changes nothing.
  if (std::exchange(state->machine.jammed, false)) state->machine.feeder.EjectSheet();
}

// There is one slot: button 1 and then button 2, with no read between them, leaves only 2.
void Scanner::PressButton(std::uint8_t button) { state_->Lock()->machine.button = button; }

std::optional<std::uint8_t> Scanner::TakeButtonPress() {
  return std::exchange(state_->Lock()->machine.button, std::nullopt);
}

void Scanner::Inject(Fault fault, FaultPoint point) { state_->Lock()->firmware.Plan({fault, point}); }

void Scanner::SetCondition(Condition condition, bool present) {
  const auto state = state_->Lock();
  // Erasing also removes the kFatal that a page transfer inserted.
  state->machine.conditions.erase(condition);
  if (present) state->machine.conditions.insert(condition);
}

void Scanner::WarmUp(int statusRequests) { state_->Lock()->machine.warmUpRequests = statusRequests; }
void Scanner::Unplug() {
  auto state = state_->Lock();
  // From here on Read returns 0 and Write drops its bytes.
  state->machine.connected = false;
  state->machine.unplugged = std::chrono::steady_clock::now();
}

void Scanner::SetInformation(Information information) { state_->Lock()->machine.information = std::move(information); }

void Scanner::FailInquiry(InquiryFault fault, int replies, std::string factor) {
  // Makes the factor exactly four characters: "1.5" gets a space at its end, "12.345" becomes
  // "12.3".
  factor.resize(4, ' ');
  state_->Lock()->machine.inquiryFault = Machine::PlannedInquiryFault{fault, replies, std::move(factor)};
}

void Scanner::Replug() { state_->Lock()->firmware.PowerUp(); }
bool Scanner::Connected() const { return state_->Lock()->machine.connected; }
std::optional<std::chrono::steady_clock::time_point> Scanner::Unplugged() const {
  return state_->Lock()->machine.unplugged;
}
void Scanner::FilterReplies(ReplyFilter filter) { state_->Lock()->firmware.FilterReplies(std::move(filter)); }

// The copy is made before the lock is let go, so the caller gets one consistent state.
Record Scanner::Recorded() const { return state_->Lock()->record; }
void Scanner::ClearRecord() { state_->Lock()->record = {}; }
std::size_t Scanner::PagesInFeeder() const { return state_->Lock()->machine.feeder.PagesLeft(); }
bool Scanner::Scanning() const { return state_->Lock()->firmware.Scanning(); }
bool Scanner::Captured() const { return state_->Lock()->machine.captured; }
int Scanner::FocusPosition() const { return state_->Lock()->machine.focus; }
// at() throws std::out_of_range for an id that has no counter.
std::uint32_t Scanner::Counter(std::uint16_t id) const { return state_->Lock()->machine.counters.at(id); }
void Scanner::SetCounter(std::uint16_t id, std::uint32_t value) { state_->Lock()->machine.counters[id] = value; }

}  // namespace sim
