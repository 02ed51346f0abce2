// Reading and laying down the files that a test looks at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace test {

// The bound within which tests read the suite's files: more than any that a test makes.
inline constexpr std::uint64_t kFileMostBytes = std::uint64_t{1} << 30;

// The whole file, byte for byte; empty when there is none.
std::string ReadFile(const std::filesystem::path& file);

// Writes the file afresh with that mode, making the folders above it.
void WriteFile(const std::filesystem::path& file, std::string_view bytes,
               std::filesystem::perms mode = std::filesystem::perms(0644));

// The permission bits of the item itself, not of what a link points at.
unsigned ModeOf(const std::filesystem::path& item);

// Gives the user `id` (or with `group` the group `id`) the rights `rights` (a mode's three bits, 7 for all) to the item
// by its access list, beside its mode: the mode's group bits then show the list's widest grant. False where the file
// system keeps no access lists. `RemoveAccessList` leaves the mode alone.
bool GrantByAccessList(const std::filesystem::path& item, std::uint32_t id, unsigned rights, bool group = false);
void RemoveAccessList(const std::filesystem::path& item);

// An empty folder of that name below the test's home, emptied when it was there.
std::filesystem::path FreshFolder(std::string_view name);

}  // namespace test
