// CFileIoHRD: the parameter tables that follow the fixed part.
#include <algorithm>
#include <concepts>
#include <limits>

#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/hrd_layout.h"

namespace {

using platform::ByteReader;

// Rows beyond this number are still read, to keep the place in the file, and then dropped.
constexpr std::size_t kMaxGlimraRows = 3;

// For each resolution type, the one whose rows it takes in a file that is too old to have a block for it.
constexpr std::uint8_t kResolutionStandIns[hrd::kResolution.selectors] = {
    0, 1, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 0, 1, 4, 5, 4, 5, 18, 19, 18, 19, 18, 19, 20, 21};

// One Read overload exists for each row type, and ReadTable picks it by the type of the entry's
// rows. An overload must consume exactly the widths that the table's columns string states, or the
// rows after the first are read out of place.
template <std::integral Integer>
void Read(ByteReader& in, Integer& value) {
  value = in.Read<Integer>();
}

template <class Integer, std::size_t kCount>
void Read(ByteReader& in, std::array<Integer, kCount>& values) {
  for (Integer& value : values) Read(in, value);
}

// The braces matter here and in the overloads below: a braced list is evaluated from left to
// right, so the members are filled in file order. Function arguments would give no such promise.
void Read(ByteReader& in, UnSharpRow& row) { row = {in.U32(), in.U32(), in.U32(), in.U32()}; }
void Read(ByteReader& in, GrainReductionRow& row) { row = {in.U32(), in.U32()}; }
void Read(ByteReader& in, ResolutionRow& row) { row = {in.U32(), in.U32()}; }
// Widths of 2, 4 and 4 bytes, as in the columns "244", make a row of 10 bytes.
void Read(ByteReader& in, FocusRangeRow& row) { row = {in.U16(), in.U32(), in.U32()}; }
void Read(ByteReader& in, WaitTimeRow& row) { row = {in.U32(), in.U32(), in.U32()}; }
void Read(ByteReader& in, PreviewBWRow& row) { row = {in.U16(), in.U16(), in.U16()}; }

void Read(ByteReader& in, DescreeningRow& row) {
  row.bound = in.U32();
  Read(in, row.values);
}

// The fifth and fourth-to-last positions are not equal in treatment: the number after the values
// is scaled by 100, so a stored 5 becomes 500.0, while the last one is kept as it is.
void Read(ByteReader& in, ColorSmoothingRow& row) {
  Read(in, row.values);
  row.valueA = in.I32() * 100.0;
  row.valueB = in.I32();
}

// The strength is stored in thousandths: 1500 becomes 1.5.
void Read(ByteReader& in, SharpnessRow& row) {
  row.halfWidth = in.I32();
  row.strength = static_cast<float>(in.I32() / 1000.0);
}

// For a table of one block whose rows are chosen by number.
template <class Entry, class Label>
auto RowAt(const std::vector<Entry>& table, Label label) {
  // The label is the row's index in the first entry. Null means that the table was absent or
  // empty, or that it has too few rows for this label.
  const auto index = static_cast<std::size_t>(label);
  return !table.empty() && index < table.front().rows.size() ? &table.front().rows[index] : nullptr;
}

}  // namespace

// Each matrix is nine signed 32-bit numbers, 36 bytes in all, stored as ten-thousandths: 10000
// becomes 1.0 and -2500 becomes -0.25.
bool CFileIoHRD::ReadMatrices(ProfileMatrices& matrices) {
  for (ProfileMatrix& matrix : matrices) {
    std::array<std::uint8_t, 36> bytes;
    if (!ReadData(bytes.data(), bytes.size())) return false;
    ByteReader in(bytes, std::endian::little);
    for (double& coefficient : matrix) coefficient = in.I32() / hrd::kMatrixScale;
  }
  return true;
}

