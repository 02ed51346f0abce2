/*
 * Turns the text of a list reply into property lists. ParseListReply cuts the text into blocks,
 * checks each block's header and gathers its key and value lines; the parsers after it turn those
 * blocks into records, differing in the keys they read and in how they join blocks that share a
 * name. Each call works on local data and keeps nothing afterwards. A block that cannot be used is
 * dropped without an error, so a poor text shows itself only as fewer records or none.
 */
#include "update/engine/api/list_reply.h"

#include <algorithm>

#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

// Merges `later` into `earlier`, the later keys replacing those of the same name.
void MergeInto(PropertyList& earlier, const PropertyList& later) {
  if (const auto* entries = Entries(later)) {
    for (const auto& [key, value] : *entries) earlier.Set(key, value);
  }
}

// Files a record under its name, merging it onto a record already there. A first {version} and
// then {informationURL} leave one record with both, while of two versions the later stays.
void AddRecord(DictionaryBuilder& map, const std::string& name, const PropertyList& record) {
  if (const PropertyList* existing = map.Find(name)) {
    // The record found is const, so the merge works on a copy that Set then puts back.
    PropertyList merged = *existing;
    MergeInto(merged, record);
    map.Set(name, merged);
  } else {
    map.Set(name, record);
  }
}

// A line that is not UTF-8 throughout keeps the entries of its ";"-separated value that are (";" is never part of a
// character of more than one byte): one broken name in a model's software list costs that name alone. A line of one
// value, or of no readable entry, has nothing to keep.
std::optional<std::string> ReadableEntries(const std::string& line) {
  const std::size_t equals = line.find('=');
  // Only values can be repaired: a line without "=", or with a key that is not UTF-8, is given up
  // whole.
  if (equals == std::string::npos || !IsValidUtf8(std::string_view(line).substr(0, equals))) return std::nullopt;
  const std::vector<std::string> entries = Split(std::string_view(line).substr(equals + 1), ";");
  if (entries.size() < 2) return std::nullopt;
  std::string kept;
  bool any = false;
  for (const std::string& entry : entries) {
    if (!IsValidUtf8(entry)) continue;
    // The separator hangs on `any`, not on the entry's position, so a broken first entry leaves no
    // stray ";": "K=<broken>;B;C" becomes "K=B;C".
    kept += (any ? ";" : "") + entry;
    any = true;
  }
  if (!any) return std::nullopt;
  return line.substr(0, equals + 1) + kept;
}

}  // namespace

bool IsUsableListText(std::string_view text) { return IsValidUtf8(text) || !ParseListReply(text).empty(); }

