// A printer that answers the maker's remote requests: its status, device information with serial numbers and
// cartridge counts, research, CSIC and ink data, its firmware version and a block of extension data. This is the
// printer's mind, without a wire: a plugged or networked printer (plugged_printer.h, printer_server.h) carries the
// bytes. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"

namespace sim {

struct Cartridge {
  std::uint8_t colour = 0;  // 1 black, 2 cyan, 3 magenta, 4 yellow
  std::uint8_t level = 0;   // percent left
};

// What the printer is and holds: the record against which a test checks what a client read.
struct PrinterRecord {
  std::string deviceId = "MFG:OLVEX;CMD:OJL,OLXPDL;MDL:Sim Printer;CLS:PRINTER;DES:Sim Printer;";
  std::uint8_t portStatus = 0x18;             // selected, no error
  std::uint8_t statusCode = 4;                // 4: idle, ready for requests
  std::string statusSerial = "SP00012345";    // status record 0x1F; empty: none
  std::string statusSerial40 = "SQ00012345";  // status record 0x40; empty: none
  std::vector<Cartridge> cartridges = {{1, 80}, {2, 64}, {3, 41}, {4, 12}};
  std::uint8_t infoVersion = 19;                       // of the device-information reply
  std::string serial = "SC00012345";                   // 10 characters, in versions 8 and above
  std::string usbId = "OLVEXSIMUSB0000001";            // 18 characters, in versions 7 and below
  std::uint8_t replacedFirst = 3, replacedSecond = 1;  // replaced-cartridge counts, versions 8 and above
  platform::Bytes extension = DefaultExtension();      // sent in chunks of 128 bytes
  std::string research = "PAGES:1234;JAMS:2;CLEANINGS:5";
  std::string csic = "CSIC:K-0815;C-0816;M-0817;Y-0818";  // empty: "nothing to tell"
  std::string firmware00 = "OVPF.1.05.A3";  // the version for parameter 00; empty: refused as not available
  std::string firmware04;                   // the same for parameter 04

  static platform::Bytes DefaultExtension();  // 300 bytes: 0, 1, 2, ... modulo 251
};

enum class PrinterFault {
  kNone,
  kSilent,          // No reply to anything on the data pipes.
  kBusy,            // The interface is claimed by another program; on TCP a connection is closed at once.
  kRefuseNA,        // Every remote request is refused as not available.
  kRefuseBusy,      // Every remote request is refused as busy.
  kShort,           // Every reply is cut to half its length.
  kOverlong,        // Every reply runs 4096 blank bytes past its end.
  kWrongHeader,     // Every reply begins with "#" in place of its first byte.
  kRecordPastBody,  // The status reply's last record is 40 bytes longer than its body.
  kUnplug,          // Gone as soon as a request has arrived: on TCP the connection drops.
  kEndless,         // On USB a reply never ends: blanks follow it for as long as they are read, in packet mode in
                    // packets that never mark the end of the message.
};

struct PrinterFaults {
  PrinterFault fault = PrinterFault::kNone;
  std::string only;  // The two letters of the one request that meets the fault; empty: all.
};

class RemotePrinter {
 public:
  explicit RemotePrinter(PrinterRecord record = {});

  PrinterRecord Record() const;
  void Update(const std::function<void(PrinterRecord&)>& change);
  void SetFaults(const PrinterFaults& faults);
  PrinterFaults Faults() const;
  // Every request that arrived, in order.
  std::vector<platform::Bytes> Requests() const;

  // How long the request is that the bytes begin with: nothing while it is not all there. A request is two letters,
  // a 16-bit little-endian count and that many parameter bytes; one that declares more than 256 is no request and
  // takes all the bytes.
  static std::optional<std::size_t> RequestLength(platform::ByteSpan bytes);

  struct Outcome {
    enum class What { kReply, kSilent, kUnplug } what = What::kSilent;
    platform::Bytes reply;
    bool endless = false;  // Blanks are to follow the reply without end.
  };
  Outcome Answer(platform::ByteSpan request);

  // The IEEE 1284 id as GET_DEVICE_ID gives it: a big-endian length that counts its own two bytes, then the id.
  platform::Bytes DeviceIdReply() const;
  std::uint8_t PortStatus() const;

 private:
  mutable std::mutex mutex_;
  PrinterRecord record_;
  PrinterFaults faults_;
  std::vector<platform::Bytes> requests_;
};

}  // namespace sim
