// The setup-script reader. Setup files, table files and model files share one INF-like text format; a file is read
// once, decoded (UTF-8, UTF-16 of either order, or plain bytes) and compiled into an array of NUL-terminated UTF-16
// lines with an empty line before each section header and the end mark 0x1A behind the last one. Queries walk that
// array with pointers and never allocate.
//
// The UTF-16 ("W") form of each operation does the work and is virtual, so a derived reader may replace it. The byte
// forms ("A", strings in the reader's encoding) and the forms on std::u16string_view and std::u16string convert and
// call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "install/script/api/wide_string.h"

namespace install::script {

// The compiled text: lines, each ending with a NUL unit, then at least one empty line and 0x1A.
using CompiledScript = std::vector<char16_t>;
using ScriptPtr = std::unique_ptr<CompiledScript>;

inline constexpr char16_t kEndMark = 0x1A;

// Open flags.
inline constexpr std::uint32_t kKeepBlanks = 1;  // spaces and tabs outside quotes and brackets stay
inline constexpr std::uint32_t kTabIsComma = 2;  // a tab outside quotes and brackets separates fields

// Encoding kinds as GetScriptFileType reports them.
enum ScriptFileType : int {
  kScriptFailure = 0,
  kScriptAnsi = 1,
  kScriptUtf8 = 2,
  kScriptUtf16LE = 3,
  kScriptUtf16BE = 4
};

// What a first-pass decoder looks like: it fills `out` from `raw` and returns the units written, line terminators
// included, the final end mark not.
using ScriptDecoder = std::size_t (*)(char16_t* out, const std::uint8_t* raw, std::size_t byteCount,
                                      std::uint32_t encoding);

class CInfWalk {
 public:
  CInfWalk();
  virtual ~CInfWalk();
  CInfWalk(const CInfWalk&) = delete;
  CInfWalk& operator=(const CInfWalk&) = delete;

  // Opening and closing. An empty or absent path answers false and leaves everything as it was.
  virtual bool OpenInfFileW(const char16_t* path, std::uint32_t flags, std::uint32_t encoding);
  virtual bool OpenInfFileA(const char* path, std::uint32_t flags, std::uint32_t encoding);
  virtual bool OpenInfFile(std::u16string_view path, std::uint32_t flags, std::uint32_t encoding);
  virtual void CloseInfFile();

  // Walking. The current line moves even when the answer is false.
  virtual bool FindFirstLineW(const char16_t* section, const char16_t* key);
  virtual bool FindFirstLineA(const char* section, const char* key);
  virtual bool FindFirstLine(std::u16string_view section, std::u16string_view key = {});
  virtual bool FindNextLine();
  virtual bool FindNextMatchLineW(const char16_t* key);
  virtual bool FindNextMatchLineA(const char* key);
  virtual bool FindNextMatchLine(std::u16string_view key);

  // Counting.
  virtual std::size_t GetFieldCount();
  virtual std::size_t GetLineCountW(const char16_t* section);
  virtual std::size_t GetLineCountA(const char* section);
  virtual std::size_t GetLineCount(std::u16string_view section);

  // Line texts. With a capacity of 0 the length is returned; otherwise at most `capacity` units are copied.
  virtual std::size_t GetLineTextW(const char16_t* section, const char16_t* key, char16_t* buffer,
                                   std::size_t capacity);
  virtual std::size_t GetLineTextA(const char* section, const char* key, char* buffer, std::size_t capacity);
  virtual bool GetLineText(std::u16string_view section, std::u16string_view key, std::u16string& out);
  virtual std::size_t GetLineTextW(char16_t* buffer, std::size_t capacity);
  virtual std::size_t GetLineTextA(char* buffer, std::size_t capacity);
  virtual bool GetLineText(std::u16string& out);
  // The current line split at its first "=", raw. The capacities come back as the texts' lengths.
  virtual void GetLineTextW(char16_t* key, std::size_t* keyCapacity, char16_t* value, std::size_t* valueCapacity);
  virtual void GetLineTextA(char* key, std::size_t* keyCapacity, char* value, std::size_t* valueCapacity);
  virtual void GetLineText(std::u16string& key, std::u16string& value);

  // Fields of the current line (field 0 is the key). True only when the field is non-empty and fits with its NUL.
  virtual bool GetStringFieldW(std::size_t field, char16_t* buffer, std::size_t capacity, std::size_t* length);
  virtual bool GetStringFieldA(std::size_t field, char* buffer, std::size_t capacity, std::size_t* length);
  virtual bool GetStringField(std::size_t field, std::u16string& out);

  // Save (push a copy of the current position) or restore (drop it again; the bottom record always stays).
  virtual bool SaveRestorePosition(bool save);

  // Expands %key% references of `text` with field 1 of the key's line in `section`; %% is one %.
  virtual bool ReplaceStringFromSectionW(const char16_t* section, const char16_t* text, char16_t* out,
                                         std::size_t capacity, std::size_t* length);
  virtual bool ReplaceStringFromSectionA(const char* section, const char* text, char* out, std::size_t capacity,
                                         std::size_t* length);
  virtual bool ReplaceStringFromSection(std::u16string_view section, std::u16string_view text, std::u16string& out);

  // Loading and field reading, replaceable by a derived reader.
  virtual ScriptPtr infLoadFile(const char16_t* path, std::uint32_t flags);
  virtual bool infParseFieldA(const char16_t* line, std::size_t field, char* buffer, std::size_t capacity,
                              std::size_t* length);
  virtual bool infParseFieldW(const char16_t* line, std::size_t field, char16_t* buffer, std::size_t capacity,
                              std::size_t* length);
  virtual bool infParseField(const char16_t* line, std::size_t field, std::u16string& out);
  virtual ScriptFileType GetScriptFileType(int fd, std::size_t fileSize, std::size_t* markLength);

