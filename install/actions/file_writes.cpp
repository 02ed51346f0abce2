// The writing side of the file helpers: copies with retries, aliases and internet shortcuts, and lines added to a
// section of a setup-script file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "install/actions/api/util.h"
#include "install/actions/shared_file.h"
#include "install/script/api/inf_walk.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/ui/api/file_icon.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

constexpr int kAttempts = 5;
constexpr auto kRetryPause = std::chrono::seconds(1);
constexpr std::uint16_t kCustomIcon = 0x0400;
constexpr OSType kLinkType = 0x4C494E4B;  // 'LINK'
constexpr std::uint32_t kUtf16Encoding = 0x100;
constexpr unsigned kNewFileMode = 0666;
// A setup script's file of sections: some kilobytes. One past this is not read, and so not added to.
constexpr std::size_t kInfFileMostBytes = 4 << 20;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::size_t FindCaseless(const std::string& text, const std::string& needle) { return Lower(text).find(Lower(needle)); }

// The text of a file's bytes in the encoding: UTF-16 with its mark (either order), or UTF-8 with or without one.
std::optional<std::string> Decoded(const std::string& bytes, std::uint32_t encoding) {
  if (encoding == kUtf16Encoding) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    bool big = true;
    std::size_t start = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
      big = false;
      start = 2;
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
      start = 2;
    }
    std::u16string units;
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
      const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      units += static_cast<char16_t>(big ? (a << 8 | b) : (b << 8 | a));
    }
    std::string text = script::Utf8(units);
    if (text.empty() && !units.empty()) return std::nullopt;
    return text;
  }
  std::string text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
  if (!text.empty() && script::Utf16(text).empty()) return std::nullopt;
  return text;
}

std::string Encoded(const std::string& text, std::uint32_t encoding) {
  if (encoding == kUtf16Encoding) {
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : script::Utf16(text)) {
      bytes += static_cast<char>(unit >> 8);
      bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
  }
  if (encoding == script::kEncodingUtf8) return "\xEF\xBB\xBF" + text;
  return text;
}

// The position of the first section header "[...]" that stands on a line of its own, after a separator.
std::optional<std::size_t> RangeOfFirstSecLine(const std::string& text, char separator) {
  const std::string open = std::string(1, separator) + "[", close = "]" + std::string(1, separator);
  std::size_t position = 0;
  for (;;) {
    const std::size_t found = text.find(open, position);
    if (found == std::string::npos) return std::nullopt;
    const std::size_t bracket = found + 1;
    const std::size_t end = text.find(close, bracket), next = text.find(separator, bracket);
    if (end != std::string::npos && (next == std::string::npos || end < next)) return bracket;
    if (next == std::string::npos) return std::nullopt;
    position = next;
  }
}

}  // namespace

bool CFileUtil::WriteInfFile(const std::string& path, const std::string& section, const Strings& lines,
                             std::uint32_t encoding) {
  if (path.empty() || section.empty()) return false;
  const std::string header = "[" + section + "]\n";
  std::string body;
  for (const std::string& line : lines) body += (body.empty() ? "" : "\n") + line;
  if (body.empty()) return true;
  if (IsForeignOrLink(path)) return false;

  unsigned mode = kNewFileMode;
  std::string text;
  bool decoded = false;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return false;
    mode = info.st_mode & 07777;
    const std::optional<std::string> bytes = ReadTrustedFile(path, kInfFileMostBytes);
    if (!bytes) return false;
    if (std::optional<std::string> content = Decoded(*bytes, encoding); content && !bytes->empty()) {
      text = std::move(*content);
      decoded = true;
    }
  }
  std::string result;
  if (!decoded) {
    result = header + body;
  } else {
    std::optional<std::size_t> position;
    if (text.compare(0, header.size(), header) == 0) {
      position = header.size();
    } else if (const std::size_t found = FindCaseless(text, "\n" + header); found != std::string::npos) {
      position = found + 1 + header.size();
    }
    if (!position) {
      result = text.empty() ? header + body : text + "\n\n" + header + body;
    } else if (const std::optional<std::size_t> next = RangeOfFirstSecLine(text.substr(*position), '\n')) {
      const std::size_t cut = *position + *next;
      std::string head = text.substr(0, cut);
      if (head.size() >= 2 && head.compare(head.size() - 2, 2, "\n\n") == 0) head.pop_back();
      result = head + body + "\n\n" + text.substr(cut);
    } else {
      result = text + "\n" + body;
    }
  }
  // Written whole and renamed into place: an old tail can never survive behind a shorter text.
  return ReplaceFile(path, Encoded(result, encoding), mode);
}

