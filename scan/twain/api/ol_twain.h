// The maker's extensions of TWAIN: capabilities, data argument types, messages and their records. The data
// source and the applications both include this file. The records that only pass through to the scan engine
// and its libraries are defined there.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/twain/api/twain.h"
#include "scan/core/api/records.h"

// The ProductName by which a data source knows that its host is the suite's own scan program.
inline constexpr std::string_view kOwnApplicationName = "Olvex ScanStation";

inline bool IsOwnApplication(const TW_IDENTITY& host) { return twain::Text(host.ProductName) == kOwnApplicationName; }

inline constexpr TW_UINT16 CAP_OLVERSION = 0x8001;
inline constexpr TW_UINT16 CAP_OLTPUENABLED = 0x8002;  // a transparency unit is fitted
inline constexpr TW_UINT16 CAP_OLFILMTYPE = 0x8003;
inline constexpr TW_UINT16 CAP_OLDRAFTSCAN = 0x8004;
inline constexpr TW_UINT16 CAP_OLEXPOSUREMODE = 0x8005;  // kExposure...
inline constexpr TW_UINT16 CAP_OLLUT1 = 0x8007;
inline constexpr TW_UINT16 CAP_OLLUT2 = 0x8008;
inline constexpr TW_UINT16 CAP_OLCOLORCORRECTION = 0x8009;
inline constexpr TW_UINT16 CAP_OLDESCREENING = 0x800A;
inline constexpr TW_UINT16 CAP_OLMAXRESFORDESCREENING = 0x800B;
inline constexpr TW_UINT16 CAP_OLPRODUCTNAME = 0x800C;
inline constexpr TW_UINT16 CAP_OLFOCUS = 0x800D;
inline constexpr TW_UINT16 CAP_OLUNSHARPMASK = 0x800E;
inline constexpr TW_UINT16 CAP_OLUIMODE = 0x800F;
inline constexpr TW_UINT16 CAP_OLPRINTCOLORACCORD = 0x8010;
inline constexpr TW_UINT16 CAP_OLAUTOLAYOUT = 0x8011;
inline constexpr TW_UINT16 CAP_OLCOMMANDLEVEL = 0x8012;
inline constexpr TW_UINT16 CAP_OLMODELID = 0x8013;
inline constexpr TW_UINT16 CAP_OLMODELNAME = 0x8014;
inline constexpr TW_UINT16 CAP_OLPROGRESS = 0x8015;  // see TWOL_PROGRESS
inline constexpr TW_UINT16 CAP_OLSTARTBUTTONENABLED = 0x8016;
inline constexpr TW_UINT16 CAP_OLTABLEARRANGEMENT = 0x8017;
inline constexpr TW_UINT16 CAP_OLTPUTYPE = 0x8018;
inline constexpr TW_UINT16 CAP_OLUSERINTERFACE = 0x8019;  // the maker's own interface drives the source
inline constexpr TW_UINT16 CAP_OLAUTOFOCUS = 0x801A;
inline constexpr TW_UINT16 CAP_OLBACKSIDEIMAGEUPSIDEDOWN = 0x801B;
inline constexpr TW_UINT16 CAP_OLCMM = 0x801C;  // colour management
inline constexpr TW_UINT16 CAP_OLCMMSOURCENAME = 0x801D;
inline constexpr TW_UINT16 CAP_OLCMMTARGETNAME = 0x801E;
inline constexpr TW_UINT16 CAP_OLCOLORSMOOTHING = 0x801F;
inline constexpr TW_UINT16 CAP_OLDESCREENINGLEVEL = 0x8020;
inline constexpr TW_UINT16 CAP_OLSCREENGAMMA = 0x8021;
inline constexpr TW_UINT16 CAP_OLMIRROR = 0x8022;
inline constexpr TW_UINT16 CAP_OLSKEW = 0x8023;
inline constexpr TW_UINT16 CAP_OLUNSHARPMASKLEVEL = 0x8024;
inline constexpr TW_UINT16 CAP_OLCOLORADJUSTMENT = 0x8025;
inline constexpr TW_UINT16 CAP_OLCOLORRESTORATION = 0x8026;
inline constexpr TW_UINT16 CAP_OLDUSTREMOVAL = 0x8027;
inline constexpr TW_UINT16 CAP_OLDUSTREMOVALLEVEL = 0x8028;
inline constexpr TW_UINT16 CAP_OLGRAINREDUCTION = 0x8029;
inline constexpr TW_UINT16 CAP_OLGRAINREDUCTIONLEVEL = 0x802A;
inline constexpr TW_UINT16 CAP_OLINDICATORSTRING = 0x802B;
inline constexpr TW_UINT16 CAP_OLDIGITALICE = 0x802C;  // infrared cleaning
inline constexpr TW_UINT16 CAP_OLDIGITALICELEVEL = 0x802D;
inline constexpr TW_UINT16 CAP_OLMAXRESFORDIGITALICE = 0x802E;
inline constexpr TW_UINT16 CAP_OLNEGAMODESUPPORT = 0x802F;
inline constexpr TW_UINT16 CAP_OLHOLDERTYPE = 0x8030;
inline constexpr TW_UINT16 CAP_OLFILMSIZE = 0x8031;
inline constexpr TW_UINT16 CAP_OLAFLENABLED = 0x8032;  // an automatic film loader is fitted
inline constexpr TW_UINT16 CAP_OLAFLFILMTYPE = 0x8033;
inline constexpr TW_UINT16 CAP_OLAFLLOADED = 0x8034;
inline constexpr TW_UINT16 CAP_OLAFLPREVIEWPHYSICALHEIGHT = 0x8035;
inline constexpr TW_UINT16 CAP_OLAFLPREVIEWPHYSICALWIDTH = 0x8036;
inline constexpr TW_UINT16 CAP_OLAFLSCANPHYSICALHEIGHT = 0x8037;
inline constexpr TW_UINT16 CAP_OLAFLSCANPHYSICALWIDTH = 0x8038;
inline constexpr TW_UINT16 CAP_OLAFLMOUNTPHYSICALHEIGHT = 0x8039;
inline constexpr TW_UINT16 CAP_OLAFLMOUNTPHYSICALWIDTH = 0x803A;
inline constexpr TW_UINT16 CAP_OLFEEDERTYPE = 0x803B;
inline constexpr TW_UINT16 CAP_OLFEEDERTHUMBNAILENABLED = 0x803C;
inline constexpr TW_UINT16 CAP_OLLIDFILMTYPE = 0x803D;
inline constexpr TW_UINT16 CAP_OLFEEDERALIGNMENT = 0x803E;
inline constexpr TW_UINT16 CAP_OLDRAFTMODESUPPORT = 0x803F;
inline constexpr TW_UINT16 CAP_OLEXPOSURELEVEL = 0x8040;
inline constexpr TW_UINT16 CAP_OLVARTOREFRESOLUTION = 0x8041;  // resolutions of film-area detection
inline constexpr TW_UINT16 CAP_OLVARTOFILMRESOLUTION = 0x8042;
inline constexpr TW_UINT16 CAP_OLKEMRI = 0x8043;  // document enhancement
inline constexpr TW_UINT16 CAP_OLBLC = 0x8044;    // backlight correction
inline constexpr TW_UINT16 CAP_OLADFSUPPORTEDMINHEIGHT = 0x8045;
inline constexpr TW_UINT16 CAP_OLADFSUPPORTEDMINWIDTH = 0x8046;
inline constexpr TW_UINT16 CAP_OLPREVIEWROTATIONCCW = 0x8047;
inline constexpr TW_UINT16 CAP_OLPDFENCRYPTION = 0x8048;
inline constexpr TW_UINT16 CAP_OLPOSSIBLEMAXFRAME = 0x8049;
inline constexpr TW_UINT16 CAP_OLCE = 0x804A;  // colour enhancement
inline constexpr TW_UINT16 CAP_OLFLATBEDALIGNMENT = 0x804B;
inline constexpr TW_UINT16 CAP_OLUIMODERESREF = 0x804C;
inline constexpr TW_UINT16 CAP_OLVBISUPPORT = 0x804D;  // the multi-pass MBC correction
inline constexpr TW_UINT16 CAP_OLOCRPARAMETERSEARCH = 0x804F;
inline constexpr TW_UINT16 CAP_OLAAS = 0x8054;  // area segmentation
inline constexpr TW_UINT16 CAP_OLSUPPRESSDEVICEERROR = 0x8057;
inline constexpr TW_UINT16 CAP_OLDDEPARAID = 0x8072;
inline constexpr TW_UINT16 CAP_OLCAPTURESCANNER = 0x8076;  // the application holds the scanner itself
inline constexpr TW_UINT16 CAP_OLQUIETMODE = 0x8077;

