// PrinterLink's printer-access facade, the one class through which other programs use PrinterLink. It searches for
// printers with a print queue and for network printers and scanners without one, keeps the results, reads data
// blocks from one printer by its device address, and decodes serials, USB ids, versions and sizes out of them.
//
// A client loads PrinterLink.framework, creates the facade through its entry with the framework's folder (or its
// Resources folder) and becomes its delegate. Searches run asynchronously; data reads block the caller's thread.
// Nothing here throws: a missing printer, a malformed or refused reply give an empty result.
#pragma once

#include <atomic>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/property_list.h"

namespace printer::link {

using platform::Bytes;
using platform::PropertyList;

inline constexpr char kFrameworkName[] = "PrinterLink.framework";
inline constexpr char kControllerClassName[] = "OlvexPrinterAccessController";

// Search results, sent on the thread that started the search (the plug-in answers on its run loop), and only to a
// delegate that overrides them.
class PrinterAccessDelegate {
 public:
  virtual ~PrinterAccessDelegate() = default;
  virtual void DidLoadPrinterList() {}
  // Sent twice for one search; the second time the scanner list is unchanged.
  virtual void DidLoadNoConfPrinterList() {}
};

// The start codes of a search, beside the plug-in's own statuses.
enum : int {
  kSearchStarted = 0,
  kSearchRunning = -1,    // one of this facade is running; also: no port-list object
  kSearchNoPlugin = -10,  // no plug-in path, or (configured search) no invitation list
};

class OlvexPrinterAccessController {
 public:
  virtual ~OlvexPrinterAccessController() = default;

  // ---- Delegate ----
  // Keeps a non-null delegate; null is ignored. The delegate is not owned.
  virtual void SetDelegate(PrinterAccessDelegate* delegate) = 0;
  virtual PrinterAccessDelegate* Delegate() const = 0;

  // ---- Searches ----
  // 0 when the search started, -1 while one of this facade runs (nothing else happens then), else the code of the
  // failed start. The result replaces the lists below and reaches the delegate.
  virtual int LoadPrinterInformation() = 0;
  // The same with search flags 13 for printer type 2 (else 9); the invitation list may be missing; the two texts
  // are not used.
  virtual int LoadPrinterInformation(unsigned int printerType, const std::string& printerModel,
                                     const std::string& printerName) = 0;
  virtual int LoadNoConfigPrinterList() = 0;
  virtual bool IsPrinterConnecting() const = 0;

  // Arrays of information dictionaries: configured printers ("InfoPrinterName", "InfoAddress", "InfoD4CDReply",
  // "InfoInvitationKind", and whatever else the plug-in adds); printers without a queue ("InfoPrinterName",
  // "InfoAddress", "InfoDeviceID"); scanners without a queue ("InfoScannerName", "InfoMACAddress",
  // "InfoTargetName"). Absent when the last search found none; the scanner list only changes when a search
  // reports scanners.
  virtual std::optional<PropertyList> PrinterList() = 0;
  virtual std::optional<PropertyList> NoConfPrinterList() = 0;
  virtual std::optional<PropertyList> NoConfScannerList() = 0;
  // The printer list is only replaced by a non-empty one; the other two by anything different. Null is nil.
  virtual void SetPrinterList(const PropertyList* list) = 0;
  virtual void SetNoConfPrinterList(const PropertyList* list) = 0;
  virtual void SetNoConfScannerList(const PropertyList* list) = 0;
  // The non-empty "InfoPrinterName" values of the printer list; absent when the list is empty.
  virtual std::optional<std::vector<std::string>> DeviceIDList() = 0;
  // A copy of the first entry whose name matches the device ID once the maker's words are removed from both.
  virtual std::optional<PropertyList> PrinterInformationDictionary(const std::string& deviceId) = 0;

  // ---- One printer of the list, by device ID ----
  // The serial from its "cd" reply, else from its status reply (record 0x1F).
  virtual std::optional<std::string> PrinterSerial(const std::string& deviceId) = 0;
  virtual std::optional<std::string> PrinterSerialFromD4Reply(const std::string& deviceId) = 0;
  virtual std::optional<std::string> PrinterUsbIdFromD4Reply(const std::string& deviceId) = 0;
  virtual std::optional<std::string> PrinterSerialFromStatusReply(const std::string& deviceId) = 0;
  // Its invitation kind: a true number, or hexadecimal text whose last digit has bit 0 set.
  virtual bool IsInvitationKind(const std::string& deviceId) = 0;
  // Its invitation kind is text whose second-to-last digit has bit 0 set.
  virtual bool IsDriverLogForInvitationKind(const std::string& deviceId) = 0;
  // Its channel opens in packet mode.
  virtual bool IsPacketTypeOVD4(const std::string& deviceId) = 0;