bool CFileUtil::CopyPath(const std::string& sourceFolder, const std::string& name, const std::string& destination,
                         Strings* copied, Strings* createdFolders, bool createWhenMissing, bool createParents,
                         std::uint32_t permissions) {
  if (destination.empty()) return false;
  std::string target = destination;
  RelativePathToAbsolutePath(target);
  std::int32_t type = 0;
  std::string source;
  if (!sourceFolder.empty() && !name.empty()) {
    source = sourceFolder + "/" + name;
    RelativePathToAbsolutePath(source);
    type = GetPathType(&source);
    target += "/" + name;
  }
  auto makeFolder = [&] {
    CreateFolderForPath(target, permissions, createdFolders);
    return GetPathType(&target) == 2;
  };
  if (type == 2) return makeFolder();
  if (type == 0) return createWhenMissing && makeFolder();
  if (createParents) CreateFolderForPath(fs::path(target).parent_path().string(), permissions, createdFolders);
  // A file of that name stays as it was until the copy, laid beside it, is whole and takes its place: a kill or a
  // full disk leaves the older one, not none. Anything but a file in its place goes first, as before.
  struct stat standing {};
  if (::lstat(target.c_str(), &standing) == 0 && !S_ISREG(standing.st_mode)) {
    std::error_code error;
    fs::remove(target, error);
  }
  // A new file has the permissions asked for, or its source's, before it takes its name; one that it replaces lends
  // its own, as every replacement does, and only permissions asked for change them afterwards.
  std::optional<unsigned> newMode;
  if (struct stat origin{}; permissions != kKeepPermissions) {
    newMode = permissions;
  } else if (::stat(source.c_str(), &origin) == 0) {
    newMode = origin.st_mode;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    platform::Result<platform::Draft> draft = platform::Draft::Begin(target);
    if (draft && newMode) draft->SetNewFileMode(*newMode);
    if (draft && draft->CopyFrom(source) == platform::kNoErr && draft->Commit() == platform::kNoErr) {
      ChangePermission(target, permissions, true, false, 0, 0, kOwnerUser, nullptr);
      if (copied) copied->push_back(target);
      return true;
    }
    if (attempt + 1 < kAttempts) platform::SleepFor(kRetryPause);
  }
  return false;
}

bool CFileUtil::SetFinderInfoFlags(std::uint16_t flags, std::uint32_t type, std::uint32_t creator,
                                   const std::string& path) {
  const platform::Result<platform::FinderInfo> current = platform::GetFinderInfo(platform::FileRef(path));
  if (current.error != platform::kNoErr) return false;
  platform::FinderInfo info = current.value;
  info.flags |= flags;
  info.type = type;
  info.creator = creator;
  return platform::SetFinderInfo(platform::FileRef(path), info) == platform::kNoErr;
}

bool CFileUtil::WriteURLData(const std::string& path, const std::string& url) {
  if (GetPathType(&path) != 1 || IsForeignOrLink(path)) return false;
  std::string target = Lower(url);
  std::replace(target.begin(), target.end(), ' ', '_');
  return ReplaceFile(path, "\xEF\xBB\xBF[InternetShortcut]\nURL=" + target + "\n", kNewFileMode);
}

bool CFileUtil::SetURLFileInfo(const std::string& path) {
  // The extension is hidden by the desktop's own rules; the Finder information is what the shortcut carries.
  return SetFinderInfoFlags(kCustomIcon, kLinkType, 0, path);
}

bool CFileUtil::CreateAlias(const std::string& aliasPath, const std::string& target, const std::string* iconFile,
                            Strings* created, bool announce) {
  if (aliasPath.empty() || target.empty() || !iconFile) return false;
  const bool url = IsURLStr(target);
  const std::string file = url ? aliasPath + ".url" : aliasPath;
  if (!url && GetPathType(&target) == 0) return false;
  if (GetPathType(iconFile) != 1) return false;
  struct stat info {};
  const bool standing = ::lstat(file.c_str(), &info) == 0;
  if (standing && S_ISDIR(info.st_mode)) return false;
  // An older shortcut of ours is replaced whole by the write below, so that a kill or a full disk leaves it as it was;
  // anything else in its place goes first.
  const bool older = url && standing && S_ISREG(info.st_mode) && !IsForeignOrLink(file);
  if (standing && !older && ::unlink(file.c_str()) != 0) return false;
  if (url) {
    if (!older && platform::CreateFile(platform::FileRef(file)) != platform::kNoErr) return false;
    if (!WriteURLData(file, target)) {
      if (!older) ::unlink(file.c_str());  // the empty file made for it is no shortcut
      return false;
    }
    SetURLFileInfo(file);
    if (!AddIconImage(file, *iconFile)) return false;
  } else {
    // An alias is a symbolic link to its target. A link keeps no attributes of its own, so neither the target's type
    // and creator nor an icon can be kept with it; the icon is only checked to be readable.
    std::error_code error;
    fs::create_symlink(target, file, error);
    if (error) return false;
    struct stat status {};
    const platform::Result<int> icon =
        platform::OpenItem(AT_FDCWD, *iconFile, O_RDONLY, platform::ItemKind::kFile, status);
    if (!icon) return false;
    ::close(*icon);
  }
  if (announce) UpdatePath(file, true);
  if (created) created->push_back(file);
  return true;
}

bool CFileUtil::AddIconImage(const std::string& path, const std::string& imagePath) {
  if (!platform::SetFileIcon(path, imagePath)) return false;
  const platform::Result<platform::FinderInfo> finder = platform::GetFinderInfo(platform::FileRef(path));
  const platform::FinderInfo info = finder.error == platform::kNoErr ? finder.value : platform::FinderInfo{};
  return SetFinderInfoFlags(kCustomIcon, info.type, info.creator, path);
}

}  // namespace install::actions