  // Handing compiled scripts over.
  bool Attach(ScriptPtr script);
  ScriptPtr Detach();
  bool MurgeContext(const CInfWalk& other);
  // Writes a compiled script back as UTF-16 text beside the script, with the extension TXT. A diagnostic.
  static bool CreateScriptFileForChecking(const std::string& scriptPath, const CompiledScript& script);

  bool IsOpen() const { return script_ != nullptr; }
  const CompiledScript* Script() const { return script_.get(); }
  const char16_t* CurrentLine() const;  // null when there is none
  std::uint32_t Encoding() const { return encoding_; }

  // The parts of loading.
  static ScriptFileType GetScriptFileTypeFromBOM(int fd, std::size_t fileSize, std::size_t* markLength);
  static ScriptPtr CreateScriptContext(const char16_t* text, std::size_t unitCount, std::uint32_t flags);
  static std::size_t pfnUTF16Script(char16_t* out, const std::uint8_t* raw, std::size_t byteCount,
                                    std::uint32_t encoding);
  static std::size_t pfnUTF16SwapEndian(char16_t* out, const std::uint8_t* raw, std::size_t byteCount,
                                        std::uint32_t encoding);
  static std::size_t pfnUTF8Script(char16_t* out, const std::uint8_t* raw, std::size_t byteCount,
                                   std::uint32_t encoding);
  static std::size_t pfnANSIScript(char16_t* out, const std::uint8_t* raw, std::size_t byteCount,
                                   std::uint32_t encoding);
  static std::size_t pfnMBCSScript(char16_t* out, const std::uint8_t* raw, std::size_t byteCount,
                                   std::uint32_t encoding);

  // Conversions. Bytes that do not decode give an empty text; an absent input gives nothing (false).
  // A count of -1 reads up to the NUL byte.
  static bool MultiByteToWideChar(std::uint32_t encoding, std::uint32_t flags, const char* bytes,
                                  std::ptrdiff_t byteCount, std::u16string& out);
  static bool WideCharToMultiByte(std::uint32_t encoding, std::uint32_t flags, const char16_t* text,
                                  std::ptrdiff_t unitCount, std::string& out);

  // Queries on any compiled script or line.
  static bool ParseFieldW(const char16_t* line, std::size_t field, char16_t* buffer, std::size_t capacity,
                          std::size_t* length);
  static bool ParseFieldA(const char* line, std::size_t field, char* buffer, std::size_t capacity, std::size_t* length);
  static bool ParseField(std::u16string_view line, std::size_t field, std::u16string& out);
  static bool MiscParseField(const char16_t* line, std::size_t field, char* bytes, std::size_t capacity,
                             std::size_t* length, std::uint32_t encoding);
  static std::size_t GetFieldCountW(const char16_t* line);
  static std::size_t GetFieldCountA(const char* line);
  static std::size_t GetFieldCount(std::u16string_view line);
  static const char16_t* QueryInfSection(const char16_t* script, const char16_t* name);
  static const char16_t* QueryMatchLine(const char16_t* position, const char16_t* key);
  static const char16_t* QueryInfPosition(const char16_t* script, const char16_t* section, const char16_t* key);
  static const char16_t* QueryNextInfLine(const char16_t* position);
  static const char16_t* QueryNextField(const char16_t* position);
  static std::size_t GetLineCharCount(const char16_t* line);
  static std::size_t GetLineChar(const char16_t* line, char16_t* buffer, std::size_t capacity);
  static bool IsRealLine(const char16_t* position) { return position && *position != 0 && *position != kEndMark; }

  // The one plain number reader: 0x hexadecimal, 0o octal, otherwise decimal.
  static std::int64_t hatolW(const char16_t* text);
  static std::int64_t hatolA(const char* text);
  static std::int64_t hatol(std::u16string_view text);

  // Paths with "/", "\" and ":" as separators, edited in place.
  static char16_t* StripPathNameW(char16_t* path);
  static char* StripPathNameA(char* path);
  static const char16_t* FileNameW(const char16_t* path);
  static const char* FileNameA(const char* path);
  static char16_t* catpathW(char16_t* base, const char16_t* relative);
  static char* catpathA(char* base, const char* relative);

  // The script format has no escapes.
  static bool IsEscapeChar(char16_t) { return false; }
  static bool TranslateEscapeChar(char16_t) { return false; }

 private:
  struct Position {
    const char16_t* line = nullptr;
  };
  Position& Current() { return positions_.back(); }
  const char16_t* LineOrNull() const;

  ScriptPtr script_;
  std::uint32_t encoding_ = kDefaultCStringEncoding;
  std::vector<Position> positions_;
};

// The reader that opened setup files are held in: the same reader, with the expression evaluator.
class CInfWalkInfo : public CInfWalk {
 public:
  ~CInfWalkInfo() override;
  // One operation of + - * / between two plain numbers; otherwise the plain number of the whole text.
  static std::int64_t hatol(std::u16string_view text);
};

std::int64_t CalcPlus(std::int64_t left, std::int64_t right);
std::int64_t CalcMinus(std::int64_t left, std::int64_t right);
std::int64_t CalcMultiplication(std::int64_t left, std::int64_t right);
std::int64_t CalcDivision(std::int64_t left, std::int64_t right);  // by 0: left; smallest by -1: wraps

// UTF-8 and UTF-16 helpers for callers of the reader. Text that is not valid gives an empty result.
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view utf16);

}  // namespace install::script
