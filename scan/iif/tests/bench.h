// The real TwainBroker over a simulated scanner, with a note of what reaches it.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/core/api/clock.h"
#include "scan/iif/tests/layouts.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "scan/twain/api/twain_broker.h"
#include "sim/scanner/api/plugged_scanner.h"

// kOffice has the feeder and no film unit. The other two have a film unit in place of the feeder,
// and only kLoader gives it a loader.
enum class Rig { kOffice, kLoader, kLid };

// How the object reaches TwainBroker: by its DS_Entry, or as an application through the source manager, the data
// source and ScanSource. The second runs in an installation of its own, which holds the changed data source.
enum class Route { kEntry, kManager };

// Runs checks against an interface object and lists in `reached` what it sends to the source.
// Session opens a source, hands the object to the check and closes up again, while Set and Value
// look at the source behind the object's back. Entry finds its bench through `current`, so only
// one Bench can be in use at a time.
class Bench {
 public:
  static inline Bench* current = nullptr;

  // The data source with the options that the checks need.
  static test::DataSourceCopy Copy(Rig rig) {
    test::DataSourceCopy copy("Sim Office", kEveryOption);
    if (rig == Rig::kLid) copy.Override("wHolderKind = 2");
    return copy;
  }

  Bench(Rig rig, Route route) : scanner_(Config(rig)), route_(route) {
    platform::SetClockSpeed(100);
    // With kManager the entry pointers stay null, because Session and Past then go through the
    // source manager.
    if (route == Route::kEntry) {
      source_.emplace(Copy(rig));
      const platform::BundlePtr broker = source_->PlugIn(kTwainBrokerBundleName);
      EXPECT_TRUE(broker->Bind("DS_Entry", entry_) && broker->Bind("DS_Initialize", initialize_) &&
                  broker->Bind("DS_Close", close_));
    }
    current = this;
  }
  ~Bench() { current = nullptr; }

  // Runs `use` on a source that is freshly opened.
  template <class Layout, class Use>
  void Session(Use use) {
    if (route_ == Route::kManager) {
      const auto object = Connect<Layout>(true);
      ASSERT_TRUE(object->StartProc(nullptr, &identity_, &application_, nullptr)) << object->GetLastError();
      // StartProc sends triplets of its own. Clearing here leaves those of `use`, so a check must
      // look at `reached` before EndProc adds more.
      reached.clear();
      use(*object);
      EXPECT_TRUE(object->EndProc());
      return;
    }
    // The source is initialized and opened before the object starts on it, and the steps are
    // undone in reverse order.
    ASSERT_TRUE(initialize_(source_->Reg()));
    ASSERT_EQ(entry_(&application_, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity_), TWRC_SUCCESS);
    const auto object = Connect<Layout>(false);
    // The object gets Entry instead of entry_, so that each triplet is noted on its way to the
    // source.
    ASSERT_TRUE(object->StartProc(nullptr, &identity_, &application_, Entry));
    reached.clear();
    use(*object);
    EXPECT_TRUE(object->EndProc());
    EXPECT_EQ(entry_(&application_, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity_), TWRC_SUCCESS);
    close_();
  }

  // The source manager as the test found it, and what the object sends through it to the source it opened.
  static inline DSMENTRYPROC manager = nullptr;
  void NoteManagerCall(const TW_IDENTITY* origin, const TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                       TW_MEMREF data) {
    // The origin is compared by address, so this drops calls made for an application other than
    // the bench's own.
    if (origin != &application_) return;
    // Opening a source names no destination; its identity travels in `data`. The copy lets Past
    // address the same source later.
    if (!dest && dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS)
      opened_ = *static_cast<TW_IDENTITY*>(data);
    if (dest) Note(dg, dat, data);
  }

