/*
 * Compiles the assignments of a readable file into the byte layout of one of four binary files. A
 * hardware description is driven by the layout, not by the text: DescriptionWriter visits the
 * fields in stored order and looks up each one's assignment, so the order of different fields in
 * the text does not matter. The version comes first, because it selects the old or the current
 * layout and the tables that follow. The other three formats are simple lists or a single text,
 * written in the order in which they are read.
 */
#include "scan/shared/compiler/api/compiler.h"

#include <set>

#include "platform/core/api/bytes.h"
#include "scan/shared/api/file_io.h"
#include "scan/shared/compiler/assignments.h"
#include "scan/shared/hrd_layout.h"

namespace hrd {
namespace {

using platform::ByteWriter;

// Walks the layout and writes, for each field, what the text last assigned to it.
class DescriptionWriter final : private FieldVisitor {
 public:
  explicit DescriptionWriter(std::string_view text) : assignments_(ParseAssignments(text)) {}

  // Call once per writer: the output buffer is handed over at the end, and the record of used
  // assignments builds up along the way.
  std::vector<std::uint8_t> Write() {
    HwFileInfo info{};
    if (!Find("wVersion")) throw CompileError(1, "wVersion is missing");
    Field("wVersion", info.wVersion);
    version_ = info.wVersion;

    if (version_ <= kLastOldVersion) {
      WriteOldLayout(info);
    } else {
      Masks masks;
      VisitFixedPart(*this, info, masks);
      WriteMatrices("ProfileMatrix");
      WriteMatrices("RedProfileMatrix");
      for (const TableLayout* table : kTables) WriteTable(*table);
    }

    // Runs after all output, when every lookup has been made. What no lookup matched is a misspelt
    // name or a field that this version lacks, and is reported instead of being dropped.
    for (const Assignment& assignment : assignments_) {
      if (!used_.contains(&assignment)) assignment.Fail("version " + std::to_string(version_) + " has no such field");
    }
    return out_.Take();
  }

 private:
  // The last assignment to element `index` of a field that has `count` of them.
  const Assignment* Find(std::string_view name, std::size_t index = 0, std::size_t count = 1) {
    // Later assignments override earlier ones for the elements they cover. With `x = 1` followed
    // by `x[2] = 5`, element 2 gets 5 and the others get 1. An overridden assignment still counts
    // as used, so a general default may be followed by exceptions.
    const Assignment* last = nullptr;
    for (const Assignment& assignment : assignments_) {
      if (assignment.name != name) continue;
      const auto& range = assignment.range;
      if (range && range->last >= count) assignment.Fail("the highest index is " + std::to_string(count - 1));
      if (!range || (range->first <= index && index <= range->last)) {
        last = &assignment;
        used_.insert(last);
      }
    }
    return last;
  }

  std::uint32_t WriteInteger(std::string_view name, std::size_t bytes) {
    const Assignment* assignment = Find(name);
    // A field that the text leaves out is stored as zero. The value is also returned, so that the
    // Field overloads can put it in the record being visited.
    const std::uint32_t value = assignment ? assignment->Single().Integer(bytes) : 0;
    out_.Unsigned(value, bytes);
    return value;
  }

  void WriteNames(std::string_view name, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const Assignment* assignment = Find(name, i, count);
      out_.Text(assignment ? assignment->Single().Text(kNameSize - 1) : "", kNameSize);
    }
  }

  void Field(std::string_view name, std::uint16_t& value) override {
    value = static_cast<std::uint16_t>(WriteInteger(name, 2));
  }
  void Field(std::string_view name, std::uint32_t& value) override { value = WriteInteger(name, 4); }
  void Field(std::string_view name, std::span<HwName> names) override { WriteNames(name, names.size()); }
  // The alternatives are numbered straight through in the text, from 0 to twice the size less one.
  void Field(std::string_view name, HwAlternatives& names) override { WriteNames(name, 2 * names.size()); }
  // Stores the number from the text as it stands; neither the flag nor its rule plays a part in
  // writing.
  void Field(std::string_view name, bool& /*flag*/, TrueWhen /*rule*/) override { WriteInteger(name, 2); }

  void Mask(std::string_view name, std::uint32_t& bits) override {
    if (const Assignment* assignment = Find(name)) {
      for (const Row& row : assignment->rows) {
        for (const Value& value : row) {
          const std::uint32_t bit = value.Integer(4);
          // Also stops negative numbers, since -1 arrives here as 4294967295. The text lists bit
          // positions, not the mask: `0 3` gives 1 + 8 = 9.
          if (bit >= 32) assignment->Fail("takes numbers from 0 to 31");
          bits |= 1U << bit;
        }
      }
    }
    out_.U32(bits);
  }

