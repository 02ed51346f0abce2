#include "platform/admin/helper/told.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/admin/api/admin.h"

namespace platform::admin {
namespace {

// One step at a time runs in the helper: the places of its staged copies are its own.
std::vector<std::pair<std::string, std::string>>& Places() {
  static std::vector<std::pair<std::string, std::string>> places;
  return places;
}

std::uint64_t& Told() {
  static std::uint64_t told = 0;
  return told;
}

bool IsPathCharacter(char c) { return c != ' ' && c != ',' && c != ';' && c != ':' && c != '"' && c != '\n'; }

// The place of a path below `staged`, which maps to `place`; `rest` is what follows the staged path.
std::string Replaced(const std::string& place, std::string_view rest) {
  if (rest.empty()) return place;
  return place == "/" ? std::string(rest) : place + std::string(rest);
}

// A character that turns the direction in which text is drawn, or that draws nothing: a name could hide or reorder
// what follows it with one.
bool IsHiddenMark(char32_t c) {
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         c == 0xFEFF;
}

void AppendHex(std::string& to, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) to += kDigits[(value >> shift) & 0xF];
}

// The UTF-8 character at `at`, with its length, or nothing where the bytes are none (a stray, cut or overlong
// sequence, or a surrogate).
std::optional<std::pair<char32_t, std::size_t>> CharacterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) return std::pair{char32_t(lead), std::size_t(1)};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return std::pair{c, length};
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto character = CharacterAt(text, at);
    if (!character) {
      shown += "\\x";
      AppendHex(shown, static_cast<unsigned char>(text[at]), 2);
      ++at;
      continue;
    }
    const auto [c, length] = *character;
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      shown += "\\x";
      AppendHex(shown, c, 2);
    } else if ((c >= 0x80 && c <= 0x9F) || IsHiddenMark(c)) {
      shown += "\\u";
      AppendHex(shown, c, 4);
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  return shown;
}

StagedPlaces::StagedPlaces() { Places().clear(); }

StagedPlaces::~StagedPlaces() { Places().clear(); }

void MapStaged(const std::string& staged, const std::string& place) {
  if (!staged.empty() && !place.empty()) Places().emplace_back(staged, place);
}

std::string PlaceOf(const std::string& path) {
  const std::pair<std::string, std::string>* best = nullptr;
  for (const auto& mapping : Places()) {
    const std::string& staged = mapping.first;
    const bool below = path == staged || (path.starts_with(staged) && path[staged.size()] == '/');
    if (below && (best == nullptr || staged.size() > best->first.size())) best = &mapping;
  }
  if (best == nullptr) return path;
  return Replaced(best->second, std::string_view(path).substr(best->first.size()));
}

int Tell(int code, const std::string& text) {
  // Each staged path in the text, wherever it stands, is told as its place: the longest first, and only as a whole
  // path (followed by its end, a "/" or what no name of the staging folder holds), since the names below it may hold
  // blanks. The staging folder's own names hold none.
  std::vector<std::pair<std::string, std::string>> places = Places();
  std::ranges::sort(places, [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::string told;
  for (std::size_t at = 0; at < text.size();) {
    bool mapped = false;
    for (const auto& [staged, place] : places) {
      if (text.compare(at, staged.size(), staged) != 0) continue;
      const std::size_t end = at + staged.size();
      if (end < text.size() && text[end] != '/' && IsPathCharacter(text[end]) && text[end] != '.') continue;
      told += place;
      at = end;
      // Below "/" a path goes on with its own "/".
      if (place == "/" && at < text.size() && text[at] == '/') told.pop_back();
      mapped = true;
      break;
    }
    if (!mapped) told += text[at++];
  }
  while (!told.empty() && (told.back() == '.' || told.back() == '\n')) told.pop_back();
  std::fprintf(stderr, "olvex-admin-helper: %s.\n", Shown(told).c_str());
  ++Told();
  return code;
}

std::uint64_t ToldSoFar() { return Told(); }

std::string Meaning(int code) {
  switch (code) {
    case kStepFailed: return "the step failed on the file system";
    case kBadPath:
      return "the path is not absolute and plain, passes through a link, or lies outside what the step may write";
    case kBadRequest: return "the step is unknown, or an argument cannot be used";
    case kUnverified: return "what the step takes carries no trusted signature, or cannot be read";
    case kTooLarge: return "what the step brings is past its bounds";
    case kNoRoom: return "a disk has no room for it";
    case kOlder: return "it would put an older version in place of, or beside, an installed one";
    case kBusy: return "another helper is changing the installation";
    case kNoStaging: return "the helper can make no staging folder of its own";
    case kOtherModel: return "it is for other machines than the firmware updater that it replaces";
    default: return "it ended with result " + std::to_string(code);
  }
}

}  // namespace platform::admin
