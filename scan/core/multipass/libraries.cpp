/*
 * Binds the entries of the frame correction libraries and forwards calls to them behind guards.
 * Each Bind fills a table of entry pointers from a bundle; the holder classes then check their
 * arguments and the entry before going through that table. The process calls of DICE, FC and MBC
 * also turn colon paths into POSIX paths first, while the mask writer passes its path on
 * unchanged. Failure comes back as kLibraryUnbound, kLibraryBadRequest, false or a zero version,
 * so callers need no pointer tests of their own.
 */
#include "scan/core/multipass/libraries.h"

#include <array>

#include "scan/imageproc/api/work_area.h"

namespace {

constexpr std::size_t kLongestPosixPath = 255;

// A colon path as the libraries take it, or nothing when it cannot be converted.
class PosixPath {
 public:
  // A null path skips the conversion and leaves the object invalid, so optional paths can be
  // wrapped without a test beforehand.
  explicit PosixPath(const char* colonPath) {
    if (colonPath) valid_ = ConvertHFSToPOSIXPath(colonPath, text_.data(), text_.size()) == platform::kNoErr;
  }
  bool Valid() const { return valid_; }
  // The pointer leads into this object's own array, so the object has to outlive the library call
  // that uses it. Null stands for both an absent path and a failed conversion; callers that must
  // tell them apart look at the original pointer too.
  const char* Get() const { return valid_ ? text_.data() : nullptr; }

 private:
  std::array<char, kLongestPosixPath> text_{};
  bool valid_ = false;
};

}  // namespace

// The braced list evaluates every binding before AllOf is called, so one missing entry does not
// stop the later ones from being looked up.
bool DICEEntries::Bind(platform::Bundle& bundle) {
  return AllOf({OLVEX_BIND(bundle, DICEVersion), OLVEX_BIND(bundle, DICEBegin), OLVEX_BIND(bundle, DICEProcess),
                OLVEX_BIND(bundle, DICEEnd)});
}

// A missing request gives -6 here, the same as a missing entry, whereas the fringe and MBC holders
// give -5 for it.
std::int32_t CDICE::DICEBegin(const DICEInfo* info, DICEProgressProc progress) {
  if (!info) return kLibraryUnbound;
  return CallOr(kLibraryUnbound, entries_.DICEBegin, info, progress);
}

std::int32_t CDICE::DICEProcess(const char* cleaned, const char* first, const char* second, const char* mask) {
  // The mask is left out of this test because a page may be cleaned without one.
  if (!entries_.DICEProcess || !cleaned || !first || !second) return kLibraryUnbound;
  const PosixPath to(cleaned), from(first), other(second), marked(mask);
  // A null mask goes on as null, but a mask that was given and cannot be converted stops the call.
  // Otherwise the library would silently run without the mask that the caller asked for.
  if (!to.Valid() || !from.Valid() || !other.Valid() || (mask && !marked.Valid())) return kLibraryUnbound;
  return entries_.DICEProcess(to.Get(), from.Get(), other.Get(), marked.Get());
}

std::int32_t CDICE::DICEEnd() { return CallOr(kLibraryUnbound, entries_.DICEEnd); }

bool DICELutEntries::Bind(platform::Bundle& bundle) {
  return AllOf({OLVEX_BIND(bundle, DICEMakeOvLUT), OLVEX_BIND(bundle, DICEMakeLUT8), OLVEX_BIND(bundle, DICEMakeLUT12),
                OLVEX_BIND(bundle, DICELookUp8), OLVEX_BIND(bundle, DICELookUp16), OLVEX_BIND(bundle, DICELookUp16_8),
                OLVEX_BIND(bundle, DICEColorToMono8), OLVEX_BIND(bundle, DICEColorToMono16),
                OLVEX_BIND(bundle, DICEColorToMono16_8)});
}

namespace {

// The look-ups' own results say nothing that the engine acts on.
template <class Entry, class... Arguments>
bool Called(Entry* entry, Arguments... arguments) {
  // False means that nothing was called and the output is untouched; true says only that the entry
  // ran.
  if (!entry) return false;
  entry(arguments...);
  return true;
}

template <class... Pointers>
bool AllGiven(Pointers... pointers) {
  // Callers join this with Called by &&, so one null record keeps the entry from being reached.
  return (... && (pointers != nullptr));
}

}  // namespace

// The value pointer is not among the required records, so a null one is handed on to the library
// as it is.
bool CDICELut::DICE_MakeOvLUT(const DICEGammaStruct8* in, DICEGammaStruct8* out, std::uint16_t* value,
                              Ratio_OE_Struct* ratio) {
  return AllGiven(in, out, ratio) && Called(entries_.DICEMakeOvLUT, in, out, value, ratio);
}

bool CDICELut::DICE_MakeLUT8(const DICEGammaStruct8* in, DICEGammaStruct8* out, const Ratio_OE_Struct* ratio) {
  return AllGiven(in, out, ratio) && Called(entries_.DICEMakeLUT8, in, out, ratio);
}

