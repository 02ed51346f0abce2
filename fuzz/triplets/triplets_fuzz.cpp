// Sends the installed Sim Office data source triplets in any order and state, with malformed containers and records,
// while its simulated scanner misbehaves. The input is a program of short steps, so that even noise gets as far as
// scanning. Addresses are the one thing that a source must trust, so none comes from the input.
#include <cstdlib>
#include <cstring>

#include "fuzz/triplets/steps.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
#include "scan/twain/api/ol_twain.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "tests/support/api/folders.h"

namespace {

DSENTRYPROC entry;

constexpr TW_UINT16 kMessages[] = {MSG_GET,      MSG_GETCURRENT,   MSG_GETDEFAULT,   MSG_SET,
                                   MSG_RESET,    MSG_QUERYSUPPORT, MSG_OPENDS,       MSG_CLOSEDS,
                                   MSG_ENABLEDS, MSG_DISABLEDS,    MSG_PROCESSEVENT, MSG_ENDXFER};

using fuzz::triplets::kCapabilities;

// Half an inch square, so that the largest scan is quick.
sim::ScannerConfig SmallScanner() { return {.glass = {300, 300}, .feeder = sim::FeederConfig{.area = {300, 300}}}; }

class Program {
 public:
  explicit Program(std::span<const std::uint8_t> input) : in_(input, std::endian::little) {
    static const sim::Page page = sim::NoisePage(150, 150, 300);
    scanner_.PlaceOnGlass(page);
    scanner_.LoadFeeder({page, page, page, page});
    if (in_.U8() % 4 == 0) twain::SetText(host_.ProductName, kOwnApplicationName);
  }

  void Run() {
    Control(DAT_IDENTITY, MSG_OPENDS, &host_);
    for (int steps = 0; steps < 200 && !in_.Overran(); ++steps) Step();
    Control(DAT_IDENTITY, MSG_CLOSEDS, &host_);
  }

 private:
  template <std::size_t N>
  TW_UINT16 OneOf(const TW_UINT16 (&values)[N]) {
    return values[in_.U8() % N];
  }

  TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, void* data) { return entry(&host_, DG_CONTROL, dat, msg, data); }

  void Step() {
    TW_USERINTERFACE ui{};
    TW_PENDINGXFERS pending{};
    const std::uint8_t step = in_.U8();
    using namespace fuzz::triplets;
    switch (step % 16) {
      case kShowOrHide: Control(DAT_USERINTERFACE, step & 0x30 ? MSG_ENABLEDS : MSG_DISABLEDS, &ui); break;
      case kPending: Control(DAT_PENDINGXFERS, step & 0x10 ? MSG_ENDXFER : MSG_RESET, &pending); break;
      case kEnableAndTransfer: Control(DAT_USERINTERFACE, MSG_ENABLEDS, &ui); [[fallthrough]];
      case kTransfer: Transfer(); break;
      case kOpenOrClose: Control(DAT_IDENTITY, step & 0xF0 ? MSG_OPENDS : MSG_CLOSEDS, &host_); break;
      case kDisturb: Disturb(); break;
      case kAnyTriplet:
      case kAnyTriplet + 1:
      case kAnyTriplet + 2: SendAnyTriplet(); break;
      case kAnyContainer:
      case kAnyContainer + 1: SendAnyContainer(); break;
      default: SetPlausibly();
    }
  }

  void Disturb() {
    switch (const std::uint8_t what = in_.U8(); what % 8) {
      case 0: scanner_.Inject(static_cast<sim::Fault>(what / 8 % 8), {.line = in_.U8()}); break;
      case 1: scanner_.PressButton(1); break;
      case 2: scanner_.ClearJam(); break;
      case 3: scanner_.Replug(); break;
      default: platform::RunLoop::Current()->RunOnce(std::chrono::seconds(2));
    }
  }

