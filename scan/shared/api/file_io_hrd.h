// The reader of a model's hardware description. ../README.md describes the file.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/shared/api/file_io.h"
#include "scan/shared/api/hw_file_info.h"
#include "scan/shared/api/hw_tables.h"

namespace hrd {
// Only declared here, so the type stays incomplete in this header: the functions below can take it
// by reference, but a member or a sizeof would not compile.
struct TableLayout;
}

// What the getters hand out belongs to the reader, and holds until InitializeParm() or its destruction.
class CFileIoHRD : public CFileIoBase {
 public:
  enum Error : std::uint32_t { kNoError, kOpenFailed, kReadFailed, kOldLayout, kNoMemory };

  using CFileIoBase::CFileIoBase;
  using CFileIoBase::ReadFile;

  // Both leave the file closed. ReadFileOld is for versions up to 511, which hold little more than names.
  bool ReadFile(bool withTables) override;
  bool ReadFileOld();

  // Answers `length`, or 0 when that many bytes are not there.
  std::int32_t ReadData(void* buffer, std::int32_t length);

  // Stays kNoError until a read has set something else, so by itself it does not prove that
  // anything was read.
  Error GetLastError() const { return error_; }

  // Drops the enumerations and the tables, but for the matrices and the auto-exposure parameters.
  void InitializeParm();

  // Blocks of `*count` 16-bit values; null when the model has none.
  Handle GetHolderTypeEnum(std::uint16_t* count) const { return Enumeration(holderTypes_, count); }
  Handle GetFilmSizeEnum(std::uint16_t* count) const { return Enumeration(filmSizes_, count); }

  // The address of a member, hence never null. Before any read it shows three identity matrices,
  // which leave colours as they are.
  const ProfileMatrices* GetProfileMatrix() const { return &profile_; }
  const ProfileMatrices* GetRedProfileMatrix() const { return &redProfile_; }

  // Null for a selector without rows.
  const UnSharpEntry* GetUnSharpMask(UnSharpType type) const { return Find(tables_.unSharpMask, type); }
  const ClipCtlEntry* GetClipCtl(ClipCtlType type) const { return Find(tables_.clipCtl, type); }
  const ClipRevEntry* GetClipRev(ClipRevType type) const { return Find(tables_.clipRev, type); }
  const ClipRevParmEntry* GetClipRevParm(ClipRevParmType type) const { return Find(tables_.clipRevParm, type); }
  const DescreeningEntry* GetDescreening(DescreeningType type) const { return Find(tables_.descreening, type); }
  const GrainReductionEntry* GetGrainReduction(GrainReductionType type) const { return Find(tables_.grain, type); }
  const ColorSmoothingEntry* GetColorSmoothing(ColorSmoothingType type) const { return Find(tables_.smoothing, type); }
  const DustRemovalEntry* GetDustRemoval(DustRemovalFilmType type) const { return Find(tables_.dustRemoval, type); }
  const FocusRangeEntry* GetFocusRange(FocusType type) const { return Find(tables_.focusRange, type); }
  const SharpnessEntry* GetSharpness(SharpnessType type) const { return Find(tables_.sharpness, type); }
  const USMNoiseEntry* GetUSMNoise(USMNoiseType type) const { return Find(tables_.usmNoise, type); }
  const USMBlurEntry* GetUSMBlur(USMBlurType type) const { return Find(tables_.usmBlur, type); }
  // This getter and the next two answer the row itself, without the selector that the stored entry
  // pairs it with.
  const std::uint32_t* GetOptionMaxRes(OptionMaxResLabel label) const;
  const WaitTimeRow* GetWaitTime(WaitTimeLabel label) const;
  const PreviewBWRow* GetPreviewBWRGB(PreviewBWType type) const;

  // These may also answer an entry without rows.
  const ResolutionEntry* GetResolution(ResolutionType type) const { return Find(tables_.resolution, type); }
  // The flag alone picks the list. With wDraftTables at 0 the normal resolutions are searched;
  // with 1, only the draft ones, and a type missing there gives null rather than falling back to
  // its normal entry.
  const ResolutionEntry* GetDraftResolution(ResolutionType type) const {
    return Find(info.wDraftTables ? tables_.draft : tables_.resolution, type);
  }
  const DICEResolutionEntry* GetDICEResolution(DICEResolutionType type) const { return Find(tables_.dice, type); }
  // Unlike GetDraftResolution(), this looks at no flag: without a draft entry the answer is null,
  // and the caller has to turn to GetDICEResolution() itself.
  const DICEResolutionEntry* GetDICEDraftResolution(DICEResolutionType type) const {
    return Find(tables_.diceDraft, type);
  }
  const GlimraEntry* GetGlimraInfoTable(GlimraType type) const { return Find(glimra_, type); }