  // These go past the interface object.
  void Set(TW_UINT16 id, TW_UINT16 value, TW_UINT16 type = TWTY_UINT16) {
    // The container still belongs to the bench after the call and is freed on return, even if the
    // assertion fails.
    const platform::OwnedHandle container(platform::NewHandle(sizeof(TW_ONEVALUE)));
    *reinterpret_cast<TW_ONEVALUE*>(*container.Get()) = {type, value};
    TW_CAPABILITY cap{id, TWON_ONEVALUE, container.Get()};
    ASSERT_EQ(Past(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS) << id;
  }

  // Gives the current value whatever container the source chooses, or the first item of an array.
  // Item must have the width of the capability's items, because it sets both the step through an
  // enumeration and the number of bytes copied.
  template <class Item = TW_UINT16>
  std::optional<Item> Value(TW_UINT16 id) {
    TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
    if (Past(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap) != TWRC_SUCCESS) return std::nullopt;
    const platform::OwnedHandle container(cap.hContainer);
    std::size_t offset = offsetof(TW_ONEVALUE, Item);
    if (cap.ConType == TWON_RANGE) offset = offsetof(TW_RANGE, CurrentValue);
    if (cap.ConType == TWON_ARRAY) offset = offsetof(TW_ARRAY, ItemList);
    if (cap.ConType == TWON_ENUMERATION) {
      const auto* head = reinterpret_cast<const TW_UINT32*>(*cap.hContainer);
      // The third 32-bit word of an enumeration is its current index. With index 1 and 16-bit
      // items the value lies 2 bytes after the start of ItemList.
      offset = offsetof(TW_ENUMERATION, ItemList) + head[2] * sizeof(Item);
    }
    Item item;
    std::memcpy(&item, *cap.hContainer + offset, sizeof item);
    return item;
  }

  sim::PluggedScanner& Scanner() { return scanner_; }

  std::vector<TW_UINT16> reached;  // The capability of each triplet, or else its data argument type.

 private:
  static constexpr char kEveryOption[] = R"(
      wCap5 = 1  wCap7 = 1  wCap11 = 1  wCap18 = 1  wCap19 = 1  wCap20 = 1  wCap21 = 1  wCap22 = 1  wCap26 = 1
      wCap28 = 1  wCap30 = 1  wDescValue3 = 1  wDescValue4 = 3  wDescValue13 = 1  wDescValue20 = 1
      dwResolution5 = 800  dwResolution6 = 1100  dwDDEParaID = 7  dwDescValue11 = 762
      dwTPU2OwnWidth = 1200  dwTPU2OwnHeight = 1800
      holderTypes = 0 3  filmSizes = 1 3
      ColorSmoothing = 16 8 2 1 1
      FocusRange = 1 -20 60
      ProfileMatrix[0] = 1.25 -0.25 0; 0 1 0; 0 0 1
      RedProfileMatrix[0] = 0.5 0 0; 0 1 0; 0 0 2)";

  // The configuration must start out with a feeder, since its options are set before the rig is
  // looked at. The film rigs then drop it.
  static sim::ScannerConfig Config(Rig rig) {
    sim::ScannerConfig config{.glassSizeSensors = true, .focus = sim::FocusConfig{}, .quietMode = true};
    config.feeder->sizeSensors = config.feeder->detectsPageEnd = true;
    if (rig == Rig::kOffice) return config;
    config.feeder.reset();
    config.filmUnit = sim::FilmUnitConfig{
        .area = {1500, 5400}, .secondArea = {{1200, 4800}}, .loader = rig == Rig::kLoader, .holder = 3};
    return config;
  }

  // An entry procedure is a plain function and cannot carry a Bench, hence the detour through
  // `current`. The note comes before the call, so refused triplets are listed too.
  static TW_UINT16 Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    current->Note(dg, dat, data);
    return current->entry_(origin, dg, dat, msg, data);
  }

  void Note(TW_UINT32 dg, TW_UINT16 dat, TW_MEMREF data) {
    const bool capability = dg == DG_CONTROL && dat == DAT_CAPABILITY;
    // Capability numbers and data argument types share one list: a question about ICAP_LIGHTPATH
    // adds ICAP_LIGHTPATH, while enabling the source adds DAT_USERINTERFACE.
    reached.push_back(capability ? static_cast<TW_CAPABILITY*>(data)->Cap : dat);
  }

  // Neither way leads through Entry, so what Set and Value send by entry_ is not noted. With
  // kManager, NoteManagerCall must have seen the source being opened, or opened_ is still blank.
  TW_UINT16 Past(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (route_ == Route::kManager) return manager(&application_, &opened_, dg, dat, msg, data);
    return entry_(&application_, dg, dat, msg, data);
  }

  // Members are destroyed in reverse order, so the scanner, declared first, outlasts the data
  // source copy.
  sim::PluggedScanner scanner_;
  Route route_;
  std::optional<test::DataSourceCopy> source_;
  TW_IDENTITY opened_{};
  DSENTRYPROC entry_ = nullptr;
  DSInitializeProc initialize_ = nullptr;
  DSCloseProc close_ = nullptr;
  // Calls pass the address of application_, which NoteManagerCall compares, so it has to be this
  // very member and not a copy.
  TW_IDENTITY application_ = Identity(kOwnApplicationName), identity_ = Identity("Sim Office");
};
