/*
 * Lists the installed data sources by walking the bundles in the data-source folder, loading each
 * candidate and matching its executable's name against ScanStation's identifier tables. The two
 * flags of CreateDataSourceList narrow the list by a model's hardware file and by its readable
 * description. Both lookups depend on the bundle name set just before them, so filtering happens
 * inside the walk. The getters read what the last listing left, and an index holds good only until
 * the next one.
 */
#include "scan/iif/data_source_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/api/folders.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/api/model_files.h"

namespace {

using platform::FileRef;
using platform::FolderRef;
using platform::kNoErr;
using platform::MakeFSSpec;

constexpr char kIdentifierTableName[] = "Olvex Scan wximidx TBL";
constexpr char kIdentifierFileMark[] = " IDX";
// The descriptions' file names hold no more of the model's name.
constexpr std::size_t kLongestModelInFileName = 32;

struct Model {
  std::string name;
  std::uint16_t variant;
};

// The identifier files in ScanStation's plug-ins folder, which name the models that it knows.
class KnownModels {
 public:
  // False without ScanStation, or when its own table is damaged. Any other damaged file is passed over.
  bool GetOlvexScanScanner() {
    FolderRef folder{};
    if (FindAppBundleFolder(kPlugInsFolder, &folder.vRefNum, &folder.dirID) != kNoErr) return false;
    for (const std::string& name : *platform::ListFolder(folder)) {
      if (name.find(kIdentifierFileMark) != std::string::npos) Read(MakeFSSpec(folder, name));
    }
    const auto table = MakeFSSpec(folder, kIdentifierTableName);
    return !table || Read(table);
  }

  // The tables are asked in the order in which they were read, and the first match wins. With no
  // tables read the answer is nullopt.
  std::optional<Model> IsOlvexScanScanner(std::string_view dataSource) const {
    for (const auto& table : tables_) {
      if (const auto match = table->Find(dataSource)) return Model{std::string(match->modelName), match->variant};
    }
    return std::nullopt;
  }

 private:
  bool Read(const platform::Result<FSSpec>& file) {
    auto table = std::make_unique<CFileIoID>(&file.value);
    if (!file || !table->ReadFile()) return false;
    tables_.push_back(std::move(table));
    return true;
  }

  std::vector<std::unique_ptr<CFileIoID>> tables_;
};

// A folder among the resources of the data source chosen with SetDSBundleName, or else among its ScanSource's.
std::optional<FolderRef> FindResourceFolder(std::string_view name) {
  FolderRef resources{};
  const auto inResources = [&](OSErr error) {
    const auto folder = platform::GetFolderRef(FileRef(resources) / name);
    return error == kNoErr && folder ? std::optional(*folder) : std::nullopt;
  };
  if (const auto own = inResources(FindFolderInsideDataSource(kResourcesFolder, &resources.vRefNum, &resources.dirID)))
    return own;
  return inResources(FindFolderInsideOLVEXScanBundle(kResourcesFolder, &resources.vRefNum, &resources.dirID, nullptr));
}

// The product name, if the model has a description that can be read.
std::optional<std::string> IsStandAloneSupportScanner(const Model& model) {
  const auto folder = FindResourceFolder(kDescriptionFolderName);
  if (!folder) return std::nullopt;
  // A model name of 40 characters is cut to its first 32, which gives a file name of 11 + 32 + 4 =
  // 47. Shorter names go in whole.
  const auto file = MakeFSSpec(*folder, "Olvex Scan " + model.name.substr(0, kLongestModelInFileName) + " HRD");
  CFileIoHRD description(&file.value);
  if (!file || !description.ReadFile(false)) return std::nullopt;
  return description.info.szProductName.at(model.variant).String();
}

// Besides answering, this creates the vendor's folder in the preferences. Without a preferences
// folder the answer is false before the resources are looked at.
bool IsHardwareFileExist(const Model& model) {
  const FileRef preferences = platform::FolderPath(platform::Folder::kPreferences);
  if (!platform::Exists(preferences)) return false;
  platform::CreateFolder(preferences / kVendorFolderName);
  const auto folder = FindResourceFolder(model.name);
  return folder && MakeFSSpec(*folder, kDataSourceFileName);
}

bool IsDataSource(const platform::Bundle& bundle) {
  FolderRef code{};
  return bundle.PackageType() == 'DSrc' && bundle.Creator() == 'oStW' && !bundle.ExecutableName().empty() &&
         FindBundleFolder(bundle.Identifier(), "", kExecutableFolder, &code.vRefNum, &code.dirID, nullptr, nullptr,
                          false) == kNoErr;
}

}  // namespace

