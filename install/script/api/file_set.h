// A package's scripts as one file set: the setup file and its table file side by side, with the set's state (the
// current section and its history, the base section, the resource folder, the language columns of the table file),
// the reserved strings that texts are expanded with, the model-information files and the remaining-time estimate.
// Texts at this level are UTF-8; the readers below work in UTF-16.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/script/api/inf_walk.h"

namespace install::actions {
class NCRemainingTime;
}

namespace install::script {

enum InfoFileT : int { kInfoFile1 = 1, kInfoFile2 = 2 };
enum InfWalkT : int { kInfWalkSetup = 1, kInfWalkTable = 2 };
enum CsvSearchModeT : int { kCsvSearchKey = 0, kCsvSearchLine = 1 };
enum SectionSpecificT : int { kSectionCurrent = 0 };
enum ReserveStringT : int { kReserveCaller = 0, kReserveSystem = 1, kReserveModel = 2 };
enum SystemArchiT : int { kArchiPowerPC = 2, kArchiIntel = 3 };
enum FontStyleT : std::uint32_t { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4 };
enum DrawColorT : int { kTextColor = 0, kBackgroundColor = 1, kHighlightColor = 2 };

// The three readers of one file set; the second table reader, when present, is used instead of the first.
struct InfWalkSet {
  std::unique_ptr<CInfWalkInfo> setup;
  std::unique_ptr<CInfWalkInfo> table;
  std::unique_ptr<CInfWalkInfo> secondTable;
};

struct InfoFile {
  InfWalkSet walkers;
  std::vector<std::string> sections;  // the history of visited sections
};

// Key and value pairs alternate; keys are compared without regard to case.
struct ReserveStringInfo {
  std::vector<std::string> tables[3];
};

struct BaseSectionInfo {
  bool enabled = false;
  std::string section;
};

// What the running system is, as the install actions fill it.
struct SystemInfo {
  std::int32_t SystemArchiType = kArchiIntel;
  bool bPossibePPCModule = false;
  std::int32_t lSystemVersion = 0;
  std::int32_t lRealSystemVersion = 0;
  std::uint32_t ulLangRegionCode = 0;  // language in the low half, region in the high half
  std::string strISOCode;
  std::vector<std::string> parSystemLangList;  // the user's languages, best first
  std::uint32_t dwSystemFlag = 0;              // the flag of the running system from the setup file
};

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

struct FontSpecStyle {
  std::string font;  // the first family of the list that is installed
  double size = 0;
  std::uint32_t traits = 0;
  bool underline = false;
  std::optional<Rgb> textColor, backgroundColor, highlightColor;
};

// A locale identifier from a classic language and region code; the list holds none unless a caller gives one.
struct CFLocaleFunc {
  std::string (*localeIdentifier)(std::uint16_t language, std::uint16_t region) = nullptr;
};

struct ModelInfo {
  std::string ModelInfoProductName;
  std::string ModelInfoFilePath;
};

class CInfWalkList {
 public:
  CInfWalkList();
  virtual ~CInfWalkList();
  CInfWalkList(const CInfWalkList&) = delete;
  CInfWalkList& operator=(const CInfWalkList&) = delete;

  // Files.
  bool ReadInfoFile(InfoFileT kind, const std::string& setupPath, const std::string& tablePath);
  void SetCurrentInfWalkSet();
  void SetDirMember();
  std::int32_t GetModeType() const;
  void DeleteInfoFileArray(InfoFileT kind);

  // Readers.
  std::vector<InfoFile>* GetInfoFile(InfoFileT kind);
  InfWalkSet* GetInfWalkSet(InfoFileT kind, std::size_t number);  // from 1; 0 is the last
  CInfWalkInfo* GetCurrentIw(InfWalkT which);
  CInfWalkInfo* GetCurrentEif();
  CInfWalkInfo* GetCurrentCsv();
  bool SaveRestorePosition(bool save, CInfWalkInfo* walker, InfWalkT which = kInfWalkSetup);
  bool FindNextLine(CInfWalkInfo* walker, InfWalkT which = kInfWalkSetup);
  bool GetLineText(std::string& out, CInfWalkInfo* walker, InfWalkT which = kInfWalkSetup);
  std::optional<std::string> GetLineTextRtn(CInfWalkInfo* walker, InfWalkT which = kInfWalkSetup);
  bool GetLineText(const std::string* section, std::string_view key, std::string& out, CInfWalkInfo* walker);
  std::optional<std::string> GetLineTextRtn(const std::string* section, std::string_view key, CInfWalkInfo* walker);
  std::size_t GetLineCount(std::string_view section, CInfWalkInfo* walker);
  std::size_t GetFieldCount(std::string_view line, CInfWalkInfo* walker);

