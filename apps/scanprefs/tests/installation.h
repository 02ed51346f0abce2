// A private installation for the settings utility's tests: the program and some data sources, whose settings the
// test may change, beside the build's libraries and plug-ins.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/api/fsspec.h"

namespace test {

class Installation {
 public:
  explicit Installation(const std::vector<std::string>& models = {"Sim Nexthop IS", "Sim Network", "Sim Office"});

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path App() const { return root_ / "Applications/Olvex Software/ScanPrefsTool.app"; }
  std::filesystem::path Program() const { return App() / "Contents/Linux/ScanPrefsTool"; }
  std::filesystem::path DataSource(const std::string& model) const;

  // The settings files of a model, which need not exist.
  FSSpec MachineFile(const std::string& model) const;
  static FSSpec UserFile(const std::string& model);

  // Runs the program with these arguments and the variables given; its exit status, with its standard error.
  struct Outcome {
    int status;
    std::string errors;
  };
  Outcome Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) const;
  // The same, as a user who is no administrator: nobody, in a user namespace of its own.
  Outcome RunAsNobody(const std::vector<std::string>& arguments, const std::string& adminGroup = "sudo") const;

 private:
  std::filesystem::path root_;
};

// The bytes of every file below a folder, by path, for telling that nothing changed.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::filesystem::path& folder);

}  // namespace test