// The folder is read once, so a restart rewinds the walk but does not notice bundles added since.
// Clearing entry_ first keeps Entry() from giving the previous source's entry point after a search
// that finds nothing.
OSErr CWxDSMEntry::FindTWAINDS(bool restart, Str255* name) {
  if (restart) next_ = 0;
  entry_ = nullptr;
  if (!bundles_) bundles_ = platform::BundlesIn(platform::FolderPath(platform::Folder::kDataSources));
  while (next_ < bundles_->size()) {
    // Moves on before the checks, so that a bundle that is refused or does not load is not tried
    // again by the next call.
    platform::Bundle& bundle = *(*bundles_)[next_++];
    if (!IsDataSource(bundle) || !bundle.Bind("DS_Entry", entry_)) continue;
    if (name) name->Assign(bundle.ExecutableName());
    return kNoErr;
  }
  return platform::kFileNotFound;
}

// The entries are cleared first, so a failed listing does not show the names of an earlier one. An
// exception ends it with false, but entries gathered before it stay.
bool CDataSource::CreateDataSourceList(bool ownScannersOnly, bool standAloneOnly) noexcept {
  entries_.clear();
  try {
    return Fill(ownScannersOnly, standAloneOnly);
  } catch (const std::exception&) {
    return false;
  }
}

bool CDataSource::Fill(bool ownScannersOnly, bool standAloneOnly) {
  KnownModels known;
  // Without ownScannersOnly the tables are not read, so no name matches and the entries' model
  // names are empty.
  if (ownScannersOnly && !known.GetOlvexScanScanner()) return false;

  CWxDSMEntry finder;
  Str255 name{};
  for (bool first = true; finder.FindTWAINDS(first, &name) == kNoErr; first = false) {
    // Must come before the two model checks, since FindResourceFolder looks first in the bundle
    // named here.
    SetDSBundleName(name.data());
    const auto model = known.IsOlvexScanScanner(name.View());
    if (ownScannersOnly && !(model && IsHardwareFileExist(*model))) continue;
    const auto product = standAloneOnly && model ? IsStandAloneSupportScanner(*model) : std::nullopt;
    if (standAloneOnly && !product) continue;

    Entry entry{.product = Name(product.value_or("")), .model = Name(model ? model->name : "")};
    if (entry.file.Assign(name.View())) entries_.push_back(entry);
  }
  return true;
}

// With equal product names the first entry wins. Null or an unknown name gives -1, which Copy
// turns down, so GetModelName then leaves its buffer as it was.
std::int16_t CDataSource::GetDataSourceIndex(const char* productName) const {
  const std::string_view wanted = platform::PascalView(reinterpret_cast<const unsigned char*>(productName));
  const auto found = std::ranges::find(entries_, wanted, [](const Entry& entry) { return entry.product.View(); });
  return productName && found != entries_.end() ? static_cast<std::int16_t>(found - entries_.begin()) : -1;
}

// Copies the whole fixed-size Name, however short the text is, so `out` must have room for
// sizeof(Name) bytes.
void CDataSource::Copy(std::int32_t index, Name Entry::*name, char* out) const {
  if (out && index >= 0 && index < GetDataSourceNum()) std::memcpy(out, (entries_[index].*name).data(), sizeof(Name));
}