  // Continues after the version, which Write has already put out. The two zero fields have no name
  // here, so the text cannot set them.
  void WriteOldLayout(HwFileInfo& info) {
    out_.U16(0);
    Field("wDescValue2", info.wDescValue2);
    out_.U32(0);
    Field("szProductName", info.szProductName);
    Field("szDeviceName", info.szDeviceName);
  }

  void WriteMatrices(std::string_view name) {
    for (std::size_t matrix = 0; matrix < 3; ++matrix) {
      if (const Assignment* assignment = Find(name, matrix, 3)) {
        for (const Value& value : assignment->Values(9)) out_.I32(value.Scaled(kMatrixScale));
      } else {
        // A matrix that is left out becomes the identity: cells 0, 4 and 8 of the nine are the
        // diagonal and hold 1.0 in the stored scale.
        for (int cell = 0; cell < 9; ++cell) out_.U32(cell % 4 == 0 ? static_cast<std::uint32_t>(kMatrixScale) : 0);
      }
    }
  }

  void WriteTable(const TableLayout& table) {
    for (std::uint32_t selector = 0; selector < table.selectors; ++selector) {
      // A selector that this version does not hold takes no space, not even a count. It is not
      // looked up either, so an assignment for it alone ends as an unknown field.
      if (!table.holds(version_, selector)) continue;
      const Assignment* assignment = Find(table.name, selector, table.selectors);
      // A table without an assignment still needs its count, here zero, because the next table
      // starts right behind it.
      const std::size_t count = assignment ? assignment->rows.size() : 0;
      out_.Unsigned(count, HasShortCounts(table, version_) ? 2 : 4);
      for (std::size_t i = 0; i < count; ++i) WriteRow(table, assignment->rows[i]);
    }
  }

  void WriteRow(const TableLayout& table, const Row& row) {
    if (row.size() != table.columns.size()) {
      throw CompileError(row.front().line,
                         std::string(table.name) + ": a row has " + std::to_string(table.columns.size()) + " values");
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Each character of `columns` is the byte width of one column, so '2' means a value of two
      // bytes.
      const std::size_t width = table.columns[i] - '0';
      out_.Unsigned(row[i].Integer(width), width);
    }
  }

  // Must not change after construction, since used_ holds pointers to its elements.
  const std::vector<Assignment> assignments_;
  std::set<const Assignment*> used_;
  std::uint16_t version_ = 0;
  ByteWriter out_{std::endian::little};
};

}  // namespace

std::vector<std::uint8_t> CompileDescription(std::string_view text) { return DescriptionWriter(text).Write(); }

std::vector<std::uint8_t> CompileIdentifiers(std::string_view text) {
  const std::vector<Assignment> models = ParseAssignments(text);
  ByteWriter out(std::endian::little);
  out.U16(0);
  out.U32(static_cast<std::uint32_t>(models.size()));
  for (const Assignment& model : models) {
    // The first name is the model's own; those after it are the names to match.
    if (model.name != "model" || model.rows.size() != 1 || model.rows.front().size() > 1 + kHwVariants) {
      model.Fail("expected model = NAME and up to three names to match");
    }
    const Row& names = model.rows.front();
    out.Fill(sizeof(IdentifierRecord::unused));
    // Every record has the same size, so missing names are filled with empty ones. The model's own
    // name comes first in the text but last in the record.
    for (std::size_t i = 1; i <= kHwVariants; ++i) {
      out.Text(i < names.size() ? names[i].Text(kNameSize - 1) : "", kNameSize);
    }
    out.Text(names.front().Text(kNameSize - 1), sizeof(IdentifierRecord::modelName));
  }
  return out.Take();
}

std::vector<std::uint8_t> CompileNetworkIdentifiers(std::string_view text) {
  const std::vector<Assignment> models = ParseAssignments(text);
  // The count is stored in 16 bits, so a longer list would wrap round: 65536 models would be
  // written as 0.
  if (models.size() > 0xFFFF) throw CompileError(1, "too many network models");
  // The settings utility reads these counts in its own machine's order.
  ByteWriter out(std::endian::native);
  out.U16(0);
  out.U16(static_cast<std::uint16_t>(models.size()));
  for (const Assignment& model : models) {
    if (model.name != "model" || model.rows.size() != 1 || model.rows.front().size() != 2) {
      model.Fail("expected model = NETWORK-NAME SHOWN-NAME");
    }
    for (const auto& name : model.rows.front()) out.Text(name.Text(kNameSize - 1), kNameSize);
  }
  return out.Take();
}

std::vector<std::uint8_t> CompileVersion(std::string_view text) {
  const std::vector<Assignment> assignments = ParseAssignments(text);
  // A second assignment is an error here, even one that repeats `version`, unlike in a
  // description, where the last one counts.
  if (assignments.size() != 1 || assignments.front().name != "version")
    throw CompileError(1, "expected version = TEXT");
  ByteWriter out(std::endian::little);
  out.Text(assignments.front().Single().Text(kNameSize - 1), kNameSize);
  return out.Take();
}

}  // namespace hrd