// Applications ask for these too; TwainBroker answers them with TWCC_BADCAP.
inline constexpr TW_UINT16 CAP_OLDOUBLEFEEDDETECTION = 0x804E;
inline constexpr TW_UINT16 CAP_OLAUTOCOLORDETECTION = 0x8051;
inline constexpr TW_UINT16 CAP_OLPUNCHHOLEREMOVAL = 0x8052;
inline constexpr TW_UINT16 CAP_OLBLANKPAGESKIP = 0x8053;
inline constexpr TW_UINT16 CAP_OLCARRIERSHEET = 0x8055;
inline constexpr TW_UINT16 CAP_OLADFMAXHEIGHT = 0x8056;
inline constexpr TW_UINT16 CAP_OLLAMPSELECTION = 0x8058;
inline constexpr TW_UINT16 CAP_OLEDGEFILL = 0x8059;
inline constexpr TW_UINT16 CAP_OLADFPLASTICCARDSUPPORT = 0x8060;
inline constexpr TW_UINT16 CAP_OLTELEVEL = 0x8061;
inline constexpr TW_UINT16 CAP_OLDROPOUTCOLOR = 0x8062;
inline constexpr TW_UINT16 CAP_OLCOLORENHANCEMENT2 = 0x8063;
inline constexpr TW_UINT16 CAP_OLHWDESKEW = 0x8064;
inline constexpr TW_UINT16 CAP_OLCOMPRESSXFER = 0x8065;
inline constexpr TW_UINT16 CAP_OLOVERSCANMARGIN = 0x8066;
inline constexpr TW_UINT16 CAP_OLBSC = 0x8067;
inline constexpr TW_UINT16 CAP_OLDUALIMAGE = 0x8068;
inline constexpr TW_UINT16 CAP_OLFEEDERLEVER = 0x8073;
inline constexpr TW_UINT16 CAP_OLPLASTICCARDORIENTATION = 0x8074;

