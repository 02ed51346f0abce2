/*
 * Turns a press on a scanner's button into a started program, picked from DeviceInfo.plist, and
 * sends an Apple event when that program is the event manager. Start opens the device, binds an
 * interpreter plug-in if a USB scanner has one, and then listens on the interrupt pipe or polls
 * from a task. A polled query goes to the interpreter, whose plug-in calls back through
 * MyPmddRead, MyPmddWrite or MyControlDirect into the listener's own pipes; without an interpreter
 * it goes to those pipes directly. Both ways end in ProcessButtonPressed. The plug-in's entries
 * are process-wide, so one interpreter can be bound at a time.
 */
#include "plugins/buttonwatch/button_watch.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/events/api/apple_event.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"

namespace buttonwatch {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;

// A transfer fails when no byte moves for the first time, or when all have not moved in the second.
constexpr auto kNoDataTimeout = std::chrono::milliseconds(30'000);
constexpr auto kCompletionTimeout = std::chrono::milliseconds(60'000);
constexpr std::uint32_t kOwnIdentifierTag = 0;
constexpr const char* kOwnIdentifier = "com.olvex.ButtonWatch.btn";
constexpr platform::OSType kEventManager = 'oEm1';

// An older plug-in, whose folder is not named ".bundle", takes each callback as a record of two words: its address and
// a zero.
using CallbackRecord = std::array<std::uintptr_t, 2>;
using CFMInit = bool (*)(const CallbackRecord* read, const CallbackRecord* write, void* userData);

// The entries of the bound interpreter, for the whole process.
CFMInit lpINTCFMInit = nullptr;
decltype(&INTInit) lpINTInit = nullptr;
decltype(&INTInitEx) lpINTInitEx = nullptr;
decltype(&INTClose) lpINTClose = nullptr;
decltype(&INTRead) lpINTRead = nullptr;
decltype(&INTWrite) lpINTWrite = nullptr;
decltype(&INTSetPreBufferReadFunc) lpINTSetPreBufferReadFunc = nullptr;
decltype(&INTGetUSBError) lpINTGetUSBError = nullptr;

// Called by the plug-in, with the listener that Initialize handed over as userData; the listener
// must therefore outlive the interpreter. On failure *usbError keeps its old value, and false is
// the only sign.
bool MyPmddRead(std::uint8_t* buffer, std::uint32_t length, void* userData, std::int16_t* usbError) {
  auto* listener = static_cast<CPushButtonWatch*>(userData);
  if (lpINTGetUSBError) lpINTGetUSBError();
  std::uint32_t got = length;
  // A short read is a failure: the interpreter counts on every byte.
  if (!listener->ReadPipeToBuffer(buffer, got) || got != length) return false;
  if (lpINTGetUSBError) lpINTGetUSBError();
  if (usbError) *usbError = 0;
  return true;
}

bool MyPmddWrite(std::uint8_t* buffer, std::uint32_t length, void* userData, std::int16_t* usbError) {
  if (!static_cast<CPushButtonWatch*>(userData)->WritePipeWithBuffer(buffer, length)) return false;
  if (lpINTGetUSBError) lpINTGetUSBError();
  if (usbError) *usbError = 0;
  return true;
}

// The plug-in gets the addresses of these records, so they live as long as the process and not
// just for the call to Initialize.
CallbackRecord PmddReadCallback{}, PmddWriteCallback{};

// Gives 1 for success and 0 for failure, a null request included. The byte count goes back in the
// request itself, in wLenDone.
std::int16_t MyControlDirect(std::uint8_t pipe, PmddDeviceRequest* request, void* userData) {
  return request && static_cast<CPushButtonWatch*>(userData)->DirectControl(*request, pipe) ? 1 : 0;
}

// Mac Roman from UTF-8, one character at a time: what it cannot show, or what is no UTF-8, becomes "?".
std::string MacRoman(const std::string& text, std::size_t most) {
  std::string out;
  iconv_t convert = iconv_open("MACINTOSH", "UTF-8");
  for (std::size_t at = 0; at < text.size() && out.size() < most;) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14,
    // so 3. A stray byte such as 0xFF counts as 1, becomes one "?", and the scan goes on behind
    // it.
    const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
    char in[4] = {}, converted[4] = {};
    text.copy(in, std::min(length, text.size() - at), at);
    char *from = in, *to = converted;
    // A character cut off by the end of the text offers fewer bytes than its lead promises; iconv
    // refuses it and it becomes "?".
    std::size_t left = std::min(length, text.size() - at), room = sizeof converted;
    // Exactly one byte must come out, since the limit and the length byte in PutName count bytes
    // as characters. If the converter did not open, each character becomes "?".
    const bool done = convert != reinterpret_cast<iconv_t>(-1) &&
                      iconv(convert, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && left == 0 &&
                      to == converted + 1;
    out += done ? converted[0] : '?';
    at += length;
  }
  if (convert != reinterpret_cast<iconv_t>(-1)) iconv_close(convert);
  return out;
}

// Up to 32 characters of Mac Roman, after a length byte.
void PutName(std::uint8_t* out, const std::string& name) {
  // Writes at most 33 bytes and leaves the rest of the field alone, so the caller must have zeroed
  // it.
  const std::string text = MacRoman(name, 32);
  out[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out + 1);
}

const std::string* Text(const PropertyList& list, const std::string& key) { return list.Find<std::string>(key); }

}  // namespace

// Layout: the tag in bytes 0 to 3, the model from 4, the TWAIN name from 37, each a length byte
// and up to 32 characters, two zero bytes at 70, and the button from 72, high byte first.
// "Sim_Feeder" is stored as "Sim/Feeder", and button 0x01020304 ends the record with 1, 2, 3, 4.
std::array<std::uint8_t, 76> PushButtonEventRecord(const std::string& model, const std::string& twain,
                                                   std::uint32_t button) {
  std::array<std::uint8_t, 76> record{};
  std::memcpy(record.data(), "Omon", 4);
  PutName(&record[4], model);
  std::string slashed = twain;
  std::ranges::replace(slashed, '_', '/');
  PutName(&record[37], slashed);
  for (int i = 0; i < 4; ++i) record[72 + i] = static_cast<std::uint8_t>(button >> (24 - 8 * i));
  return record;
}

// The body runs before bundle_ is released, so the plug-in's code is still held when INTClose is
// called. Clearing the entries then leaves no pointer into a bundle that may go away.
CInterpreter::~CInterpreter() {
  if (initialized_ && lpINTClose) lpINTClose();
  ClearEntries();
}

void CInterpreter::ClearEntries() {
  lpINTCFMInit = nullptr, lpINTInit = nullptr, lpINTInitEx = nullptr, lpINTClose = nullptr, lpINTRead = nullptr,
  lpINTWrite = nullptr;
  lpINTSetPreBufferReadFunc = nullptr, lpINTGetUSBError = nullptr;
}

int CInterpreter::Initialize(const std::string& bundlePath, CPushButtonWatch* listener) {
  if (initialized_) {
    // Must come before ClearEntries: the entry still belongs to the bundle that was initialised
    // earlier.
    if (lpINTClose) lpINTClose();
    initialized_ = false;
  }
  // Entries left from a bundle that failed to load, or was released, must never be called.
  ClearEntries();
  bundle_ = platform::OpenBundle(bundlePath);
  if (!bundle_) return 2;
  // If the code does not load, nothing is bound and the chain below ends in its last branch, with
  // 2.
  if (bundle_->IsLoaded() || bundle_->Load()) {
    // The name alone decides how INTInit is called: "InterpreterFeeder.bundle" gets plain function
    // pointers, "InterpreterRecords.plugin" gets records. Binding it to the wrong type would hand
    // the plug-in arguments it cannot read.
    if (fs::path(bundlePath).filename().string().find(".bundle") != std::string::npos) {
      bundle_->Bind("INTInit", lpINTInit);
      bundle_->Bind("INTInitEx", lpINTInitEx);
    } else {
      bundle_->Bind("INTInit", lpINTCFMInit);
    }
    bundle_->Bind("INTClose", lpINTClose);
    bundle_->Bind("INTRead", lpINTRead);
    bundle_->Bind("INTWrite", lpINTWrite);
    bundle_->Bind("INTSetPreBufferReadFunc", lpINTSetPreBufferReadFunc);
    bundle_->Bind("INTGetUSBError", lpINTGetUSBError);
  }
  bool done = false;
  // One initialisation entry is called at most. INTInit wins over INTInitEx when a bundle exports
  // both, and only INTInitEx receives the control callback.
  if (lpINTCFMInit) {
    PmddReadCallback = {reinterpret_cast<std::uintptr_t>(&MyPmddRead), 0};
    PmddWriteCallback = {reinterpret_cast<std::uintptr_t>(&MyPmddWrite), 0};
    done = lpINTCFMInit(&PmddReadCallback, &PmddWriteCallback, listener);
  } else if (lpINTInit) {
    done = lpINTInit(MyPmddRead, MyPmddWrite, listener);
  } else if (lpINTInitEx) {
    done = lpINTInitEx(MyPmddRead, MyPmddWrite, MyControlDirect, listener);
  } else {
    return 2;
  }
  if (done) {
    initialized_ = true;
    return 0;
  }
  // Gives the plug-in a chance to drop what it had set up. initialized_ stays false, so the
  // destructor does not close it a second time.
  if (lpINTClose) lpINTClose();
  return 3;
}

// A plug-in without the entry counts as a failed read, so callers need not check what was bound.
int CInterpreter::Read(std::uint8_t* buffer, std::uint32_t length) {
  if (lpINTRead && lpINTRead(buffer, length)) return 0;
  if (lpINTGetUSBError) lpINTGetUSBError();
  return 1;
}

int CInterpreter::Write(std::uint8_t* buffer, std::uint32_t length) {
  if (lpINTWrite && lpINTWrite(buffer, length)) return 0;
  if (lpINTGetUSBError) lpINTGetUSBError();
  return 1;
}

// A block that is not null must hold at least 512 bytes; a null one leaves block_ zeroed.
CPushButtonWatch::CPushButtonWatch(const std::uint8_t* block, std::uint32_t reference) : reference_(reference) {
  if (block) std::copy_n(block, block_.size(), block_.begin());
}

// The order matters. The poller uses both the interpreter and the pipes, so it stops first;
// INTClose may still call back into the pipes, so the device closes last.
CPushButtonWatch::~CPushButtonWatch() {
  poller_.Stop();
  interpreter_.reset();
  CloseMyDevice();
}

std::string CPushButtonWatch::OwnFolder() {
  platform::BundlePtr own = platform::FindBundle(kOwnIdentifier);
  if (!own) own = platform::ThisBundle();
  return own ? fs::path(own->Path()).parent_path().string() : std::string();
}

// The list of the devices that the plug-in watches: a few entries.
constexpr std::uint64_t kDeviceInfoMostBytes = 1 << 20;

// Reads the file anew on each call, so a changed program entry counts from the next press, while
// the poll interval is fixed at Start.
std::optional<PropertyList> CPushButtonWatch::DeviceInfo() {
  auto list = PropertyList::Read((fs::path(OwnFolder()) / "DeviceInfo.plist").string(), kDeviceInfoMostBytes);
  if (!list) return std::nullopt;
  return *list;
}

int CPushButtonWatch::Start(std::uint32_t location, std::uint64_t fireWire) {
  int result = 0;
  bool interrupts = false;
  // A USB location takes precedence over a FireWire identifier; with neither the start is refused.
  if (location != 0) {
    result = OpenMyDevice(location);
    if (result == 0) {
      const auto info = DeviceInfo();
      const bool* wanted = info ? info->Find<bool>("InterruptPushButtonSupport") : nullptr;
      if (wanted && *wanted && interruptPipe_) {
        result = InitialInterruptEventHandling();
        interrupts = result == 0;
      }
    }
  } else if (fireWire != 0) {
    onFireWire_ = true;
    result = OpenMyFWDevice(fireWire);
  } else {
    return -50;
  }
  if (result != 0) return result;
  // Reached by FireWire units too, which have no interrupt path here.
  if (!interrupts) {
    interval_ = 1.0;
    if (const auto info = DeviceInfo()) {
      // A property list keeps reals and integers apart, so the key is looked up as both:
      // <real>0.05</real> is found here, <integer>2</integer> by the next lookup.
      if (const double* seconds = info->Find<double>("ButtonCheckInterval")) interval_ = *seconds;
      if (const std::int64_t* whole = info->Find<std::int64_t>("ButtonCheckInterval")) {
        interval_ = static_cast<double>(*whole);
      }
    }
    // A zero or negative interval would spin.
    if (!(interval_ > 0)) interval_ = 1.0;
    // Started last, because Poll runs beside this thread and reads the interval, the pipes and the
    // interpreter set up before.
    poller_ = platform::Task::Start([this] {
      Poll();
      return platform::kNoErr;
    });
    if (!poller_) return EAGAIN;
  }
  return 0;
}

void CPushButtonWatch::Poll() {
  const auto interval = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(interval_));
  while (!platform::StopRequested()) {
    // The first check comes at once, and the interval is counted from the end of a check, so a
    // slow device stretches the period.
    PushButtonCheck();
    if (!platform::SleepFor(interval)) return;
  }
}

int CPushButtonWatch::OpenMyDevice(std::uint32_t location) {
  namespace usb = platform::usb;
  const auto found = usb::FindDevice(
      [location](const usb::DeviceInfo& d) { return d.bus == usb::Bus::kUsb && d.location == location; });
  if (!found) return -50;
  device_ = *found;
  for (const usb::InterfaceSetting& setting : device_.settings) {
    // Takes the first vendor-specific setting that has a bulk pipe each way and also opens; one
    // that fails to open is passed over for the next.
    if (setting.interfaceClass != usb::kVendorSpecific || setting.protocol != usb::kVendorSpecific) continue;
    const auto in = setting.Find(usb::PipeType::kBulk, usb::Direction::kIn);
    const auto out = setting.Find(usb::PipeType::kBulk, usb::Direction::kOut);
    if (!in || !out || interface_.Open(device_, setting) != usb::Status::kOk) continue;
    readPipe_ = in->address, writePipe_ = out->address;
    interruptPipe_ = setting.Find(usb::PipeType::kInterrupt, usb::Direction::kIn);
    break;
  }
  if (!interface_.IsOpen()) return -50;
  // Needs the open interface, since the plug-in may talk to the device while it initialises. A
  // failure here does not fail the start: queries then go straight to the pipes.
  BindInterpreter();
  // suspended_ is atomic because the poll task reads it while the notice may arrive on another
  // thread. Any event other than kWillSleep ends the suspension.
  power_ = std::make_unique<platform::PowerObserver>(
      [this](platform::PowerEvent event) { suspended_ = event == platform::PowerEvent::kWillSleep; });
  return 0;
}

// Unlike the USB path, this looks at the first setting only and binds neither an interpreter nor a
// power observer, so suspended_ stays false.
int CPushButtonWatch::OpenMyFWDevice(std::uint64_t guid) {
  namespace usb = platform::usb;
  const auto found =
      usb::FindDevice([guid](const usb::DeviceInfo& d) { return d.bus == usb::Bus::kFireWire && d.guid == guid; });
  if (!found || found->settings.empty()) return -1;
  device_ = *found;
  const auto& setting = device_.settings.front();
  const auto in = setting.Find(usb::PipeType::kBulk, usb::Direction::kIn);
  const auto out = setting.Find(usb::PipeType::kBulk, usb::Direction::kOut);
  if (!in || !out || interface_.Open(device_, setting) != usb::Status::kOk) return -1;
  readPipe_ = in->address, writePipe_ = out->address;
  return 0;
}

// For Contents/Resources/ButtonWatch.bundle the folder searched is Contents/PlugIns.
void CPushButtonWatch::BindInterpreter() {
  // The first entry of the PlugIns folder two levels above ButtonWatch whose name begins with "Interpreter".
  const fs::path folder = fs::path(OwnFolder()).parent_path() / "PlugIns";
  // With an error code given, a missing folder yields no entries instead of an exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, 11, "Interpreter") != 0) continue;
    auto interpreter = std::make_unique<CInterpreter>();
    // The first match settles it: if it fails to initialise, no other is tried, and its destructor
    // clears the entries it had bound.
    if (interpreter->Initialize(entry.path().string(), this) == 0) interpreter_ = std::move(interpreter);
    return;
  }
}

