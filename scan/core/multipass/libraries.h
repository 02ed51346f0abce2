// The bindings of the libraries that correct a whole frame through work files: infrared cleaning with its look-up
// and mask libraries, fringe correction and MBC. Each holder never calls an entry that is not bound.
#pragma once

#include <cstdint>

#include "scan/imageproc/api/bound_library.h"
#include "scan/imageproc/api/libraries/dice.h"
#include "scan/imageproc/api/libraries/fringe.h"

// What a holder answers for a missing entry or argument.
inline constexpr std::int32_t kLibraryUnbound = -6;
inline constexpr std::int32_t kLibraryBadRequest = -5;

// Infrared cleaning.

struct DICEEntries {
  static constexpr const char* kName = dice::kBundleName;

  decltype(&::DICEVersion) DICEVersion;
  decltype(&::DICEBegin) DICEBegin;
  decltype(&::DICEProcess) DICEProcess;
  decltype(&::DICEEnd) DICEEnd;

  bool Bind(platform::Bundle& bundle);
};

// The library's result, or kLibraryUnbound.
class CDICE : public BoundLibrary<DICEEntries> {
 public:
  virtual ~CDICE() = default;

  virtual std::int32_t DICEBegin(const DICEInfo* info, DICEProgressProc progress);
  // The paths are colon paths; the library is given them with slashes. The mask may be null.
  virtual std::int32_t DICEProcess(const char* cleaned, const char* first, const char* second, const char* mask);
  virtual std::int32_t DICEEnd();
};

class CExtDICE : public CDICE {
 public:
  ~CExtDICE() override { FreeDICE(); }

  bool IsFileExist() const { return IsHeld(); }
  bool DICE_Init(platform::ResFileRef) { return LoadDICE(); }
  bool LoadDICE() { return Load(); }
  void FreeDICE() { Free(); }
};

struct DICELutEntries {
  static constexpr const char* kName = dice::kLutBundleName;

  decltype(&::DICEMakeOvLUT) DICEMakeOvLUT;
  decltype(&::DICEMakeLUT8) DICEMakeLUT8;
  decltype(&::DICEMakeLUT12) DICEMakeLUT12;
  decltype(&::DICELookUp8) DICELookUp8;
  decltype(&::DICELookUp16) DICELookUp16;
  decltype(&::DICELookUp16_8) DICELookUp16_8;
  decltype(&::DICEColorToMono8) DICEColorToMono8;
  decltype(&::DICEColorToMono16) DICEColorToMono16;
  decltype(&::DICEColorToMono16_8) DICEColorToMono16_8;

  bool Bind(platform::Bundle& bundle);
};

// Each answers false for an entry that is not bound or a missing record, and true once the entry has been called,
// whatever it answers.
class CDICELut : public BoundLibrary<DICELutEntries> {
 public:
  virtual ~CDICELut() = default;

  virtual bool DICE_MakeOvLUT(const DICEGammaStruct8* in, DICEGammaStruct8* out, std::uint16_t* value,
                              Ratio_OE_Struct* ratio);
  virtual bool DICE_MakeLUT8(const DICEGammaStruct8* in, DICEGammaStruct8* out, const Ratio_OE_Struct* ratio);
  virtual bool DICE_MakeLUT12(const DICEGammaStruct8* in, DICEGammaStruct12* out, const Ratio_OE_Struct* ratio);
  virtual bool DICE_LookUp8(const DICEImageStruct8* image, std::uint8_t* out, const DICEGammaStruct8* table);
  virtual bool DICE_LookUp16(const DICEImageStruct16* image, std::uint16_t* out, const DICEGammaStruct12* table);
  virtual bool DICE_LookUp16_8(const DICEImageStruct16* image, std::uint8_t* out, const DICEGammaStruct12* table);
  virtual bool DICE_ColorToMono8(const DICEImageStruct8* image, std::uint8_t* out, const DICEGammaStruct8* table,
                                 const DICERGBRatioStruct* ratio);
  virtual bool DICE_ColorToMono16(const DICEImageStruct16* image, std::uint16_t* out, const DICEGammaStruct12* table,
                                  const DICERGBRatioStruct* ratio);
  virtual bool DICE_ColorToMono16_8(const DICEImageStruct16* image, std::uint8_t* out, const DICEGammaStruct12* table,
                                    const DICERGBRatioStruct* ratio);
};

