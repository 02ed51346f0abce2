#include "platform/admin/helper/descriptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "platform/archive/api/archive.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

// An RCX text with its binary part, many times over; the updater reads no larger one either.
constexpr std::int64_t kMaxRcxBytes = std::int64_t{16} << 20;
// The items atop a folder that are looked at for a description.
constexpr std::uint32_t kMaxFolderItems = 10'000;

using Sections = std::map<std::string, std::map<std::string, std::string>>;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

std::string Trimmed(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// The text part, up to the first form feed, in 7-bit ASCII with CR LF line ends; "#" lines and empty ones left out;
// "RCX" and the form's name first; "[NAME]" opens a section, KEY = "VALUE" belongs to the last one opened.
std::optional<Sections> Parse(std::string_view data) {
  const std::string_view text = data.substr(0, data.find('\f'));
  if (text.empty() || std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) > 0x7f; })) {
    return std::nullopt;
  }
  Sections sections;
  int header = 0;
  bool anySection = false;
  std::map<std::string, std::string>* current = nullptr;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find("\r\n", at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 2;
    if (line.empty() || line.front() == '#') continue;
    if (header < 2) {
      if (line != (header == 0 ? std::string_view("RCX") : std::string_view("MARUT OLVEX OlvexNet Form"))) {
        return std::nullopt;
      }
      ++header;
      continue;
    }
    const std::size_t open = line.find('[');
    const std::size_t close = open == std::string_view::npos ? open : line.find(']', open);
    if (close != std::string_view::npos) {
      const std::string name = Upper(std::string(line.substr(open + 1, close - open - 1)));
      // "[]" ends the section before it and opens none.
      anySection = anySection || !name.empty();
      current = name.empty() ? nullptr : &(sections[name] = {});
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || current == nullptr) continue;
    const std::size_t next = line.find('=', equals + 1);
    const std::string_view value = line.substr(equals + 1, next == std::string_view::npos ? next : next - equals - 1);
    const std::size_t quote = value.find('"');
    const std::size_t endQuote = quote == std::string_view::npos ? quote : value.find('"', quote + 1);
    if (endQuote == std::string_view::npos) continue;
    (*current)[Upper(Trimmed(line.substr(0, equals), " \t"))] =
        std::string(value.substr(quote + 1, endQuote - quote - 1));
  }
  if (header < 2 || !anySection) return std::nullopt;
  return sections;
}

// A list of identifiers, in order and without repeats, so that two lists of the same machines compare equal.
std::string Identifiers(const std::map<std::string, std::string>& keys, const std::string& key) {
  const auto found = keys.find(key);
  if (found == keys.end()) return {};
  std::set<std::string> items;
  for (std::size_t at = 0; at <= found->second.size();) {
    const std::size_t end = std::min(found->second.find(',', at), found->second.size());
    if (std::string item = Trimmed(std::string_view(found->second).substr(at, end - at), " \t"); !item.empty()) {
      items.insert(std::move(item));
    }
    at = end + 1;
  }
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ",") + item;
  return joined;
}

std::optional<std::string> MachinesOfText(std::string_view data) {
  const std::optional<Sections> sections = Parse(data);
  if (!sections || !sections->contains("A")) return std::nullopt;
  const auto& a = sections->at("A");
  const auto value = [&](const char* key) { return a.contains(key) ? a.at(key) : std::string(); };
  // What the updater would not read as a description names nothing.
  const std::string version = value("1");
  const std::string type = value("2");
  if ((version != "2" && version != "3") || (type != "8" && type != "11" && type != "13" && type != "15")) {
    return std::nullopt;
  }
  return "12=" + Identifiers(a, "12") + "\n16=" + Identifiers(a, "16");
}

}  // namespace

bool IsDescriptionName(std::string_view name) {
  return !name.starts_with('.') && name.size() > kDescriptionExtension.size() && name.ends_with(kDescriptionExtension);
}

std::optional<std::string> MachinesOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::optional<std::string> machines;
  bool readable = true;
  const auto visit = [&](const archive::MemberInfo& member, const archive::ChunkReader& data) {
    const std::string_view last = std::string_view(member.name).substr(member.name.rfind('/') + 1);
    if (member.type != archive::MemberInfo::Type::kFile || last.starts_with('.') || !last.ends_with(".rcx")) {
      return true;
    }
    std::string bytes;
    const bool read = member.size >= 0 && member.size <= kMaxRcxBytes && data([&](std::span<const std::uint8_t> chunk) {
                        if (static_cast<std::int64_t>(bytes.size() + chunk.size()) <= kMaxRcxBytes) {
                          bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                        }
                      });
    const std::optional<std::string> these = read ? MachinesOfText(bytes) : std::nullopt;
    // Each text that it holds must name the same machines: which one its updater reads is not for us to guess.
    readable = these && (!machines || *machines == *these);
    machines = these;
    return readable;
  };
  if (archive::VisitMembers(path, visit) != kNoErr || !readable) return std::nullopt;
  return machines;
}

bool HoldsDescription(const std::string& folder) {
  std::error_code error;
  std::uint32_t items = 0;
  for (fs::directory_iterator it(folder, error); !error && it != fs::end(it); it.increment(error)) {
    // A firmware updater's folder holds a few items, and no step of the helper's adds to one: a folder of more is
    // another's.
    if (++items > kMaxFolderItems) return false;
    if (IsDescriptionName(it->path().filename().string())) return true;
  }
  return false;
}

}  // namespace platform::admin
