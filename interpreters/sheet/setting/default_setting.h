// The setting text built into the interpreter, and the holder that hands it out.
#pragma once

#include <cstddef>

namespace sheet {

extern const char DefIni[];
extern const std::size_t DefIniSize;  // the text's length with its final NUL

class CSystem {
 public:
  virtual ~CSystem() = default;
  // Gives the built-in text and its size; nothing loads a setting file.
  std::size_t LoadDefaultSetting(const char** text) const;
  void FreeSetting() { loadedSize_ = 0; }
  static int GetShadingPathname(char* destination, const char* path);

 private:
  std::size_t loadedSize_ = 0;
};

}  // namespace sheet
