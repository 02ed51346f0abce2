// What the helper tells its caller on the errors. Every refusal and every failure of a step is told here, with the
// place that it concerns and why, so that none ends in a bare result code; and a place is told where it lies in the
// installation, never as the helper's staged copy of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::admin {

// Writes "olvex-admin-helper: TEXT." on the errors, with every staged path in it told as its place (StagedPlaces),
// and answers `code`, so that a refusal is one line: `return Tell(kBadPath, place + " ...");`.
int Tell(int code, const std::string& text);

// A text as it is written on the errors: a line break, a tab, another control character, a byte that is no UTF-8,
// a mark that turns the direction of text or draws nothing, and the backslash itself are written as "\n", "\t",
// "\x1B", "\xFF", "\u202E" and "\\", so that a name from outside never starts another line of notes, nor hides
// or turns what follows it. Tell shows every text so.
std::string Shown(std::string_view text);

// How many notes have been told so far: a step that ends in a failure without having told one is told by Run.
std::uint64_t ToldSoFar();

// What a result of a step means, in words, for a failure that has told nothing better.
std::string Meaning(int code);

// The places of the staged copies of the step under way (MapStaged), forgotten when the step ends.
class StagedPlaces {
 public:
  StagedPlaces();
  ~StagedPlaces();
  StagedPlaces(const StagedPlaces&) = delete;
  StagedPlaces& operator=(const StagedPlaces&) = delete;
};

// Where a staged copy is to lie: the staged path, and all below it, is told as that place. The longest staged path
// that a path lies below wins.
void MapStaged(const std::string& staged, const std::string& place);

// A path as it is told: the place in the installation where it is a staged copy's, else the path itself.
std::string PlaceOf(const std::string& path);

}  // namespace platform::admin
