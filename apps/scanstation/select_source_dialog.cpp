/*
 * Lists the data sources, lets the user pick one, and keeps the picked product name in a small
 * resource record. Open reads the stored name and fills the list with the matching row chosen. Run
 * then loops the modal dialog, whose filter turns clicks and keys into a choice, and OK writes the
 * chosen name back. Names travel as Pascal strings, a length byte followed by the text, cut to
 * kSourceNameSize - 1 characters. Close leaves the chosen name and file in place, so the getters
 * still answer after it.
 */
#include "apps/scanstation/select_source_dialog.h"

#include <algorithm>
#include <cstring>

#include "apps/scanstation/dialogs/controls.h"
#include "apps/scanstation/dialogs/windows.h"
#include "apps/scanstation/scan_assistant_prefs.h"
#include "platform/core/api/files.h"
#include "platform/core/api/pascal_string.h"
#include "platform/ui/api/desktop.h"
#include "scan/shared/api/prefs_base.h"

using namespace platform;

// The dialog filter is a static function without a context argument, so it finds its object here.
// The dialog constructed last holds the place.
CSelectSourceDialog* g_pCSelectSourceDialog = nullptr;

namespace {

constexpr OSType kCreator = 'oStW', kPrefType = 'Pref';
// A settings file is a few kilobytes; one far past that is damaged, and is set aside for the defaults.
constexpr std::uint64_t kPrefsMostBytes = 1 << 20;
constexpr std::int16_t kButtonTitles = 132, kPrompts = 133, kWindowTitles = 131;
constexpr std::int16_t kScrollBarWidth = 15;

std::string ListString(std::int16_t list, std::int16_t index) {
  Str255 text{};
  GetIndStringSafely(text.data(), list, index);
  return text.String();
}

}  // namespace

// The preference

OSErr CSelectSourcePrefs::MakeMyFSSpec(FSSpec* out) {
  const ResFileGuard resources(g_MyRefNum);
  const bool macOSX = CPrefsBase::IsMacOSX();
  // String 2 or 1 names the outer folder, string 4 the inner one and string 8 the file. Their
  // order in the list must therefore stay fixed.
  return PrefsFileSpec(ListString(kPrefNamesList, macOSX ? 2 : 1), ListString(kPrefNamesList, 4),
                       ListString(kPrefNamesList, 8), out);
}

OSErr CSelectSourcePrefs::Open() {
  if (refNum_ != kNoResFile) return kNoErr;
  const ResFileGuard keep;
  if (const OSErr error = MakeMyFSSpec(&fileSpec_)) return error;
  auto opened = OpenResFile(fileSpec_, kPrefsMostBytes, Oversized::kSetAside);
  // Only a missing file is created; another error goes back to the caller. A new file holds no
  // record yet, which GetProductName accepts.
  if (opened.error == kFileNotFound) {
    if (const OSErr error = CreateResFile(fileSpec_, kCreator, kPrefType)) return error;
    opened = OpenResFile(fileSpec_, kPrefsMostBytes, Oversized::kSetAside);
  }
  // Set on success alone, so after a failure the object counts as closed and Open can be tried
  // again.
  if (opened) refNum_ = *opened;
  return opened.error;
}

OSErr CSelectSourcePrefs::Close() {
  if (refNum_ != kNoResFile) CloseResFile(std::exchange(refNum_, kNoResFile));
  return kNoErr;
}

OSErr CSelectSourcePrefs::Delete() {
  Close();
  return DeletePrefsFile(fileSpec_, [this](FSSpec* out) { return MakeMyFSSpec(out); });
}

// A missing record, or one of the wrong size, is still kNoErr, since that is the state before the
// first choice. Callers should therefore fill `out` with their default beforehand.
OSErr CSelectSourcePrefs::GetProductName(unsigned char* out) {
  if (!out) return kBadParameter;
  const ResFileGuard keep;
  const bool openedHere = refNum_ == kNoResFile;
  if (openedHere) {
    if (const OSErr error = Open()) return error;
  }
  const auto data = ReadResource(refNum_, kSelectSourceType, kSelectSourceId);
  if (!data || data->size() != kSelectSourceSize) {
    // Forgets an earlier copy, so that SetProductName does not build on a record that the file no
    // longer holds.
    copy_.reset();
  } else {
    // Kept even when the name in it is damaged, because the bytes after the name are carried into
    // the next save.
    copy_ = *data;
    // The name lives in the 34 bytes of a data source's product name; a longer length is damage, not a name.
    if ((*copy_)[0] < kSourceNameSize) std::copy_n(copy_->begin(), (*copy_)[0] + 1, out);
  }
  if (openedHere) Close();
  return kNoErr;
}

