// What the installer does beneath its window: read a package, and install it with administrator rights.
#pragma once

#include <string>
#include <vector>

namespace installer {

// Exit statuses of Installer.
inline constexpr int kInstalled = 0;
inline constexpr int kFailed = 1;
inline constexpr int kCancelled = 2;
inline constexpr int kOlder = 3;      // an older version than the installed one, which the helper refused
inline constexpr int kBusy = 4;       // another installation held the helper for longer than it waits: nothing done
inline constexpr int kNoStaging = 5;  // the helper could make no folder of its own to check the package in
inline constexpr int kNoRoom = 6;     // the disk of the installation or of the helper's folder had no room for it

struct Package {
  std::string path;
  std::string name;  // the file name without ".pkg"
  // The files that it puts into place, as paths from the root; its folders, signature and own resources left out.
  std::vector<std::string> items;
  bool hasResources = false;  // it carries members below ".resources/", for the installer alone
};

// Empty `path` when it is no readable package (a tar whose name ends in ".pkg" or ".mpkg").
Package OpenPackage(const std::string& path);

// Installs through the administrator helper, then gives the rights back. kCancelled when the person refused them,
// kOlder when the helper refused the package as older than what is installed, kBusy when another installation kept it
// waiting too long, kNoStaging when it had no folder to check the package in, kNoRoom when the disk that it lays the
// package on, or that of its own folder, had no room for it. In each of those nothing was changed.
int Install(const Package& package);

// Unpacks the package's own resources, and nothing else, into `folder`, which must exist, and gives the folder that
// holds them (`folder`/.resources). Empty when the package has none or they cannot be unpacked safely.
std::string ExtractResources(const Package& package, const std::string& folder);

// The package's resources, unpacked into a new folder private to the user while this lives.
class UnpackedResources {
 public:
  explicit UnpackedResources(const Package& package);
  ~UnpackedResources();
  UnpackedResources(const UnpackedResources&) = delete;
  UnpackedResources& operator=(const UnpackedResources&) = delete;

  // Empty when the package has none, or they could not be unpacked.
  const std::string& Folder() const { return resources_; }

 private:
  std::string work_;
  std::string resources_;
};

}  // namespace installer
