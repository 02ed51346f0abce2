#include "apps/scanstation/dialogs/files.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/pascal_string.h"
#include "platform/core/api/system.h"
#include "scan/shared/api/prefs_base.h"

using namespace platform;

namespace {

// The first resource of the type in the file, or nothing.
std::optional<Bytes> FirstOf(ResFileRef file, OSType type) {
  const std::vector<Resource> all = ReadResources(file, type);
  if (all.empty()) return std::nullopt;
  return all.front().data;
}

FileRef OnDesktop(const char* name) { return FileRef(FolderPath(Folder::kDesktop)) / (name ? name : ""); }

Result<FSSpec> SpecOfPath(std::string_view path) {
  return !path.empty() && path.front() == '/' ? FSSpecFromPosixPath(std::string(path)) : FSSpecFromColonPath(path);
}

}  // namespace

OSType GetFileType(ResFileRef refNum) {
  const std::vector<Resource> bundles = ReadResources(refNum, 'BNDL');
  constexpr OSType kUnknown = 0x3F3F3F3F;  // Four question marks.
  if (bundles.empty() || bundles.back().data.size() < 4) return kUnknown;
  ByteReader in(bundles.back().data);
  return in.U32();
}

std::uint8_t GetMajorVersion(ResFileRef refNum, OSType resType) {
  const auto version = FirstOf(refNum, resType);
  return version && version->size() > 3 ? (*version)[3] : 0;
}

void GetVersionString(ResFileRef refNum, OSType resType, unsigned char* out) {
  const auto version = FirstOf(refNum, resType);
  if (!version || !out || version->size() < 7) return;
  const std::size_t second = 7 + std::size_t{(*version)[6]};
  if (second >= version->size()) return;
  const std::size_t length = std::min<std::size_t>((*version)[second], version->size() - second - 1);
  out[0] = static_cast<unsigned char>(length);
  std::copy_n(version->begin() + second + 1, length, out + 1);
}

// Memory is not kept in a heap of the program's own: all of it counts as one block.
std::uint32_t ShakeMemory(std::uint32_t) { return std::numeric_limits<std::int32_t>::max(); }

OSErr WriteData(const char* data, std::int32_t size, const char* name) {
  if (!data || size < 0 || !name) return kBadParameter;
  return SaveFile(OnDesktop(name), std::span(reinterpret_cast<const std::uint8_t*>(data), size));
}

OSErr ReadData(char* buffer, std::int32_t size, const char* name) {
  if (!buffer || size < 0 || !name) return kBadParameter;
  // Only what the caller asked for is read, however large the file.
  Result<File> file = File::Open(OnDesktop(name), OpenMode::kRead);
  if (!file) return file.error;
  const Result<std::size_t> read =
      file->Read(std::span(reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size)));
  return read.error;
}

OSErr GetPrefsFolder(std::int16_t* vRefNum, std::int32_t* dirID) { return CPrefsBase::GetPrefsFolder(vRefNum, dirID); }

OSErr GetVolumeRefNum(unsigned char* volumeName, std::int16_t* vRefNum) {
  if (!volumeName || !vRefNum || volumeName[0] > 254) return kBadParameter;
  volumeName[++volumeName[0]] = ':';
  const auto spec = FSSpecFromColonPath(PascalView(volumeName));
  if (spec.error != kNoErr && spec.error != kFileNotFound) return spec.error;
  *vRefNum = spec->vRefNum;
  return kNoErr;
}

OSErr GetAvailableStartupBlocks(std::int32_t* freeBlocks, std::int32_t* blockSize) {
  if (!freeBlocks || !blockSize) return kBadParameter;
  const auto volume = GetVolumeInfo(FileRef(std::string("/")));
  if (!volume) return volume.error;
  const std::uint32_t size = std::max<std::uint32_t>(volume->blockSize, 1);
  *freeBlocks = static_cast<std::int32_t>(std::min<std::uint64_t>(volume->freeBytes / size, 0xFFFF));
  *blockSize = static_cast<std::int32_t>(size);
  return kNoErr;
}

void MyGetVolInfo(std::int16_t vRefNum, HVolumeParam* hpb, XVolumeParam* xpb, unsigned char* name) {
  if (!hpb || !xpb) return;
  constexpr std::int32_t kVolumesOver4GB = 1 << 4, kVolumesOver2TB = 1 << 5;
  const auto attributes = Gestalt('fs  ');
  const auto volume = GetVolumeInfo(FSSpec{vRefNum, kRootFolderId, {}});
  if (attributes) {
    if ((*attributes & (kVolumesOver4GB | kVolumesOver2TB)) == 0) return;
    *xpb = {.ioNamePtr = name, .ioVRefNum = vRefNum, .ioXVersion = 0, .ioVolIndex = -1};
    xpb->ioResult = volume.error;
    if (volume) {
      xpb->ioVFreeBytes = volume->freeBytes;
      xpb->ioVAlBlkSiz = volume->blockSize;
    }
    hpb->ioNamePtr = nullptr;
    return;
  }
  *hpb = {.ioNamePtr = name, .ioVRefNum = vRefNum, .ioVolIndex = -1};
  hpb->ioResult = volume.error;
  if (volume) {
    const std::uint32_t size = std::max<std::uint32_t>(volume->blockSize, 1);
    hpb->ioVFrBlk = static_cast<std::uint16_t>(std::min<std::uint64_t>(volume->freeBytes / size, 0xFFFF));
    hpb->ioVAlBlkSiz = size;
  }
  xpb->ioNamePtr = nullptr;
}

OSErr GetVolFreeSpace(std::int16_t vRefNum, std::uint64_t* freeBytes) {
  if (!freeBytes) return kBadParameter;
  Str255 name{};
  HVolumeParam classic{.ioNamePtr = name.data()};
  XVolumeParam extended{.ioNamePtr = name.data()};
  MyGetVolInfo(vRefNum, &classic, &extended, name.data());
  *freeBytes = 0;
  if (!classic.ioNamePtr && extended.ioNamePtr) {
    *freeBytes = extended.ioVFreeBytes;
  } else if (!extended.ioNamePtr && classic.ioNamePtr) {
    *freeBytes = std::uint64_t{classic.ioVFrBlk} * classic.ioVAlBlkSiz;
  }
  return kNoErr;
}

OSErr ConvertFullPathToFSSpec(std::int16_t length, const void* path, std::int16_t* vRefNum, std::int32_t* parID,
                              unsigned char* name) {
  if (!path || length < 0 || !vRefNum || !parID || !name) return kBadParameter;
  const auto spec = SpecOfPath({static_cast<const char*>(path), static_cast<std::size_t>(length)});
  if (spec.error != kNoErr && spec.error != kFileNotFound) return spec.error;
  *vRefNum = spec->vRefNum;
  *parID = spec->parID;
  std::copy_n(spec->name.data(), spec->name.size() + 1, name);
  return spec.error;
}

OSErr GetDirectoryInfo(const unsigned char* path, std::int16_t* vRefNum, std::int32_t* dirID) {
  if (!path || !vRefNum || !dirID) return kBadParameter;
  const auto spec = SpecOfPath(PascalView(path));
  if (!spec) return spec.error;
  const auto folder = GetFolderRef(*spec);
  if (!folder) return folder.error == kFolderNotFound ? kFileNotFound : folder.error;
  *vRefNum = folder->vRefNum;
  *dirID = folder->dirID;
  return kNoErr;
}
