// The dialog in which the user picks a scanner, with the last choice remembered in a preference file of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "apps/scanstation/dialogs/modal_dialog.h"
#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"
#include "scan/iif/api/sa_scanner_if.h"

inline constexpr OSType kSelectSourceType = 'SlSc';
inline constexpr std::int16_t kSelectSourceId = 1000;
inline constexpr std::size_t kSelectSourceSize = 64;

// String list 128: the preference's folders and file name.
inline constexpr std::int16_t kPrefNamesList = 128;

class CSelectSourcePrefs {
 public:
  CSelectSourcePrefs() = default;
  ~CSelectSourcePrefs() { Close(); }
  CSelectSourcePrefs(const CSelectSourcePrefs&) = delete;
  CSelectSourcePrefs& operator=(const CSelectSourcePrefs&) = delete;

  OSErr Open();
  OSErr Close();
  OSErr Delete();
  // Leaves `out` as it was when no name is stored, or when the stored length runs past the name's 34-byte field.
  OSErr GetProductName(unsigned char* out);
  // Writes over the start of the record as last read, keeping the bytes after the name.
  OSErr SetProductName(const unsigned char* name);
  OSErr MakeMyFSSpec(FSSpec* out);

 private:
  FSSpec fileSpec_{};
  platform::ResFileRef refNum_ = platform::kNoResFile;
  std::optional<platform::Bytes> copy_;
};

class CSelectSourceDialog : public CModalDialog {
 public:
  using Name = unsigned char[kSourceNameSize];

  // `sources` lists the data sources; the dialog does not own it.
  CSelectSourceDialog(std::int16_t dialogID, CSAScannerIF* sources);
  ~CSelectSourceDialog() override;

  OSErr Open() override;
  using CModalDialog::Open;
  OSErr Close() override;
  // Until OK (1) or Cancel (2). OK saves the choice, and the result is that of the saving.
  OSErr Run(std::int16_t* item) override;

  void GetProductName(unsigned char* out) const;
  void GetDSFileName(unsigned char* out) const;
  platform::ListHandle GetListControl() const { return list_; }
  void OnUpdate() {
    if (IsValidWindowPtr()) DrawListControl(dialog_, kListItem, list_);
  }
  void OnActivate() { OnUpdate(); }

  static bool SelectSourceDlgFilter(DialogRef dialog, platform::EventRecord* event, std::int16_t* item);

 private:
  static constexpr std::int16_t kListItem = 4;

  OSErr SetListItem();
  // The list over item `item`, leaving room for its scroll bar; one row for each data source.
  OSErr CreateScrollList(DialogRef dialog, std::int16_t item, platform::ListHandle* out, std::int16_t rows);
  // The list widget draws its frame and cells itself whenever they change.
  void DrawListControl(DialogRef, std::int16_t, platform::ListHandle) {}
  static bool DoScrollList(platform::ListHandle list, const platform::EventRecord* event);
  static OSErr SetSelectList(platform::ListHandle list, std::int16_t row);
  static OSErr SetCell(std::int16_t row, const unsigned char* text, platform::ListHandle list);
  // -1 for an empty cell or a row before the first.
  static OSErr GetCell(std::int16_t row, unsigned char* out, platform::ListHandle list);
  // Takes the row's name, and the file of that row's data source, as the choice; nothing for an empty row.
  void Choose(int row);
  bool GetListString(const platform::EventRecord& event);
  bool MoveSelection(std::uint8_t key);

  CSAScannerIF* sources_;
  std::unique_ptr<CSelectSourcePrefs> prefs_;
  platform::ListHandle list_ = nullptr;
  std::int32_t count_ = 0;
  Name chosenName_{}, storedName_{}, chosenFile_{};
};

extern CSelectSourceDialog* g_pCSelectSourceDialog;