OSErr CSelectSourcePrefs::SetProductName(const unsigned char* name) {
  if (!name) return kBadParameter;
  const ResFileGuard keep;
  const bool openedHere = refNum_ == kNoResFile;
  if (openedHere) {
    if (const OSErr error = Open()) return error;
  }
  // Over the record as last read, or as it lies in the file, or over a new one of zeros.
  Bytes record = copy_.value_or(Bytes(kSelectSourceSize, 0));
  if (!copy_) {
    if (auto stored = ReadResource(refNum_, kSelectSourceType, kSelectSourceId);
        stored && stored->size() == kSelectSourceSize) {
      record = std::move(*stored);
    }
  }
  // A length byte of 40 becomes 33, so that length byte and text together fit the 34-byte field.
  const std::size_t length = std::min<std::size_t>(name[0], kSourceNameSize - 1);
  record[0] = static_cast<std::uint8_t>(length);
  // Bytes of a longer old name stay behind the new one; the length byte decides where the name
  // ends.
  std::copy_n(name + 1, length, record.begin() + 1);
  const OSErr error = WriteResource(refNum_, {kSelectSourceType, kSelectSourceId, "", record});
  // The copy follows only a successful write, so it goes on matching the file. Where there was no
  // copy, the next save reads the file again.
  if (error == kNoErr && copy_) copy_ = record;
  if (openedHere) Close();
  return error;
}

// The dialog

CSelectSourceDialog::CSelectSourceDialog(std::int16_t dialogID, CSAScannerIF* sources)
    : CModalDialog(dialogID), sources_(sources) {
  g_pCSelectSourceDialog = this;
}

// The class is named in the call because a virtual call in a destructor goes no further down than
// this class. The global is cleared only while it still points here, so a dialog made later keeps
// its place.
CSelectSourceDialog::~CSelectSourceDialog() {
  if (dialog_ || prefs_) CSelectSourceDialog::Close();
  if (g_pCSelectSourceDialog == this) g_pCSelectSourceDialog = nullptr;
}

OSErr CSelectSourceDialog::Open() {
  const ResFileGuard resources(g_MyRefNum);
  prefs_ = std::make_unique<CSelectSourcePrefs>();
  if (const OSErr error = prefs_->Open()) return error;
  // Has to come before SetListItem, which looks for this name among the rows.
  if (const OSErr error = prefs_->GetProductName(storedName_)) return error;

  dialog_ = GetCenteredDialog(dialogID_, fontID_, fontSize_, nullptr);
  if (!dialog_) return kOutOfMemory;
  const PortScope port(dialog_->GetPort());
  mySetControlTile(dialog_, kOkItem, kButtonTitles, 4, true, false);
  mySetControlTile(dialog_, kCancelItem, kButtonTitles, 2, true, false);
  mySetStaticText(dialog_, 3, kPrompts, 1, true, 0, true, nullptr);
  dialog_->SetTitle(ListString(kWindowTitles, 1));
  InstallDefaultButton(dialog_, kOkItem);
  dialog_->Show();
  const OSErr error = SetListItem();
  dialog_->Draw();
  if (error != kNoErr) Close();
  return error;
}

OSErr CSelectSourceDialog::CreateScrollList(DialogRef dialog, std::int16_t item, ListHandle* out, std::int16_t rows) {
  const ControlRef area = dialog ? dialog->Item(item) : nullptr;
  if (!area || !out) return kBadParameter;
  Rect bounds = area->Bounds();
  // An item from 20 to 220 gives a list from 20 to 205, and the bar takes the last 15.
  bounds.right = static_cast<std::int16_t>(bounds.right - kScrollBarWidth);
  *out = &dialog->AddList(bounds, rows);
  return kNoErr;
}

bool CSelectSourceDialog::DoScrollList(ListHandle list, const EventRecord* event) {
  return list && event && list->Click(*event);
}

OSErr CSelectSourceDialog::SetSelectList(ListHandle list, std::int16_t row) {
  if (list) list->Select(row);
  return kNoErr;
}

OSErr CSelectSourceDialog::SetCell(std::int16_t row, const unsigned char* text, ListHandle list) {
  if (list && text) list->SetCell(row, PascalView(text));
  return kNoErr;
}

OSErr CSelectSourceDialog::GetCell(std::int16_t row, unsigned char* out, ListHandle list) {
  if (!list || !out || row < 0) return -1;
  const std::string cell = list->Cell(row);
  if (cell.empty()) return -1;
  CopyToPascal(cell, out);
  return kNoErr;
}

OSErr CSelectSourceDialog::SetListItem() {
  // Row numbers are the data sources' own indices from here on, and Choose relies on that to fetch
  // the file name.
  count_ = sources_ ? sources_->GetDataSourceNum() : 0;
  // Without a list the dialog shows none, and nothing is chosen.
  if (CreateScrollList(dialog_, kListItem, &list_, static_cast<std::int16_t>(count_)) != kNoErr) return kNoErr;
  DrawListControl(dialog_, kListItem, list_);
  int remembered = 0;
  for (int row = 0; row < count_; ++row) {
    Name product{};
    sources_->GetProductName(row, reinterpret_cast<char*>(product));
    // The length comes from the data source. Cutting it here keeps the comparison below within
    // both name buffers.
    product[0] = std::min<unsigned char>(product[0], kSourceNameSize - 1);
    SetCell(static_cast<std::int16_t>(row), product, list_);
    // The length byte is compared too, so "Scan" does not match "Scans". The search runs on after
    // a match: with rows A, B, A and A stored, row 2 is chosen. Without a match it stays at row 0.
    if (std::memcmp(product, storedName_, product[0] + 1u) == 0) remembered = row;
  }
  if (count_ > 0) Choose(remembered);
  list_->ScrollToSelection();
  return kNoErr;
}