  // Open to callers and read anew on each call, so a change to wDraftTables redirects the next
  // GetDraftResolution() without another read of the file.
  HwFileInfo info{};

 private:
  // Decides whether a selector without rows still gets an entry. A dropped one makes Find() answer
  // null, while a kept one gives a valid pointer whose row count must be checked before use.
  enum class KeepEmpty { kNone, kFirst, kAll };

  struct Tables {
    std::vector<UnSharpEntry> unSharpMask;
    std::vector<ClipCtlEntry> clipCtl;
    std::vector<ClipRevEntry> clipRev;
    std::vector<ClipRevParmEntry> clipRevParm;
    std::vector<DescreeningEntry> descreening;
    std::vector<GrainReductionEntry> grain;
    std::vector<ColorSmoothingEntry> smoothing;
    std::vector<DustRemovalEntry> dustRemoval;
    std::vector<ResolutionEntry> resolution, draft;
    std::vector<DICEResolutionEntry> dice, diceDraft;
    std::vector<HwTableEntry<std::uint32_t, std::uint32_t>> optionMaxRes;
    std::vector<FocusRangeEntry> focusRange;
    std::vector<SharpnessEntry> sharpness;
    std::vector<USMNoiseEntry> usmNoise;
    std::vector<USMBlurEntry> usmBlur;
    std::vector<HwTableEntry<std::uint32_t, WaitTimeRow>> waitTime;
    std::vector<HwTableEntry<PreviewBWType, PreviewBWRow>> previewWeights;
  };

  // The ones stand at positions 0, 4 and 8, the diagonal of a 3 by 3 matrix, so it reads the same
  // by rows or by columns.
  static constexpr ProfileMatrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

  // The type of `selector` is not deduced, so the table alone fixes Entry and a selector of
  // another enumeration is refused at compile time.
  template <class Entry>
  static const Entry* Find(const std::vector<Entry>& table, decltype(Entry::selector) selector) {
    for (const Entry& entry : table) {
      // The first entry wins, and a later duplicate is never reached. The pointer leads into the
      // vector, so adding to or clearing the table leaves it dangling.
      if (entry.selector == selector) return &entry;
    }
    return nullptr;
  }
  static Handle Enumeration(const platform::OwnedHandle& block, std::uint16_t* count);

  bool ReadFixedPart();

  bool ReadParmTable();
  bool ReadMatrices(ProfileMatrices& matrices);
  bool ReadBlock(const hrd::TableLayout& layout, platform::Bytes& rows);
  // Only declared here: each source file that calls it for a new Entry needs the definition in
  // view.
  template <class Entry>
  bool ReadTable(const hrd::TableLayout& layout, std::vector<Entry>& table, KeepEmpty keep = KeepEmpty::kNone);

  // In file order. A table that the file's version lacks is left empty.
  bool ReadProfileMatrix();
  bool ReadRedProfileMatrix();
  bool ReadUnSharpMask();
  bool ReadClipCtl();
  bool ReadClipRev();
  bool ReadClipRevParm();
  bool ReadDescreening();
  bool ReadGrainReduction();
  bool ReadColorSmoothing();
  bool ReadDustRemoval();
  bool ReadResolution();
  bool ReadOptionMaxRes();
  bool ReadFocusRange();
  bool ReadSharpness();
  bool ReadUSMNoise();
  bool ReadUSMBlur();
  bool ReadWaitTime();
  bool ReadDraftRes();
  bool ReadDICERes();
  bool ReadDICEDraftRes();
  bool ReadPreviewBWRGB();
  bool ReadGlimraParam();

  ProfileMatrices profile_{kIdentity, kIdentity, kIdentity};
  // Copies profile_, which must therefore stay declared before it, as members are initialised in
  // order of declaration.
  ProfileMatrices redProfile_ = profile_;
  Tables tables_;
  // Held outside tables_, so resetting that structure as a whole does not touch these entries.
  std::vector<GlimraEntry> glimra_;
  platform::OwnedHandle holderTypes_;
  platform::OwnedHandle filmSizes_;
  Error error_ = kNoError;
};