  void Transfer() {
    const std::uint8_t how = in_.U8();
    if (how % 4 == 0) {
      TW_HANDLE picture = nullptr;
      if (entry(&host_, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &picture) == TWRC_XFERDONE)
        platform::DisposeHandle(picture);
      return;
    }
    std::vector<std::uint8_t> buffer(how % 4 == 1 ? in_.U8() : in_.U16());
    TW_IMAGEMEMXFER band{.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()}};
    for (int bands = how / 4; bands >= 0 && entry(&host_, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &band) == TWRC_SUCCESS;)
      --bands;
  }

  TW_UINT16 AnyCapability() { return in_.U8() % 2 ? OneOf(kCapabilities) : CAP_OLVERSION + in_.U8() % 0x58; }

  void SendContainer(TW_UINT16 id, TW_UINT16 msg, TW_UINT16 shape, std::span<const std::uint8_t> bytes) {
    if (id == CAP_OLPROGRESS) bytes = bytes.first(std::min(bytes.size(), sizeof(TW_ONEVALUE)));
    const platform::OwnedHandle sent(bytes.empty() ? nullptr : platform::NewHandleFrom(bytes));
    TW_CAPABILITY cap{id, shape, sent.Get()};
    Control(DAT_CAPABILITY, msg, &cap);
    if (cap.hContainer != sent.Get()) platform::DisposeHandle(cap.hContainer);
  }

  // Small numbers half of the time, since types and counts are.
  void Fill(std::span<std::uint8_t> bytes) {
    const bool small = in_.U8() % 2;
    for (std::size_t i = 0; i < bytes.size(); i += small ? 4 : 1) bytes[i] = small ? in_.U8() % 12 : in_.U8();
  }

  void SendAnyContainer() {
    const TW_UINT16 id = AnyCapability(), msg = in_.U8() % 2 ? MSG_SET : OneOf(kMessages),
                    shape = TWON_ARRAY + in_.U8() % 5;
    std::vector<std::uint8_t> bytes(in_.U8() % 56);
    Fill(bytes);
    SendContainer(id, msg, shape, bytes);
  }

  // Offers a value in every type, one of which the capability takes.
  void SetPlausibly() {
    const TW_UINT16 id = AnyCapability();
    const TW_UINT16 number = in_.U8() % 2 ? in_.U8() % 4 : in_.U8();
    struct {
      TW_UINT32 type;
      TW_FIX32 items[4];
    } container{0, {{static_cast<TW_INT16>(number), 0}}};
    if (id == ICAP_FRAMES)
      for (TW_FIX32& side : container.items) side = twain::ToFix32((in_.U8() - 16) * (number % 2 ? 1.0 : 1 / 256.0));
    for (const TW_UINT16 type : {TWTY_UINT16, TWTY_BOOL, TWTY_FIX32, TWTY_FRAME}) {
      container.type = type;
      SendContainer(id, MSG_SET, TWON_ONEVALUE, {reinterpret_cast<std::uint8_t*>(&container), sizeof container});
    }
  }

  void SendAnyTriplet() {
    const std::uint8_t shape = in_.U8();
    const TW_UINT32 dg = shape % 16 == 0 ? in_.U8() : shape % 2 ? DG_IMAGE : DG_CONTROL;
    const TW_UINT16 dat = OneOf({0, 0x100, 0x8000, 0x8008, 0x8010}) + in_.U8() % 11;
    const TW_UINT16 msg = in_.U8() % 2 ? OneOf({MSG_GET, MSG_SET}) : OneOf(kMessages);

    alignas(8) std::uint8_t record[sizeof(TW_PALETTE8)]{};
    const bool free = dat == DAT_OLSKEWINFO || dat == DAT_OLSETUPEXTRACT || dat == DAT_OLSETTINGFRAME ||
                      dat == DAT_OLUSMPARAM || dat == DAT_OLUSMINFO || dat == DAT_OLUSMINFOEX ||
                      dat == DAT_OLRGBMATRIX || dat == DAT_OLCALCMARGIN || dat == DAT_IMAGELAYOUT ||
                      dat == DAT_RGBRESPONSE || dat == DAT_PENDINGXFERS;
    if (free) Fill(std::span(record).first(44));
    // Both answer with a handle, and have steps of their own.
    const bool withoutData = shape / 16 == 0 || dat == DAT_CAPABILITY || dat == DAT_IMAGENATIVEXFER;
    entry(shape / 16 == 1 ? nullptr : &host_, dg, dat, msg, withoutData ? nullptr : record);
  }

  platform::ByteReader in_;
  sim::PluggedScanner scanner_{SmallScanner()};
  TW_IDENTITY host_{};
};

}  // namespace

// The leak checker follows the thread-local blocks of the bundles that the source loads, and on this C library it
// sometimes reads a block that is no longer there and dies at exit. Those blocks hold no allocations of their own.
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  test::Home();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::SetClockSpeed(5000);
  static const auto source =
      platform::OpenBundle(platform::FolderPath(platform::Folder::kDataSources) + "/Sim Office.ds");
  if (!source || !source->Bind("DS_Entry", entry)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Program({data, size}).Run();
  return 0;
}
