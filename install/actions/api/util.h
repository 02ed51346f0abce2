// The small helpers of the install actions: command-line options and modifier keys, dictionary values, list
// editing, version texts and quoted splits, paths, volumes, launchable files, folders of the system, attributes,
// copies, aliases and shortcuts, script-section writing, preference values, and the counting over the front end's
// install list.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "install/actions/api/records.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"

// The window side works on these; it is in the library install_actions_window, whose header draw_view.h is for
// window code.
class QFileDialog;
class QFont;
class QImage;
class QObject;
class QPainter;
class QTextEdit;
class QWidget;

namespace install::actions {

class NCImage;
using platform::PropertyList;
using Strings = std::vector<std::string>;

enum CommandLineCheckT : std::int32_t { kOptionWhole = 0, kOptionPrefix = 1 };
// 1: the current user owns, with the sudo group for an administrator; anything else leaves owner and group.
enum OwnerT : std::int32_t { kOwnerKeep = 0, kOwnerUser = 1 };
// The permissions that ChangePermission, CopyPath and CreateFolderForPath leave as they are: a copy keeps its source's.
inline constexpr std::uint32_t kKeepPermissions = 0xFFFF;
enum FolderDomainT : std::int32_t { kSystemDomain = 1, kLocalDomain = 2, kUserDomain = 3 };
// Other values select no domain.
enum PreferencesFolderT : std::int32_t { kPrefAnyUserCurrentHost = 1, kPrefCurrentUserAnyHost = 2 };

// What GetAttriDictionary gathers for ChangePermission: each value only when it is to be set.
struct FileAttributes {
  bool immutable = false;
  std::optional<std::uint32_t> permissions;
  std::optional<std::uint32_t> type, creator;
  std::optional<std::string> owner, group;
};

class CCommonUtil {
 public:
  static bool IsCommandLineOption(const Strings& arguments, const std::string& option, CommandLineCheckT check,
                                  std::string* value, bool raw);
  static bool IsCurrentModifyKey(std::uint32_t modifiers);
  // Key code k is down when bit k mod 8 of byte k div 8 of the 16-byte key map is set; without a map, the keyboard's.
  static bool IsCurrentNormalKey(std::uint8_t keyCode, const std::uint8_t* keyMap);
  // The text's value as a decimal number, truncated to 32 bits; 0 without a text.
  static std::int32_t hatol(const std::string* text);
  static bool IsShowInfo(const Strings& arguments);
  static bool GetBoolValueFromNSDictionary(const PropertyList* dictionary, const std::string& key);
  static std::int32_t GetLongValueFromNSDictionary(const PropertyList* dictionary, const std::string& key);
  static std::uint32_t GetUnsignedLongValueFromNSDictionary(const PropertyList* dictionary, const std::string& key);
  static double GetDoubleValueFromNSDictionary(const PropertyList* dictionary, const std::string& key);
  static bool AddDictionaryStringObject(PropertyList* dictionary, const std::string* key, const std::string* value);
  // Flag 1 appends to the existing text, flag 2 (with a sub-index) sets one field of a quoted comma list.
  static bool ReplaceObject(Strings& array, const std::string& object, std::size_t index, const std::string& filler,
                            std::uint32_t flags, std::int32_t subIndex);
  static std::optional<std::string> GetAddSubIndexStr(const std::string& list, const std::string& field,
                                                      std::int32_t subIndex);
};

class CStringUtil {
 public:
  static std::int32_t ConvertStrVerToLongVer(const std::string& version, bool* hasThird);
  static std::int32_t GetVersionDelimiterPos(const std::string& text, std::string_view delimiter);
  static std::optional<Strings> ComponentsSeparatedByString(const std::string& text, const std::string& separator,
                                                            bool removeQuotes, bool plain);
  static std::size_t GetQuotationCount(const std::string* text);
  static void RemoveDoubleQuotation(std::string& text);
  static std::int32_t CompareArraySting(const std::string* text, const Strings* array, bool caseless,
                                        bool applicationPath);
  static bool IsLangRegionCodeStr(const std::string& text);
  static std::optional<Strings> SortedArrayUsingSelector(const Strings* array, bool plain);
  static int CompareExceptExtension(const std::string& a, const std::string& b);
};

class CFileUtil {
 public:
  // Paths and volumes.
  static std::int32_t GetPathType(const std::string* path);
  static void RelativePathToAbsolutePath(std::string& path);
  static std::optional<std::string> RelativePathToAbsolutePathRtn(const std::string* path);
  static std::uint64_t GetHDSpace(const std::string* path);
  static bool IsRemovablePath(const std::string& path);
  static bool IsURLStr(const std::string& text);
  static void ConverPosixPathToClassicPath(std::string& path);
  static std::size_t GetSubpathsAtPath(Strings& result, const std::string& folder, const std::string* baseName,
                                       const std::string* extension, bool deep, bool filesOnly, bool caseSensitive);
  // Launchable files.
  static std::optional<std::string> GetRealExecFile(const std::string* path);
  static bool IsMachOExecFile(const std::string& path);
  static bool IsRealExecuteFile(const std::string& path);
  static bool IsSimulateInstaller(const std::string& name);
  static bool IsSpecialInstaller(const std::string& name);
  // Folders of the system. Each of the platform's folders belongs to one domain, so the domain is only passed on;
  // without the create flag a folder that is not there yet gives false.
  static bool GetFolder(FolderDomainT domain, platform::Folder type, bool create, std::string& path);
  static bool GetFrameworkPath(std::string& path, const std::string* name);
  static std::int32_t GetPrinterSettingPath(std::string& path, std::int32_t systemVersion);
  static bool GetSystemPreferencesPath(std::string& path);
  // Attributes and creation.
  // Permissions 0xFFFF are left as they are; type and creator 0 are not set; the third flag is not used.
  static std::optional<FileAttributes> GetAttriDictionary(std::uint32_t permissions, bool unlocked, bool unused,
                                                          std::uint32_t type, std::uint32_t creator, OwnerT owner,
                                                          const std::string* group);
  // The attributes as GetAttriDictionary makes them, applied to the name itself (a link is not followed); with
  // `announce`, a change is announced as UpdatePath does.
  static bool ChangePermission(const std::string& path, std::uint32_t permissions, bool unlocked, bool announce,
                               std::uint32_t type, std::uint32_t creator, OwnerT owner, const std::string* group);
  static bool CreateFolderForPath(const std::string& path, std::uint32_t permissions, Strings* created);
  // Tells the desktop's file managers that the item, and with `parent` also its folder, changed: they reread what
  // has a new modification time.
  static void UpdatePath(const std::string& path, bool parent);
  static int OpenRightnessTempFile(const std::string& folder, std::string* path);
  static int CloseRightnessTempFile(int fd);
  // Copies, aliases, shortcuts and script sections.
  static bool CopyPath(const std::string& sourceFolder, const std::string& name, const std::string& destination,
                       Strings* copied, Strings* createdFolders, bool createWhenMissing, bool createParents,
                       std::uint32_t permissions);
  static bool CreateAlias(const std::string& aliasPath, const std::string& target, const std::string* iconFile,
                          Strings* created, bool announce);
  static bool WriteURLData(const std::string& path, const std::string& url);
  static bool SetURLFileInfo(const std::string& path);
  static bool SetFinderInfoFlags(std::uint16_t flags, std::uint32_t type, std::uint32_t creator,
                                 const std::string& path);
  static bool WriteInfFile(const std::string& path, const std::string& section, const Strings& lines,
                           std::uint32_t encoding);
  static std::string GetPathToExistPath(const std::string& path, bool foldersOnly);
  // The picture becomes the file's own icon; false when it cannot be read or the file cannot keep it.
  static bool AddIconImage(const std::string& path, const std::string& imagePath);
  // Window side. Asks where to save, starting in the deepest existing folder of `path` with `name` in the name field;
  // the chosen path, or nothing when the person cancels (and always unattended).
  static std::optional<std::string> OpenFileSavePanel(const std::string* path, const std::string* name,
                                                      const std::string* title);
};

// The kinds of preference values, as the typed form of CPreferencesUtil::PreferencesSetValue takes them.
enum class PrefTypeID : std::uint32_t { kString, kDictionary, kArray, kNumber, kBoolean, kDate, kData };

class CPreferencesUtil {
 public:
  CPreferencesUtil();
  void PreferencesSetValue(const std::vector<PrefFileInfo>& records, bool overwrite);
  void DeletePrefFile(const std::vector<PrefFileInfo>& records);
  // What DeletePrefFile and then PreferencesSetValue with overwrite leave, but each file is replaced whole in one
  // step, keeping its mode: a private one stays private. A file that ends with no value, or cannot be written, is
  // deleted.
  void ReplacePrefFile(const std::vector<PrefFileInfo>& records);
  bool PreferencesGetValueForCopyAct(const PrefFileInfo& record, std::string& value);
  bool PreferencesSetValueForCopyAct(const PrefFileInfo& record, const std::string& value);
  bool PreferencesDeleteValueForCopyAct(const PrefFileInfo& record);
  static bool IsNeedDeletePreferencesFileForCopyAct(const PropertyList& dictionary);