void CSelectSourceDialog::Choose(int row) {
  SetSelectList(list_, static_cast<std::int16_t>(row));
  Str255 cell{};
  // For an empty cell the highlight has moved, but the name and file chosen before stand. Cells
  // are filled only when there are sources, so sources_ needs no check after this.
  if (GetCell(static_cast<std::int16_t>(row), cell.data(), list_) != kNoErr) return;
  CopyToPascal(cell.View(), chosenName_, kSourceNameSize - 1);
  sources_->GetDSFileName(row, reinterpret_cast<char*>(chosenFile_));
}

bool CSelectSourceDialog::GetListString(const EventRecord& event) {
  if (!list_) return false;
  const bool doubleClick = DoScrollList(list_, &event);
  // When the click leaves no row selected, the last one is taken: row 2 of three. With no rows at
  // all this is -1, and nothing is chosen.
  const int row = list_->SelectedRow().value_or(count_ - 1);
  if (row >= 0) Choose(row);
  return doubleClick;
}

bool CSelectSourceDialog::MoveSelection(std::uint8_t key) {
  if (!list_ || count_ <= 0) return false;
  // With no selection -1 stands for the row, so Down gives row 0, while Up goes to the last row.
  // At either end of the list the choice stays where it is rather than wrapping round.
  const int at = list_->SelectedRow().value_or(-1);
  int row = at;
  switch (key) {
    case kUpArrowChar: row = at < 0 ? count_ - 1 : std::max(at - 1, 0); break;
    case kDownArrowChar: row = std::min(at + 1, count_ - 1); break;
    case kHomeChar: row = 0; break;
    case kEndChar: row = count_ - 1; break;
    // Other keys are reported as not handled, which leaves them to the dialog.
    default: return false;
  }
  Choose(row);
  list_->ScrollToSelection();
  return true;
}

// A true result keeps the event from the dialog's own handling. A double click and Return or Enter
// count as OK, and Escape as Cancel. Update and activate events answer false, so the dialog still
// gets them.
bool CSelectSourceDialog::SelectSourceDlgFilter(DialogRef dialog, EventRecord* event, std::int16_t* item) {
  CSelectSourceDialog* self = g_pCSelectSourceDialog;
  if (!event || !self || dialog != self->dialog_) return false;
  // Choosing a row may draw, so the port's drawing state is saved here and put back before the
  // return.
  const DrawState pen = dialog->GetPort().state;
  bool handled = false;
  if (event->what == kMouseDown && event->dialog == dialog) {
    if (self->GetListString(*event)) {
      *item = kOkItem;
      handled = true;
    }
  } else if (event->IsKeyPress()) {
    const std::uint8_t character = event->Character();
    if (character == kReturnChar || character == kEnterChar) {
      *item = kOkItem;
      handled = true;
    } else if (character == kEscapeChar) {
      *item = kCancelItem;
      handled = true;
    } else {
      // The list leaves the keyboard to the dialog: the arrows, Home and End move its choice from here.
      handled = self->MoveSelection(character);
    }
  } else if (event->what == kUpdateEvent) {
    self->OnUpdate();
  } else if (event->what == kActivateEvent) {
    self->OnActivate();
  }
  dialog->GetPort().state = pen;
  return handled;
}

// Only OK and Cancel end the loop; another item goes round again. After Cancel nothing is saved,
// yet chosenName_ still holds the row last highlighted, so the caller has to look at `item` before
// using it.
OSErr CSelectSourceDialog::Run(std::int16_t* item) {
  if (!dialog_) return kBadParameter;
  std::int16_t hit = 0;
  while (hit != kOkItem && hit != kCancelItem) hit = dialog_->RunModal(SelectSourceDlgFilter);
  if (item) *item = hit;
  if (hit == kOkItem && prefs_) return prefs_->SetProductName(chosenName_);
  return kNoErr;
}

OSErr CSelectSourceDialog::Close() {
  // The list belongs to the dialog, so the pointer to it is dropped before the dialog goes.
  list_ = nullptr;
  CModalDialog::Close();
  if (prefs_) {
    prefs_->Close();
    prefs_.reset();
  }
  return kNoErr;
}

// Copies the whole field whatever the name's length, so `out` needs kSourceNameSize bytes. Before
// a choice is made it receives an empty name.
void CSelectSourceDialog::GetProductName(unsigned char* out) const {
  if (out) std::copy_n(chosenName_, kSourceNameSize, out);
}

void CSelectSourceDialog::GetDSFileName(unsigned char* out) const {
  if (out) std::copy_n(chosenFile_, kSourceNameSize, out);
}