  // ---- By reply or address (the address is ignored where a reply is given) ----
  virtual std::optional<std::string> PrinterSerialFromD4Reply(const Bytes& block, const Bytes& address) = 0;
  virtual std::optional<std::string> PrinterUsbIdFromD4Reply(const Bytes& block, const Bytes& address) = 0;
  virtual std::optional<std::string> PrinterSerialFromStatusReplyFromAddress(const Bytes& address) = 0;
  virtual std::optional<std::string> PrinterSerialFromStatusReply40HeaderFromAddress(const Bytes& address) = 0;
  // Bytes 16 and 17 of a "cd" reply of version 8 or later, added as far as the reply reaches.
  virtual std::optional<int> ReplacedCartridgeNumber(const Bytes& block) = 0;
  virtual std::optional<std::string> ServerSendDeviceID(const std::string& deviceId) = 0;
  // `text` with every occurrence of `separator` removed; absent when either is empty.
  virtual std::optional<std::string> CutStringFromString(const std::string& text, const std::string& separator) = 0;
  virtual bool IsDriverLogSupportInvitationKind(const std::string& kind) = 0;

  // ---- Reads from one printer (each opens and closes its own connection) ----
  // The "cd" reply, when it is an accepted one.
  virtual std::optional<Bytes> AppletDataWithAddress(const Bytes& address) = 0;
  // The raw "rp" reply.
  virtual std::optional<Bytes> KuriloDataWithAddress(const Bytes& address) = 0;
  // The 256-byte status buffer.
  virtual std::optional<Bytes> StatusReplyDataWithAddress(const Bytes& address) = 0;
  // The raw "ia" reply, unless it is a refusal.
  virtual std::optional<Bytes> CsicDataWithAddress(const Bytes& address) = 0;
  // One "ii" reply per cartridge position 1..count, or for count 0 the one reply at position 0; absent as soon as
  // one request fails or answers nothing.
  virtual std::optional<std::vector<Bytes>> IiDataWithAddress(const Bytes& address, std::uint8_t count) = 0;
  // The extension block: its size, then that many 128-byte chunks.
  virtual std::optional<Bytes> AppletExtensionDataWithAddress(const Bytes& address) = 0;
  // The chunks 1..size joined into `data`; a status code.
  virtual int AppletExtensionDataWithAddress(const Bytes& address, std::int16_t size, Bytes* data) = 0;
  // One "cd" request with two parameter bytes; a status code, the reply in `data`.
  virtual int SendCommand(const Bytes& address, Bytes* data, std::int8_t low, std::int8_t high) = 0;
  // The raw "vi" reply: parameter type 0 asks with parameter 00, any other with 04.
  virtual std::optional<Bytes> PrinterFirmwareVersion(const Bytes& address, int parameterType) = 0;
  // A network scanner's firmware version, read over SNMP. A cancel flag, when given and raised from another thread,
  // ends the walk of the scanner's table before its next request.
  virtual std::optional<std::string> CopyScannerFirmwareVersionFromIpAddress(const std::string& address,
                                                                             const std::atomic<bool>* cancel) = 0;