// CAP_OLEXPOSUREMODE: where the tone tables and the colour matrix come from.
inline constexpr TW_UINT16 kExposureByCapabilities = 0, kExposurePreview = 1, kExposureByHost = 2;

// CAP_OLLUT2 and CAP_OLCOLORCORRECTION choose the tone tables and the colour matrix in the same way.
inline constexpr TW_UINT16 kCorrectionComputed = 0, kCorrectionNone = 1, kCorrectionByHost = 2;

// CAP_OLFEEDERTYPE
inline constexpr TW_UINT16 kDocumentFeeder = 0, kPhotoFeeder = 1;

// CAP_OLTPUTYPE
inline constexpr TW_UINT16 kTpuNone = 0, kTpuPlain = 1, kTpuFilmLoader = 2, kTpuLid = 3;

// In DG_CONTROL.
inline constexpr TW_UINT16 DAT_OLEVENT = 0x8004;
inline constexpr TW_UINT16 DAT_OLHARDWAREINFO = 0x8005;
inline constexpr TW_UINT16 DAT_OLPENDINGMESSAGE = 0x8009;

// In DG_IMAGE. TwainBroker does not answer the last three.
inline constexpr TW_UINT16 DAT_OLAUTOEXPOSURE = 0x8001;
inline constexpr TW_UINT16 DAT_OLRGBMATRIX = 0x8002;
inline constexpr TW_UINT16 DAT_OLCOLORSMOOTHING = 0x8003;
inline constexpr TW_UINT16 DAT_OLSKEWINFO = 0x8006;
inline constexpr TW_UINT16 DAT_OLUSMPARAM = 0x8007;
inline constexpr TW_UINT16 DAT_OLREDCORRECTIONMATRIX = 0x8008;
inline constexpr TW_UINT16 DAT_OLSETTINGFRAME = 0x800A;
inline constexpr TW_UINT16 DAT_OLUSMINFO = 0x800B;
inline constexpr TW_UINT16 DAT_OLUSMINFOEX = 0x800C;
inline constexpr TW_UINT16 DAT_OLVARTOPREVIEWINFO = 0x800D;
inline constexpr TW_UINT16 DAT_OLDETECTFILMHOLDER = 0x800E;
inline constexpr TW_UINT16 DAT_OLDETECTION = 0x800F;
inline constexpr TW_UINT16 DAT_OLCALCMARGIN = 0x8010;
inline constexpr TW_UINT16 DAT_OLSETUPEXTRACT = 0x8011;
inline constexpr TW_UINT16 DAT_OLEXTRACT = 0x8012;
inline constexpr TW_UINT16 DAT_OLAUTOLOCATE = 0x8013;
inline constexpr TW_UINT16 DAT_OLRGBCOMPOSITERATIO = 0x8014;
inline constexpr TW_UINT16 DAT_OLEDGEFILLAREA = 0x8015;
inline constexpr TW_UINT16 DAT_OLCOLORFILTER = 0x8016;
inline constexpr TW_UINT16 DAT_OLDUALIMAGEDATA = 0x8017;

