// olvex-strings table OUTPUT SOURCE [FALLBACK]: writes the string table of one language, SOURCE's texts first and,
// for every id that SOURCE lacks, FALLBACK's text, so that a table that is only partly translated still answers every
// id. The language and writing direction are SOURCE's.
// olvex-strings localizable OUTPUT TABLE: writes a table as a ".strings" file, so that a program's own localised
// texts and the framework's tables come from the same words.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/base/api/exception.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/framework/api/namespaces.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string id, text, shortcut;
};

struct Table {
  std::string language, direction;
  std::vector<Entry> entries;
};

// A table document as the string manager takes it: root "String" in the string-table namespace, "s" children.
bool ReadTable(const fs::path& path, Table& table) {
  COVFileStream stream;
  stream.SetFilePath(path.c_str());
  COVXmlDocument document;
  document.Load(stream);
  const COVXmlElement* root = document.GetRootElement();
  if (!root || root->GetTagName() != "String" || root->GetAttribute("xmlns") != ovefw::kStringTableNamespace) {
    std::fprintf(stderr, "olvex-strings: %s is no string table\n", path.c_str());
    return false;
  }
  table.language = root->GetAttribute("xml:lang").View();
  table.direction = root->GetAttribute("dir").View();
  std::set<std::string> seen;
  for (IOVXmlNode* node : *root->GetChildNodes()) {
    const COVXmlElement* s = net::AsElement(node);
    if (!s || s->GetTagName() != "s") continue;
    Entry entry{std::string(s->GetAttribute("id").View()), std::string(s->GetText().View()),
                std::string(s->GetAttribute("shortcut").View())};
    if (entry.id.empty() || !seen.insert(entry.id).second) {
      std::fprintf(stderr, "olvex-strings: %s: empty or repeated id \"%s\"\n", path.c_str(), entry.id.c_str());
      return false;
    }
    table.entries.push_back(std::move(entry));
  }
  return true;
}

std::string Escaped(std::string_view text, bool strings) {
  std::string out;
  for (const char c : text) {
    if (strings) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\n') {
      out += "&#10;";
    } else {
      out += c;
    }
  }
  return out;
}

// Writes beside `output` and renames, so that a build never sees half a file.
bool Write(const fs::path& output, const std::string& text) {
  const fs::path partial = output.string() + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file && std::fclose(file) != 0) written = false;
  std::error_code error;
  if (written) fs::rename(partial, output, error);
  if (!written || error) {
    std::fprintf(stderr, "olvex-strings: cannot write %s\n", output.c_str());
    fs::remove(partial, error);
    return false;
  }
  return true;
}

int MakeTable(const fs::path& output, const fs::path& source, const fs::path* fallback) {
  Table table;
  if (!ReadTable(source, table)) return 1;
  if (fallback) {
    Table defaults;
    if (!ReadTable(*fallback, defaults)) return 1;
    std::set<std::string> have;
    for (const Entry& entry : table.entries) have.insert(entry.id);
    for (Entry& entry : defaults.entries) {
      if (!have.contains(entry.id)) table.entries.push_back(std::move(entry));
    }
  }
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<String xmlns=\"";
  text += ovefw::kStringTableNamespace;
  text += "\" xml:lang=\"" + Escaped(table.language, false) + "\"";
  if (!table.direction.empty()) text += " dir=\"" + Escaped(table.direction, false) + "\"";
  text += ">\n";
  for (const Entry& entry : table.entries) {
    text += "  <s id=\"" + Escaped(entry.id, false) + "\"";
    if (!entry.shortcut.empty()) text += " shortcut=\"" + Escaped(entry.shortcut, false) + "\"";
    text += ">" + Escaped(entry.text, false) + "</s>\n";
  }
  text += "</String>\n";
  return Write(output, text) ? 0 : 1;
}

int MakeLocalizable(const fs::path& output, const fs::path& source) {
  Table table;
  if (!ReadTable(source, table)) return 1;
  std::string text;
  for (const Entry& entry : table.entries) {
    text += "\"" + Escaped(entry.id, true) + "\" = \"" + Escaped(entry.text, true) + "\";\n";
  }
  return Write(output, text) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 3 && args.size() <= 4 && args[0] == "table") {
      const fs::path fallback = args.size() == 4 ? fs::path(args[3]) : fs::path();
      return MakeTable(args[1], args[2], args.size() == 4 ? &fallback : nullptr);
    }
    if (args.size() == 3 && args[0] == "localizable") return MakeLocalizable(args[1], args[2]);
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    std::fprintf(stderr, "olvex-strings: %s\n", static_cast<const char*>(error->ToTraceString()));
    return 1;
  }
  std::fprintf(stderr,
               "usage: olvex-strings table OUTPUT SOURCE [FALLBACK]\n"
               "       olvex-strings localizable OUTPUT TABLE\n");
  return 2;
}