// The curve comes in as an 8-bit record but the table goes out as a DICEGammaStruct12, the type
// that the 16-bit look-ups below take.
bool CDICELut::DICE_MakeLUT12(const DICEGammaStruct8* in, DICEGammaStruct12* out, const Ratio_OE_Struct* ratio) {
  return AllGiven(in, out, ratio) && Called(entries_.DICEMakeLUT12, in, out, ratio);
}

bool CDICELut::DICE_LookUp8(const DICEImageStruct8* image, std::uint8_t* out, const DICEGammaStruct8* table) {
  return AllGiven(image, out, table) && Called(entries_.DICELookUp8, image, out, table);
}

bool CDICELut::DICE_LookUp16(const DICEImageStruct16* image, std::uint16_t* out, const DICEGammaStruct12* table) {
  return AllGiven(image, out, table) && Called(entries_.DICELookUp16, image, out, table);
}

// Reads 16-bit samples through the same table type as DICE_LookUp16, but writes 8-bit ones, so the
// output buffer is of bytes.
bool CDICELut::DICE_LookUp16_8(const DICEImageStruct16* image, std::uint8_t* out, const DICEGammaStruct12* table) {
  return AllGiven(image, out, table) && Called(entries_.DICELookUp16_8, image, out, table);
}

// The mono conversions need the channel ratios as well as the table, so a null ratio is refused
// here too.
bool CDICELut::DICE_ColorToMono8(const DICEImageStruct8* image, std::uint8_t* out, const DICEGammaStruct8* table,
                                 const DICERGBRatioStruct* ratio) {
  return AllGiven(image, out, table, ratio) && Called(entries_.DICEColorToMono8, image, out, table, ratio);
}

bool CDICELut::DICE_ColorToMono16(const DICEImageStruct16* image, std::uint16_t* out, const DICEGammaStruct12* table,
                                  const DICERGBRatioStruct* ratio) {
  return AllGiven(image, out, table, ratio) && Called(entries_.DICEColorToMono16, image, out, table, ratio);
}

bool CDICELut::DICE_ColorToMono16_8(const DICEImageStruct16* image, std::uint8_t* out, const DICEGammaStruct12* table,
                                    const DICERGBRatioStruct* ratio) {
  return AllGiven(image, out, table, ratio) && Called(entries_.DICEColorToMono16_8, image, out, table, ratio);
}

bool CMaskFile::DICEMakeMaskfile(const DICELOCATION_DATA* location, const char* path) {
  // A null argument, an unbound entry and a non-zero library result all end in the same false.
  return location && path && entries_.DICEMakeMaskfile && entries_.DICEMakeMaskfile(location, path) == 0;
}

bool FringeEntries::Bind(platform::Bundle& bundle) {
  return AllOf({OLVEX_BIND(bundle, FCVersion), OLVEX_BIND(bundle, FCBegin), OLVEX_BIND(bundle, FCProcess),
                OLVEX_BIND(bundle, FCEnd)});
}

// Zero stands for an unbound library, as the negative codes would make no sense as a version.
std::int32_t CFringe::DoFCVersion() const { return CallOr(0, entries_.FCVersion); }

std::int32_t CFringe::DoFCBegin(const FCInfo* info, FCProgressProc progress) const {
  if (!info) return kLibraryBadRequest;
  return CallOr(kLibraryUnbound, entries_.FCBegin, info, progress);
}

std::int32_t CFringe::DoFCProcess(const char* output, const char* input) const {
  // Arguments are tested before the entry, so a null path gives -5 even when the library is not
  // bound.
  if (!output || !input) return kLibraryBadRequest;
  if (!entries_.FCProcess) return kLibraryUnbound;
  const PosixPath to(output), from(input);
  if (!to.Valid() || !from.Valid()) return kLibraryUnbound;
  return entries_.FCProcess(to.Get(), from.Get());
}

std::int32_t CFringe::DoFCEnd() const { return CallOr(kLibraryUnbound, entries_.FCEnd); }

bool MBCEntries::Bind(platform::Bundle& bundle) {
  return AllOf({OLVEX_BIND(bundle, MBCVersion), OLVEX_BIND(bundle, MBCBegin), OLVEX_BIND(bundle, MBCProcess),
                OLVEX_BIND(bundle, MBCEnd)});
}

std::int32_t CVBI::DoVBIVersion() const { return CallOr(0, entries_.MBCVersion); }

std::int32_t CVBI::DoVBIBegin(const MBCInfo* info, FCProgressProc progress) const {
  if (!info) return kLibraryBadRequest;
  return CallOr(kLibraryUnbound, entries_.MBCBegin, info, progress);
}

// Follows DoFCProcess with an optional mask added: null is passed through, while a given mask that
// fails to convert gives -6.
std::int32_t CVBI::DoVBIProcess(const char* output, const char* input, const char* mask) const {
  if (!output || !input) return kLibraryBadRequest;
  if (!entries_.MBCProcess) return kLibraryUnbound;
  const PosixPath to(output), from(input), marked(mask);
  if (!to.Valid() || !from.Valid() || (mask && !marked.Valid())) return kLibraryUnbound;
  return entries_.MBCProcess(to.Get(), from.Get(), marked.Get());
}

std::int32_t CVBI::DoVBIEnd() const { return CallOr(kLibraryUnbound, entries_.MBCEnd); }
