// The small file, text and launch-mode helpers that the updater, its agent and the installer services share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// True when nothing is left at the path afterwards.
bool RemoveFile(const std::string& path);
std::optional<std::vector<std::string>> DirectoryContentsAtPath(const std::string& folder);
// Unpacks the archive into the folder with the secure flags; nothing when either is empty.
void UnzipFile(const std::string& archive, const std::string& folder);
// The first entry of the folder, in listing order, that is an application bundle with its program.
std::optional<std::string> FindApplicationAtPath(const std::string& folder);
// A new folder of a unique name, private to the user.
std::optional<std::string> MakeTemporaryFolder();
// True when the folder is there afterwards, made with its missing parents.
bool CreateFolderAtPath(const std::string& path);
// The text without every occurrence of the separator; absent when either is empty.
std::optional<std::string> CutStringFromString(std::string_view text, std::string_view separator);
bool IsValue(const std::optional<std::string>& text);
// Lines split at CR LF, else LF, else CR; absent for an empty text.
std::optional<std::vector<std::string>> SplitStringForNewLine(std::string_view text);
// The paths of the listed names that are readable files of the folder; absent when there are no names.
std::optional<std::vector<std::string>> AddPathFile(const std::string& folder, const std::vector<std::string>& names);
// A log line of the installer services' family, written only when their bundle's Info says "LogMode".
void MyGdsLog(std::string_view object, std::string_view text);

// Comparisons of two candidates for sorting, -1, 0 or 1, reversed when not ascending.
int SimInstallFlagSort(const std::string& a, const std::string& b, bool ascending);
int SimNameSort(const std::string& a, const std::string& b, bool ascending);
int SimVersionSort(const std::string& a, const std::string& b, bool ascending);
int SimSizeSort(const std::string& a, const std::string& b, bool ascending);

}  // namespace update
