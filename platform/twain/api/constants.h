// The numbers of the TWAIN standard that the suite uses. Include twain.h rather than this file.
#pragma once

#include <cstdint>

using TW_UINT16 = std::uint16_t;
using TW_UINT32 = std::uint32_t;

// Data groups.
inline constexpr TW_UINT32 DG_CONTROL = 1, DG_IMAGE = 2, DG_AUDIO = 4;

// Data argument types.
inline constexpr TW_UINT16 DAT_NULL = 0x0000;
inline constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
inline constexpr TW_UINT16 DAT_EVENT = 0x0002;
// With DG_CONTROL, the source manager answers this itself when no destination is given or the
// message is MSG_OPENDS or MSG_CLOSEDS. Otherwise it goes to the open source that the destination
// names.
inline constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
// With DG_CONTROL this is the manager's own and is not passed to a source. Beyond MSG_OPENDSM and
// MSG_CLOSEDSM, its messages end in TWCC_BADPROTOCOL.
inline constexpr TW_UINT16 DAT_PARENT = 0x0004;
inline constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
inline constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
inline constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
// Ask straight after a failure. The manager keeps one condition for each application, and that
// application's next call takes it out, whatever the call is for.
inline constexpr TW_UINT16 DAT_STATUS = 0x0008;
inline constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
inline constexpr TW_UINT16 DAT_XFERGROUP = 0x000A;
// Used in both directions: the application registers with MSG_REGISTER_CALLBACK, the source calls
// back with MSG_INVOKE_CALLBACK. The manager handles both and passes neither on.
inline constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
// The types from 0x0101 on go with DG_IMAGE, those before with DG_CONTROL. Both numbers are needed
// to tell what a call is for.
inline constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
inline constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
// Repeated for each strip or tile of an image: TWRC_SUCCESS means that more follows, TWRC_XFERDONE
// that this was the last.
inline constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
// A finished image is reported as TWRC_XFERDONE, so a test for TWRC_SUCCESS alone would take it
// for a failure.
inline constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
inline constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
inline constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
inline constexpr TW_UINT16 DAT_PALETTE8 = 0x010A;

// Messages.
inline constexpr TW_UINT16 MSG_NULL = 0x0000;
inline constexpr TW_UINT16 MSG_GET = 0x0001;
inline constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
// For sources, the manager gives the first one installed and leaves a running MSG_GETNEXT listing
// as it was.
inline constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
inline constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
// Ends with TWRC_ENDOFLIST, which sets no condition code. The same answer comes when MSG_GETFIRST
// has not been sent before.
inline constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
// May answer TWRC_CHECKSTATUS when the source took a value near the one asked for, so read the
// value back then.
inline constexpr TW_UINT16 MSG_SET = 0x0006;
inline constexpr TW_UINT16 MSG_RESET = 0x0007;
// The answer is a TWON_ONEVALUE with the TWQC_ bits added up: 9 is TWQC_GET + TWQC_GETCURRENT, a
// value that can be read but not set.
inline constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
// This and MSG_CLOSEDSREQ run from the source to the application, as the Message of a callback or
// the TWMessage of a TW_EVENT.
inline constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
inline constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
// Has to come first: it gives the application the Id by which its later calls are recognised.
inline constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
// Refused with TWCC_SEQERROR while the application still has a source open.
inline constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
inline constexpr TW_UINT16 MSG_OPENDS = 0x0401;
inline constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
inline constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
inline constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
inline constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
// Goes with DAT_EVENT. TWRC_DSEVENT means that the source used the event up, TWRC_NOTDSEVENT that
// the application should handle it.
inline constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
// Goes with DAT_PENDINGXFERS and is due after each image, a cancelled one too, before the next can
// be fetched. The record then tells how many remain.
inline constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
inline constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;
inline constexpr TW_UINT16 MSG_INVOKE_CALLBACK = 0x0903;

// Return codes.
inline constexpr TW_UINT16 TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CHECKSTATUS = 2, TWRC_CANCEL = 3, TWRC_DSEVENT = 4,
                           TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6, TWRC_ENDOFLIST = 7, TWRC_INFONOTSUPPORTED = 8,
                           TWRC_DATANOTAVAILABLE = 9;

