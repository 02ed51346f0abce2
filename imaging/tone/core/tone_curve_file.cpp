/*
 * Moves the user's tone curves between memory and a resource file, one fixed-size record per
 * curve. Loading opens the file, reads the records of the curve type and admits to the list those
 * that pass the checks on size, name, points and indexes; saving builds the full set of records
 * first and replaces the old set in one call. The record reader and writer work in the machine's
 * byte order, and the swap routines turn a record between that and the stored order. Opening makes
 * the file the current resource file, so load and save take a guard beforehand and close the file
 * themselves.
 */
#include "imaging/tone/core/tone_curve_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/core/tone_curve.h"
#include "platform/core/api/files.h"

namespace tone {
namespace {

constexpr std::size_t kNameSize = 36;
constexpr std::size_t kNameLimit = 33;  // 32 bytes of name and its zero
// A table takes 132 bytes: a 2-byte count, 2 bytes of padding and 16 points of 8 bytes. The master
// table thus runs from 36 to 168, where its index sits, and the red one starts at 172. Changing
// the point limit or the name size moves all of these offsets.
constexpr std::size_t kTableOffsets[] = {36, 172, 304, 436};
// The master index follows its own table; the other three stand together after the blue table,
// which ends at 436 + 132 = 568. The reserved value at 580 is not swapped.
constexpr std::size_t kIndexOffsets[] = {168, 568, 572, 576};
constexpr int kMaxPoints = 16;
// A file of saved curves: a few records of some hundred bytes each.
constexpr std::uint64_t kCurveFileMostBytes = 1 << 20;

// Reverses in place whatever the machine's order, so a second call restores the first state.
void SwapAt(std::uint8_t* bytes, std::size_t offset, std::size_t width) {
  std::reverse(bytes + offset, bytes + offset + width);
}

void SwapTable(std::uint8_t* bytes, std::size_t offset) {
  SwapAt(bytes, offset, 2);
  // Swaps all 32 coordinates, used or not, so the count never has to be read while its byte order
  // is in doubt. The last one starts at offset + 128 and ends with the table.
  for (std::size_t value = 0; value < 2 * kMaxPoints; ++value) SwapAt(bytes, offset + 4 + 4 * value, 4);
}

// Reads the whole table before judging it, so the reader stands at the next field even when the
// table is refused.
std::optional<Glimra3_TONE> ReadTable(platform::ByteReader& in) {
  Glimra3_TONE table{};
  table.nCount = in.I16();
  in.Skip(2);
  // A braced list is evaluated from left to right, which guarantees that x is read before y.
  for (tagPOINT& point : table.Point) point = {in.I32(), in.I32()};
  if (table.nCount < 2 || table.nCount > kMaxPoints) return std::nullopt;
  for (int i = 0; i < table.nCount; ++i) {
    const tagPOINT& point = table.Point[i];
    if (point.x < 0 || point.x > 255 || point.y < 0 || point.y > 255) return std::nullopt;
    // x must rise strictly, because a spline divides by the gap between neighbouring x values.
    // Points at x = 0, 128, 128 are refused at the third.
    if (i > 0 && point.x <= table.Point[i - 1].x) return std::nullopt;
  }
  return table;
}

// Writes all 16 slots whatever the count, since the fields behind the table have fixed offsets.
void WriteTable(platform::ByteWriter& out, const Glimra3_TONE& table) {
  out.I16(table.nCount).Fill(2);
  for (const tagPOINT& point : table.Point) out.I32(point.x).I32(point.y);
}

// The bits go through the unsigned type and back, so the sign plays no part in the swap: 16
// (0x0010) becomes 4096 (0x1000) and returns to 16.
std::int16_t Swapped(std::int16_t value) {
  return static_cast<std::int16_t>(__builtin_bswap16(static_cast<std::uint16_t>(value)));
}
std::int32_t Swapped(std::int32_t value) {
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
}

// -1 is allowed beside the real points: a table of 3 points accepts -1 to 2.
bool IndexFits(std::int32_t index, const Glimra3_TONE& table) { return index >= -1 && index < table.nCount; }

// Folds a failed open into kNoResFile, so the caller has one value to test.
platform::ResFileRef OpenedOrNone(const platform::Result<platform::ResFileRef>& opened) {
  return opened ? *opened : platform::kNoResFile;
}

}  // namespace

// The direction argument is ignored because the swap is its own inverse. A longer buffer is
// accepted, with nothing past the fixed record touched, and the name needs no swap as it is single
// bytes.
OSStatus OLFlipToneCurvePrefRecord(OSType, OSType, std::int16_t, void* data, std::size_t size, bool, void*) {
  if (!data) return platform::kBadParameter;
  if (size < kToneCurveRecordSize) return kDataTooShort;
  auto* bytes = static_cast<std::uint8_t*>(data);
  for (const std::size_t table : kTableOffsets) SwapTable(bytes, table);
  for (const std::size_t index : kIndexOffsets) SwapAt(bytes, index, 4);
  return 0;
}

OSStatus IMByteSwap_Glimra3_TONE(Glimra3_TONE* tone) {
  if (!tone) return platform::kBadParameter;
  tone->nCount = Swapped(tone->nCount);
  // Runs over the array and not up to nCount, which may be in either byte order at this point.
  for (tagPOINT& point : tone->Point) point = tagPOINT{Swapped(point.x), Swapped(point.y)};
  return 0;
}

// Does for the struct what the flipper does for raw bytes, and likewise leaves the name and the
// reserved value alone.
OSStatus IMByteSwap_ToneCurveInfo(ToneCurveInfo* info) {
  if (!info) return platform::kBadParameter;
  for (Glimra3_TONE* table : {&info->Master, &info->Red, &info->Green, &info->Blue}) IMByteSwap_Glimra3_TONE(table);
  for (std::int32_t* index : {&info->lMasterIndex, &info->lRedIndex, &info->lGreenIndex, &info->lBlueIndex})
    *index = Swapped(*index);
  return 0;
}

// ReadToneCurveRecord and WriteToneCurveRecord do no swapping, so the stored byte order depends on
// this registration coming before the file is used.
OSErr InstallUIPlugInFlippers() {
  platform::InstallFlipper(kToneCurveType, OLFlipToneCurvePrefRecord);
  return platform::kNoErr;
}

std::optional<ToneCurveInfo> ReadToneCurveRecord(platform::ByteSpan bytes) {
  if (bytes.size() != kToneCurveRecordSize) return std::nullopt;
  platform::ByteReader in(bytes, std::endian::native);
  ToneCurveInfo info{};
  const platform::ByteSpan name = in.Take(kNameSize);
  // The zero must fall within the first 33 bytes, so a name has at most 32 and szName can be used
  // as a C string. The size check above makes this search stay within the record.
  if (std::find(name.begin(), name.begin() + kNameLimit, 0) == name.begin() + kNameLimit) return std::nullopt;
  std::copy(name.begin(), name.end(), info.szName);
  const std::optional<Glimra3_TONE> master = ReadTable(in);
  info.lMasterIndex = in.I32();
  const std::optional<Glimra3_TONE> red = ReadTable(in);
  const std::optional<Glimra3_TONE> green = ReadTable(in);
  const std::optional<Glimra3_TONE> blue = ReadTable(in);
  info.lRedIndex = in.I32();
  info.lGreenIndex = in.I32();
  info.lBlueIndex = in.I32();
  info.lReserved = in.I32();
  // One test covers all the reads, so a short or refused table cannot let a half-filled curve out.
  if (in.Overran() || !master || !red || !green || !blue) return std::nullopt;
  info.Master = *master;
  info.Red = *red;
  info.Green = *green;
  info.Blue = *blue;
  // The indexes are checked last because their upper limit is the count of a table already found
  // valid.
  if (!IndexFits(info.lMasterIndex, info.Master) || !IndexFits(info.lRedIndex, info.Red) ||
      !IndexFits(info.lGreenIndex, info.Green) || !IndexFits(info.lBlueIndex, info.Blue)) {
    return std::nullopt;
  }
  return info;
}

// Must keep the field order of ReadToneCurveRecord. The sum is 36 for the name, 4 x 132 for the
// tables and 5 x 4 for the indexes and reserved value: 584 bytes, the one size the reader accepts.
platform::Bytes WriteToneCurveRecord(const ToneCurveInfo& info) {
  platform::ByteWriter out(std::endian::native);
  out.Put({reinterpret_cast<const std::uint8_t*>(info.szName), kNameSize});
  WriteTable(out, info.Master);
  out.I32(info.lMasterIndex);
  WriteTable(out, info.Red);
  WriteTable(out, info.Green);
  WriteTable(out, info.Blue);
  out.I32(info.lRedIndex).I32(info.lGreenIndex).I32(info.lBlueIndex).I32(info.lReserved);
  const platform::ByteSpan written = out.Written();
  return {written.begin(), written.end()};
}

OSErr OpenPreferencesFileToRead(platform::ResFileRef* pRefNum, const FSSpec& spec) {
  const platform::Result<platform::ResFileRef> opened = platform::OpenResFile(spec, kCurveFileMostBytes);
  *pRefNum = OpenedOrNone(opened);
  // Success does not mean an open file: for a missing or empty one the result is kNoErr with
  // kNoResFile, so callers must test the reference.
  if (*pRefNum == platform::kNoResFile) {
    // A missing file, or one that holds no resources, simply holds no curves.
    const OSErr error = opened.error;
    if (error == platform::kFileNotFound || error == platform::kResFileNotOpen || error == platform::kEndOfFile ||
        error == platform::kDamagedFile) {
      return platform::kNoErr;
    }
    return error;
  }
  platform::UseResFile(*pRefNum);
  return platform::kNoErr;
}

OSErr OpenPreferencesFileToWrite(platform::ResFileRef* pRefNum, const FSSpec& spec) {
  *pRefNum = platform::kNoResFile;
  // A file that may not be written stays as it is, though its folder would let a new one take its place.
  if (platform::Exists(spec)) {
    // Opened for writing merely as a test; the handle is gone before the resource file is opened
    // below.
    if (const auto writable = platform::File::Open(spec, platform::OpenMode::kReadWrite); !writable) {
      return writable.error;
    }
  }
  platform::Result<platform::ResFileRef> opened = platform::OpenResFile(spec, kCurveFileMostBytes);
  OSErr error = opened.error;
  // A file that is there but holds no resource map is made anew.
  if (error == platform::kDamagedFile || error == platform::kEndOfFile) platform::DeleteItem(spec);
  if (!opened || *opened == platform::kNoResFile) {
    if (const OSErr created = CreatePrefsFile(spec)) {
      *pRefNum = platform::kNoResFile;
      return created;
    }
    opened = platform::OpenResFile(spec, kCurveFileMostBytes);
    error = opened.error;
    if (!opened || *opened == platform::kNoResFile) {
      *pRefNum = platform::kNoResFile;
      // An open that gave neither a file nor an error is reported as not found, so the caller does
      // not take it for success.
      return error ? error : platform::kFileNotFound;
    }
  }
  *pRefNum = *opened;
  platform::UseResFile(*pRefNum);
  return error;
}

OSErr CreatePrefsFile(const FSSpec& spec) {
  const OSErr error = platform::CreateResFile(spec, kPrefsCreator, kPrefsFileType);
  // A file that already exists is good enough here, as the caller opens it next.
  return error == platform::kDuplicateName ? platform::kNoErr : error;
}

int CToneCurve::LoadUserToneCurve() {
  m_bUserDefineSaved = 0;
  const std::string userDefined = LoadString(1101);
  FSSpec spec{};
  if (!g_lpPlugInData || !g_lpPlugInData->GetUserPath(&spec)) return 0;
  const platform::ResFileGuard keepCurrent;
  platform::ResFileRef file = platform::kNoResFile;
  OpenPreferencesFileToRead(&file, spec);
  // Cleared only once a path is known: without one the list stays as it was, while a missing file
  // leaves it empty.
  m_UserList.Clear();
  if (file == platform::kNoResFile) return 0;
  const std::vector<platform::Resource> records = platform::ReadResources(file, kToneCurveType);
  for (const platform::Resource& record : records) {
    // A record that is not one whole, sound curve is passed over; the others stay usable.
    if (std::optional<ToneCurveInfo> info = ReadToneCurveRecord(record.data))
      m_UserList.Add(std::make_unique<ToneCurveInfo>(*info));
  }
  // The search has to follow the loop, since it looks for the name among curves just loaded.
  if (!records.empty() && FindToneCurve(userDefined.c_str()) >= 0) m_bUserDefineSaved = 1;
  platform::CloseResFile(file);
  return 0;
}

int CToneCurve::SaveUserToneCurve() {
  const std::string userDefined = LoadString(1101);
  FSSpec spec{};
  if (!g_lpPlugInData || !g_lpPlugInData->GetUserPath(&spec)) return 0;
  const platform::ResFileGuard keepCurrent;
  platform::ResFileRef file = platform::kNoResFile;
  const OSErr opened = OpenPreferencesFileToWrite(&file, spec);
  if (opened != platform::kNoErr || file == platform::kNoResFile) {
    // The file can be open although an error came back, so it is closed on this path too.
    if (file != platform::kNoResFile) platform::CloseResFile(file);
    return 0;
  }
  // The whole set goes to disk in one save, so that a failure keeps the old curves.
  std::vector<platform::Resource> records;
  bool userDefineSaved = false;
  // Ids are given out afresh at each save in list order: the third curve gets 10002, whatever id
  // it had before.
  std::int16_t id = kFirstToneCurveId;
  for (int i = 0; i < m_UserList.GetToneCurveNum(); ++i) {
    const ToneCurveInfo* info = m_UserList.GetFromIndex(i);
    if (!info) break;
    records.push_back({kToneCurveType, id++, "", WriteToneCurveRecord(*info)});
    if (std::strncmp(info->szName, userDefined.c_str(), sizeof info->szName) == 0) userDefineSaved = true;
  }
  const OSErr saved = platform::ReplaceResources(file, kToneCurveType, std::move(records));
  // Closed before the result is examined, so that success and failure both release the file.
  platform::CloseResFile(file);
  if (saved != platform::kNoErr) return 0;
  m_bUserDefineSaved = userDefineSaved ? 1 : 0;
  return 1;
}

}  // namespace tone
