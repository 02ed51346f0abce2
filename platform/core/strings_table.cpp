/*
 * Looks up texts by key in a strings file, which is either a property list or plain text of the
 * form "key" = "value"; with comments between. A lookup compares the file's size and modification
 * time with those of the table kept for its path, and reads the file again only when they differ.
 * The kept tables are shared by all threads under one lock, which is held while a file is read.
 */
#include "platform/core/strings_table.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/core/api/files.h"
#include "platform/core/api/property_list.h"

namespace platform {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

class StringsReader {
 public:
  explicit StringsReader(std::string_view text) : text_(text) {}

  // One malformed entry rejects the whole text, even after good ones; an empty text gives an empty
  // table.
  std::optional<Table> Entries() {
    Table table;
    for (SkipSpace(); at_ < text_.size(); SkipSpace()) {
      std::optional<std::string> key = Quoted();
      SkipSpace();
      if (!key || !Take('=')) return std::nullopt;
      SkipSpace();
      std::optional<std::string> value = Quoted();
      SkipSpace();
      if (!value || !Take(';')) return std::nullopt;
      table.emplace(std::move(*key), std::move(*value));  // the first entry of a key stands
    }
    return table;
  }

 private:
  bool Take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  void SkipSpace() {
    for (;;) {
      while (at_ < text_.size() &&
             (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
        ++at_;
      }
      if (text_.substr(at_, 2) == "//") {
        const std::size_t end = text_.find('\n', at_);
        // Stops on the line end itself, which the next round skips as space.
        at_ = end == std::string_view::npos ? text_.size() : end;
      } else if (text_.substr(at_, 2) == "/*") {
        const std::size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() + 1 : end + 2;  // an open comment spoils the table
        if (at_ > text_.size()) return;
      } else {
        return;
      }
    }
  }

  // Reads from the opening quote past the closing one, so "a\"b" gives a"b. Nothing comes back
  // when the text ends first, also right after a backslash.
  std::optional<std::string> Quoted() {
    if (!Take('"')) return std::nullopt;
    std::string value;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return value;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      switch (const char escaped = text_[at_++]) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        default: value += escaped;  // \" and \\ and anything else stand for themselves
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// A table of a bundle's texts in one language; the largest that the suite has are tens of kilobytes.
constexpr std::uint64_t kStringsTableMostBytes = 16 << 20;

struct CachedTable {
  timespec modified{};
  off_t size = 0;
  Table entries;
};

// The property list is tried first, and only a text that does not parse as one goes to
// StringsReader. A list whose root is no dictionary is refused without that second try.
std::optional<Table> ReadTable(const std::string& file) {
  const Result<Bytes> bytes = ReadFile(file, kStringsTableMostBytes);
  if (bytes.error != kNoErr) return std::nullopt;
  const Result<PropertyList> list = PropertyList::Parse(*bytes);
  if (list.error == kNoErr) {
    const auto* entries = list.value.As<PropertyList::Dictionary>();
    if (entries == nullptr) return std::nullopt;
    Table table;
    for (const auto& [key, value] : *entries) {
      // Values that are not strings are left out, and the rest of the table still counts.
      if (const auto* text = value.As<std::string>()) table.emplace(key, *text);
    }
    return table;
  }
  return StringsReader(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())).Entries();
}

}  // namespace

std::optional<Table> ParseStringsText(std::string_view text) { return StringsReader(text).Entries(); }

std::optional<std::string> LookUpString(const std::string& file, std::string_view key) {
  static std::mutex lock;
  static std::map<std::string, CachedTable, std::less<>> cache;
  struct stat status {};
  // Asked before the file is read: if it changes in between, the table is kept under the older
  // stamp, and the next lookup sees the difference and reads again.
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;

  const std::lock_guard guard(lock);
  auto cached = cache.find(file);
  const bool fresh = cached != cache.end() && cached->second.size == status.st_size &&
                     cached->second.modified.tv_sec == status.st_mtim.tv_sec &&
                     cached->second.modified.tv_nsec == status.st_mtim.tv_nsec;
  if (!fresh) {
    std::optional<Table> table = ReadTable(file);
    if (!table) return std::nullopt;
    cached = cache.insert_or_assign(file, CachedTable{status.st_mtim, status.st_size, std::move(*table)}).first;
  }
  const auto entry = cached->second.entries.find(key);
  if (entry == cached->second.entries.end()) return std::nullopt;
  // Returned as a copy, because a later lookup may replace the table once the lock is released.
  return entry->second;
}

}  // namespace platform