// Condition codes: the reason of the last TWRC_FAILURE, read with DAT_STATUS.
inline constexpr TW_UINT16 TWCC_SUCCESS = 0;
// A failure without a closer reason. The manager gives it when a source will not open and names no
// condition, or fails to close.
inline constexpr TW_UINT16 TWCC_BUMMER = 1;
inline constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
inline constexpr TW_UINT16 TWCC_NODS = 3;
// The manager gives this when the source is already open, no matter which application holds it.
inline constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
inline constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
inline constexpr TW_UINT16 TWCC_BADCAP = 6;
// The manager gives this for a message it does not know, and for a call without a destination that
// it does not answer itself.
inline constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
inline constexpr TW_UINT16 TWCC_BADVALUE = 10;
// The manager also reports this to a caller that has not opened it, for which it has no stored
// condition.
inline constexpr TW_UINT16 TWCC_SEQERROR = 11;
// A destination was given, but this application has no such source open.
inline constexpr TW_UINT16 TWCC_BADDEST = 12;
inline constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
inline constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
inline constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
inline constexpr TW_UINT16 TWCC_DENIED = 16;
inline constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
inline constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
inline constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
inline constexpr TW_UINT16 TWCC_PAPERJAM = 20;
inline constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
inline constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
inline constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;

// Container shapes.
inline constexpr TW_UINT16 TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5, TWON_RANGE = 6,
                           TWON_DONTCARE16 = 0xFFFF;

// Item types.
inline constexpr TW_UINT16 TWTY_INT8 = 0, TWTY_INT16 = 1, TWTY_INT32 = 2, TWTY_UINT8 = 3, TWTY_UINT16 = 4,
                           TWTY_UINT32 = 5, TWTY_BOOL = 6, TWTY_FIX32 = 7, TWTY_FRAME = 8, TWTY_STR32 = 9,
                           TWTY_STR64 = 10, TWTY_STR128 = 11, TWTY_STR255 = 12;

// Capabilities.
inline constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
inline constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
// The depths on offer depend on the pixel type, so set this before ICAP_BITDEPTH.
inline constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
// Set this before resolutions, frames and physical sizes, which are all counted in it: 300 dots
// per inch is about 118.11 per centimetre.
inline constexpr TW_UINT16 ICAP_UNITS = 0x0102;
inline constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
// Set this before the other feeder capabilities, which mean something only while the feeder is in
// use.
inline constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
inline constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
inline constexpr TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
inline constexpr TW_UINT16 CAP_EXTENDEDCAPS = 0x1006;
inline constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
inline constexpr TW_UINT16 CAP_CLEARPAGE = 0x1008;
inline constexpr TW_UINT16 CAP_FEEDPAGE = 0x1009;
inline constexpr TW_UINT16 CAP_INDICATORS = 0x100B;
inline constexpr TW_UINT16 CAP_UICONTROLLABLE = 0x100E;
inline constexpr TW_UINT16 CAP_DEVICEONLINE = 0x100F;
inline constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
// Tells what the device can do and is read only; CAP_DUPLEXENABLED switches two-sided scanning on.
inline constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
inline constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
inline constexpr TW_UINT16 CAP_FEEDERALIGNMENT = 0x102D;
inline constexpr TW_UINT16 CAP_FEEDERORDER = 0x102E;
inline constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
inline constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
inline constexpr TW_UINT16 ICAP_FILTER = 0x1106;
inline constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
inline constexpr TW_UINT16 ICAP_HALFTONES = 0x1109;
inline constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110C;
inline constexpr TW_UINT16 ICAP_LIGHTSOURCE = 0x110E;
inline constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
inline constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
inline constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
// An item is a TW_FRAME of 16 bytes, so in a TW_ONEVALUE it begins at offset 4 and ends at 20,
// past the 8 bytes of the struct. Allocate the container accordingly.
inline constexpr TW_UINT16 ICAP_FRAMES = 0x1114;
inline constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
inline constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
inline constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
inline constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
inline constexpr TW_UINT16 ICAP_BITORDER = 0x111C;
inline constexpr TW_UINT16 ICAP_LIGHTPATH = 0x111E;
inline constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111F;
inline constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
inline constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
inline constexpr TW_UINT16 ICAP_THRESHOLD = 0x1123;
// A factor as TW_FIX32, not a percentage: Whole 1 and Frac 0 leave the size alone, Whole 0 and
// Frac 32768 halve it.
inline constexpr TW_UINT16 ICAP_XSCALING = 0x1124;
inline constexpr TW_UINT16 ICAP_YSCALING = 0x1125;
// Counts the bits of a whole pixel, not of one sample: RGB with 8 bits a sample is 24.
inline constexpr TW_UINT16 ICAP_BITDEPTH = 0x112B;
inline constexpr TW_UINT16 ICAP_OVERSCAN = 0x1149;
inline constexpr TW_UINT16 ICAP_AUTOMATICDESKEW = 0x1151;
inline constexpr TW_UINT16 ICAP_AUTOMATICROTATE = 0x1152;
inline constexpr TW_UINT16 ICAP_JPEGQUALITY = 0x1153;
inline constexpr TW_UINT16 ICAP_AUTOSIZE = 0x1156;
inline constexpr TW_UINT16 ICAP_IMAGEMERGE = 0x115C;

