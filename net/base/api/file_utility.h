// Files and folders by UTF-8 POSIX paths. Failure shows in the results.
#pragma once

#include <cstdint>

#include "net/base/api/string.h"

enum _OVFU_EXIST_MODE : std::int32_t { OVFU_EXIST_FILE = 0, OVFU_EXIST_FOLDER = 1, OVFU_EXIST_ANY = 2 };

class COVFileUtility {
 public:
  static COVString GetAppPath();              // The folder that holds the running program.
  static COVString GetDefaultResourcePath();  // "Resources" beside that folder.

  // All three are the user's preferences folder.
  static COVString GetDocumentPath();
  static COVString GetAppDataPath() { return GetDocumentPath(); }
  static COVString GetCommonAppDataPath() { return GetDocumentPath(); }

  // A path that is kept for the program, which sets it before it starts threads. An empty one is ignored.
  static void SetExecutePath(const char* path);
  static COVString GetExecutePath();

  static COVString MakeFilePath(const char* folder, const char* file);
  static void SplitFilePath(const char* path, COVString& folder, COVString& file);  // "/name" is all file name.

  static bool IsExist(const char* path, _OVFU_EXIST_MODE mode);
  static bool IsReadOnly(const char* path);

  // Whether the owner's permissions allow `mode`: "r", "w" or both. For writing, a missing file is created, empty.
  static bool TryFileAccess(const char* path, const char* mode);

  static bool CreateFolder(const char* path);  // With all that is missing above it.
  static bool DeleteFolder(const char* path);  // An empty one only.
  static bool DeleteFile(const char* path, std::int32_t* error = nullptr);
  static bool RenameFile(const char* to, const char* from);
  static std::uint64_t GetDriveFreeSpace(const char* path);
};
