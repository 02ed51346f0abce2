// The engine's binding of FilterKit.
#pragma once

#include <cstdint>

#include "imaging/filters/api/filter_kit.h"
#include "scan/imageproc/api/bound_library.h"

// Holds the FilterKit entry points and, for each kind of filter, the one last made, so that a
// caller can make and close filters through one object. Bind fills the table from a bundle, and
// CWxImFl inherits its hold on the library from BoundLibrary. Closes go through one shared
// template, which picks the kind's record and calls its close entry.
struct FilterKitEntries {
  static constexpr const char* kName = imgflt::kBundleName;

  // How filters of one kind are made and closed, and the one that was made last.
  template <class Filter, class Init>
  struct Kind {
    // The type is a parameter because the set-up functions differ in their arguments, while closes
    // share one shape and need only the filter's type.
    Init init;
    std::int32_t (*close)(Filter*);
    Filter* open;
  };

  // The leading colons name the library's function, as the member has the same name.
  decltype(&::IMGFLT_GetVersion) IMGFLT_GetVersion;
  Kind<vFocus, decltype(&IMGFLT_InitFocus)> focus;
  Kind<vUMOIRE, decltype(&IMGFLT_InitMoire)> moire;
  Kind<vResize, decltype(&IMGFLT_InitResize)> resize;
  Kind<vDDEEnhance, decltype(&IMGFLT_InitDDEEnhance)> enhance;
  Kind<vDDEColor, decltype(&IMGFLT_InitDDEColor)> color;
  Kind<vDDEBin, decltype(&IMGFLT_InitDDEBin)> bin;
  Kind<vDDEAas, decltype(&IMGFLT_InitDDEAas)> aas;

  // None is required.
  bool Bind(platform::Bundle& bundle);
};

// Set-ups and closes answer FilterKit's status, or kEntryMissing. The last filter of each kind that is still open is
// closed with this object.
class CWxImFl : public BoundLibrary<FilterKitEntries> {
 public:
  static constexpr std::int16_t kEntryMissing = 6;

  // Runs before the base class is destroyed, so the inherited entries can still be used.
  ~CWxImFl() { FreeWxImFl(); }

  bool Init(platform::ResFileRef resourceFile);
  bool LoadWxImFl();
  void FreeWxImFl();
  std::int16_t GetVersion() const;
  static OSErr MakeImgFilterLibFSSpec(FSSpec* file);

  std::int16_t InitFocus(const tagIMAGE_SETTING*, const tagFILTER_SETTING*, std::uint8_t mode, vFocus**);
  std::int16_t InitMoire(const tagIMAGE_SETTING*, const tagFILTER_SETTING*, std::uint8_t mode, std::int64_t resolution,
                         std::int64_t maxResolution, vUMOIRE**);
  std::int16_t InitResize(const tagIMAGE_SETTING*, std::uint8_t type, vResize**);
  std::int16_t InitDDEEnhance(const tagIMAGE_SETTING*, const tagTXTENHSINFO*, vDDEEnhance**);
  std::int16_t InitDDEColor(const tagIMAGE_SETTING*, const tagCOLOR_SETTING*, vDDEColor**);
  std::int16_t InitDDEBin(const tagIMAGE_SETTING*, const tagDDEBININFO*, vDDEBin**);
  std::int16_t InitDDEAas(const tagIMAGE_SETTING*, const tagDDEAASINFO*, vDDEAas**);

  std::int16_t CloseFocus(vFocus* filter) { return Close(entries_.focus, filter); }
  std::int16_t CloseMoire(vUMOIRE* filter) { return Close(entries_.moire, filter); }
  std::int16_t CloseResize(vResize* filter) { return Close(entries_.resize, filter); }
  std::int16_t CloseDDEEnhance(vDDEEnhance* filter) { return Close(entries_.enhance, filter); }
  std::int16_t CloseDDEColor(vDDEColor* filter) { return Close(entries_.color, filter); }
  std::int16_t CloseDDEBin(vDDEBin* filter) { return Close(entries_.bin, filter); }
  std::int16_t CloseDDEAas(vDDEAas* filter) { return Close(entries_.aas, filter); }

 private:
  template <class Kind, class Filter>
  std::int16_t Close(Kind& kind, Filter* filter) {
    // Without the library a close counts as done: the answer is 0, not 6, and `open` stays as it
    // was.
    if (!IsHeld()) return 0;
    // Forgotten before the call, whatever status comes back, so that the filter is not closed
    // again with this object.
    kind.open = nullptr;
    return CallOr(kEntryMissing, kind.close, filter);
  }
};
