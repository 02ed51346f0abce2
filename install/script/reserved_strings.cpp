// Reserved strings: the three tables of placeholders, the start-up values, and the order in which a text from the
// scripts is expanded.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "install/actions/api/remaining_time.h"
#include "install/actions/api/util.h"
#include "install/script/api/file_set.h"
#include "install/script/file_set_text.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/workspace.h"
#include "platform/ui/api/desktop.h"

namespace install::script {
namespace {

namespace fs = std::filesystem;

// The value is used as an index, so one cast from an arbitrary number must be stopped here.
// Callers treat the null result as an unknown table.
std::vector<std::string>* Table(ReserveStringInfo& info, ReserveStringT which) {
  if (which < kReserveCaller || which > kReserveModel) return nullptr;
  return &info.tables[which];
}

// Every occurrence of `key`, without regard to case, becomes `value`; the value itself is not searched again.
void ReplaceAllCaseless(std::string& text, std::string_view key, std::string_view value) {
  // An empty key adds nothing to the search position, so the loop below could not move on.
  if (key.empty()) return;
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = FindCaseless(text, key); at != std::string::npos; at = FindCaseless(text, key, from)) {
    result.append(text, from, at - from);
    result.append(value);
    from = at + key.size();
  }
  // A match moves the position by at least the length of the key, so zero means there was none and
  // the text stays as it is.
  if (from == 0) return;
  result.append(text, from);
  text = std::move(result);
}

// The same walk with case respected. The key must not be empty, as there is no check for it; the
// callers pass fixed texts.
void ReplaceAllExact(std::string& text, std::string_view key, std::string_view value) {
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
    result.append(text, from, at - from);
    result.append(value);
    from = at + key.size();
  }
  if (from == 0) return;
  result.append(text, from);
  text = std::move(result);
}

std::string Decimal(double value) {
  char text[64];
  // Whole numbers come out without a decimal point: 1920.0 becomes 1920.
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// A number rounded to `decimals` places with "," between thousands.
std::string Grouped(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
  std::string digits(text);
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point), rest = point == std::string::npos ? "" : digits.substr(point);
  // Works from the right, so the places still to be visited do not shift: 1234567 becomes 1234,567
  // and then 1,234,567.
  for (std::size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, ",");
  // A value that rounds to zero gets no minus sign: -0.2 without decimals prints as 0. The two
  // limits are half of the last place for no decimals and for one, the counts used in
  // SetAllAppUseCapacity.
  const bool negative = value < 0 && std::fabs(value) >= (decimals ? 0.05 : 0.5);
  return (negative ? "-" : "") + whole + rest;
}

// Falls back to the link to the running executable when there is no main bundle. If that cannot be
// read the result is empty, and SetFirstReserveString then sets neither of the application path
// keys.
std::string OwnApplicationPath() {
  if (platform::BundlePtr bundle = platform::MainBundle()) return bundle->Path();
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).string();
}

}  // namespace

// The table is one flat list in which keys and values alternate. Adding a key that is there in
// another case replaces its value and keeps the old spelling and place; with add off, the pair is
// removed, and a missing key gives false.
bool CInfWalkList::AddReserveString(std::vector<std::string>& table, std::string_view key, std::string_view value,
                                    bool add) {
  if (key.empty()) return false;
  // An empty value still defines the key, so its placeholder vanishes from a text, while the
  // placeholder of an unknown key stays in it.
  const std::string stored = SameCaseless(value, "%NULL%") ? std::string() : std::string(value);
  for (std::size_t i = 0; i + 1 < table.size(); i += 2) {
    if (!SameCaseless(table[i], key)) continue;
    if (add) {
      table[i + 1] = stored;
    } else {
      // Key and value have to go together, or the later pairs would be read one place off.
      table.erase(table.begin() + static_cast<std::ptrdiff_t>(i), table.begin() + static_cast<std::ptrdiff_t>(i + 2));
    }
    return true;
  }
  if (!add) return false;
  table.emplace_back(key);
  table.push_back(stored);
  return true;
}