// Expects `rows` to be empty, since the loop below measures its progress by the size of `rows`. A
// count of zero succeeds and leaves it empty.
bool CFileIoHRD::ReadBlock(const hrd::TableLayout& layout, platform::Bytes& rows) {
  // Zeroed, so that a 16-bit count fills the low half and can be read as a little-endian 32-bit
  // one: the bytes 3, 0 still give 3.
  std::array<std::uint8_t, 4> count{};
  if (!ReadData(count.data(), hrd::HasShortCounts(layout, info.wVersion) ? 2 : 4)) return false;
  // Multiplied in 64 bits so that the limit can be tested. A count of 0x20000000 rows of 8 bytes
  // makes 2^32 and is refused, where a 32-bit product would have wrapped to 0.
  const std::uint64_t size = std::uint64_t{ByteReader(count, std::endian::little).U32()} * layout.RowSize();
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    error_ = kNoMemory;
    return false;
  }

  // In steps, so that a false count costs no more memory than the file is long.
  constexpr std::uint64_t kStep = 4096;
  // A block of 5000 bytes is read as 4096 and then 904.
  while (rows.size() < size) {
    const auto step = static_cast<std::int32_t>(std::min(kStep, size - rows.size()));
    rows.resize(rows.size() + step);
    if (!ReadData(rows.data() + rows.size() - step, step)) return false;
  }
  return true;
}

// Reads the blocks of one table in selector order. An empty block is consumed but gets no entry
// unless `keep` asks for it, so an entry's index need not equal its selector; the selector is
// stored in the entry for that reason.
template <class Entry>
bool CFileIoHRD::ReadTable(const hrd::TableLayout& layout, std::vector<Entry>& table, KeepEmpty keep) {
  table.clear();
  for (std::uint32_t selector = 0; selector < layout.selectors; ++selector) {
    // A block that this version lacks takes no bytes in the file, not even a count.
    if (!layout.holds(info.wVersion, selector)) continue;
    platform::Bytes bytes;
    if (!ReadBlock(layout, bytes)) return false;
    if (bytes.empty() && keep != KeepEmpty::kAll && !(keep == KeepEmpty::kFirst && selector == 0)) continue;

    Entry& entry = table.emplace_back();
    entry.selector = static_cast<decltype(entry.selector)>(selector);
    entry.rows.resize(bytes.size() / layout.RowSize());
    ByteReader in(bytes, std::endian::little);
    for (auto& row : entry.rows) Read(in, row);
  }
  return true;
}

// The order is that of the file: no table records its position, so each reader starts where the
// one before it stopped. The && ends the chain at the first failure. A table that the version
// lacks succeeds without reading.
bool CFileIoHRD::ReadParmTable() {
  return ReadProfileMatrix() && ReadRedProfileMatrix() && ReadUnSharpMask() && ReadClipCtl() && ReadClipRev() &&
         ReadClipRevParm() && ReadDescreening() && ReadGrainReduction() && ReadColorSmoothing() && ReadDustRemoval() &&
         ReadResolution() && ReadOptionMaxRes() && ReadFocusRange() && ReadSharpness() && ReadUSMNoise() &&
         ReadUSMBlur() && ReadWaitTime() && ReadDraftRes() && ReadDICERes() && ReadDICEDraftRes() &&
         ReadPreviewBWRGB() && ReadGlimraParam();
}