  // ---- Decoders ----
  // Copies of the entries with a non-empty "InfoPrinterName"; absent for an empty list.
  virtual std::optional<PropertyList> EConvertPrinterData(const PropertyList& list) = 0;
  // The text with the maker's words removed; absent for empty text.
  virtual std::optional<std::string> EConvertDeviceID(const std::string& deviceId) = 0;
  virtual bool EIsD4DataCorrect(const Bytes& block) = 0;
  // The 128-byte chunk of a reply to an extension request.
  virtual std::optional<Bytes> EExtensionDataFromD4Reply(const Bytes& block) = 0;
  // The size bytes of an extension-size reply; 0, or -1 for a malformed reply.
  virtual int EExtensionCdDataSize(const Bytes& block, std::uint8_t* low, std::uint8_t* high) = 0;
  // An invitation kind (a number or hexadecimal text): the serial or USB ID can be read.
  virtual bool ECanGetSerialOrUSBID(const PropertyList& kind) = 0;
  // The version mark of a "cd" reply, 7 without one.
  virtual int ED4DataVersion(const Bytes& block) = 0;
  // The data of the first status record of type `header`, read from the printer at `address`, as ASCII.
  virtual std::optional<std::string> EStringFromStatusReply(const Bytes& address, std::uint8_t header) = 0;
  virtual std::optional<std::string> ESerialFromStatusReplyData(const Bytes& address) = 0;
  virtual std::optional<std::string> ESerialFromStatusReplyData40(const Bytes& address) = 0;
  virtual std::optional<std::string> EUsbIdFromD4Data(const Bytes& block, const Bytes& address) = 0;
  virtual std::optional<std::string> ESerialFromD4Data(const Bytes& block, const Bytes& address) = 0;
};

// The framework's entries: a new facade for the framework's folder or its Resources folder (null: the framework's
// own), null when no printer I/O plug-in can be chosen; and its end.
using CreateController = OlvexPrinterAccessController*(const char* frameworkPath);
using DestroyController = void(OlvexPrinterAccessController* controller);
inline constexpr char kCreateControllerEntry[] = "OlvexPrinterAccessController_Create";
inline constexpr char kDestroyControllerEntry[] = "OlvexPrinterAccessController_Destroy";

// A simple loader for clients that want the connected printers by notification: it owns a facade on the
// framework's own plug-in copy, and when its search ends posts kPrinterInformationDidEndNotification on the default
// notification centre, the loader as sender. The user info holds "error" ({"domain": kPrinterInformationErrorDomain,
// "code": 0, or -11 for an empty list}) and, when there is any, "informationArray": one {"ModelName", "IDKey",
// "IDType"} per printer with a name, "IDKey" and "IDType" ("Serial" or "USBID") only when an identifier was read.
inline constexpr char kPrinterInformationDidEndNotification[] = "com.olvex.loadPrinterInformationDidEnd";
inline constexpr char kPrinterInformationErrorDomain[] = "com.olvex.printerInformationAccess";
// The framework also exports the notification's name as data, a zero-ended text, for clients that look it up by
// name rather than include this header; and an error number, 0, that it never changes.
inline constexpr char kDidEndNotificationExport[] = "PrinterInformationAccess_PrinterAccessDidEndNotification";
inline constexpr char kInformationErrorExport[] = "PrinterInformationAccessError";
using InformationErrorValue = std::int32_t;
inline constexpr int kPrinterInformationEmpty = -11;
inline constexpr int kPrinterInformationBusy = -12;

class PrinterInformationAccess {
 public:
  virtual ~PrinterInformationAccess() = default;
  // -12 while a search runs, else the facade's start code.
  virtual int LoadPrinterInformation() = 0;
  // The entries of the last finished search.
  virtual std::optional<PropertyList> PrinterInformation() = 0;
  virtual bool IsPrinterConnecting() = 0;
};

inline constexpr char kInformationAccessClassName[] = "PrinterInformationAccess";
using CreateInformationAccess = PrinterInformationAccess*();
using DestroyInformationAccess = void(PrinterInformationAccess* access);
inline constexpr char kCreateInformationAccessEntry[] = "PrinterInformationAccess_Create";
inline constexpr char kDestroyInformationAccessEntry[] = "PrinterInformationAccess_Destroy";

// The framework's plain functions: a tick counter of sixtieths of a second, the system version as one number
// (major × 10000 + minor × 100 + third), whether a file exists at a path, and the property list of a file (false
// when there is none; the list is the caller's).
inline constexpr char kTickCountEntry[] = "XTickCount";
inline constexpr char kOSVersionEntry[] = "OSVersion";
inline constexpr char kIsExistFileEntry[] = "IsExistFilePathWithCFString";
inline constexpr char kCreatePropertyListEntry[] = "CreatePropertyListWithCFString";
using TickCountFunction = std::uint32_t();
using OSVersionFunction = std::int32_t();
using IsExistFileFunction = bool(const std::string* path);
using CreatePropertyListFunction = bool(const std::string* path, PropertyList* list);

}  // namespace printer::link
