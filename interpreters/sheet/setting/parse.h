// The ini-style setting text: [sections] of key=value items, where a value is a list of numbers or a string. A key
// that ends in x before the = holds hexadecimal numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sheet {

struct ITEM {
  // Numbers, or for a string value its text.
  std::int32_t* values = nullptr;
  const char* text = nullptr;
  int count = 0;  // numbers, or the string's length
  std::string name;
  bool IsString() const { return text != nullptr; }
};

struct SECTION {
  std::string name;
  int first = 0;  // index of its first item
  int count = 0;
};

class CParse {
 public:
  virtual ~CParse() = default;

  int InitialSettingData(const char* text, std::size_t length);
  void FreeSettingData();

  const SECTION* GetSection(const char* name) const;
  ITEM* GetKey(const SECTION* section, const char* key);
  ITEM* GetKey(const char* sectionName, const char* key) { return GetKey(GetSection(sectionName), key); }
  int SectionCount() const { return static_cast<int>(sections_.size()); }

 private:
  void ParseItem();

  std::vector<char> text_;
  std::vector<std::int32_t> numbers_;
  std::vector<SECTION> sections_;
  std::vector<ITEM> items_;
};

}  // namespace sheet