inline constexpr TW_UINT16 MSG_OLKEEPCONNECTION = 0x8001;  // to the source, in TW_EVENT
inline constexpr TW_UINT16 MSG_OLDEVICEEVENT1 = 0x8002;    // the start button was pressed
inline constexpr TW_UINT16 MSG_OLPROCESSEVENT = 0x8003;    // taken like MSG_PROCESSEVENT
inline constexpr TW_UINT16 MSG_OLDEVICEEVENT2 = 0x8004;    // the second button was pressed
inline constexpr TW_UINT16 MSG_OLPAGEFITFAILED = 0x8005;   // the next feeder page could not be measured
inline constexpr TW_UINT16 MSG_OLCONTROLREQUEST = MSG_OLKEEPCONNECTION;
inline constexpr TW_UINT16 MSG_OLDEVICEEVENT = MSG_OLDEVICEEVENT1;

inline constexpr TW_UINT16 TWCC_OLDESCREENINGRESOLUTION = 0x8001;

// The one-value container of CAP_OLPROGRESS. Its item is an address (a PMProgressProc), so it is wider than
// TW_ONEVALUE's although its type says TWTY_UINT32. A plain TW_ONEVALUE can only clear the callback.
struct [[gnu::packed]] TWOL_PROGRESS {
  TW_UINT16 ItemType = TWTY_UINT32;
  TW_UINT16 Reserved = 0;
  std::uintptr_t Callback = 0;
};

struct TWOL_RGBMATRIX {
  TW_FIX32 Matrix[9];  // row by row
};

struct TWOL_HARDWAREINFO {
  TW_UINT32 ModelID;
  TW_STR32 ProductName, ModelName;  // length-prefixed
  TW_UINT32 XNativeResolution, YNativeResolution;
  TW_UINT32 MinResolution, MaxResolution, MaxResForDescreening;
  TW_UINT32 MaxLinePixels;
  TW_UINT32 FlatbedWidth, FlatbedHeight;  // areas, in pixels at MaxResolution
  TW_UINT32 ADFWidth, ADFHeight;
  TW_UINT32 TPUWidth, TPUHeight;
  TW_UINT32 BitDepths;
  TW_UINT16 DescValue;
  TW_UINT32 CommandLevel;
  TW_UINT32 InterfaceType;
  TW_BOOL Reserved1;
  TW_UINT32 Reserved2;
  TW_BOOL UIModes[4];  // modes 2, 3, 5 and 1
  TW_BOOL PrintColorAccord;
  TW_BOOL Reserved3;
  TW_BOOL FlatbedAutoLayout, FeederAutoLayout;
  TW_BOOL Halftones[5];  // any, the group of three, the group of four, the tenth, the ninth
  TW_UINT16 TableArrangement;
  TW_UINT16 OptionFlags;
  TW_UINT16 FocusKind;
  TW_INT32 FocusMin, FocusMax;
  TW_STR32 ReflectiveProfile, FilmProfile;  // zero-terminated
  TWOL_RGBMATRIX ColorMatrix[3];            // for reflective originals, positive film and colour negatives
  TWOL_RGBMATRIX RedCorrectionMatrix[3];
  char FirmwareVersion[4];
  TW_UINT8 NegativeMode, HolderCheck;
  TW_UINT16 FilmSize;
};
static_assert(sizeof(TWOL_HARDWAREINFO) == 476);

