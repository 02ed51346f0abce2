#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"

// The base of the classes that keep one record in a resource file below the user's Preferences folder.
class CPrefsBase {
 public:
  explicit CPrefsBase(const unsigned char* name);  // Length-prefixed, or null.
  explicit CPrefsBase(std::int32_t modelId);       // The name is "WX" and the id in hexadecimal.
  CPrefsBase(const CPrefsBase&) = delete;
  CPrefsBase& operator=(const CPrefsBase&) = delete;
  virtual ~CPrefsBase() = default;

  virtual OSErr Open() = 0;
  virtual OSErr Close() = 0;
  virtual OSErr Read() = 0;
  virtual OSErr Write() = 0;
  virtual OSErr Delete() = 0;
  virtual OSErr MakeMyFSSpec(FSSpec* file) = 0;
  virtual OSErr GetMyFileName(unsigned char* name) = 0;

  // Reads the record from the file, unless `loaded` says that the derived class holds it already.
  OSErr CheckPreferenceValid(const void* loaded);

  // The folder of that name in `parent`, which is created when it is missing.
  static platform::Result<platform::FolderRef> GetSubFolder(platform::FolderRef parent, std::string_view name);
  static OSErr GetPrefsFolder(std::int16_t* volume, std::int32_t* folder);
  static bool IsMacOSX();

 protected:
  platform::ResFileRef refNum_ = platform::kNoResFile;
  Str255 fileName_{};
  FSSpec fileSpec_{};
};

// Copies string `index`, counted from 1, of a list in the current resource file into `text`, which has room for 256
// bytes. When there is no such string the answer is -192 and `text` stays as it was.
OSErr GetIndStringSafely(unsigned char* text, std::int16_t listId, std::int16_t index);
