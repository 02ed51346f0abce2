// A private copy of an installed data source, for a test to change. Link scan_test_support, and name the data
// source's target under NEEDS.
//
//   test::DataSourceCopy source("Sim Office", "wCommandType = 0");
//   source.RemovePlugIn("Varto.bundle");
//   platform::BundlePtr driver = source.PlugIn("DevCommand.bundle");
//   ... IPMInit(source.Reg(), ...)
//
// Each copy's code has globals of its own. The files go with the test's home folder. Every failure throws.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/api/bundle.h"
#include "scan/shared/api/reg_info.h"

namespace test {

class DataSourceCopy {
 public:
  // `overrides` are assignments as in a description's text (scan/shared/README.md).
  explicit DataSourceCopy(std::string_view model = "Sim Office", std::string_view overrides = "");

  // Adds further assignments and compiles the description anew.
  void Override(std::string_view assignments);

  void RemovePlugIn(std::string_view name);
  // Copies a bundle in under `name`, by default its own, in place of any of that name.
  void AddPlugIn(const std::filesystem::path& bundle, std::string_view name = "");

  RegInfo* Reg() { return reg_.Get(); }
  const platform::BundlePtr& Bundle() const { return bundle_; }
  platform::BundlePtr PlugIn(std::string_view name) const;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path DescriptionPath() const;

 private:
  std::filesystem::path PlugInPath(std::string_view name) const { return path_ / "Contents/PlugIns" / name; }

  std::string model_;
  std::string description_;
  std::filesystem::path path_;
  platform::BundlePtr bundle_;
  OwnedRegInfo reg_;
};

}  // namespace test
