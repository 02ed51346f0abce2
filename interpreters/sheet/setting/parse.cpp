#include "interpreters/sheet/setting/parse.h"

#include <strings.h>

#include <cctype>

namespace sheet {
namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsComment(char c) { return c == ';' || c == '/'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Over the copied text, which ends with a NUL.
struct Cursor {
  char* at;

  char Peek() const { return *at; }
  // Past the rest of the line and the line breaks after it.
  void SkipLine() {
    while (*at != '\0' && !IsLineEnd(*at)) ++at;
    while (IsLineEnd(*at)) ++at;
  }
};

}  // namespace

int CParse::InitialSettingData(const char* text, std::size_t length) {
  FreeSettingData();
  std::size_t slots = 1;
  for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
    if (text[i] == ',' || text[i] == '\n' || text[i] == '\r') ++slots;
  }
  text_.assign(text, text + length);
  text_.push_back('\0');
  // Numbers point into this array, so it never grows while parsing.
  numbers_.assign(slots, 0);
  ParseItem();
  return 1;
}

void CParse::FreeSettingData() {
  text_.clear();
  numbers_.clear();
  sections_.clear();
  items_.clear();
}

void CParse::ParseItem() {
  Cursor in{text_.data()};
  std::size_t nextNumber = 0;
  while (true) {
    const char c = in.Peek();
    if (c == '\0') return;
    if (IsBlank(c)) {
      ++in.at;
      continue;
    }
    if (IsLineEnd(c) || IsComment(c) || c == '\\') {
      in.SkipLine();
      continue;
    }
    if (c == '[') {
      char* name = ++in.at;
      while (*in.at != '\0' && *in.at != ']' && !IsLineEnd(*in.at) && !IsComment(*in.at)) ++in.at;
      if (*in.at != ']') continue;  // no section without its bracket
      *in.at++ = '\0';
      sections_.push_back({.name = name, .first = static_cast<int>(items_.size()), .count = 0});
      continue;
    }
    // A key runs to its =, spaces included.
    char* key = in.at;
    while (*in.at != '\0' && *in.at != '=' && !IsLineEnd(*in.at) && !IsComment(*in.at) && *in.at != '\\') ++in.at;
    if (*in.at == '\0') return;
    if (*in.at == '\\') {
      in.SkipLine();
      continue;
    }
    if (*in.at != '=') {
      in.SkipLine();
      continue;
    }
    char* keyEnd = in.at;
    *in.at++ = '\0';
    bool hexadecimal = false;
    if (keyEnd > key && (keyEnd[-1] == 'x' || keyEnd[-1] == 'X')) {
      keyEnd[-1] = '\0';
      hexadecimal = true;
    }
    // The value, after blanks and continued lines.
    while (true) {
      while (IsBlank(*in.at)) ++in.at;
      if (*in.at != '\\') break;
      in.SkipLine();
    }
    const char first = *in.at;
    if (first == '\0' || IsLineEnd(first) || IsComment(first)) continue;  // a key without a value is dropped
    ITEM item{.name = key};
    if (hexadecimal || std::isdigit(static_cast<unsigned char>(first)) != 0 || first == '-') {
      const int base = hexadecimal ? 16 : 10;
      item.values = numbers_.data() + nextNumber;
      while (nextNumber < numbers_.size()) {
        while (true) {
          while (IsBlank(*in.at)) ++in.at;
          if (*in.at != '\\') break;
          in.SkipLine();
        }
        bool negative = false;
        if (*in.at == '-') negative = true, ++in.at;
        std::int64_t value = 0;
        for (int digit = DigitValue(*in.at); digit >= 0; digit = DigitValue(*++in.at)) {
          value = value * base + digit;
          value &= 0xFFFFFFFF;
        }
        numbers_[nextNumber++] = static_cast<std::int32_t>(negative ? -value : value);
        ++item.count;
        // Whatever follows the number up to the next comma is skipped; a backslash continues the list.
        while (*in.at != '\0' && *in.at != ',' && !IsLineEnd(*in.at) && !IsComment(*in.at) && *in.at != '\\') {
          ++in.at;
        }
        if (*in.at == '\\') {
          // A list continued after a number goes on at the next line's comma.
          in.SkipLine();
          while (IsBlank(*in.at)) ++in.at;
          if (*in.at != ',') break;
          ++in.at;
          continue;
        }
        if (*in.at != ',') break;
        ++in.at;
      }
    } else {
      // A string value, whose continued parts are joined in place.
      char* out = in.at;
      item.text = out;
      while (*in.at != '\0' && !IsLineEnd(*in.at) && !IsComment(*in.at)) {
        if (*in.at == '\\') {
          in.SkipLine();
          continue;
        }
        *out++ = *in.at++;
      }
      while (out > item.text && IsBlank(out[-1])) --out;
      char* stopAt = in.at;
      const char stop = *stopAt;
      *out = '\0';  // may be the terminator itself
      item.count = static_cast<int>(out - item.text);
      if (stop != '\0') {
        in.at = stopAt + 1;
        if (IsComment(stop)) in.SkipLine();
      } else {
        in.at = stopAt;
      }
    }
    if (sections_.empty()) continue;  // a key before the first section is not kept
    items_.push_back(std::move(item));
    ++sections_.back().count;
  }
}

const SECTION* CParse::GetSection(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const SECTION& section : sections_) {
    if (strcasecmp(section.name.c_str(), name) == 0) return &section;
  }
  return nullptr;
}

ITEM* CParse::GetKey(const SECTION* section, const char* key) {
  if (section == nullptr || key == nullptr) return nullptr;
  for (int i = section->first; i < section->first + section->count; ++i) {
    if (strcasecmp(items_[i].name.c_str(), key) == 0) return &items_[i];
  }
  return nullptr;
}

}  // namespace sheet
