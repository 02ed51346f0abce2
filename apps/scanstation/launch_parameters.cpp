// The launch event's parameters, the choice of the scanner, and the storing of the parameters for the interface.
#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <string_view>

#include "apps/scanstation/dialogs/windows.h"
#include "apps/scanstation/scan_assistant_prefs.h"
#include "apps/scanstation/select_source_dialog.h"
#include "apps/scanstation/stand_alone.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/pascal_string.h"
#include "scan/iif/api/sa_scanner_if.h"

using namespace platform;

// SelectDataSource creates this object and deletes it on every way out, so a pointer to it must
// not be kept beyond that call.
CSAScannerIF* g_pIIF = nullptr;

namespace {

constexpr OSType kSignatureType = 'sign', kTextType = 'TEXT', kSpecType = 'fss ';
// A file specification takes 70 bytes: 2 for the volume, 4 for the parent directory and 64 for the
// length-prefixed name.
constexpr std::size_t kTextBytes = 64, kSpecBytes = 70, kSignatureBytes = 4;
constexpr std::size_t kMaxProductName = 32, kMaxPrefix = 24, kMaxNumberText = 3, kMaxFieldText = 63;
constexpr std::size_t kLastItem = 10;
constexpr std::int16_t kSelectDialog = 129;

// The order is part of the launch protocol: item 9 carries a number from 1 to 8 and picks the
// entry at that number less one, so 4 gives "PDF (*.pdf)". Changing the number of entries means
// changing the range check in ReadItem.
constexpr std::string_view kFileFormats[] = {
    "BITMAP (*.bmp)",
    "JPEG (*.jpg)",
    "Multi-TIFF (*.tif)",
    "PDF (*.pdf)",
    "PICT(*.pct)",
    "Print Color Accord II (JPEG) (*.jpg)",
    "Print Color Accord II (TIFF) (*.tif)",
    "TIFF (*.tif)",
};

// An item of the wanted type, read into a zero-filled buffer of `maxSize` bytes.
OSErr ReadData(const AEDesc& desc, OSType type, std::size_t maxSize, Bytes& out) {
  if (desc.type != type) return -1700;  // The item cannot be taken as that type.
  // A shorter item leaves zeros at the end and a longer one is cut, so callers can index up to
  // maxSize - 1 without checking the item's real size.
  out.assign(maxSize, 0);
  return CStandAlone::AEGetDescData(&desc, nullptr, out.data(), maxSize, nullptr);
}

// The text of a length-prefixed item, which has at most 63 characters in its 64 bytes.
std::string_view TextOf(const Bytes& data) {
  return {reinterpret_cast<const char*>(data.data() + 1), std::min<std::size_t>(data[0], kMaxFieldText)};
}

// As StringToNum: an optional sign and decimal digits; anything else gives no number.
std::optional<std::int32_t> NumberOf(std::string_view text) {
  std::int32_t value = 0;
  // std::from_chars accepts a minus sign but no plus, so the plus is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached too, so "12a" is refused; empty and overflowing text already report an
  // error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Copies at most maxSize bytes and reports the count copied, not the full size. Each output
// pointer may be null. An empty descriptor is an error and leaves the outputs unchanged.
OSErr CStandAlone::AEGetDescData(const AEDesc* desc, OSType* type, void* buffer, std::size_t maxSize,
                                 std::size_t* actualSize) {
  if (!desc || desc->data.empty()) return kBadParameter;
  if (type) *type = desc->type;
  const std::size_t count = std::min(desc->data.size(), maxSize);
  if (buffer) std::copy_n(desc->data.begin(), count, static_cast<std::uint8_t*>(buffer));
  if (actualSize) *actualSize = count;
  return kNoErr;
}

// Rewrites the prefix in place without its leading dots: "..ab" becomes "ab", and "..." is
// refused. A refused prefix is left unchanged.
bool CStandAlone::ValidatePrefix(unsigned char* prefix) {
  if (!prefix || prefix[0] == 0) return false;
  std::string_view text = PascalView(prefix);
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  if (text.empty()) return false;
  // The prefix becomes part of a file name: a separator or a zero byte would lead it out of the chosen folder.
  if (text.find_first_of(std::string_view(":/\0", 3)) != std::string_view::npos) return false;
  // The view points into `prefix`, which the next call overwrites, so the text is copied out
  // first.
  const std::string kept(text);
  CopyToPascal(kept, prefix);
  return true;
}

// Items 1 to 3 are only checked for their type, 5 and 8 are file specifications and the rest are
// text. Text with a value out of range is ignored and still returns kNoErr, leaving the field's
// earlier value in place. Accepted parameters set launchedWithParameters_.
std::int16_t CStandAlone::ReadItem(int index, const AEDesc& item) {
  Bytes data;
  switch (index) {
    case 1:
    case 2:
    case 3: return ReadData(item, kSignatureType, kSignatureBytes, data);
    case 5:
    case 8: {
      if (const OSErr error = ReadData(item, kSpecType, kSpecBytes, data)) return error;
      ByteReader in(data);
      const FSSpec spec = ReadFSSpec(in);
      // The name is a Str63: a longer length would run past the record that stores it.
      if (data[6] > kMaxFieldText) return kBadParameter;
      if (index == 5) {
        // The destination must resolve to something that exists, or the item fails; the
        // application specification is stored without that check.
        const auto found = MakeFSSpec({spec.vRefNum, spec.parID}, spec.name.View());
        if (!found) return found.error;
        launch_.destFolder = spec;
      } else {
        launch_.application = spec;
      }
      launchedWithParameters_ = true;
      return kNoErr;
    }
    default: break;
  }

  if (const OSErr error = ReadData(item, kTextType, kTextBytes, data)) return error;
  // Keeps the length as sent, while TextOf limits it to 63. An item claiming 200 characters thus
  // fails the range checks instead of passing with a shortened text.
  const std::size_t length = data[0];
  const std::string_view text = TextOf(data);
  switch (index) {
    case 4:
      if (length >= 1 && length <= kMaxProductName) {
        launch_.productName.Assign(text);
        launchedWithParameters_ = true;
      }
      break;
    case 6:
      if (length >= 1 && length <= kMaxPrefix) {
        Str255 prefix{};
        CopyToPascal(text, prefix.data());
        if (ValidatePrefix(prefix.data())) {
          launch_.prefix.Assign(prefix.View());
          launchedWithParameters_ = true;
        }
      }
      break;
    case 7:
      if (length >= 1 && length <= kMaxNumberText) {
        // Leading zeros are fine, so "007" gives 7, while "0" is refused.
        if (const auto number = NumberOf(text); number && *number >= 1 && *number <= 999) {
          launch_.startNumber = *number;
          launchedWithParameters_ = true;
        }
      }
      break;
    case 9:
      if (length >= 1 && length <= kMaxFieldText) {
        if (const auto number = NumberOf(text); number && *number >= 1 && *number <= 8) {
          launch_.fileFormat.Assign(kFileFormats[*number - 1]);
          launchedWithParameters_ = true;
        }
      }
      break;
    case 10:
      if (length >= 1 && length <= kMaxFieldText) {
        // The value 1 drops the application, including one just set by item 8, so item 10 has to
        // be read after it.
        if (NumberOf(text) == 1) launch_.application = {};
        launchedWithParameters_ = true;
      }
      break;
    default: break;
  }
  return kNoErr;
}

// Starts from a failure status and clears the earlier parameters, except the application, which
// stays unless item 8 or 10 changes it. A list shorter than ten items is allowed; fields not sent
// keep their defaults.
std::int16_t CStandAlone::GetOpenParm(const AppleEvent& event) {
  launchStatus_ = kBadParameter;
  const FSSpec application = launch_.application;
  launch_ = {};
  launch_.application = application;

  const AEDesc* list = event.Find(kDirectObject);
  if (!list) return kDescriptorNotFound;
  if (list->type != kListType) return kWrongDescriptorType;
  if (list->items.empty()) return kBadParameter;

  std::int16_t status = kNoErr;
  const std::size_t count = std::min(list->items.size(), kLastItem);
  for (std::size_t index = 1; index <= count; ++index) {
    // An error does not stop the loop, so later items are still read. The returned status is that
    // of the last item read, whereas launchStatus_ tells whether parameters were accepted.
    status = ReadItem(static_cast<int>(index), list->items[index - 1]);
  }
  if (launchedWithParameters_) launchStatus_ = kNoErr;
  return status;
}

// Both buffers must hold kSourceNameSize bytes. A given product name is looked up and only its
// file name filled in; without one, a single source is taken directly and several bring up the
// dialog.
std::int16_t CStandAlone::SelectDataSource(unsigned char* productName, unsigned char* dsFileName) {
  if (!productName || !dsFileName) return kSelectionFailed;
  // The dialog goes first, and then the list it was showing.
  struct Cleanup {
    ~Cleanup() {
      if (dialog) dialog->Close();
      dialog.reset();
      if (g_pIIF) g_pIIF->Close();
      // The global is set to null before the object is destroyed, and deleting null is harmless if
      // creation failed.
      delete std::exchange(g_pIIF, nullptr);
    }
    std::unique_ptr<CSelectSourceDialog> dialog;
  } scope;

  // The list is made with ScanStation's own resource file current, which its operations then keep current.
  {
    const ResFileGuard resources(g_MyRefNum);
    g_pIIF = new (std::nothrow) CSAScannerIF(true);
  }
  if (!g_pIIF) return kSelectionFailed;
  if (!g_pIIF->Open()) return kNoDataSource;
  if (!g_pIIF->CreateDataSourceList(true, true)) return kOutOfMemory;
  const std::int32_t count = g_pIIF->GetDataSourceNum();
  if (count <= 0) return kNoDataSource;

  char name[kSourceNameSize]{};
  if (productName[0] != 0) {
    const std::int16_t index = g_pIIF->GetDataSourceIndex(reinterpret_cast<const char*>(productName));
    if (index < 0) return kNoDataSource;
    g_pIIF->GetDSFileName(index, name);
    std::copy_n(name, kSourceNameSize, dsFileName);
    return 0;
  }
  if (count == 1) {
    g_pIIF->GetProductName(0, name);
    std::copy_n(name, kSourceNameSize, productName);
    g_pIIF->GetDSFileName(0, name);
    std::copy_n(name, kSourceNameSize, dsFileName);
    return 0;
  }

  scope.dialog = std::make_unique<CSelectSourceDialog>(kSelectDialog, g_pIIF);
  if (const OSErr error = scope.dialog->Open()) return error;
  std::int16_t item = 0;
  while (item != kOkItem && item != kCancelItem) scope.dialog->Run(&item);
  // Cancelling leaves both name buffers untouched.
  if (item == kCancelItem) return kSelectionCancelled;
  scope.dialog->GetProductName(productName);
  scope.dialog->GetDSFileName(dsFileName);
  choseInDialog_ = true;
  return 0;
}

// The first error skips all later steps, so Write runs only when every value was set. Close runs
// in either case.
OSErr CStandAlone::WriteAppParm() {
  CScanAssistantPrefs prefs;
  OSErr error = prefs.Open(true);
  if (!error) error = prefs.SetDestFolderFSSpec(&launch_.destFolder);
  if (!error) error = prefs.SetFilePrefix(launch_.prefix.data());
  if (!error) error = prefs.SetFileStartNumber(&launch_.startNumber);
  if (!error) error = prefs.SetAppFolderFSSpec(&launch_.application);
  if (!error) error = prefs.Write();
  prefs.Close();
  return error;
}