void CPushButtonWatch::CloseMyDevice() {
  // The interrupt listener was built on interface_, so it goes before the interface closes.
  interrupts_.reset();
  power_.reset();
  if (!interface_.IsOpen()) return;
  interface_.ClearStall(readPipe_);
  interface_.ClearStall(writePipe_);
  if (interruptPipe_) interface_.ClearStall(interruptPipe_->address);
  interface_.Close();
}

bool CPushButtonWatch::WaitWhileAsleep() {
  // Each round runs this thread's run loop for a second, in short steps that a stop can end, and then sleeps a second.
  constexpr auto kStep = std::chrono::milliseconds(50);
  while (suspended_) {
    // A stop ends this inner loop early, and the sleep after it then returns false.
    for (platform::Deadline round(std::chrono::seconds(1)); !round.Passed() && !platform::StopRequested();) {
      platform::RunLoop::Current()->RunOnce(std::min<platform::Duration>(kStep, round.Remaining()));
    }
    if (!platform::SleepFor(std::chrono::seconds(1))) return false;
  }
  return true;
}

namespace {

// Calls step with the offset reached so far until length bytes have moved, and returns the count,
// which is short on failure. If 45 s of the 60 are gone, the next wait is 15 s, not 30. A length
// of 0 never calls step and counts as complete.
template <class Step>
std::uint32_t MoveAll(std::uint32_t length, const Step& step) {
  const platform::Deadline whole(kCompletionTimeout);
  std::uint32_t done = 0;
  while (done < length && !whole.Passed()) {
    // Rounded up, so that a remainder below a millisecond does not become a timeout of 0.
    const auto timeout =
        std::chrono::ceil<std::chrono::milliseconds>(std::min<platform::Duration>(kNoDataTimeout, whole.Remaining()));
    const platform::usb::Transfer moved = step(done, timeout);
    // Counted before the status is examined, so bytes that arrived along with an error are in the
    // result.
    done += static_cast<std::uint32_t>(moved.length);
    // A time-out after some bytes has only used up the wait for the next.
    if (moved.length == 0 || (!moved && moved.status != platform::usb::Status::kTimeout)) break;
  }
  return done;
}

}  // namespace