class CExtDICELut : public CDICELut {
 public:
  ~CExtDICELut() override { FreeDICELut(); }

  bool IsFileExist() const { return IsHeld(); }
  bool DICELut_Init(platform::ResFileRef) { return LoadDICELut(); }
  bool LoadDICELut() { return Load(); }
  void FreeDICELut() { Free(); }
};

struct MaskEntries {
  static constexpr const char* kName = dice::kMaskBundleName;

  decltype(&::DICEMakeMaskfile) DICEMakeMaskfile;

  bool Bind(platform::Bundle& bundle) { return OLVEX_BIND(bundle, DICEMakeMaskfile); }
};

class CMaskFile : public BoundLibrary<MaskEntries> {
 public:
  virtual ~CMaskFile() = default;

  // True only when the library has written the mask. The path stays a colon path.
  virtual bool DICEMakeMaskfile(const DICELOCATION_DATA* location, const char* path);
};

class CExtMaskFile : public CMaskFile {
 public:
  ~CExtMaskFile() override { FreeDICEMaskfile(); }

  bool IsFileExist() const { return IsHeld(); }
  bool DICEMask_Init(platform::ResFileRef) { return LoadDICEMaskfile(); }
  bool LoadDICEMaskfile() { return Load(); }
  void FreeDICEMaskfile() { Free(); }
};

// Fringe correction and MBC: the same four calls, once with the MBC's mask. Both holders are loaded, freed and
// asked what they hold in the same way, and are freed when they go.
template <class Entries>
class FrameLibrary : public BoundLibrary<Entries> {
 public:
  virtual ~FrameLibrary() { Terminate(); }

  bool Initialize() { return LoadLib(); }
  bool LoadLib() { return this->Load(); }
  void ReleaseLib() { this->Free(); }
  void Terminate() { this->Free(); }
  bool IsLibLoaded() const { return this->IsHeld(); }
  bool IsFileExist() const { return this->IsHeld(); }
  bool CheckFuncPtr() const { return this->IsBound(); }

 protected:
  FrameLibrary() = default;
};

struct FringeEntries {
  static constexpr const char* kName = fc::kBundleName;

  decltype(&::FCVersion) FCVersion;
  decltype(&::FCBegin) FCBegin;
  decltype(&::FCProcess) FCProcess;
  decltype(&::FCEnd) FCEnd;

  bool Bind(platform::Bundle& bundle);
};

class CFringe : public FrameLibrary<FringeEntries> {
 public:
  std::int32_t DoFCVersion() const;
  // -5 for a missing request or path, -6 when not bound or a path cannot be converted.
  std::int32_t DoFCBegin(const FCInfo* info, FCProgressProc progress) const;
  std::int32_t DoFCProcess(const char* output, const char* input) const;
  std::int32_t DoFCEnd() const;
};

struct MBCEntries {
  static constexpr const char* kName = fc::kMbcBundleName;

  decltype(&::MBCVersion) MBCVersion;
  decltype(&::MBCBegin) MBCBegin;
  decltype(&::MBCProcess) MBCProcess;
  decltype(&::MBCEnd) MBCEnd;

  bool Bind(platform::Bundle& bundle);
};

class CVBI : public FrameLibrary<MBCEntries> {
 public:
  std::int32_t DoVBIVersion() const;
  std::int32_t DoVBIBegin(const MBCInfo* info, FCProgressProc progress) const;
  // The mask may be null.
  std::int32_t DoVBIProcess(const char* output, const char* input, const char* mask) const;
  std::int32_t DoVBIEnd() const;
};
