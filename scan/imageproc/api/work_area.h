// The folder for work files: choosing, testing and deleting it, the space that is left, and its kinds of path.
// Results are the platform's numbers. Where a function gives a path twice, `text` is optional and never too short.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/api/files.h"

inline constexpr std::string_view kWorkFolderName = "OLVEXWorkTemp";

// The work folder inside the temporary items, or inside `parent`; created when missing.
OSErr FindSysTemp(Str255* path, FSSpec* folder, std::string* text = nullptr);
OSErr CreateTempFolder(const FSSpec* parent, Str255* path, FSSpec* folder, std::string* text = nullptr);
inline OSErr GetDefaultWorkAreaNew(Str255* path, FSSpec* folder, std::string* text = nullptr) {
  return FindSysTemp(path, folder, text);
}

// Whether the folder exists or can be made, and takes a file.
bool CheckFileLocationFSSpec(const FSSpec* folder);
// Whether a colon path names something.
bool CheckFileLocation(const Str255& path);

// A folder's own id. The first two create a missing folder.
platform::Result<platform::FolderRef> GetSubFolder(const FSSpec& folder);
OSErr GetDirectoryInfoFSSpec(const FSSpec* folder, std::int16_t* volume, std::int32_t* directoryId);
OSErr GetDirectoryInfo(const FSSpec& folder, std::int16_t* volume, std::int32_t* directoryId);

// Deletes the item, or with `inner` the work folder in it. One that is missing is no error; one that holds files stays.
OSErr DeleteTempFolder(const FSSpec* item, bool inner);
OSErr DeleteSysTemp();
OSErr DeleteVolumeTemp(std::int16_t volume);
OSErr DeleteAllTempFolder();

// Neither locked nor on the network.
bool IsItEnableDrive(const platform::VolumeInfo& volume);

// Free bytes where the item lies or would lie; 0 when that cannot be told.
std::uint64_t CheckAvailableSpaceOfDrive(const FSSpec* item);
// How much memory the process may lock; 0 when that cannot be told.
std::uint64_t CheckAvailableSpaceOfMemory();

// The colon path of an existing item, without a colon at its end. kBadName when `capacity` bytes do not hold it.
OSErr GetFullPathFromFSSpec(const FSSpec* item, Str255* path, std::int16_t capacity, std::string* text = nullptr);
// `path` holds `capacity` + 1 bytes.
OSErr GetPOSIXPathFromFSSpec(const FSSpec* item, char* path, std::int16_t capacity);
// The last item need not exist.
OSErr ConvertHFSToPOSIXPath(const char* colonPath, char* path, std::size_t size);
OSErr GetFSSpecFromPOSIXPath(const Str255& path, FSSpec* item);
// A partial path starts from the folder that holds `*item`. kFileNotFound still fills `*item`.
OSErr GetFSSpecFromFullPath(const Str255& path, FSSpec* item);
// The start-up volume's name and a colon.
OSErr GetSystemDiskFolder(Str255* path);

// Neither changes `text` when the result would not fit; PPrepend then answers -1.
Str255& PAppend(Str255& text, const Str255& suffix);
int PPrepend(Str255& text, const Str255& prefix);
