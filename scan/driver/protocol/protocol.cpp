/*
 * Decodes the scanner's binary replies into records, encodes the scan parameters, and translates
 * status bits into the driver's flags and error codes. Replies of fixed length arrive as spans of
 * exactly that size, whereas those to the standard commands vary in length and are checked for
 * overrun after reading. The parsers read strictly in wire order through a little-endian reader,
 * so the order of the reads is the layout. No state is kept between calls.
 */
#include "scan/driver/protocol/protocol.h"

#include "scan/driver/api/errors.h"
#include "scan/driver/api/hardware_info.h"

namespace PMDD {
namespace {

using platform::ByteReader;

ByteReader Reader(ByteSpan bytes) { return ByteReader(bytes, std::endian::little); }

// The braces matter: they guarantee that the width is read before the height, which function
// arguments would not.
Area ReadArea32(ByteReader& in) { return {in.U32(), in.U32()}; }
Area ReadArea16(ByteReader& in) { return {in.U16(), in.U16()}; }

// The sensor words are big-endian, unlike the other numbers. Bytes 08 00 must give 0x0800, which
// is A4; read the other way round they would give 0x0008, which is executive.
SizeSensors ReadSensors(ByteReader& in) { return ByteReader(in.Take(2), std::endian::big).U16(); }

template <class Record>
std::optional<Record> IfComplete(const ByteReader& in, Record record) {
  // One check after the last read covers them all, so the parsers need not test the length before
  // each field.
  return in.Overran() ? std::nullopt : std::optional(std::move(record));
}

}  // namespace

FsIdentity FsIdentity::Parse(std::span<const std::uint8_t, kBytes> reply) {
  ByteReader in = Reader(reply);
  FsIdentity identity;
  // The skipped bytes keep the later fields at their offsets: the base resolution is at 4, the
  // longest line at 16 and the capabilities at 44.
  in.Skip(4);
  identity.baseResolution = in.U32();
  in.Skip(8);
  identity.maxLinePixels = in.U32();
  identity.flatbed = ReadArea32(in);
  identity.feeder = ReadArea32(in);
  identity.film = ReadArea32(in);
  identity.capabilities = in.U8();
  const std::uint8_t more = in.U8();
  identity.detectsDocumentEnd = more & 0x01;
  identity.ejectsByItself = more & 0x04;
  identity.quietMode = more & 0x20;
  identity.product = in.Text(16);
  identity.firmware = in.Text(4);
  in.Skip(2);
  identity.secondFilm = ReadArea32(in);
  return identity;
}

FsStatus FsStatus::Parse(std::span<const std::uint8_t, kBytes> reply) {
  ByteReader in = Reader(reply);
  // Braced initializers run in order, so these must follow both the wire and the declaration order
  // of FsStatus.
  return {.main = in.U8(),
          .feeder = in.U8(),
          .film = in.U8(),
          .main2 = in.U8(),
          .holder = in.U8(),
          .feederSize = ReadSensors(in),
          .flatbedSize = ReadSensors(in),
          .secondFilm = in.U8()};
}

std::optional<FsInfoBlock> FsInfoBlock::Parse(std::span<const std::uint8_t, kBytes> reply) {
  ByteReader in = Reader(reply);
  // A first byte other than STX means that the reply is no information block, and none of its
  // counts are used.
  if (in.U8() != kStx) return std::nullopt;
  return FsInfoBlock{.status = in.U8(), .blockBytes = in.U32(), .fullBlocks = in.U32(), .lastBlockBytes = in.U32()};
}

std::uint32_t SCANPARAMSTRUCT::ParseHeight(std::span<const std::uint8_t, kBytes> reply) {
  // Five 32-bit fields come before the height in Encode, hence offset 20. A change of order there
  // must be made here too.
  return Reader(reply.subspan(20)).U32();
}

std::array<std::uint8_t, SCANPARAMSTRUCT::kBytes> SCANPARAMSTRUCT::Encode() const {
  // Zeroed at the start, so the bytes after the last field written go out as 0.
  std::array<std::uint8_t, kBytes> bytes{};
  platform::ByteWriter out(bytes, std::endian::little);
  out.U32(resolutionX).U32(resolutionY).U32(left).U32(top).U32(width).U32(height);
  out.U8(colorMode).U8(bitsPerSample).U8(unit).U8(speed).U8(blockLines);
  out.U8(gammaMode).U8(brightness).U8(colorCorrection).U8(halftone).U8(threshold).U8(segmentation);
  out.U8(sharpness).U8(mirror).U8(negativeFilm).U8(lampMode).Fill(2).U8(quietMode);
  return bytes;
}

std::optional<EscInquiry> EscInquiry::Parse(const EscReply& reply) {
  ByteReader in = Reader(reply.data);
  in.Skip(8);
  const EscInquiry inquiry{.product = std::string(in.Text(16)), .firmware = std::string(in.Text(4))};
  return IfComplete(in, inquiry);
}

std::optional<EscIdentity> EscIdentity::Parse(const EscReply& reply) {
  // Two bytes, entries of 'R' and a resolution of which the last is the base, then 'A' and the area.
  constexpr std::size_t kEntryBytes = 3;
  constexpr std::size_t kOtherBytes = 7;
  // Also keeps the unsigned subtraction below from wrapping on a short reply.
  if (reply.data.size() < kOtherBytes + kEntryBytes) return std::nullopt;
  ByteReader in = Reader(reply.data);
  // Lands just past the 'R' of the last entry. With four entries the reply has 19 bytes: (19 - 7)
  // / 3 * 3 is 12, while the last entry starts at 2 + 9 = 11.
  in.Seek((reply.data.size() - kOtherBytes) / kEntryBytes * kEntryBytes);
  EscIdentity identity{.baseResolution = in.U16()};
  in.Skip(1);
  identity.flatbed = ReadArea16(in);
  return identity.baseResolution == 0 ? std::nullopt : IfComplete(in, identity);
}

std::optional<EscStatus> EscStatus::Parse(const EscReply& reply) {
  ByteReader in = Reader(reply.data);
  EscStatus status{.header = reply.status, .main = in.U8(), .feeder = in.U8()};
  status.feederArea = ReadArea16(in);
  status.film = in.U8();
  status.filmArea = ReadArea16(in);
  status.main2 = in.U8();
  // The sensor words sit at a fixed offset, beyond the 12 bytes read so far, so a usable reply has
  // at least 24 bytes.
  in.Seek(20);
  status.feederSize = ReadSensors(in);
  status.flatbedSize = ReadSensors(in);
  return IfComplete(in, status);
}

std::optional<D1Identity> D1Identity::Parse(const EscReply& reply) {
  constexpr std::uint8_t kHighestLevel = 5;
  ByteReader in = Reader(reply.data);
  const std::int16_t resolution = in.I16();
  in.Skip(1);
  const D1Identity identity{.resolution = static_cast<std::uint32_t>(resolution), .level = in.U8(), .lineGap = in.U8()};
  // The resolution is read as signed, so a word of 0x8000 or more counts as negative and is
  // refused along with 0.
  return resolution <= 0 || identity.level > kHighestLevel ? std::nullopt : IfComplete(in, identity);
}

std::optional<EscBlockHeader> EscBlockHeader::Parse(std::span<const std::uint8_t, kBytes> reply) {
  ByteReader in = Reader(reply);
  if (in.U8() != kStx) return std::nullopt;
  return EscBlockHeader{.status = in.U8(), .lineBytes = in.U16(), .lines = in.U16()};
}

std::uint16_t FeederFlags(std::uint8_t capabilities) {
  // The feeder bit is set whatever the capabilities say, so the caller must already know that a
  // feeder is there.
  return kOptionFeeder | (capabilities & 0x20 ? kFeederPageFed : 0) | (capabilities & 0x10 ? kFeederDuplex : 0) |
         (capabilities & 0x08 ? kFeederFirstPageFirst : 0);
}

std::uint16_t FilmUnitFlags(std::uint8_t capabilities) {
  return kOptionFilmUnit | (capabilities & 0x04 ? kFilmUnitSecondArea : 0) |
         (capabilities & 0x02 ? kFilmUnitInfrared : 0);
}

std::uint32_t DocumentFeederCondition(std::uint8_t feeder) {
  // The order sets the priority. A feeder that is not enabled counts as ready whatever else it
  // reports; 0x4A, enabled with empty and cover open, reports the open cover.
  if (!(feeder & kUnitEnabled)) return kPMStatusReady;
  if (feeder & kUnitCoverOpen) return kPMStatusFeederCoverOpen;
  if (feeder & kUnitJam) return kPMStatusPaperJam;
  return feeder & kUnitEmpty ? kPMStatusPaperEmpty : kPMStatusReady;
}

std::uint32_t LidCondition(std::uint8_t main2) { return main2 & kMain2LidOpen ? kPMStatusLidOpen : kPMStatusReady; }

std::uint32_t NotReadyError(std::uint8_t main2) {
  // Both bits must be set: 0x40 or 0x80 alone still means not ready.
  return (main2 & kMain2InUse) == kMain2InUse ? kPMErrInUse : kPMErrNotReady;
}

}  // namespace PMDD