struct TWOL_AUTOEXPOSURE {
  void* Preview;  // handle of the preview's pixel map
  TW_INT16 Area[4];
  TW_UINT16 FilmKind;    // as CAP_OLFILMTYPE
  TW_BOOL GammaEncoded;  // the preview has a gamma of 1.8, not 1.0
  TW_FIX32 ScreenGamma;  // 0: CAP_OLSCREENGAMMA
  TW_UINT16 Extra;
  TW_UINT16 Reserved;
};

struct TWOL_COLORSMOOTHING {
  void* Preview;  // handle of the image's pixel map
  TW_INT32 Parameters[8];
  TW_INT32 Reserved;
};

struct TWOL_USMPARAM {
  TW_UINT16 Strength, Radius, Clipping;
};

// A run of film frames is described from its last frame down to the second; the first is the one being set up.
struct TWOL_SETTINGFRAME {
  TW_UINT16 FrameCount, Frame;
};

// The application gives the first three values.
struct TWOL_USMINFO {
  TW_UINT16 Resolution, Level, FilmType;
  TWOL_USMPARAM Param;
  TW_UINT16 ReviseBase[9];
};
static_assert(sizeof(TWOL_USMINFO) == 30);

struct TWOL_USMINFOEX {
  TWOL_USMINFO Info;
  TW_UINT32 ClipCtl, ClipRev;
  TW_UINT16 NumPairs;
  TW_UINT32 Pairs[3][2];
};
static_assert(sizeof(TWOL_USMINFOEX) == 68);

// TWOL_VARTOPREVIEWINFO::ConnectedUnit and ScannedUnit
inline constexpr TW_UINT16 kUnitFlatbed = 0, kUnitDocumentFeeder = 1, kUnitPhotoFeeder = 2, kUnitPlainTpu = 3,
                           kUnitLargeTpu = 4, kUnitFilmLoader = 5;

// TWOL_VARTOPREVIEWINFO::DocumentSource
inline constexpr TW_UINT16 kSourceReflective = 0, kSourceFilm = 1, kSourceColorNegative = 2;

struct TWOL_VARTOPREVIEWINFO {
  TW_UINT32 ModelID;
  TW_UINT16 ConnectedUnit, ScannedUnit;
  TW_UINT16 DocumentSource;
  TW_UINT16 HolderType;
  TW_UINT16 LightPath;
  TW_UINT8 AutoLayout, Reserved1;
  TW_INT32 Status;  // 0, or -1 after a failure
  TW_UINT32 Reserved2;
};
static_assert(sizeof(TWOL_VARTOPREVIEWINFO) == 24);

struct TWOL_SETUPEXTRACTIMAGE {
  TWOL_LOCATIONDATA Location;  // kind: 24 or 32 bits per pixel
  TW_UINT32 BytesPerRow;       // raised to what a row needs
  TW_UINT32 BufferSize;
  TW_INT32 Status;  // 0, or -1 after a refusal
  TW_UINT32 Reserved;
};
static_assert(sizeof(TWOL_SETUPEXTRACTIMAGE) == 56);

struct TWOL_RGBCOMPOSITERATIO {
  TW_UINT16 Red, Green, Blue;
};

// The records of the three data argument types that TwainBroker does not answer.

struct TWOL_EDGEFILLAREA {
  TW_UINT16 Mode;
  TW_FIX32 Values[6];
};
static_assert(sizeof(TWOL_EDGEFILLAREA) == 26);

struct TWOL_COLORFILTER {
  struct Entry {
    TW_UINT32 Values[4];
  };

  TW_INT32 NumEntries;
  Entry Entries[5];
};
static_assert(sizeof(TWOL_COLORFILTER) == 84);

struct TWOL_DUALIMAGEDATA {
  TW_UINT8 Kind;
  TW_UINT16 PixelType;
  TW_FIX32 Resolution;
  TW_BOOL Switches[3];
  TW_UINT16 Filter;
  TW_UINT16 Colors[2];
  TW_FIX32 Levels[3];
  TW_UINT16 EdgeFill;
  TWOL_EDGEFILLAREA EdgeFillArea;
  TWOL_COLORFILTER ColorFilter;
  TW_UINT16 Options[2];
  TW_UINT8 Reserved[256];
};
static_assert(sizeof(TWOL_DUALIMAGEDATA) == 404 && offsetof(TWOL_DUALIMAGEDATA, ColorFilter) == 60);
