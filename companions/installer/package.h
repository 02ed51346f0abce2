// What the installer does beneath its window: read a package, and install it with administrator rights.
#pragma once

#include <string>
#include <vector>

namespace installer {

// Exit statuses of Installer.
inline constexpr int kInstalled = 0;
inline constexpr int kFailed = 1;
inline constexpr int kCancelled = 2;

struct Package {
  std::string path;
  std::string name;                // the file name without ".pkg"
  std::vector<std::string> items;  // what it puts below the root, its signature left out
};

// Empty `path` when it is no readable package (a tar whose name ends in ".pkg" or ".mpkg").
Package OpenPackage(const std::string& path);

// Installs through the administrator helper, then gives the rights back. kCancelled when the person refused them.
int Install(const Package& package);

}  // namespace installer
