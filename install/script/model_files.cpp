/*
 * Reads the model files of a package in two separate ways. CLanguageLayout keeps a process-wide
 * list of .sku and .omi paths behind a lock, loads it on demand, and asks the first of them
 * whether a language folder may be used. CInfWalkList keeps its own list of product names with
 * their paths and loads the Strings section of a chosen file into the model table of reserved
 * strings. GetModelInfoFromOmi has to fill that list before ReadModelInfoFile can choose from it.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "install/actions/api/log_file.h"
#include "install/actions/api/util.h"
#include "install/script/api/file_set.h"

namespace install::script {
namespace {

namespace fs = std::filesystem;

// The model-information files of the medium: filled once, kept until the program ends.
struct LayoutList {
  std::mutex lock;
  // No value means not allocated, or terminated. An empty vector means allocated with nothing
  // found so far, and the next query then searches again.
  std::optional<std::vector<std::string>> files;
};

LayoutList& Layout() {
  static LayoutList list;
  return list;
}

bool SameCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Extension(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension.empty() ? extension : extension.substr(1);
}

// Hands out a copy, so that callers can open and parse the files without holding the lock.
std::vector<std::string> Files() {
  LayoutList& list = Layout();
  std::lock_guard hold(list.lock);
  return list.files ? *list.files : std::vector<std::string>();
}

}  // namespace

bool CLanguageLayout::LanguageLayoutAllocate() {
  LayoutList& list = Layout();
  std::lock_guard hold(list.lock);
  if (!list.files) list.files.emplace();
  return true;
}

void CLanguageLayout::LanguageLayoutTerminate() {
  LayoutList& list = Layout();
  std::lock_guard hold(list.lock);
  list.files.reset();
}

bool CLanguageLayout::QueryModelInformationFile(const std::string& path) {
  // The allocation takes the same non-recursive mutex, so it has to be finished before the lock is
  // taken below.
  if (path.empty() || !LanguageLayoutAllocate()) return false;
  LayoutList& list = Layout();
  std::lock_guard hold(list.lock);
  // The first folder that yields files settles the list for later calls, whatever path they pass,
  // until LanguageLayoutTerminate drops it.
  if (!list.files->empty()) return true;
  const fs::path folder = fs::path(path).parent_path() / "_model";
  std::vector<fs::path> entries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) entries.push_back(entry.path());
  // Directory order is unspecified. Sorting makes it predictable which file comes to the front and
  // so decides for the medium.
  std::sort(entries.begin(), entries.end());
  std::size_t skus = 0;
  for (const fs::path& entry : entries) {
    if (!fs::exists(entry, error) || fs::is_directory(entry, error)) continue;
    const std::string extension = Extension(entry);
    if (SameCaseless(extension, "sku")) {
      // The .sku files go ahead of the .omi files, each group in sorted order: a.omi, b.sku, c.sku
      // becomes b.sku, c.sku, a.omi.
      list.files->insert(list.files->begin() + static_cast<std::ptrdiff_t>(skus++), entry.string());
    } else if (SameCaseless(extension, "omi")) {
      list.files->push_back(entry.string());
    }
  }
  return !list.files->empty();
}

bool CLanguageLayout::GetStringDescFromOMIDirect(const std::string& file, std::string_view key, std::string& out) {
  CInfWalk walk;
  if (!walk.OpenInfFileA(file.c_str(), kTabIsComma, kDefaultCStringEncoding)) return false;
  std::u16string value;
  if (!walk.FindFirstLine(u"Strings", Utf16(key))) return false;
  // Field 3 goes before field 2: a line with Bee in field 2 and Bee 2 in field 3 gives Bee 2. On
  // failure out stays untouched.
  if (!walk.GetStringField(3, value) && !walk.GetStringField(2, value)) return false;
  out = Utf8(value);
  return true;
}

std::int32_t CLanguageLayout::QueryOMIForProductName(std::string_view name) {
  const std::vector<std::string> files = Files();
  std::int32_t found = -1;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string product;
    if (GetStringDescFromOMIDirect(files[i], "PRODUCT_NAME", product) && SameCaseless(product, name)) {
      // The loop runs on after a match, so of two files with the same product the later one wins.
      found = static_cast<std::int32_t>(i);
    }
  }
  return found;
}

bool CLanguageLayout::GetStringDescFromOMI(const std::string* name, std::string_view key, std::string& out) {
  const std::vector<std::string> files = Files();
  if (files.empty()) return false;
  std::int32_t index = 0;
  if (name) {
    index = QueryOMIForProductName(*name);
    if (index < 0) return false;
  }
  return GetStringDescFromOMIDirect(files[static_cast<std::size_t>(index)], key, out);
}

bool CLanguageLayout::IsResourcePathAllowedForSKU(const std::string& resourcePath) {
  if (resourcePath.empty()) return false;
  const fs::path resource = fs::path(resourcePath).lexically_normal();
  // With a trailing slash the normalised path has no file name, and its parent path is then the
  // folder itself.
  const fs::path own = resource.has_filename() ? resource : resource.parent_path();
  const fs::path parent = own.parent_path();
  // The query looks for _model beside the path it is given. For /m/res/Asia/SC the first try is
  // /m/res/_model and the second /m/_model, which serves language folders that lie one level
  // deeper.
  if (!QueryModelInformationFile(parent.string())) QueryModelInformationFile(parent.parent_path().string());
  const std::vector<std::string> files = Files();
  if (files.empty()) return true;
  const std::string ownName = own.filename().string(), parentName = parent.filename().string();
  std::string value;
  // An entry for the parent folder outranks one for the folder itself. With neither in the file,
  // the folder is allowed.
  bool byParent = !parentName.empty() && GetStringDescFromOMIDirect(files.front(), parentName, value);
  if (!byParent && !GetStringDescFromOMIDirect(files.front(), ownName, value)) return true;
  if (SameCaseless(value, "N")) return false;
  if (value == "Y" || !byParent) return true;
  // The parent's value lists the subfolders that may be used.
  const std::u16string list = Utf16(value);
  // When the entry for Asia lists SC and TC, Asia/SC is allowed and Asia/KO is not.
  const std::size_t count = std::max<std::size_t>(1, CInfWalk::GetFieldCount(list));
  for (std::size_t n = 1; n <= count; ++n) {
    std::u16string field;
    if (CInfWalk::ParseField(list, n, field) && SameCaseless(Utf8(field), ownName)) return true;
  }
  return false;
}

}  // namespace install::script

// ---- the package's model list ----

namespace install::script {
namespace {

constexpr char kModelClass[] = "CInfWalkList";

}  // namespace

// Appends to models_ without clearing it, so the result is also true when an earlier call found
// models. The log lines carry the name GetModelInfoFilePath.
bool CInfWalkList::GetModelInfoFromOmi(const std::string& folder) {
  actions::CLogFile::WriteLogInfoLv1(kModelClass, "GetModelInfoFilePath", actions::kGoingIn, std::nullopt);
  std::string absolute = folder;
  actions::CFileUtil::RelativePathToAbsolutePath(absolute);
  actions::Strings paths;
  const std::string extension = "omi";
  actions::CFileUtil::GetSubpathsAtPath(paths, absolute, nullptr, &extension, true, false, false);
  const actions::Strings sorted = actions::CStringUtil::SortedArrayUsingSelector(&paths, true).value_or(paths);
  for (const std::string& path : sorted) {
    if (actions::CFileUtil::GetPathType(&path) != 1) continue;
    CInfWalkInfo walker;
    if (!walker.OpenInfFileA(path.c_str(), kTabIsComma, kDefaultCStringEncoding)) continue;
    std::string name;
    if (!GetInfFileKeyValue("Strings", "PRODUCT_NAME", 3, name, true, &walker)) {
      GetInfFileKeyValue("Strings", "PRODUCT_NAME", 2, name, true, &walker);
    }
    if (!name.empty() && name != "%NULL%") {
      models_.push_back(ModelInfo{name, path});
      actions::CLogFile::WriteLogNSStringLv1(std::nullopt, std::nullopt, "strModelInfoFilePath", path);
    }
    walker.CloseInfFile();
  }
  actions::CLogFile::WriteLogInfoLv1(kModelClass, "GetModelInfoFilePath", actions::kGoingOut, std::nullopt);
  return !models_.empty();
}

bool CInfWalkList::GetModelInfoFromOmi() {
  // The folder named by DirMember is searched only when _model has given no models.
  if (GetModelInfoFromOmi("_model")) return true;
  std::string resource;
  if (!GetInfFileKeyValue("Main", "DirMember", 1, resource, true)) return false;
  return GetModelInfoFromOmi(resource);
}

bool CInfWalkList::ReadModelInfoFile(const std::string* productName) {
  actions::CLogFile::WriteLogInfoLv1(kModelClass, "ReadModelInfoFile", actions::kGoingIn, std::nullopt);
  auto leave = [](bool result) {
    actions::CLogFile::WriteLogInfoLv1(kModelClass, "ReadModelInfoFile", actions::kGoingOut, std::nullopt);
    return result;
  };
  if (models_.empty()) return leave(false);
  const ModelInfo* chosen = &models_.front();
  // Without a name the first model collected is taken. A given name has to match in case as well,
  // unlike the lookup in CLanguageLayout.
  if (productName) {
    const auto found = std::find_if(models_.begin(), models_.end(),
                                    [&](const ModelInfo& model) { return model.ModelInfoProductName == *productName; });
    // Leaving here keeps the model table as it was, because it is cleared only in
    // SetModelInfoEntry.
    if (found == models_.end()) return leave(false);
    chosen = &*found;
  }
  if (chosen->ModelInfoFilePath.empty()) return leave(false);
  SetModelInfoEntry(chosen->ModelInfoFilePath);
  actions::CLogFile::WriteLogNSStringLv1(std::nullopt, std::nullopt, "strInfoFilePath", chosen->ModelInfoFilePath);
  return leave(true);
}

bool CInfWalkList::SetModelInfoEntry(const std::string& path) {
  // The old strings go first, so that keys absent from the new file do not linger. An empty path
  // or a file that does not open therefore leaves the table empty.
  RemoveAllReserveString(kReserveModel);
  if (path.empty()) return false;
  CInfWalkInfo walker;
  if (!walker.OpenInfFileA(path.c_str(), kTabIsComma, kDefaultCStringEncoding)) return false;
  std::vector<std::string> lines;
  const std::string section = "Strings";
  GetEntryName(&section, lines, &walker, false);
  for (const std::string& line : lines) {
    std::string key, value;
    if (!ParseField(line, 1, key, false, false) || key.empty()) continue;
    if (!ParseField(line, 3, value, false, false) && !ParseField(line, 2, value, false, false)) continue;
    if (SameCaseless(value, "%NULL%")) value.clear();
    // A line with the fields PRODUCT_NAME, Bee and Bee 2 is stored as %PRODUCT_NAME% with the
    // value Bee 2.
    AddReserveString("%" + key + "%", value, kReserveModel, true);
  }
  walker.CloseInfFile();
  return true;
}

bool CInfWalkList::GetProductNameFromItemNum(std::size_t index, std::string& out) const {
  if (index >= models_.size() || models_[index].ModelInfoProductName.empty()) return false;
  out = models_[index].ModelInfoProductName;
  return true;
}

}  // namespace install::script