// What MSG_QUERYSUPPORT answers.
inline constexpr TW_UINT16 TWQC_GET = 1, TWQC_SET = 2, TWQC_GETDEFAULT = 4, TWQC_GETCURRENT = 8, TWQC_RESET = 16;

// ICAP_AUTOSIZE
inline constexpr TW_UINT16 TWAS_NONE = 0, TWAS_AUTO = 1, TWAS_CURRENT = 2;

// ICAP_BITORDER
inline constexpr TW_UINT16 TWBO_LSBFIRST = 0, TWBO_MSBFIRST = 1;

// ICAP_COMPRESSION
inline constexpr TW_UINT16 TWCP_NONE = 0, TWCP_BITFIELDS = 12;

// CAP_DUPLEX
inline constexpr TW_UINT16 TWDX_NONE = 0, TWDX_1PASSDUPLEX = 1, TWDX_2PASSDUPLEX = 2;

// CAP_FEEDERALIGNMENT
inline constexpr TW_UINT16 TWFA_NONE = 0, TWFA_LEFT = 1, TWFA_CENTER = 2, TWFA_RIGHT = 3;

// ICAP_IMAGEFILEFORMAT
inline constexpr TW_UINT16 TWFF_TIFF = 0, TWFF_PICT = 1;

// CAP_FEEDERORDER
inline constexpr TW_UINT16 TWFO_FIRSTPAGEFIRST = 0, TWFO_LASTPAGEFIRST = 1;

// ICAP_FILTER
inline constexpr TW_UINT16 TWFT_RED = 0, TWFT_GREEN = 1, TWFT_BLUE = 2, TWFT_NONE = 3, TWFT_WHITE = 4, TWFT_CYAN = 5,
                           TWFT_MAGENTA = 6, TWFT_YELLOW = 7, TWFT_BLACK = 8;

// ICAP_IMAGEMERGE
inline constexpr TW_UINT16 TWIM_NONE = 0, TWIM_FRONTONTOP = 1, TWIM_FRONTONBOTTOM = 2, TWIM_FRONTONLEFT = 3,
                           TWIM_FRONTONRIGHT = 4;

// ICAP_LIGHTPATH
inline constexpr TW_UINT16 TWLP_REFLECTIVE = 0, TWLP_TRANSMISSIVE = 1;

// ICAP_LIGHTSOURCE
inline constexpr TW_UINT16 TWLS_RED = 0, TWLS_GREEN = 1, TWLS_BLUE = 2, TWLS_NONE = 3, TWLS_WHITE = 4, TWLS_UV = 5,
                           TWLS_IR = 6;

// ICAP_ORIENTATION
inline constexpr TW_UINT16 TWOR_ROT0 = 0, TWOR_ROT90 = 1, TWOR_ROT180 = 2, TWOR_ROT270 = 3;

// TW_PALETTE8::PaletteType
inline constexpr TW_UINT16 TWPA_RGB = 0, TWPA_GRAY = 1, TWPA_CMY = 2;

// ICAP_PLANARCHUNKY
inline constexpr TW_UINT16 TWPC_CHUNKY = 0, TWPC_PLANAR = 1;

// ICAP_PIXELFLAVOR: the zero pixel is the darkest, or the lightest.
inline constexpr TW_UINT16 TWPF_CHOCOLATE = 0, TWPF_VANILLA = 1;

// ICAP_PIXELTYPE
inline constexpr TW_UINT16 TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2, TWPT_PALETTE = 3, TWPT_CMY = 4, TWPT_CMYK = 5,
                           TWPT_YUV = 6, TWPT_YUVK = 7, TWPT_CIEXYZ = 8;

// ICAP_SUPPORTEDSIZES
inline constexpr TW_UINT16 TWSS_NONE = 0, TWSS_A4LETTER = 1, TWSS_B5LETTER = 2, TWSS_USLETTER = 3, TWSS_USLEGAL = 4,
                           TWSS_A5 = 5, TWSS_B4 = 6, TWSS_USLEDGER = 9, TWSS_A3 = 11, TWSS_A6 = 13, TWSS_JISB4 = 38;

// ICAP_XFERMECH
inline constexpr TW_UINT16 TWSX_NATIVE = 0, TWSX_FILE = 1, TWSX_MEMORY = 2;

// ICAP_UNITS
inline constexpr TW_UINT16 TWUN_INCHES = 0, TWUN_CENTIMETERS = 1, TWUN_PIXELS = 5;

// TW_MEMORY::Flags
inline constexpr TW_UINT32 TWMF_APPOWNS = 1, TWMF_DSMOWNS = 2, TWMF_DSOWNS = 4, TWMF_POINTER = 8, TWMF_HANDLE = 16;

// TW_VERSION
inline constexpr TW_UINT16 TWLG_USA = 13, TWCY_USA = 1;
