// A library that lies beside the engine among the data source's plug-ins, with entry points that are bound by name.
//
//   struct FringeEntries {
//     static constexpr const char* kName = "WxFC.bundle";
//     decltype(&::FCBegin) FCBegin;
//     decltype(&::FCEnd) FCEnd;
//     bool Bind(platform::Bundle& bundle) { return AllOf({OLVEX_BIND(bundle, FCBegin), OLVEX_BIND(bundle, FCEnd)}); }
//   };
//   class CFringe : public BoundLibrary<FringeEntries> {
//     int End() { return CallOr(-6, entries_.FCEnd); }
//   };
#pragma once

#include <initializer_list>
#include <utility>

#include "platform/core/api/bundle.h"
#include "scan/imageproc/api/resource_switch.h"

// Binds a pointer to the export of the same name.
#define OLVEX_BIND(bundle, entry) (bundle).Bind(#entry, entry)

// Unlike a chain of &&, lets every look-up happen.
constexpr bool AllOf(std::initializer_list<bool> results) {
  for (bool result : results) {
    if (!result) return false;
  }
  return true;
}

// The entry's result, or `unbound` when there is no such entry.
template <class Result, class Entry, class... Arguments>
Result CallOr(Result unbound, Entry* entry, Arguments&&... arguments) {
  return entry ? static_cast<Result>(entry(std::forward<Arguments>(arguments)...)) : unbound;
}

// Null when the data source has no such plug-in.
platform::BundlePtr OpenLibraryBundle(const char* name);

// A file beside the library's code; kFileNotFound when it is missing.
OSErr MakeLibraryFileSpec(const char* name, const char* fileName, FSSpec* file);

template <class Entries>
class BoundLibrary : public ResourceSwitch {
 public:
  BoundLibrary(const BoundLibrary&) = delete;
  BoundLibrary& operator=(const BoundLibrary&) = delete;

  // Whether the bundle was found, whatever it exports.
  bool IsHeld() const { return static_cast<bool>(bundle_); }
  // Whether it also has the entry points that it must have.
  bool IsBound() const { return bound_; }

 protected:
  BoundLibrary() = default;
  ~BoundLibrary() = default;

  // Answers IsBound. What was found stays bound either way.
  bool Load() {
    Free();
    bundle_ = OpenLibraryBundle(Entries::kName);
    bound_ = bundle_ && entries_.Bind(*bundle_);
    return bound_;
  }

  // The code stays loaded, because another holder may use objects that it made.
  void Free() {
    entries_ = {};
    bundle_ = {};
    bound_ = false;
  }

  static OSErr MakeFileSpec(const char* fileName, FSSpec* file) {
    return MakeLibraryFileSpec(Entries::kName, fileName, file);
  }

  Entries entries_{};
  bool bound_ = false;

 private:
  platform::BundlePtr bundle_;
};