  // Lookups. `expand` expands reserved strings and %key% references; `fileNameForm` makes the text usable as a name.
  bool GetInfFileKeyValue(std::string_view section, std::string_view key, std::size_t field, std::string& out,
                          bool expand, CInfWalkInfo* walker = nullptr, CInfWalkInfo* tableWalker = nullptr);
  std::optional<std::string> GetInfFileKeyValueRtn(std::string_view section, std::string_view key, std::size_t field,
                                                   bool expand, CInfWalkInfo* walker = nullptr,
                                                   CInfWalkInfo* tableWalker = nullptr);
  bool GetInfFileKeyValueWithBaseSection(std::string_view section, std::string_view key, std::size_t field,
                                         std::string& out, bool expand, CInfWalkInfo* walker = nullptr,
                                         CInfWalkInfo* tableWalker = nullptr);
  bool GetInfFileKeyValue(SectionSpecificT which, std::string_view key, std::size_t field, std::string& out,
                          bool expand);
  std::optional<std::string> GetInfFileKeyValueRtn(SectionSpecificT which, std::string_view key, std::size_t field,
                                                   bool expand);
  bool GetCsvFileKeyValue(std::string_view section, std::string_view key, std::string& out, CInfWalkInfo* tableWalker,
                          bool expand, bool fileNameForm, CsvSearchModeT mode);
  std::optional<std::string> GetCsvFileKeyValueRtn(std::string_view section, std::string_view key,
                                                   CInfWalkInfo* tableWalker, bool expand, bool fileNameForm,
                                                   CsvSearchModeT mode);
  bool GetCsvLineTextValue(std::string_view line, std::string& out, bool expand, bool fileNameForm);
  std::optional<std::string> GetCsvLineTextValueRtn(std::string_view line, bool expand, bool fileNameForm);
  bool ParseField(std::string_view line, std::size_t field, std::string& out, bool expand, bool fileNameForm);
  std::optional<std::string> ParseFieldRtn(std::string_view line, std::size_t field, bool expand, bool fileNameForm);
  bool GetEntryName(const std::string* section, std::vector<std::string>& names, CInfWalkInfo* walker, bool keysOnly);
  bool GetEntryName(const std::string* section, std::vector<std::string>& names, bool keysOnly);
  std::optional<std::string> GetEntryValue(std::string_view name, CInfWalkInfo* walker, CInfWalkInfo* tableWalker,
                                           bool escapes, bool fileNameForm);
  bool GetFiledToArray(std::string_view line, std::vector<std::string>& fields, bool urlAware);
  void SetSearchField(std::string_view language);

  // Section history and the base section.
  // `steps`, when given, counts the sections that were passed.
  bool AddSection(std::string_view name, std::uint32_t* steps, bool noSearch);
  bool DeleteSection(std::uint32_t count);
  bool BackSection(std::uint32_t steps);
  std::int32_t GetSectionNum(const std::vector<std::string>* sections, std::string_view name, std::int32_t index);
  void SetBaseSection(std::string_view name);
  const std::string& GetBaseSection() const;
  void SetBaseSectionEnable(bool enabled);
  const std::string& GetCurrentSection() const { return section_; }

  // The resource folder.
  bool GetPathToDirMemberPathWithFullPath(std::string& path, bool absolute);

  // Numbers: the expression value of a script text.
  static std::int64_t hatol(std::string_view text);

  // Reserved strings.
  static bool AddReserveString(std::vector<std::string>& table, std::string_view key, std::string_view value, bool add);
  bool AddReserveString(std::string_view key, std::string_view value, ReserveStringT which, bool add);
  bool SetReserveString(std::string_view key, std::string_view value, ReserveStringT which);
  std::optional<std::string> GetReserveString(std::string_view key, ReserveStringT which) const;
  const std::vector<std::string>* GetReserveStringArray(ReserveStringT which) const;
  void RemoveAllReserveString(ReserveStringT which);
  bool ReplaceReserveString(std::string& text, ReserveStringT which, bool fileNameForm);
  bool ReplaceStringCsv(std::string& text, CInfWalkInfo* tableWalker);
  bool ReplaceString(std::string& text, CInfWalkInfo* walker, CInfWalkInfo* tableWalker, bool escapes,
                     bool fileNameForm);
  static void ReplaceESC(std::string& text);
  static void ChangeSingleQuoToDoubleQuo(std::string& text);
  void SetFirstReserveString();
  void SetInfoFileReadReserveString();
  void SetAllAppUseTime(std::int64_t number);
  void SetAllAppUseCapacity(double megabytes);
  void SetCsvReplaceEntry();