bool CInfWalkList::AddReserveString(std::string_view key, std::string_view value, ReserveStringT which, bool add) {
  std::vector<std::string>* table = Table(reserved_, which);
  return table && AddReserveString(*table, key, value, add);
}

bool CInfWalkList::SetReserveString(std::string_view key, std::string_view value, ReserveStringT which) {
  return AddReserveString(key, value, which, true);
}

// An empty string means the key is set to nothing; no value means the key or the table is unknown.
std::optional<std::string> CInfWalkList::GetReserveString(std::string_view key, ReserveStringT which) const {
  const std::vector<std::string>* table = GetReserveStringArray(which);
  if (!table) return std::nullopt;
  for (std::size_t i = 0; i + 1 < table->size(); i += 2) {
    if (SameCaseless((*table)[i], key)) return (*table)[i + 1];
  }
  return std::nullopt;
}

const std::vector<std::string>* CInfWalkList::GetReserveStringArray(ReserveStringT which) const {
  if (which < kReserveCaller || which > kReserveModel) return nullptr;
  return &reserved_.tables[which];
}

void CInfWalkList::RemoveAllReserveString(ReserveStringT which) {
  if (std::vector<std::string>* table = Table(reserved_, which)) table->clear();
}

// Runs through the pairs in table order, so a value may bring in a key that stands later in the
// table and have it replaced in the same pass. If %A% gives %B% and %B% gives x, the text %A% ends
// as x only when %A% stands first.
bool CInfWalkList::ReplaceReserveString(std::string& text, ReserveStringT which, bool fileNameForm) {
  const std::vector<std::string>* table = GetReserveStringArray(which);
  if (!table || text.empty()) return false;
  const std::string before = text;
  for (std::size_t i = 0; i + 1 < table->size(); i += 2) {
    const std::string& key = (*table)[i];
    // A slash in the model name would split a file name into folders, so A/B is written as A_B.
    // The table itself keeps the slash.
    if (fileNameForm && key == "%MODEL_NAME%") {
      std::string value = (*table)[i + 1];
      std::replace(value.begin(), value.end(), '/', '_');
      ReplaceAllCaseless(text, key, value);
    } else {
      ReplaceAllCaseless(text, key, (*table)[i + 1]);
    }
  }
  // A replacement that changes nothing but case is reported as no change.
  return !SameCaseless(before, text);
}

// Replaces each %name% that has a text in the Strings section of the table, trying the language
// columns in order. The text is scanned once from left to right, so placeholders inside an
// inserted text are left for the later steps of ReplaceString.
bool CInfWalkList::ReplaceStringCsv(std::string& text, CInfWalkInfo* tableWalker) {
  if (text.empty() || !tableWalker) return false;
  // The walker may be the list's current table, so its position is put back before returning.
  tableWalker->SaveRestorePosition(true);
  const std::vector<std::size_t> columns = LanguageColumns(searchField_);
  std::string result;
  bool replaced = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('%', i);
    if (open == std::string::npos) {
      result.append(text, i);
      break;
    }
    result.append(text, i, open - i);
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string::npos) {
      result.append(text, open);
      break;
    }
    const std::string name = text.substr(open + 1, close - open - 1);
    std::optional<std::string> value;
    if (tableWalker->FindFirstLine(u"Strings")) {
      do {
        std::u16string key;
        // Inside do-while, continue goes to the FindNextLine condition, so this moves to the next
        // line. The first line with the name decides, even when it has none of the wanted columns.
        if (!tableWalker->GetStringField(1, key) || !SameCaseless(Utf8(key), name)) continue;
        for (std::size_t column : columns) {
          std::u16string field;
          if (tableWalker->GetStringField(column, field)) {
            value = SameCaseless(Utf8(field), "%NULL%") ? std::string() : Utf8(field);
            break;
          }
        }
        break;
      } while (tableWalker->FindNextLine());
    }
    if (value) {
      result += *value;
      replaced = true;
    } else {
      // A pair without a text is copied with both its signs, because it may belong to the system
      // table or be an escape, and both are handled later.
      result.append(text, open, close - open + 1);
    }
    i = close + 1;
  }
  tableWalker->SaveRestorePosition(false);
  if (replaced) text = std::move(result);
  return replaced;
}

