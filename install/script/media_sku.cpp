/*
 * Works out which row of a fixed table describes the medium by looking at the language folders in
 * its resource folder. The constructor runs the search once and keeps only a row index, through
 * which the getters read the table. The search takes the first row whose folder exists and passes
 * CLanguageLayout's check. When there is none, a second test with two smaller tables picks one of
 * the two closing rows.
 */
#include <filesystem>
#include <system_error>

#include "install/script/api/file_set.h"

namespace install::script {
namespace {

namespace fs = std::filesystem;

// Order decides: the first folder present wins, so a medium with both Home7 and JA gets row 0. The
// first null folder ends the search. The two rows from there on are reached only through the
// constants below, which must be changed when a row is added before them.
constexpr CMediaSKU::Row kMediaSKUArray[] = {
    {"Home7", "Home", "Home", 2},      {"East9", "Export", "Export", 3}, {"Asia/SC", "Asia1", "Asia1", 5},
    {"Asia/TC", "Asia", "Asia", 4},    {"Asia/KO", "Asia", "Asia", 4},   {"Asia/TH", "Asia", "Asia", 4},
    {"Japanese", "Japan", "Japan", 1}, {"FR", "Home", "Home", 2},        {"PL", "Export", "Export", 3},
    {"SC", "Asia1", "Asia1", 5},       {"TC", "Asia", "Asia", 4},        {"KO", "Asia", "Asia", 4},
    {"TH", "Asia", "Asia", 4},         {"JA", "Japan", "Japan", 1},      {nullptr, "Home", "EN", 0},
    {nullptr, "Asia", "Asia", 4},
};
constexpr std::int32_t kDefaultRow = 14;
constexpr std::int32_t kEnglishOnlyRow = 15;

constexpr CMediaSKU::Row kIncludeOAL[] = {{"English", "Asia", "Asia", 4}, {"en", "Asia", "Asia", 4}, {}};
constexpr CMediaSKU::Row kExcludeOAL[] = {{"Home7", "", "", 0},      {"East9", "", "", 0},
                                          {"Cismea5", "", "", 0},    {"Nemed6", "", "", 0},
                                          {"Nordic4", "", "", 0},    {"Asia", "", "", 0},
                                          {"Catalan", "", "", 0},    {"Japanese", "", "", 0},
                                          {"Portuguese", "", "", 0}, {}};

bool Qualifies(const std::string& resourceFolder, const char* languageFolder) {
  const fs::path path = fs::path(resourceFolder) / languageFolder;
  std::error_code error;
  return fs::is_directory(path, error) && CLanguageLayout::IsResourcePathAllowedForSKU(path.string());
}

}  // namespace

CMediaSKU::CMediaSKU(const std::string& resourceFolder) : row_(GetMediaSKUArrayIndex(resourceFolder)) {}

std::string CMediaSKU::GetMediaSKUName() const { return kMediaSKUArray[row_].name; }
std::string CMediaSKU::GetMediaSKUFolderNameExtension() const { return kMediaSKUArray[row_].extension; }
std::int32_t CMediaSKU::GetMediaSKUIndexForTumelo() const { return kMediaSKUArray[row_].host; }

std::int32_t CMediaSKU::QueryMediaSKUIndex(const std::string& resourceFolder, const Row* table) {
  if (resourceFolder.empty() || !table) return -1;
  for (std::int32_t row = 0; table[row].languageFolder; ++row) {
    if (Qualifies(resourceFolder, table[row].languageFolder)) return row;
  }
  return -1;
}

std::int32_t CMediaSKU::GetMediaSKUArrayIndex(const std::string& resourceFolder) {
  const std::int32_t row = QueryMediaSKUIndex(resourceFolder, kMediaSKUArray);
  if (row >= 0) return row;
  return IsMediaSKUForOAL(resourceFolder) ? kEnglishOnlyRow : kDefaultRow;
}

bool CMediaSKU::IsMediaSKUForOAL(const std::string& resourceFolder) {
  // An English folder next to _html gives 1 and so row 15; an allowed German folder beside them
  // gives -1 and row 14.
  return QueryMediaSKUIndex(resourceFolder, kIncludeOAL) >= 0 && QueryMediaSKUIndex(resourceFolder, kExcludeOAL) < 0 &&
         QueryMediaSKUIndexInResourceFolder(resourceFolder, kIncludeOAL) == 1;
}

// Gives 1 when the allowed visible subfolders are all in the table, 0 when there are none, and -1
// for an unlisted one or an unreadable folder.
std::int32_t CMediaSKU::QueryMediaSKUIndexInResourceFolder(const std::string& resourceFolder, const Row* table) {
  if (resourceFolder.empty() || !table) return -1;
  std::error_code error;
  fs::directory_iterator listing(resourceFolder, error);
  if (error) return -1;
  std::int32_t result = 0;
  for (const fs::directory_entry& entry : listing) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || name.starts_with('_')) continue;
    if (!entry.is_directory(error) || !CLanguageLayout::IsResourcePathAllowedForSKU(entry.path().string())) continue;
    bool listed = false;
    for (const Row* row = table; row->languageFolder && !listed; ++row) listed = name == row->languageFolder;
    if (!listed) return -1;
    result = 1;
  }
  return result;
}

}  // namespace install::script
