// Which copy of the printer I/O plug-in a PrinterLink facade uses: the one in the driver's support folder, which the
// framework's Defined.plist names ("SpoolBridgeFolder_Path"), or the framework's own in its Resources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace printer::xio {

inline constexpr char kDefinedResource[] = "Defined.plist";
inline constexpr char kSpoolBridgeFolderKey[] = "SpoolBridgeFolder_Path";

class SelectXIOPlugin {
 public:
  // The framework's folder or its Resources folder; a path where nothing lies (or none) means the framework that
  // holds this code.
  explicit SelectXIOPlugin(const std::string* path);

  // The driver's copy when it lies there, unless the framework's is newer than it and than 3.13; else the
  // framework's copy. Nothing when no path is held.
  std::optional<std::string> SelectPluginPath() const;

  // The copy in the folder that the framework's Defined.plist names; nothing without the file or the key.
  std::optional<std::string> DriverXIOPath() const;
  // The framework's copy (in XIO_32 on systems of minor version 4 or less); the Resources folder itself when it
  // does not exist.
  std::optional<std::string> BundleXIOPath() const;
  std::string CheckPluginVersionWithDriverPath(const std::string& driverPath) const;
  // The system's minor version ('sys2'); -1 when it cannot be had.
  static std::int32_t OSMinorVersion();

  const std::string& FrameworkPath() const { return frameworkPath_; }

 private:
  std::string ResourcesFolder() const;

  std::string frameworkPath_;
};

}  // namespace printer::xio