bool CPushButtonWatch::WritePipeWithBuffer(const std::uint8_t* buffer, std::uint32_t length) {
  if (!WaitWhileAsleep() || !interface_.IsOpen()) return false;
  return MoveAll(length, [&](std::uint32_t done, std::chrono::milliseconds timeout) {
           return interface_.Write(writePipe_, {buffer + done, length - done}, timeout);
         }) == length;
}

// length is the wanted count going in and the received count coming out. When the wait or the
// closed interface ends the call early it is left unchanged, so callers must check the result and
// not just the count.
bool CPushButtonWatch::ReadPipeToBuffer(std::uint8_t* buffer, std::uint32_t& length) {
  if (!WaitWhileAsleep() || !interface_.IsOpen()) return false;
  // A read may end early; the rest comes with the next.
  const std::uint32_t done = MoveAll(length, [&](std::uint32_t moved, std::chrono::milliseconds timeout) {
    return interface_.Read(readPipe_, {buffer + moved, length - moved}, timeout);
  });
  const bool whole = done == length;
  length = done;
  return whole;
}

bool CPushButtonWatch::DirectControl(PmddDeviceRequest& request, std::uint8_t /*pipe*/) {
  if (!WaitWhileAsleep() || !interface_.IsOpen()) return false;
  const platform::usb::ControlRequest control{request.bmRequestType, request.bRequest, request.wValue, request.wIndex};
  // A null pData makes this a request without data, whatever wLength says. Success follows the
  // transfer's status; a short count shows only in wLenDone.
  const auto moved = interface_.Control(
      control, {static_cast<std::uint8_t*>(request.pData), request.pData ? request.wLength : 0u}, kCompletionTimeout);
  request.wLenDone = static_cast<std::uint32_t>(moved.length);
  return static_cast<bool>(moved);
}

