// The installed data sources, and which of them the applications can drive.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/api/bundle.h"
#include "scan/iif/application_side.h"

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

  // The list has a connection to the source manager of its own, as a nameless application. Listing does not need it.
  bool LoadDSM() { return Reach(iif::State::kManagerLoaded, true); }
  void UnLoadDSM() { state_ = iif::State::kNothingLoaded; }
  bool OpenDSM() { return Reach(iif::State::kManagerOpen, Parent(MSG_OPENDSM)); }
  bool CloseDSM() { return Reach(iif::State::kManagerLoaded, Parent(MSG_CLOSEDSM)); }
  TW_UINT16 CallDSMEntry(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return WxDSM_Entry(&application_, dest, dg, dat, msg, data);
  }

 private:
  using Name = platform::PascalString<kSourceNameSize - 1>;
  struct Entry {
    Name product, file, model;
  };

  bool Fill(bool ownScannersOnly, bool standAloneOnly);
  void Copy(std::int32_t index, Name Entry::*name, char* out) const;

  bool Parent(TW_UINT16 msg) { return CallDSMEntry(nullptr, DG_CONTROL, DAT_PARENT, msg, nullptr) == TWRC_SUCCESS; }
  bool Reach(iif::State state, bool reached) {
    if (reached) state_ = state;
    return reached;
  }

  std::vector<Entry> entries_;
  TW_IDENTITY application_{.ProtocolMajor = 1, .ProtocolMinor = 9, .SupportedGroups = DG_CONTROL | DG_IMAGE};
  iif::State state_ = iif::State::kNothingLoaded;
};