  // A preference domain: the current user's (2), or the one every user of this machine shares (1), of an
  // application identifier. Values are written through at once; synchronizing only says whether the domain exists.
  std::optional<PropertyList> PreferencesCopyValue(const std::string& key, const std::string& applicationId,
                                                   PreferencesFolderT folder);
  bool PreferencesSetValue(const std::string& key, const std::optional<PropertyList>& value,
                           const std::string& applicationId, PreferencesFolderT folder);
  bool PreferencesSynchronize(const std::string& applicationId, PreferencesFolderT folder);
  // Stores the record's value under the first component of its key: appended to (a copy of) the current array, added
  // to (a copy of) the current dictionary under the second component when that is not there yet, or as it is for a
  // string or number container; `valueType` kNumber converts the text. Other containers store nothing. False when
  // nothing was stored.
  bool PreferencesSetValue(const PrefFileInfo& record, PrefTypeID container, PrefTypeID valueType,
                           const PropertyList* current, const std::string& applicationId, PreferencesFolderT folder);
  static PrefTypeID GetTypeID(const PropertyList& value);
};

class CDrawUtil {
 public:
  struct Range {
    std::size_t location = 0, length = 0;
  };
  struct Point {
    double x = 0, y = 0;
  };
  struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
  };
  static void SetNSRange(Range& range, std::size_t location, std::size_t length);
  // Moves `inner` into `outer` without changing its size; y grows upwards, so the top edge is y + height.
  static Frame AdjustRect(const Frame& outer, Frame& inner);
  // Numbers from fields n + 1 and on of a setup-script line; a field that cannot be read gives 0.
  static Point GetStrToPoint(const std::string& line, std::size_t n);
  static Frame GetStrToRect(const std::string& line, std::size_t n);
  // Packed RGB pixels, row after row without padding, as RGBA in which the key colour (128, 0, 128) is fully
  // transparent and every other pixel opaque. Empty when the buffer is smaller than the size says.
  static std::vector<std::uint8_t> GetTransBmp(std::span<const std::uint8_t> rgb, std::int32_t width,
                                               std::int32_t height);
  static bool IsShowBoxAreaItem(const BoxAreaItemInfo* item);
  static std::size_t GetBoxAreaShowItemCount(const std::vector<BoxAreaItemInfo>& items);
  static std::int32_t GetrBoxAreaItemNumToShowItemNum(const std::vector<BoxAreaItemInfo>* items, std::int32_t index);
  static const BoxAreaItemInfo* GetBoxAreaInfobySelectNum(const std::vector<BoxAreaItemInfo>& items, std::int32_t shown,
                                                          std::int32_t* index);
  static void setAllBoxAreaItemStateValue(std::vector<BoxAreaItemInfo>& items, std::int32_t value);

