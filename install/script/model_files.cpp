#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "install/script/api/file_set.h"

namespace install::script {
namespace {

namespace fs = std::filesystem;

// The model-information files of the medium: filled once, kept until the program ends.
struct LayoutList {
  std::mutex lock;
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
  if (path.empty() || !LanguageLayoutAllocate()) return false;
  LayoutList& list = Layout();
  std::lock_guard hold(list.lock);
  if (!list.files->empty()) return true;
  const fs::path folder = fs::path(path).parent_path() / "_model";
  std::vector<fs::path> entries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  std::size_t skus = 0;
  for (const fs::path& entry : entries) {
    if (!fs::exists(entry, error) || fs::is_directory(entry, error)) continue;
    const std::string extension = Extension(entry);
    if (SameCaseless(extension, "sku")) {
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
  const fs::path own = resource.has_filename() ? resource : resource.parent_path();
  const fs::path parent = own.parent_path();
  if (!QueryModelInformationFile(parent.string())) QueryModelInformationFile(parent.parent_path().string());
  const std::vector<std::string> files = Files();
  if (files.empty()) return true;
  const std::string ownName = own.filename().string(), parentName = parent.filename().string();
  std::string value;
  bool byParent = !parentName.empty() && GetStringDescFromOMIDirect(files.front(), parentName, value);
  if (!byParent && !GetStringDescFromOMIDirect(files.front(), ownName, value)) return true;
  if (SameCaseless(value, "N")) return false;
  if (value == "Y" || !byParent) return true;
  // The parent's value lists the subfolders that may be used.
  const std::u16string list = Utf16(value);
  const std::size_t count = std::max<std::size_t>(1, CInfWalk::GetFieldCount(list));
  for (std::size_t n = 1; n <= count; ++n) {
    std::u16string field;
    if (CInfWalk::ParseField(list, n, field) && SameCaseless(Utf8(field), ownName)) return true;
  }
  return false;
}

}  // namespace install::script