// Caller strings go before model strings, and both run again after the table. System strings come
// last, so a table text with %QUOTATION% around Title ends with real quotation marks, and
// placeholders inside a system value are not looked up in the other tables. Without a tableWalker
// the current table is used. The result does not tell whether escapes were replaced.
bool CInfWalkList::ReplaceString(std::string& text, CInfWalkInfo* /*walker*/, CInfWalkInfo* tableWalker, bool escapes,
                                 bool fileNameForm) {
  bool changed = ReplaceReserveString(text, kReserveCaller, fileNameForm);
  changed |= ReplaceReserveString(text, kReserveModel, fileNameForm);
  changed |= ReplaceStringCsv(text, tableWalker ? tableWalker : GetCurrentCsv());
  // Texts of the table may bring placeholders of their own.
  changed |= ReplaceReserveString(text, kReserveCaller, fileNameForm);
  changed |= ReplaceReserveString(text, kReserveModel, fileNameForm);
  changed |= ReplaceReserveString(text, kReserveSystem, false);
  if (escapes) ReplaceESC(text);
  return changed;
}

void CInfWalkList::ReplaceESC(std::string& text) {
  ReplaceAllExact(text, "%\\r%", "\r");
  ReplaceAllExact(text, "%\\n%", "\n");
  // The bytes C2 A5 are the yen sign in UTF-8, which takes the place of the backslash in many
  // Japanese fonts and encodings.
  ReplaceAllExact(text, "%\xC2\xA5r%", "\r");
  ReplaceAllExact(text, "%\xC2\xA5n%", "\n");
}

// Apostrophes inside words are changed as well.
void CInfWalkList::ChangeSingleQuoToDoubleQuo(std::string& text) { std::replace(text.begin(), text.end(), '\'', '"'); }

// Fills the system table with values taken from the running process and the desktop. Folders that
// come back empty are not set, so their placeholders stay visible in a text instead of turning
// into a broken path.
void CInfWalkList::SetFirstReserveString() {
  std::vector<std::string>& table = reserved_.tables[kReserveSystem];
  auto set = [&](std::string_view key, const std::string& value) { AddReserveString(table, key, value, true); };
  auto setFolder = [&](std::string_view key, platform::Folder folder) {
    const std::string path = platform::FolderPath(folder);
    if (!path.empty()) set(key, path);
  };
  // The bare word is a key too, so COMMON_TEMPORARY/x expands without percent signs. The form with
  // signs must be stored first; otherwise the bare key would match inside it and leave the two
  // signs around the path.
  const std::string shared = platform::FolderPath(platform::Folder::kSharedTemporary);
  if (!shared.empty()) {
    set("%COMMON_TEMPORARY%", shared);
    set("COMMON_TEMPORARY", shared);
  }
  setFolder("%TEMPORARY%", platform::Folder::kTemporaryItems);
  const std::string application = OwnApplicationPath();
  if (!application.empty()) {
    set("%APP_PATH_POSIX%", application);
    // The conversion works in place, so it gets a copy and the POSIX form stays intact.
    std::string classic = application;
    actions::CFileUtil::ConverPosixPathToClassicPath(classic);
    set("%APP_PATH%", classic);
  }
  // This process's serial number as the workspace gives it; the low word is the process id.
  const std::optional<platform::WorkspaceApplication> self = platform::LaunchedApplication(::getpid());
  // Without a workspace entry the process id stands in, which gives a high word of 0 for ordinary
  // ids.
  const std::uint64_t serial = self ? self->serial : static_cast<std::uint64_t>(::getpid());
  set("%PSN_HIGH%", std::to_string(serial >> 32));
  set("%PSN_LOW%", std::to_string(serial & 0xFFFFFFFF));
  set("%QUOTATION%", "\"");
  set("%COMMA%", ",");
  setFolder("%USER_PREF%", platform::Folder::kPreferences);
  const std::string library = platform::FolderPath(platform::Folder::kLibrary);
  if (!library.empty()) {
    std::error_code error;
    fs::create_directories(library + "/Preferences", error);
    // A folder that is already there is no error. The key is left out only when the folder cannot
    // be made.
    if (!error) set("%COMMON_PREF%", library + "/Preferences");
    set("%COMMON_DESKTOP%", library + "/Desktop");
  }
  setFolder("%USER_DESKTOP%", platform::Folder::kDesktop);
  setFolder("%ProgramFiles%", platform::Folder::kApplications);
  const Rect screen = platform::MainScreenRect();
  set("%DESKTOP_WIDTH%", Decimal(screen.right - screen.left));
  set("%DESKTOP_HEIGHT%", Decimal(screen.bottom - screen.top));
  set("%REMAINING_TIME%", "0");
  set("%REMAINING_SPECIFIED_TIME%", "0");
  std::error_code error;
  const fs::path current = fs::current_path(error);
  // This is the working directory at the time of the call; a later change of directory does not
  // reach the placeholder.
  if (!error) set("%ROOT%", current.string());
}

