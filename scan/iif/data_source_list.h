// The installed data sources, and which of them the applications can drive.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/api/bundle.h"
#include "scan/iif/api/records.h"

// Walks the bundles that the data-source folder held when it was first asked.
class CWxDSMEntry {
 public:
  // Loads the next data source, and gives its executable's name if `name` is not null. kFileNotFound after the last.
  OSErr FindTWAINDS(bool restart, Str255* name);

  // Of the data source that was found last, or null.
  DSENTRYPROC Entry() const { return entry_; }

 private:
  std::optional<std::vector<platform::BundlePtr>> bundles_;
  DSENTRYPROC entry_ = nullptr;
  std::size_t next_ = 1;  // Without a restart, the first bundle is passed over.
};

// Names come and go length-prefixed. A data source whose file name does not fit them is not listed.
class CDataSource {
 public:
  bool CreateDataSourceList(bool ownScannersOnly, bool standAloneOnly) noexcept;

  std::int32_t GetDataSourceNum() const { return static_cast<std::int32_t>(entries_.size()); }
  void GetProductName(std::int32_t index, char* productName) const { Copy(index, &Entry::product, productName); }
  void GetDSFileName(std::int32_t index, char* fileName) const { Copy(index, &Entry::file, fileName); }
  void GetModelName(const char* productName, char* modelName) const {
    Copy(GetDataSourceIndex(productName), &Entry::model, modelName);
  }
  std::int16_t GetDataSourceIndex(const char* productName) const;

 private:
  using Name = platform::PascalString<kSourceNameSize - 1>;
  struct Entry {
    Name product, file, model;
  };

  bool Fill(bool ownScannersOnly, bool standAloneOnly);
  void Copy(std::int32_t index, Name Entry::*name, char* out) const;

  std::vector<Entry> entries_;
};