bool CPushButtonWatch::WriteData(std::uint8_t* buffer, std::uint32_t length) {
  if (interpreter_) return interpreter_->Write(buffer, length) == 0;
  return WritePipeWithBuffer(buffer, length);
}

bool CPushButtonWatch::ReadData(std::uint8_t* buffer, std::uint32_t length) {
  if (interpreter_) return interpreter_->Read(buffer, length) == 0;
  std::uint32_t got = length;
  return ReadPipeToBuffer(buffer, got);
}

// Sends ESC ! and reads a header of 4 bytes, then one byte with the button number.
std::uint8_t CPushButtonWatch::PushButtonStatus() {
  std::uint8_t command[2] = {0x1B, 0x21};
  if (!WriteData(command, 2)) return 0;
  reply_.fill(0);
  // Without its header the reply cannot be trusted: no press.
  if (!ReadData(reply_.data(), 4)) return 0;
  // Lands on top of the header's first byte, so reply_[0] is now the button: a header starting
  // 0x02 followed by 0x03 returns 3.
  if (!ReadData(reply_.data(), 1)) return 0;
  return reply_[0];
}

void CPushButtonWatch::PushButtonCheck() {
  if (const std::uint8_t button = PushButtonStatus(); button != 0) ProcessButtonPressed(button);
}