std::vector<ListBlock> ParseListReply(std::string_view text) {
  std::vector<ListBlock> blocks;
  // The cut takes away the "[" itself, so a piece starts with its header, as in "Name;arch]". Text
  // before the first "[" is passed over unless it holds a "]".
  const std::vector<std::string> pieces = Split(text, "[");
  for (const std::string& piece : pieces) {
    if (!Contains(piece, "]")) continue;
    std::vector<std::string> lines = SplitParagraphs(piece);
    // One block of broken text costs that block, not the list; one broken entry of a list in it costs the entry.
    bool broken = !IsValidUtf8(lines.front());
    // The header is never repaired: if it is broken, the loop does not run and the block is
    // dropped below.
    for (std::size_t i = 1; i < lines.size() && !broken; ++i) {
      if (IsValidUtf8(lines[i])) continue;
      const auto kept = ReadableEntries(lines[i]);
      broken = !kept;
      if (kept) lines[i] = *kept;
    }
    if (broken) continue;
    const std::string& header = lines.front();
    if (header.empty() || header.back() != ']') continue;
    const std::vector<std::string> fields = Split(std::string_view(header).substr(0, header.size() - 1), ";");
    if (fields.front().empty()) continue;
    // The search starts after the name, so a block needs kArchitecture among its later fields; a
    // header such as "[Foo]" is left out.
    if (std::find(fields.begin() + 1, fields.end(), kArchitecture) == fields.end()) continue;
    ListBlock block{.name = fields.front(), .lines = {}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> parts = Split(lines[i], "=");
      // Only a line of exactly two parts counts; one with a further "=" in its value is left out.
      if (parts.size() == 2) block.lines.emplace_back(parts[0], parts[1]);
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Gathers the software names of each model, and beside them the codes paired with those names,
// each code once and in the order first met. Blocks whose names convertModel turns into the same
// model share one record.
ModelList ParseModelList(std::string_view text, const std::function<std::string(std::string_view)>& convertModel) {
  ModelList result;
  DictionaryBuilder models;
  for (const ListBlock& block : ParseListReply(text)) {
    const std::string model = convertModel ? convertModel(block.name) : block.name;
    std::optional<std::vector<std::string>> software;
    for (const auto& [key, value] : block.lines) {
      if (key != "ScannerDriver") continue;
      std::vector<std::string> names;
      for (const std::string& entry : Split(value, ";")) {
        const std::vector<std::string> parts = Split(entry, ":");
        if (Contains(entry, ":") && parts.size() >= 2) {
          // Digits decide which side is the code: "1234:Foo" and "Foo:1234" both give the name Foo
          // and the code 1234. If the first part is not digits, the second is taken as the code.
          const bool codeFirst = IsDigits(parts[0]);
          const std::string& name = codeFirst ? parts[1] : parts[0];
          const std::string& code = codeFirst ? parts[0] : parts[1];
          names.push_back(name.empty() ? entry : name);
          if (!code.empty() &&
              std::find(result.ctiCodes.begin(), result.ctiCodes.end(), code) == result.ctiCodes.end()) {
            result.ctiCodes.push_back(code);
          }
        } else {
          names.push_back(entry);
        }
      }
      software = std::move(names);
    }
    if (!software) continue;
    if (const PropertyList* earlier = models.Find(model)) {
      // The names are appended here, where AddRecord would let the later list replace the earlier
      // one.
      PropertyList combined = *earlier;
      std::vector<std::string> list = TextsOf(*earlier, "softwareList");
      list.insert(list.end(), software->begin(), software->end());
      combined.Set("softwareList", TextArray(list));
      models.Set(model, combined);
    } else {
      PropertyList record;
      record.Set("modelName", Text(model));
      record.Set("softwareList", TextArray(*software));
      models.Set(model, record);
    }
  }
  result.models = models.Take();
  return result;
}

PropertyList ParseSoftwareList(std::string_view text) {
  DictionaryBuilder map;
  for (const ListBlock& block : ParseListReply(text)) {
    // A block "FooInfo" and a block "Foo" both give the name "Foo", and AddRecord joins them in
    // whichever order they come. "DriverLocation" is the information address in the first and the
    // download address in the second.
    const std::size_t info = block.name.find("Info");
    const bool isInformation = info != std::string::npos;
    const std::string name = isInformation ? block.name.substr(0, info) : block.name;
    PropertyList record;
    record.Set("uniqueSoftwareName", Text(name));
    for (const auto& [key, value] : block.lines) {
      if (isInformation) {
        if (key == "DriverLocation") record.Set("informationURL", Text(value));
      } else if (key == "DriverVersion") {
        record.Set("version", Text(value));
      } else if (key == "DriverLocation") {
        record.Set("downloadURL", Text(value));
      } else if (key == "DriverSize") {
        record.Set("size", Text(MegabytesText(value)));
      }
    }
    AddRecord(map, name, record);
  }
  return map.Take();
}

std::optional<PropertyList> ParseDriverList(std::string_view text, const DriverListRules& rules) {
  DictionaryBuilder map;
  bool any = false;
  for (const ListBlock& block : ParseListReply(text)) {
    const std::string name = rules.convertName ? rules.convertName(block.name) : block.name;
    PropertyList record;
    record.Set("driverName", Text(name));
    for (const auto& [key, raw] : block.lines) {
      std::string field = key, value = raw;
      if (key == "DriverVersion") {
        field = "version";
      } else if (key == "DriverLocation") {
        field = "downloadURL";
      } else if (key == "DriverSize") {
        field = "size";
        value = MegabytesText(raw);
      }
      // The rule sees the size already converted, but the key as the server wrote it. A nullopt
      // from it drops this field alone, not the record.
      std::optional<std::string> converted = rules.convertValue ? rules.convertValue(value, key) : value;
      if (converted) record.Set(field, Text(*converted));
    }
    if (rules.confirm) record = rules.confirm(std::move(record));
    // An empty record is how `confirm` refuses a driver; isNecessary is then not asked.
    if (EntryCount(record) == 0 || (rules.isNecessary && !rules.isNecessary(record))) continue;
    AddRecord(map, name, record);
    any = true;
  }
  return any ? std::optional(map.Take()) : std::nullopt;
}

}  // namespace update
