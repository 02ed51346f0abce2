/*
 * Turns a request's bytes into the reply's bytes. Answer notes the request, settles whether the
 * set fault strikes it, picks a builder by command and number of parameters, and bends the
 * finished reply where the fault asks for it. The builders are free functions that read the record
 * while Answer holds the lock; the mutex is not recursive, so they must not call the printer's
 * locking methods.
 */
#include "sim/printer/api/remote_printer.h"

#include <algorithm>

namespace sim {
namespace {

using platform::ByteReader;
using platform::Bytes;
using platform::ByteSpan;
using platform::ByteWriter;

constexpr std::size_t kRequestHeader = 4, kMostParameters = 256;
constexpr std::string_view kReplyHead = "@BDC PS\r\n", kStatusHead = "@BDC ST2\r\n";
constexpr char kFormFeed = '\f';
constexpr std::size_t kChunk = 128;
constexpr std::size_t kOverrun = 4096, kRecordOverrun = 40;

enum StatusRecord : std::uint8_t { kStatusCode = 0x01, kInkLevels = 0x0F, kSerial = 0x1F, kSerial40 = 0x40 };

// Replies are little-endian where they carry numbers.
ByteWriter Writer() { return ByteWriter(std::endian::little); }

// The refusal of a request as not available or busy; the device-information request's carries a zero byte.
Bytes Refusal(std::string_view command, bool busy) {
  ByteWriter out = Writer();
  out.Text(command).Text(":");
  if (command == "cd") out.U8(0).Text(":");
  return out.Text(busy ? "BUSY;" : "NA;").U8(kFormFeed).Take();
}

// The version mark that ends a device-information reply: a slash and the version.
void VersionMark(ByteWriter& out, std::uint8_t version) { out.Text("/").U8(version).Text(";").U8(kFormFeed); }

// Where the version puts the serial number (or the USB id, up to version 7), and how long the reply is.
struct InfoLayout {
  // The offset and width of the serial field, then the size of the whole reply, all in bytes from
  // the reply's first.
  std::size_t field, width, length;
};
// A layout must leave room for the four-byte version mark after the field. In version 19 the
// serial fills bytes 74 to 83 and the mark 88 to 91, which makes 92.
InfoLayout LayoutOf(std::uint8_t version) {
  if (version <= 7) return {47, 18, 72};
  if (version == 17 || version == 18) return {62, 10, 80};
  if (version == 19) return {74, 10, 92};
  // Versions 8 to 16, and those above 19, come here.
  return {47, 10, 64};
}

Bytes DeviceInformation(const PrinterRecord& record) {
  const InfoLayout layout = LayoutOf(record.infoVersion);
  const bool counts = record.infoVersion >= 8;
  ByteWriter out = Writer();
  // The head, "cd:" and these two numbers fill 16 bytes, so the second number counts what follows
  // them: 76 of 92 in version 19.
  out.Text(kReplyHead).Text("cd:").U16(0).U16(static_cast<std::uint16_t>(layout.length - 16));
  // Bytes 16 and 17. Versions up to 7 have no counts and send zeros, which keeps the offsets the
  // same.
  out.U8(counts ? record.replacedFirst : 0).U8(counts ? record.replacedSecond : 0);
  out.Fill(layout.field - out.Position());
  // A short serial is filled up with blanks to the field's width.
  out.Text(record.infoVersion <= 7 ? record.usbId : record.serial, layout.width, ' ');
  out.Fill(layout.length - 4 - out.Position());
  VersionMark(out, record.infoVersion);
  return out.Take();
}

std::uint16_t ChunkCount(const PrinterRecord& record) {
  // Rounds up: 300 bytes make 3 chunks, and an empty block makes none.
  return static_cast<std::uint16_t>((record.extension.size() + kChunk - 1) / kChunk);
}

// Chunk 0 is the size of the block in chunks; chunks 1 to the size carry it.
Bytes Extension(const PrinterRecord& record, std::uint16_t chunk) {
  const std::uint16_t count = ChunkCount(record);
  ByteWriter out = Writer();
  if (chunk == 0) {
    return out.Text(kReplyHead).Text("cd:").U16(0).Text(":").U16(count).Text(";").U8(kFormFeed).Take();
  }
  if (chunk > count) return Refusal("cd", false);
  // 153 is the size of a whole chunk reply: 16 bytes up to here, 5 of "DATA:", 128 of data and 4
  // of version mark. The number sent leaves out the first 16.
  out.Text(kReplyHead).Text("cd:").U16(chunk).U16(153 - 16).Text("DATA:");
  // Chunks count from 1. Of 300 bytes, chunk 3 starts at 256 and carries 44, and 84 bytes of
  // filling keep the reply at its fixed size.
  const std::size_t from = (chunk - 1) * kChunk;
  const std::size_t length = std::min(kChunk, record.extension.size() - from);
  out.Put(ByteSpan(record.extension).subspan(from, length)).Fill(kChunk - length);
  VersionMark(out, record.infoVersion);
  return out.Take();
}

Bytes Framed(std::string_view command, ByteSpan body) {
  return Writer().Text(kReplyHead).Text(command).Text(":").Put(body).Text(";").U8(kFormFeed).Take();
}

Bytes Ink(const PrinterRecord& record, std::uint8_t position) {
  ByteWriter body = Writer();
  // Position 0 asks for all cartridges: a zero, their number, then colour and level of each, as in
  // 0, 4, 1, 80, 2, 64 and so on. Other positions count from 1.
  if (position == 0) {
    body.U8(0).U8(static_cast<std::uint8_t>(record.cartridges.size()));
    for (const Cartridge& cartridge : record.cartridges) body.U8(cartridge.colour).U8(cartridge.level);
  } else if (position <= record.cartridges.size()) {
    const Cartridge& cartridge = record.cartridges[position - 1];
    body.U8(position).U8(cartridge.colour).U8(cartridge.level);
  } else {
    return Refusal("ii", false);
  }
  return Framed("ii", body.Written());
}

Bytes Firmware(const PrinterRecord& record, std::uint8_t parameter) {
  const std::string& version = parameter == 0 ? record.firmware00 : record.firmware04;
  // A parameter other than 0 picked firmware04 above, but only 4 may have it. With the default
  // record even 4 is refused, as that version is empty.
  if (version.empty() || (parameter != 0 && parameter != 4)) return Refusal("vi", false);
  return Writer().Text(parameter == 0 ? "vi:00:" : "vi:04:").Text(version).Text(";").U8(kFormFeed).Take();
}

Bytes Status(const PrinterRecord& record, bool recordPastBody) {
  ByteWriter body = Writer();
  body.U8(kStatusCode).U8(1).U8(record.statusCode);
  // Where the latest record begins, here the ink record about to be written; it moves on with each
  // serial number that is added.
  std::size_t last = body.Position();
  // A record is a type, a length and its data, so the length is two bytes for each cartridge.
  body.U8(kInkLevels).U8(static_cast<std::uint8_t>(2 * record.cartridges.size()));
  for (const Cartridge& cartridge : record.cartridges) body.U8(cartridge.colour).U8(cartridge.level);
  for (const auto& [type, text] : {std::pair{kSerial, &record.statusSerial}, {kSerial40, &record.statusSerial40}}) {
    if (text->empty()) continue;
    last = body.Position();
    body.U8(type).U8(static_cast<std::uint8_t>(text->size())).Text(*text);
  }
  Bytes records = body.Take();
  // Raises only the record's own length byte, while the body's size below stays true. By default
  // the last record's 10 becomes 50, which points 40 bytes past the end.
  if (recordPastBody) records[last + 1] = static_cast<std::uint8_t>(records[last + 1] + kRecordOverrun);
  return Writer().Text(kStatusHead).U16(static_cast<std::uint16_t>(records.size())).Put(records).Take();
}

// GET_DEVICE_ID's length counts itself, and is big-endian as the printer class has it.
Bytes IdReply(const PrinterRecord& record) {
  return ByteWriter().U16(static_cast<std::uint16_t>(record.deviceId.size() + 2)).Text(record.deviceId).Take();
}

// The commands that the refusing faults strike, and that are refused when their parameters do not
// fit. "st", "di" and "ps" are outside this list and are answered even then.
bool IsRemoteRequest(std::string_view command) {
  return command == "cd" || command == "rp" || command == "ia" || command == "ii" || command == "vi";
}

}  // namespace

Bytes PrinterRecord::DefaultExtension() {
  Bytes bytes(300);
  // 251 does not divide the chunk size, so chunks begin with different bytes (0, 128 and 5) and a
  // swapped chunk shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

RemotePrinter::RemotePrinter(PrinterRecord record) : record_(std::move(record)) {}

PrinterRecord RemotePrinter::Record() const {
  const std::lock_guard lock(mutex_);
  return record_;
}

void RemotePrinter::Update(const std::function<void(PrinterRecord&)>& change) {
  const std::lock_guard lock(mutex_);
  // Runs with the lock held, so the change must not call this printer's own methods, or it would
  // lock the mutex twice.
  change(record_);
}

void RemotePrinter::SetFaults(const PrinterFaults& faults) {
  const std::lock_guard lock(mutex_);
  faults_ = faults;
}

PrinterFaults RemotePrinter::Faults() const {
  const std::lock_guard lock(mutex_);
  return faults_;
}

std::vector<Bytes> RemotePrinter::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<std::size_t> RemotePrinter::RequestLength(ByteSpan bytes) {
  if (bytes.size() < kRequestHeader) return std::nullopt;
  const std::size_t count = ByteReader(bytes.subspan(2), std::endian::little).U16();
  // Taking all the bytes means at least four, so a caller that removes this length from its buffer
  // makes headway.
  if (count > kMostParameters) return bytes.size();
  // 'c', 'd', 1, 0 is still short: a count of 1 needs five bytes.
  if (bytes.size() < kRequestHeader + count) return std::nullopt;
  return kRequestHeader + count;
}

RemotePrinter::Outcome RemotePrinter::Answer(ByteSpan request) {
  const std::lock_guard lock(mutex_);
  // Noted before any fault is looked at, so requests left silent or refused are on record too.
  requests_.emplace_back(request.begin(), request.end());
  ByteReader in(request, std::endian::little);
  const std::string command(in.Text(2));
  ByteReader parameters = in.Sub(in.U16());
  const bool struck = faults_.only.empty() || faults_.only == command;
  const PrinterFault fault = struck ? faults_.fault : PrinterFault::kNone;
  // An empty outcome means silence, since kSilent is the default of what.
  if (fault == PrinterFault::kSilent) return {};
  if (fault == PrinterFault::kUnplug) return {Outcome::What::kUnplug};

  Bytes reply;
  if (IsRemoteRequest(command) && (fault == PrinterFault::kRefuseNA || fault == PrinterFault::kRefuseBusy)) {
    reply = Refusal(command, fault == PrinterFault::kRefuseBusy);
  } else if (command == "cd" && parameters.Remaining() == 1) {
    // The number of parameters tells the two "cd" requests apart: one byte of 0 asks for device
    // information, two bytes name a chunk of extension data.
    reply = parameters.U8() == 0 ? DeviceInformation(record_) : Refusal("cd", false);
  } else if (command == "cd" && parameters.Remaining() == 2) {
    reply = Extension(record_, parameters.U16());
  } else if (command == "rp") {
    reply = Framed("rp", platform::AsBytes(record_.research));
  } else if (command == "ia") {
    // With nothing to tell, the reply also lacks the usual head.
    reply = record_.csic.empty() ? Writer().Text("ia:;").U8(kFormFeed).Take()
                                 : Framed("ia", platform::AsBytes(record_.csic));
  } else if (command == "ii" && parameters.Remaining() == 2) {
    // The first parameter is skipped; the second is the position.
    parameters.U8();
    reply = Ink(record_, parameters.U8());
  } else if (command == "vi" && parameters.Remaining() == 1) {
    reply = Firmware(record_, parameters.U8());
  } else if (command == "st") {
    reply = Status(record_, fault == PrinterFault::kRecordPastBody);
  } else if (command == "di") {
    reply = IdReply(record_);
  } else if (command == "ps") {
    reply = {record_.portStatus};
  } else if (IsRemoteRequest(command)) {
    // Reached by "cd", "ii" and "vi" with a number of parameters that no branch above takes.
    reply = Refusal(command, false);
  } else {
    return {};  // Not a request of this printer's: it says nothing.
  }

  // Only the faults that reshape a finished reply act here. Each branch above leaves at least one
  // byte, which front() needs. Cut short, 92 bytes become 46, and the single byte of "ps" becomes
  // an empty reply.
  switch (fault) {
    case PrinterFault::kShort: reply.resize(reply.size() / 2); break;
    case PrinterFault::kOverlong: reply.insert(reply.end(), kOverrun, ' '); break;
    case PrinterFault::kWrongHeader: reply.front() = '#'; break;
    default: break;
  }
  return {Outcome::What::kReply, std::move(reply), fault == PrinterFault::kEndless};
}

// Apart from Answer: faults do not touch it, and it is not noted among the requests.
Bytes RemotePrinter::DeviceIdReply() const {
  const std::lock_guard lock(mutex_);
  return IdReply(record_);
}

std::uint8_t RemotePrinter::PortStatus() const {
  const std::lock_guard lock(mutex_);
  return record_.portStatus;
}

}  // namespace sim