int CPushButtonWatch::InitialInterruptEventHandling() {
  interrupts_ = std::make_unique<platform::usb::InterruptListener>(
      interface_, *interruptPipe_, [this](platform::usb::Status status, std::span<const std::uint8_t> report) {
        if (status != platform::usb::Status::kOk) return;
        // A report of 1, 2 means button 2; a shorter one, or one that starts with another byte, is
        // ignored.
        const std::uint32_t button = report.size() >= 2 && report[0] == 1 ? report[1] : 0;
        if (button != 0) ProcessButtonPressed(button);
      });
  return 0;
}

void CPushButtonWatch::ProcessButtonPressed(std::uint32_t button) {
  const auto info = DeviceInfo();
  if (!info) return;
  const std::string* model = Text(*info, "ModelName");
  const std::string* twain = Text(*info, "TwainName");
  // Both names go into the event record; without either the press is dropped before any program
  // starts.
  if (!model || !twain) return;
  const auto key = [&](const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<int>(button));
    return std::string(text);
  };
  // Button 3 without an entry of its own falls back to button 1's, then to the exception entry.
  // Path and identifier are looked up separately, so they may come from different steps.
  const std::string* path = Text(*info, key("Application for Button %d"));
  if (!path) path = Text(*info, "Application for Button 1");
  if (!path) path = Text(*info, "Exception Application");
  const std::string* identifier = Text(*info, key("Application ID for Button %d"));
  if (!identifier) identifier = Text(*info, "Application ID for Button 1");
  if (!identifier) identifier = Text(*info, "Exception Application ID");
  if (!path && !identifier) return;
  std::string usedPath = path ? *path : std::string(), usedIdentifier = identifier ? *identifier : std::string();
  bool launched = true;
  if (path) launched = platform::LaunchApplication(*path) == platform::kNoErr;
  if (identifier && !launched) {
    const auto found = platform::FindApplicationByIdentifier(*identifier);
    launched = found && platform::LaunchApplication(*found) == platform::kNoErr;
  }
  if (!launched) {
    usedPath = "/Applications/ScanStation.app";
    launched = platform::LaunchApplication(usedPath) == platform::kNoErr;
    if (!launched) {
      usedIdentifier = "com.olvex.scan.standalone";
      const auto found = platform::FindApplicationByIdentifier(usedIdentifier);
      launched = found && platform::LaunchApplication(*found) == platform::kNoErr;
    }
  }
  // Other programs are merely started; only the event manager is also told which button it was.
  const bool eventManager =
      usedPath.find("OEventManager") != std::string::npos || usedIdentifier == "com.olvex.EventManager";
  if (!eventManager || !launched) return;
  const auto record = PushButtonEventRecord(*model, *twain, button);
  platform::AppleEvent event{.eventClass = 'OLsc', .eventId = 'OPtw'};
  event.parameters[platform::kDirectObject] = platform::AEDesc::Of('SOlt', record);
  const auto manager = platform::FindRunningProgram(kEventManager);
  if (!manager) return;
  // A busy receiver gets one more try, whose result is not looked at.
  if (platform::SendAppleEvent(manager->serial, event) == platform::kReceiverBusy) {
    platform::SendAppleEvent(manager->serial, event);
  }
}

}  // namespace buttonwatch