// Needs dirMember_ to be filled in already. The language folders are looked for in _html when the
// resource folder has one, and otherwise in the resource folder itself.
void CInfWalkList::SetInfoFileReadReserveString() {
  std::string resource = dirMember_;
  actions::CFileUtil::RelativePathToAbsolutePath(resource);
  std::error_code error;
  const std::string html = resource + "/_html";
  const CMediaSKU sku(fs::is_directory(html, error) ? html : resource);
  SetReserveString("%SKU_NAME%", sku.GetMediaSKUName(), kReserveSystem);
}

void CInfWalkList::SetAllAppUseTime(std::int64_t number) {
  SetReserveString("%ALLAPP_TIME%", std::to_string(number), kReserveSystem);
}

void CInfWalkList::SetAllAppUseCapacity(double megabytes) {
  // The limit is where rounding would show 1000 MB: 999.0 gives 999 MB, while 1000.0 is divided to
  // 0.977 and gives 1.0 GB.
  const std::string text = megabytes < 999.5 ? Grouped(megabytes, 0) + " MB" : Grouped(megabytes / 1024.0, 1) + " GB";
  SetReserveString("%ALLAPP_USE%", text, kReserveSystem);
}

// Copies the table texts named in the ReplaceEntry line into the system table, so
// ReplaceReserveString can find them without the table. The position in the setup file is restored
// at the end.
void CInfWalkList::SetCsvReplaceEntry() {
  CInfWalkInfo* setup = GetCurrentEif();
  if (!setup) return;
  setup->SaveRestorePosition(true);
  std::string line;
  // The field number -1 asks for the whole line, which the loop then takes apart.
  if (GetInfFileKeyValue("Main", "ReplaceEntry", static_cast<std::size_t>(-1), line, false)) {
    for (std::size_t n = 1;; ++n) {
      std::string name;
      // Field 1 is here the first name after the equals sign. An empty name ends the list, so
      // names behind a gap are not read.
      if (!ParseField(line, n, name, true, false) || name.empty()) break;
      std::string text;
      // A name without a text in the table is skipped, and its placeholder stays unset.
      if (GetCsvFileKeyValue("Strings", name, text, nullptr, true, false, kCsvSearchKey)) {
        SetReserveString("%" + name + "%", text, kReserveSystem);
      }
    }
  }
  setup->SaveRestorePosition(false);
}

void CInfWalkList::InitRemainingTime(std::uint64_t first, std::uint32_t specified) {
  // The dots are shown until a first estimate replaces them. Both strings are set even when there
  // is no remaining_ object to start.
  SetReserveString("%REMAINING_TIME%", "...", kReserveSystem);
  SetReserveString("%REMAINING_SPECIFIED_TIME%", std::to_string(specified), kReserveSystem);
  if (remaining_) remaining_->initValue(first, specified);
}

void CInfWalkList::EnableRemainingTime(bool enable, std::uint64_t capacity) {
  if (remaining_) remaining_->enableRemainingTime(enable, capacity);
}

void CInfWalkList::DecrementMinRemainingTime(std::uint32_t minutes) {
  if (remaining_) remaining_->decrementMinRemainingTime(minutes);
}

}  // namespace install::script
