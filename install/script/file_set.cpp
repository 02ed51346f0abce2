// The file set: opening a package's two scripts, the walkers, the lookups that combine them, the language columns
// and the section history.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "install/actions/api/remaining_time.h"
#include "install/actions/api/util.h"
#include "install/script/api/file_set.h"
#include "install/script/file_set_text.h"
#include "platform/events/api/notification_center.h"

namespace install::script {
namespace {

constexpr std::size_t kWholeLine = static_cast<std::size_t>(-1);
constexpr char kDefaultDirMember[] = "_cdres";

void DefaultStartFailure(const std::string& title) {
  std::cerr << title << '\n';
  std::exit(EXIT_FAILURE);
}

CInfWalkList::StartFailureFunc g_startFailure = DefaultStartFailure;

std::unique_ptr<CInfWalkInfo> OpenWalker(const std::string& path, std::uint32_t flags) {
  auto walker = std::make_unique<CInfWalkInfo>();
  if (path.empty() || !walker->OpenInfFileA(path.c_str(), flags, kDefaultCStringEncoding)) return nullptr;
  return walker;
}

}  // namespace

void CInfWalkList::SetStartFailureFunc(StartFailureFunc failure) {
  g_startFailure = failure ? failure : DefaultStartFailure;
}

CInfWalkList::CInfWalkList() : remaining_(std::make_unique<actions::NCRemainingTime>()) {
  dirMember_.clear();
  SetFirstReserveString();
  if (!ReadInfoFile(kInfoFile1, {}, {})) {
    g_startFailure("OLVEX Information file error Execution program specified does not exist.");
  } else {
    GetModelInfoFromOmi();
  }
  SetInfoFileReadReserveString();
}

CInfWalkList::~CInfWalkList() {
  // The estimator's timer must not outlive the list.
  if (remaining_) remaining_->enableRemainingTime(false, 0);
}

// ---- files ----

bool CInfWalkList::ReadInfoFile(InfoFileT kind, const std::string& setupPath, const std::string& tablePath) {
  std::vector<InfoFile>& files = kind == kInfoFile2 ? files2_ : files1_;
  files.emplace_back();
  InfWalkSet& set = files.back().walkers;

  std::vector<std::pair<std::string, std::string>> pairs;
  if (!setupPath.empty() || !tablePath.empty()) {
    pairs.emplace_back(setupPath, tablePath);
  } else {
    pairs.emplace_back("Setup.oif", "Setup.csv");
    pairs.emplace_back(std::string(kDefaultDirMember) + "/Setup.oif", std::string(kDefaultDirMember) + "/Setup.csv");
    for (auto& [setup, table] : pairs) {
      actions::CFileUtil::RelativePathToAbsolutePath(setup);
      actions::CFileUtil::RelativePathToAbsolutePath(table);
    }
  }
  for (const auto& [setup, table] : pairs) {
    set.setup = OpenWalker(setup, 0);
    if (!set.setup) continue;
    set.table = OpenWalker(table, kTabIsComma);
    break;
  }
  platform::NotificationCenter::Default().Post("NotifiSetMediaDirectory");
  SetCurrentInfWalkSet();
  mode_ = GetModeType();
  if (set.setup && set.table) {
    SetCurrentInfWalkSet();
    return true;
  }
  set.setup.reset();
  set.table.reset();
  return false;
}

void CInfWalkList::SetCurrentInfWalkSet() {
  current_ = files1_.empty() ? nullptr : &files1_.back().walkers;
  if (!files1_.empty() && !files1_.back().sections.empty()) section_ = files1_.back().sections.back();
  SetSearchField({});
  SetDirMember();
}

void CInfWalkList::SetDirMember() {
  std::string value;
  dirMember_ = GetInfFileKeyValue("Main", "DirMember", 1, value, true) ? value : kDefaultDirMember;
}

std::int32_t CInfWalkList::GetModeType() const {
  auto* self = const_cast<CInfWalkList*>(this);  // a lookup moves the walker, nothing else
  std::string value;
  if (!self->GetInfFileKeyValue("Main", "Mode", 1, value, true)) return 1;
  const long mode = std::strtol(value.c_str(), nullptr, 10);
  return mode >= 1 && mode <= 3 ? static_cast<std::int32_t>(mode) : 1;
}

void CInfWalkList::DeleteInfoFileArray(InfoFileT kind) {
  std::vector<InfoFile>& files = kind == kInfoFile2 ? files2_ : files1_;
  files.clear();
  if (kind == kInfoFile1) current_ = nullptr;
}

// ---- walkers ----

std::vector<InfoFile>* CInfWalkList::GetInfoFile(InfoFileT kind) {
  if (kind == kInfoFile1) return &files1_;
  if (kind == kInfoFile2) return &files2_;
  return nullptr;
}

InfWalkSet* CInfWalkList::GetInfWalkSet(InfoFileT kind, std::size_t number) {
  std::vector<InfoFile>* files = GetInfoFile(kind);
  if (!files || files->empty() || number > files->size()) return nullptr;
  return &(*files)[number == 0 ? files->size() - 1 : number - 1].walkers;
}

CInfWalkInfo* CInfWalkList::GetCurrentIw(InfWalkT which) {
  if (!current_) return nullptr;
  if (which == kInfWalkSetup) return current_->setup.get();
  if (which == kInfWalkTable) return current_->secondTable ? current_->secondTable.get() : current_->table.get();
  return nullptr;
}

CInfWalkInfo* CInfWalkList::GetCurrentEif() { return GetCurrentIw(kInfWalkSetup); }
CInfWalkInfo* CInfWalkList::GetCurrentCsv() { return GetCurrentIw(kInfWalkTable); }

bool CInfWalkList::SaveRestorePosition(bool save, CInfWalkInfo* walker, InfWalkT which) {
  CInfWalkInfo* w = walker ? walker : GetCurrentIw(which);
  return w && w->SaveRestorePosition(save);
}

bool CInfWalkList::FindNextLine(CInfWalkInfo* walker, InfWalkT which) {
  CInfWalkInfo* w = walker ? walker : GetCurrentIw(which);
  return w && w->FindNextLine();
}

bool CInfWalkList::GetLineText(std::string& out, CInfWalkInfo* walker, InfWalkT which) {
  CInfWalkInfo* w = walker ? walker : GetCurrentIw(which);
  std::u16string text;
  if (!w || !w->CurrentLine() || !w->GetLineText(text)) return false;
  out = Utf8(text);
  return true;
}

std::optional<std::string> CInfWalkList::GetLineTextRtn(CInfWalkInfo* walker, InfWalkT which) {
  std::string out;
  return GetLineText(out, walker, which) ? std::optional(out) : std::nullopt;
}

bool CInfWalkList::GetLineText(const std::string* section, std::string_view key, std::string& out,
                               CInfWalkInfo* walker) {
  CInfWalkInfo* w = walker ? walker : GetCurrentEif();
  if (!w) return false;
  std::u16string text;
  auto lookIn = [&](const std::string& name) {
    return w->FindFirstLine(Utf16(name), Utf16(key)) && w->GetLineText(text);
  };
  bool found = section ? lookIn(*section) : lookIn(section_);
  if (!found && !section && base_.enabled) found = lookIn(base_.section);
  if (!found) return false;
  out = Utf8(text);
  return true;
}

std::optional<std::string> CInfWalkList::GetLineTextRtn(const std::string* section, std::string_view key,
                                                        CInfWalkInfo* walker) {
  std::string out;
  return GetLineText(section, key, out, walker) ? std::optional(out) : std::nullopt;
}

std::size_t CInfWalkList::GetLineCount(std::string_view section, CInfWalkInfo* walker) {
  CInfWalkInfo* w = walker ? walker : GetCurrentEif();
  return w ? w->GetLineCount(Utf16(section)) : 0;
}

std::size_t CInfWalkList::GetFieldCount(std::string_view line, CInfWalkInfo* walker) {
  CInfWalkInfo* w = walker ? walker : GetCurrentEif();
  return w ? CInfWalk::GetFieldCount(Utf16(line)) : 0;
}

// ---- lookups ----

bool CInfWalkList::GetInfFileKeyValue(std::string_view section, std::string_view key, std::size_t field,
                                      std::string& out, bool expand, CInfWalkInfo* walker, CInfWalkInfo* tableWalker) {
  CInfWalkInfo* w = walker ? walker : GetCurrentEif();
  if (!w) return false;
  CInfWalkInfo* table = tableWalker ? tableWalker : expand ? GetCurrentCsv() : nullptr;
  bool found = false;
  if (!section.empty()) {
    found = w->FindFirstLine(Utf16(section), Utf16(key));
    if (!found && base_.enabled && !base_.section.empty()) found = w->FindFirstLine(Utf16(base_.section), Utf16(key));
  } else if (!key.empty()) {
    found = w->FindNextMatchLine(Utf16(key));
  } else {
    found = w->CurrentLine() != nullptr;
  }
  if (!found) return false;
  std::u16string value;
  const bool read = field == kWholeLine ? w->GetLineText(value) : w->GetStringField(field, value);
  if (!read || value.empty()) return false;
  std::string text = Utf8(value);
  if (expand) ReplaceString(text, w, table, true, false);
  out = std::move(text);
  return true;
}

std::optional<std::string> CInfWalkList::GetInfFileKeyValueRtn(std::string_view section, std::string_view key,
                                                               std::size_t field, bool expand, CInfWalkInfo* walker,
                                                               CInfWalkInfo* tableWalker) {
  std::string out;
  return GetInfFileKeyValue(section, key, field, out, expand, walker, tableWalker) ? std::optional(out) : std::nullopt;
}

bool CInfWalkList::GetInfFileKeyValueWithBaseSection(std::string_view section, std::string_view key, std::size_t field,
                                                     std::string& out, bool expand, CInfWalkInfo* walker,
                                                     CInfWalkInfo* tableWalker) {
  if (GetInfFileKeyValue(section, key, field, out, expand, walker, tableWalker)) return true;
  std::string base;
  if (!GetInfFileKeyValue(section, "BaseSection", 1, base, expand, walker, tableWalker)) return false;
  return GetInfFileKeyValue(base, key, field, out, expand, walker, tableWalker);
}

bool CInfWalkList::GetInfFileKeyValue(SectionSpecificT which, std::string_view key, std::size_t field, std::string& out,
                                      bool expand) {
  if (which != kSectionCurrent) return false;
  const std::string section = section_;
  return GetInfFileKeyValue(section, key, field, out, expand);
}

std::optional<std::string> CInfWalkList::GetInfFileKeyValueRtn(SectionSpecificT which, std::string_view key,
                                                               std::size_t field, bool expand) {
  std::string out;
  return GetInfFileKeyValue(which, key, field, out, expand) ? std::optional(out) : std::nullopt;
}

bool CInfWalkList::GetCsvFileKeyValue(std::string_view section, std::string_view key, std::string& out,
                                      CInfWalkInfo* tableWalker, bool expand, bool fileNameForm, CsvSearchModeT mode) {
  CInfWalkInfo* table = tableWalker ? tableWalker : GetCurrentCsv();
  if (!table) return false;
  std::string value;
  bool found = false;
  if (mode == kCsvSearchKey) {
    for (std::size_t column : LanguageColumns(searchField_)) {
      if (GetInfFileKeyValue(section, key, column, value, expand && !fileNameForm, table, table)) {
        found = true;
        break;
      }
    }
  } else if (mode == kCsvSearchLine) {
    std::string line;
    if (GetInfFileKeyValue(section, key, kWholeLine, line, false, table, table)) {
      found = GetCsvLineTextValue(line, value, expand && !fileNameForm, false);
    }
  } else {
    return false;
  }
  if (!found) return false;
  if (expand && fileNameForm) ReplaceString(value, nullptr, table, true, true);
  out = std::move(value);
  return true;
}

std::optional<std::string> CInfWalkList::GetCsvFileKeyValueRtn(std::string_view section, std::string_view key,
                                                               CInfWalkInfo* tableWalker, bool expand,
                                                               bool fileNameForm, CsvSearchModeT mode) {
  std::string out;
  return GetCsvFileKeyValue(section, key, out, tableWalker, expand, fileNameForm, mode) ? std::optional(out)
                                                                                        : std::nullopt;
}

bool CInfWalkList::GetCsvLineTextValue(std::string_view line, std::string& out, bool expand, bool fileNameForm) {
  for (std::size_t column : LanguageColumns(searchField_)) {
    std::string value;
    if (ParseField(line, column, value, expand, fileNameForm) && !value.empty()) {
      out = std::move(value);
      return true;
    }
  }
  return false;
}

std::optional<std::string> CInfWalkList::GetCsvLineTextValueRtn(std::string_view line, bool expand, bool fileNameForm) {
  std::string out;
  return GetCsvLineTextValue(line, out, expand, fileNameForm) ? std::optional(out) : std::nullopt;
}

bool CInfWalkList::ParseField(std::string_view line, std::size_t field, std::string& out, bool expand,
                              bool fileNameForm) {
  out.clear();
  std::u16string value;
  const bool read = CInfWalk::ParseField(Utf16(line), field, value);
  out = Utf8(value);
  if (!expand) return read;
  ReplaceString(out, nullptr, nullptr, true, fileNameForm);
  return !out.empty();
}

std::optional<std::string> CInfWalkList::ParseFieldRtn(std::string_view line, std::size_t field, bool expand,
                                                       bool fileNameForm) {
  std::string out;
  return ParseField(line, field, out, expand, fileNameForm) ? std::optional(out) : std::nullopt;
}

bool CInfWalkList::GetEntryName(const std::string* section, std::vector<std::string>& names, CInfWalkInfo* walker,
                                bool keysOnly) {
  CInfWalkInfo* w = walker ? walker : GetCurrentEif();
  if (!w) return false;
  w->SaveRestorePosition(true);
  const std::string name = section ? *section : section_;
  if (w->FindFirstLine(Utf16(name))) {
    do {
      std::u16string text;
      if (keysOnly) {
        w->GetStringField(0, text);
      } else {
        w->GetLineText(text);
      }
      names.push_back(Utf8(text));
    } while (w->FindNextLine());
  }
  w->SaveRestorePosition(false);
  return !names.empty();
}

bool CInfWalkList::GetEntryName(const std::string* section, std::vector<std::string>& names, bool keysOnly) {
  return GetEntryName(section, names, nullptr, keysOnly);
}

std::optional<std::string> CInfWalkList::GetEntryValue(std::string_view name, CInfWalkInfo* walker,
                                                       CInfWalkInfo* tableWalker, bool escapes, bool fileNameForm) {
  std::string text = "%" + std::string(name) + "%";
  if (!ReplaceString(text, walker, tableWalker, escapes, fileNameForm)) return std::nullopt;
  return text;
}

bool CInfWalkList::GetFiledToArray(std::string_view line, std::vector<std::string>& fields, bool urlAware) {
  const std::string whole(line);
  if (urlAware && actions::CFileUtil::IsURLStr(whole)) {
    fields.push_back(whole);
    return true;
  }
  const std::u16string wide = Utf16(line);
  const std::size_t count = std::max<std::size_t>(1, CInfWalk::GetFieldCount(wide));
  bool appended = false;
  std::size_t offset = 0;
  for (std::size_t n = 1; n <= count; ++n) {
    std::u16string field;
    if (!CInfWalk::ParseField(wide, n, field)) {
      ++offset;
      continue;
    }
    const std::string text = Utf8(field);
    if (urlAware && actions::CFileUtil::IsURLStr(text)) {
      fields.push_back(offset < whole.size() ? whole.substr(offset) : std::string());
      return true;
    }
    fields.push_back(text);
    appended = true;
    offset += text.size() + 1;
  }
  return appended;
}

// ---- language columns ----

void CInfWalkList::SetSearchField(std::string_view language) {
  searchField_[0] = searchField_[1] = 0;
  if (language.empty()) searchField_[2] = searchField_[3] = 0;
  CInfWalkInfo* table = GetCurrentCsv();
  if (!table) return;
  table->SaveRestorePosition(true);
  if (!table->FindFirstLine(u"Languages")) {
    searchField_[2] = searchField_[3] = 0;
    table->SaveRestorePosition(false);
    return;
  }
  const std::size_t count = table->GetFieldCount();
  if (count >= 2) {
    auto fieldIs = [&](std::size_t n, std::string_view expected) {
      std::u16string text;
      return table->GetStringField(n, text) && SameCaseless(Utf8(text), expected);
    };
    if (language.empty()) {
      searchField_[3] = 2;
      std::u16string name;
      table->GetStringField(2, name);
      const std::string mac = Utf8(name) + ".Mac";
      for (std::size_t n = 3; n <= count; ++n) {
        if (fieldIs(n, mac)) {
          searchField_[2] = static_cast<std::uint32_t>(n);
          break;
        }
      }
    } else {
      const std::string mac = std::string(language) + ".Mac";
      for (std::size_t n = 3; n <= count && (searchField_[0] == 0 || searchField_[1] == 0); ++n) {
        if (searchField_[0] == 0 && fieldIs(n, mac)) searchField_[0] = static_cast<std::uint32_t>(n);
        if (searchField_[1] == 0 && fieldIs(n, language)) searchField_[1] = static_cast<std::uint32_t>(n);
      }
    }
  }
  table->SaveRestorePosition(false);
}

// ---- section history ----

std::int32_t CInfWalkList::GetSectionNum(const std::vector<std::string>* sections, std::string_view name,
                                         std::int32_t index) {
  if (!sections) return -1;
  for (std::size_t i = static_cast<std::size_t>(std::max(index, 0)); i < sections->size(); ++i) {
    if (SameCaseless((*sections)[i], name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool CInfWalkList::AddSection(std::string_view name, std::uint32_t* steps, bool noSearch) {
  if (files1_.empty()) {
    section_ = name;
    return false;
  }
  if (!noSearch) {
    std::uint32_t count = 0;
    for (auto record = files1_.rbegin(); record != files1_.rend(); ++record) {
      const std::int32_t current = GetSectionNum(&record->sections, section_, 0);
      for (std::size_t i = record->sections.size(); i-- > 0;) {
        ++count;
        if (SameCaseless(record->sections[i], name) && static_cast<std::int32_t>(i) <= current + 1) {
          stepsBack_ = count;
          if (steps) *steps = count;
          section_ = name;
          return false;
        }
      }
    }
  }
  stepsBack_ = 0;
  if (steps) *steps = 0;
  // Going somewhere new drops the path that led on from the current section.
  while (!files1_.empty()) {
    std::vector<std::string>& history = files1_.back().sections;
    if (!history.empty() && SameCaseless(history.back(), section_)) break;
    if (history.empty()) {
      if (files1_.size() == 1) break;
      files1_.pop_back();
      SetCurrentInfWalkSet();
      continue;
    }
    history.pop_back();
    if (steps) ++*steps;
  }
  files1_.back().sections.emplace_back(name);
  section_ = name;
  return true;
}

bool CInfWalkList::BackSection(std::uint32_t steps) {
  for (auto record = files1_.rbegin(); record != files1_.rend(); ++record) {
    std::vector<std::string>& history = record->sections;
    for (std::size_t i = history.size(); i-- > 0;) {
      ++steps;
      if (!SameCaseless(history[i], section_)) continue;
      const std::size_t length = history.size();
      if (steps < length) section_ = history[length - steps - 1];
      stepsBack_ = steps;
      return true;
    }
  }
  stepsBack_ = steps;
  return false;
}

bool CInfWalkList::DeleteSection(std::uint32_t count) {
  if (!files1_.empty()) {
    std::vector<std::string>& history = files1_.back().sections;
    if (history.size() > count) history.erase(history.end() - 1 - count);
    if (history.empty() && files1_.size() > 1) {
      files1_.pop_back();
      SetCurrentInfWalkSet();
    }
    if (!files1_.back().sections.empty()) section_ = files1_.back().sections.back();
  }
  return false;
}

void CInfWalkList::SetBaseSection(std::string_view name) { base_.section = name; }
const std::string& CInfWalkList::GetBaseSection() const { return base_.section; }
void CInfWalkList::SetBaseSectionEnable(bool enabled) { base_.enabled = enabled; }

bool CInfWalkList::GetPathToDirMemberPathWithFullPath(std::string& path, bool absolute) {
  if (path.empty()) return false;
  path = dirMember_ + "/" + path;
  if (absolute) actions::CFileUtil::RelativePathToAbsolutePath(path);
  return true;
}

std::int64_t CInfWalkList::hatol(std::string_view text) { return CInfWalkInfo::hatol(Utf16(text)); }

}  // namespace install::script