  // ---- Window side ----
  struct Size {
    double width = 0, height = 0;
  };
  enum TextVerticalAlignment : std::int32_t { kAlignTop = 0, kAlignMiddle = 1, kAlignBottom = 2 };
  // The answers of ViewAlert: the first, second and third button.
  static constexpr std::int32_t kFirstButton = 1, kSecondButton = 2, kThirdButton = 3;

  static void SetNSRect(Frame& frame, double x, double y, double width, double height);
  static const QFont& ConvertSizeZudFont(const QFont& font, const std::string& text, const Frame& frame);
  // A modal alert with the message as it stands and up to three buttons (OK without any). Unattended, the text goes
  // to standard error and the last button answers, as a cancel would.
  static std::int32_t ViewAlert(bool critical, const std::string* title, const std::string* message,
                                const std::string* first, const std::string* second, const std::string* third);
  static QWidget* GetParentWindow(QWidget* view);
  static void RemoveAllSubview(QWidget* view);
  static void RemoveAllTrackingArea(QWidget* view);
  // Calls the method of that name on each direct child that has it: without arguments when `first` is null, with
  // `first` when `second` is null, else with both.
  static void CallMethodAllSubView(QWidget* view, const std::string& method, QObject* first, QObject* second);
  static Size GetDrawSize(const std::string& text, const QFont& font, bool wrap, double width);
  static double GetFontLeading(const QFont* font);
  static bool GetFrameRectWithVAlign(const std::string& text, const QFont* font, const Frame& frame,
                                     TextVerticalAlignment align, const Size& margin, Frame* out, bool wrap);
  static Frame GetTextContainerEmptyRect(QTextEdit* view);
  // The part of the image inside the frame, drawn at the frame's origin; false without a painter.
  static bool DrawCIImage(const QImage& image, const Frame& frame, QPainter* painter);
  // The image with its exposure changed by `ev` stops, upside down with `flip`; null for a null image.
  static QImage GetExposureAdjustImage(const QImage& image, float ev, bool flip);
  static QImage GetExposureAdjustImage(std::span<const std::uint8_t> data, float ev, bool flip);
  static Size SetRealImagePixelSize(QImage* image);
  // A new picture from the file, owned by the caller, with the key colour transparent when asked; null when the
  // file is no picture. Give it back with ReleaseTransBmp.
  static NCImage* AllocTransBmp(const std::string& path, bool transparent);
  // The image's pixels replaced by a copy in which the key colour is transparent. An NCImage keeps the new pixel
  // buffer for ReleaseTransBmp to free.
  static bool GetTransBmp(QImage* image, Size size);
  static void ReleaseTransBmp(QImage** image, bool freeBuffer);
};

}  // namespace install::actions
