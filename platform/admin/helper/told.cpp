#include "platform/admin/helper/told.h"

#include <algorithm>
#include <cstdio>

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

}  // namespace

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
  std::fprintf(stderr, "olvex-admin-helper: %s.\n", told.c_str());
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
