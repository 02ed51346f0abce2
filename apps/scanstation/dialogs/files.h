// Queries on resource files, a block dumped to the desktop and read back, and folders, volumes and paths.
#pragma once

#include <cstdint>

#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"

// The owner's signature in the file's last 'BNDL', or '????'.
OSType GetFileType(platform::ResFileRef refNum);
// Byte 3 of the file's first resource of that type: the major version of a 'vers'; 0 without one.
std::uint8_t GetMajorVersion(platform::ResFileRef refNum, OSType resType);
// The long version text of the file's first resource of that type; `out` stays without one.
void GetVersionString(platform::ResFileRef refNum, OSType resType, unsigned char* out);

std::uint32_t ShakeMemory(std::uint32_t size);
inline bool CheckPtrInCurrentHeapZone(char*) { return true; }
inline void ProgressCursor(std::int16_t) {}

// A file of that name on the desktop, replaced whole.
OSErr WriteData(const char* data, std::int32_t size, const char* name);
OSErr ReadData(char* buffer, std::int32_t size, const char* name);

OSErr GetPrefsFolder(std::int16_t* vRefNum, std::int32_t* dirID);
// Appends ":" to the name, which then names a volume.
OSErr GetVolumeRefNum(unsigned char* volumeName, std::int16_t* vRefNum);
OSErr GetAvailableStartupBlocks(std::int32_t* freeBlocks, std::int32_t* blockSize);
// The parameter blocks of a volume query: the classic one counts in allocation blocks of 16 bits, the extended one in
// bytes. A query by reference number has the index -1.
struct HVolumeParam {
  unsigned char* ioNamePtr = nullptr;
  std::int16_t ioVRefNum = 0;
  std::int16_t ioVolIndex = 0;
  std::uint16_t ioVFrBlk = 0;
  std::uint32_t ioVAlBlkSiz = 0;
  OSErr ioResult = 0;
};
struct XVolumeParam {
  unsigned char* ioNamePtr = nullptr;
  std::int16_t ioVRefNum = 0;
  std::uint32_t ioXVersion = 0;
  std::int16_t ioVolIndex = 0;
  std::uint64_t ioVFreeBytes = 0;
  std::uint32_t ioVAlBlkSiz = 0;
  OSErr ioResult = 0;
};
// Asks the volume through the extended block when the file system has large volumes, else through the classic one.
// The block left with a null name pointer is the one not used; neither is touched when the answer has no such bits.
void MyGetVolInfo(std::int16_t vRefNum, HVolumeParam* hpb, XVolumeParam* xpb, unsigned char* name);
OSErr GetVolFreeSpace(std::int16_t vRefNum, std::uint64_t* freeBytes);
// A full path, with slashes or colons; a file that does not exist yet is found too.
OSErr ConvertFullPathToFSSpec(std::int16_t length, const void* path, std::int16_t* vRefNum, std::int32_t* parID,
                              unsigned char* name);
// The folder that a full path names; -43 for a file, and the outputs stay.
OSErr GetDirectoryInfo(const unsigned char* path, std::int16_t* vRefNum, std::int32_t* dirID);