bool CFileIoHRD::ReadProfileMatrix() { return ReadMatrices(profile_); }
bool CFileIoHRD::ReadRedProfileMatrix() { return ReadMatrices(redProfile_); }
bool CFileIoHRD::ReadUnSharpMask() { return ReadTable(hrd::kUnSharpMask, tables_.unSharpMask); }
bool CFileIoHRD::ReadClipCtl() { return ReadTable(hrd::kClipCtl, tables_.clipCtl); }
bool CFileIoHRD::ReadClipRev() { return ReadTable(hrd::kClipRev, tables_.clipRev); }
bool CFileIoHRD::ReadClipRevParm() { return ReadTable(hrd::kClipRevParm, tables_.clipRevParm); }
bool CFileIoHRD::ReadDescreening() { return ReadTable(hrd::kDescreening, tables_.descreening); }
bool CFileIoHRD::ReadGrainReduction() { return ReadTable(hrd::kGrainReduction, tables_.grain); }
bool CFileIoHRD::ReadColorSmoothing() { return ReadTable(hrd::kColorSmoothing, tables_.smoothing); }
bool CFileIoHRD::ReadDustRemoval() { return ReadTable(hrd::kDustRemoval, tables_.dustRemoval); }
bool CFileIoHRD::ReadOptionMaxRes() { return ReadTable(hrd::kOptionMaxRes, tables_.optionMaxRes); }
bool CFileIoHRD::ReadFocusRange() { return ReadTable(hrd::kFocusRange, tables_.focusRange); }
bool CFileIoHRD::ReadSharpness() { return ReadTable(hrd::kSharpness, tables_.sharpness); }
bool CFileIoHRD::ReadUSMNoise() { return ReadTable(hrd::kUSMNoise, tables_.usmNoise); }
bool CFileIoHRD::ReadUSMBlur() { return ReadTable(hrd::kUSMBlur, tables_.usmBlur); }
bool CFileIoHRD::ReadWaitTime() { return ReadTable(hrd::kWaitTime, tables_.waitTime); }
// With kFirst, selector 0 has an entry even when its block is empty.
bool CFileIoHRD::ReadDraftRes() { return ReadTable(hrd::kDraftResolution, tables_.draft, KeepEmpty::kFirst); }
bool CFileIoHRD::ReadDICERes() { return ReadTable(hrd::kDICEResolution, tables_.dice, KeepEmpty::kFirst); }
bool CFileIoHRD::ReadDICEDraftRes() {
  return ReadTable(hrd::kDICEDraftResolution, tables_.diceDraft, KeepEmpty::kFirst);
}

// The file's own blocks are read first, then the types it lacks are appended, so the entries need
// not be in order of type.
bool CFileIoHRD::ReadResolution() {
  if (!ReadTable(hrd::kResolution, tables_.resolution, KeepEmpty::kFirst)) return false;
  // In rising order, because a stand-in may itself have been filled just before.
  for (std::uint32_t type = 0; type < hrd::kResolution.selectors; ++type) {
    if (hrd::kResolution.holds(info.wVersion, type)) continue;
    // In a file of version 543, type 20 takes the rows of type 18, and type 24 then takes them
    // from type 20.
    const ResolutionEntry* standIn = GetResolution(ResolutionType{kResolutionStandIns[type]});
    // The rows are copied into the new entry before push_back can move the entries already in the
    // table.
    tables_.resolution.push_back({ResolutionType{type}, standIn ? standIn->rows : std::vector<ResolutionRow>()});
  }
  return true;
}

// The version has either both blocks or neither. kAll keeps empty ones too, so that the indexes 0
// and 1 below exist whenever the table is not empty.
bool CFileIoHRD::ReadPreviewBWRGB() {
  if (!ReadTable(hrd::kPreviewBWRGB, tables_.previewWeights, KeepEmpty::kAll)) return false;
  if (tables_.previewWeights.empty()) return true;

  const std::vector<PreviewBWRow>& normal = tables_.previewWeights[0].rows;
  std::vector<PreviewBWRow>& draft = tables_.previewWeights[1].rows;
  if (normal.empty()) return false;
  // With wDraftTables set, the draft rows must come from the file. Otherwise the first draft row
  // is replaced by the first normal one, and the resize makes sure there is a row to replace.
  if (info.wDraftTables) return !draft.empty();
  if (draft.empty()) draft.resize(normal.size());
  draft.front() = normal.front();
  return true;
}

bool CFileIoHRD::ReadGlimraParam() {
  const bool done = ReadTable(hrd::kGlimraParam, glimra_, KeepEmpty::kAll);
  // std::min keeps resize from ever adding rows. The trim also runs after a failed read, on the
  // entries made so far.
  for (GlimraEntry& entry : glimra_) entry.rows.resize(std::min(entry.rows.size(), kMaxGlimraRows));
  return done;
}

const std::uint32_t* CFileIoHRD::GetOptionMaxRes(OptionMaxResLabel label) const {
  return RowAt(tables_.optionMaxRes, label);
}

const WaitTimeRow* CFileIoHRD::GetWaitTime(WaitTimeLabel label) const { return RowAt(tables_.waitTime, label); }

// Looks the entry up by its selector and points at the first of its rows; null when there is no
// such entry.
const PreviewBWRow* CFileIoHRD::GetPreviewBWRGB(PreviewBWType type) const {
  const auto* entry = Find(tables_.previewWeights, type);
  return entry ? entry->rows.data() : nullptr;
}