  // The remaining-time estimate.
  void InitRemainingTime(std::uint64_t first, std::uint32_t specified);
  void EnableRemainingTime(bool enable, std::uint64_t capacity);
  void DecrementMinRemainingTime(std::uint32_t minutes);

  // Fonts, colours, languages and systems.
  bool GetFontSpec(std::string_view name, FontSpecStyle& style);
  static std::uint32_t GetFontTraitMask(std::uint32_t fontStyle);
  bool GetColor(std::string_view line, std::optional<Rgb>& colour, DrawColorT which);
  bool GetAllColor(std::string_view line, FontSpecStyle& style);
  std::uint32_t GetMappedLangCode(const SystemInfo& system);
  bool CompareCurrentLang(const SystemInfo& system, std::string_view text);
  std::int64_t GetSystemFlag(const SystemInfo& system);
  static bool IsSameSystemArchiType(std::string_view text, SystemArchiT archi);
  static bool IsMatchOptionFlag(std::uint32_t bits, const SystemInfo& system);
  void SetLocaleFunc(const CFLocaleFunc* functions) { localeFunc_ = functions; }
  // Whether the desktop can make a font of the family; without one, no family in a list is taken.
  using FontAvailableFunc = bool (*)(std::string_view family, double size);
  static void SetFontAvailableFunc(FontAvailableFunc available);

  // What happens when a package's scripts cannot be opened at construction: the program shows the title as a
  // critical alert and ends. Without a handler the title goes to standard error and the process exits.
  using StartFailureFunc = void (*)(const std::string& title);
  static void SetStartFailureFunc(StartFailureFunc failure);

  // Model-information files.
  bool GetModelInfoFromOmi(const std::string& folder);
  bool GetModelInfoFromOmi();
  bool ReadModelInfoFile(const std::string* productName);
  bool SetModelInfoEntry(const std::string& path);
  bool GetProductNameFromItemNum(std::size_t index, std::string& out) const;

 private:
  std::vector<InfoFile> files1_, files2_;
  const CFLocaleFunc* localeFunc_ = nullptr;
  std::int32_t mode_ = 1;
  InfWalkSet* current_ = nullptr;
  std::string section_;
  std::string dirMember_ = "_cdres";
  std::uint32_t stepsBack_ = 0;
  std::uint32_t searchField_[4] = {};
  ReserveStringInfo reserved_;
  BaseSectionInfo base_;
  std::vector<ModelInfo> models_;
  std::unique_ptr<actions::NCRemainingTime> remaining_;  // install/actions defines it
};

// The model-information files of the medium, one list for the whole process.
class CLanguageLayout {
 public:
  static bool LanguageLayoutAllocate();
  static void LanguageLayoutTerminate();
  static bool QueryModelInformationFile(const std::string& path);
  static bool GetStringDescFromOMIDirect(const std::string& file, std::string_view key, std::string& out);
  static std::int32_t QueryOMIForProductName(std::string_view name);
  static bool GetStringDescFromOMI(const std::string* name, std::string_view key, std::string& out);
  static bool IsResourcePathAllowedForSKU(const std::string& resourcePath);
};

// The row of the media table that a resource folder's language folders choose.
class CMediaSKU {
 public:
  explicit CMediaSKU(const std::string& resourceFolder);
  std::string GetMediaSKUName() const;
  std::string GetMediaSKUFolderNameExtension() const;
  std::int32_t GetMediaSKUIndexForTumelo() const;

  struct Row {
    const char* languageFolder;  // null ends a search
    const char* name;
    const char* extension;
    std::int32_t host;
  };
  static std::int32_t GetMediaSKUArrayIndex(const std::string& resourceFolder);
  static bool IsMediaSKUForOAL(const std::string& resourceFolder);
  static std::int32_t QueryMediaSKUIndex(const std::string& resourceFolder, const Row* table);
  static std::int32_t QueryMediaSKUIndexInResourceFolder(const std::string& resourceFolder, const Row* table);

 private:
  std::int32_t row_;
};

}  // namespace install::script
