#include "sim/updateserver/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

namespace sim::update {
namespace {

// Faults of the whole server, and those that may also be given for one URL path.
const std::set<std::string> kServerFaults = {"refuse",         "wrong-name",    "error-page",
                                             "not-utf8",       "redirect-home", "huge-list",
                                             "truncated-list", "not-utf8-name", "untrusted"};
const std::set<std::string> kPathFaults = {"silent",           "stall",     "drop",     "fail-first",
                                           "no-length",        "not-found", "slow",     "redirect-plain",
                                           "redirect-foreign", "trickle",   "zip-bomb", "huge-entry"};
// The statuses that a "status-NNN" fault may give: redirections, "not modified", errors, and a part of the file.
const std::set<std::string> kStatusFaults = {"status-301", "status-302", "status-304", "status-404",
                                             "status-500", "status-503", "status-206"};
// Faults of the files that the server writes when it starts: they name the file, always.
const std::set<std::string> kPathOnlyFaults = {"not-found", "zip-bomb", "huge-entry"};

// The flag of a fault of the whole server, for a Faults or a const Faults.
template <typename F>
auto* Flag(F& f, const std::string& name) {
  using Pointer = decltype(&f.refuse);
  if (name == "refuse") return Pointer{&f.refuse};
  if (name == "silent") return Pointer{&f.silent};
  if (name == "stall") return Pointer{&f.stall};
  if (name == "drop") return Pointer{&f.drop};
  if (name == "slow") return Pointer{&f.slow};
  if (name == "error-page") return Pointer{&f.errorPage};
  if (name == "not-utf8") return Pointer{&f.notUtf8};
  if (name == "fail-first") return Pointer{&f.failFirst};
  if (name == "no-length") return Pointer{&f.noLength};
  if (name == "wrong-name") return Pointer{&f.wrongName};
  if (name == "redirect-home") return Pointer{&f.redirectHome};
  if (name == "redirect-plain") return Pointer{&f.redirectPlain};
  if (name == "redirect-foreign") return Pointer{&f.redirectForeign};
  if (name == "trickle") return Pointer{&f.trickle};
  if (name == "huge-list") return Pointer{&f.hugeList};
  if (name == "truncated-list") return Pointer{&f.truncatedList};
  if (name == "not-utf8-name") return Pointer{&f.notUtf8Name};
  if (name == "untrusted") return Pointer{&f.untrusted};
  return Pointer{nullptr};  // not-found, zip-bomb and huge-entry hold for named paths only
}

std::string CheckFault(const std::string& given) {
  const std::size_t colon = given.find(':');
  const std::string name = given.substr(0, colon);
  if (kStatusFaults.contains(name)) {
    if (colon != std::string::npos && !given.substr(colon + 1).starts_with('/'))
      return "the path of " + given + " does not begin with /";
    return {};
  }
  if (colon == std::string::npos) {
    if (kServerFaults.contains(name) || (kPathFaults.contains(name) && !kPathOnlyFaults.contains(name))) return {};
    if (kPathOnlyFaults.contains(name)) return name + " needs a path, as " + name + ":PATH";
    return "unknown fault " + given;
  }
  if (!kPathFaults.contains(name)) return name + " holds for the whole server, not for one path";
  if (!given.substr(colon + 1).starts_with('/')) return "the path of " + given + " does not begin with /";
  return {};
}

}  // namespace

bool Faults::On(const std::string& name, const std::string& path) const {
  const auto found = onPath.find(path);
  if (found != onPath.end() && found->second.contains(name)) return true;
  const bool* flag = Flag(*this, name);
  return flag != nullptr && *flag;
}

int Faults::StatusOn(const std::string& path) const {
  if (const auto found = onPath.find(path); found != onPath.end()) {
    for (const std::string& name : found->second) {
      if (kStatusFaults.contains(name)) return std::stoi(name.substr(7));
    }
  }
  return status;
}

bool Faults::Anywhere(const std::string& name) const {
  const bool* flag = Flag(*this, name);
  if (flag != nullptr && *flag) return true;
  return std::ranges::any_of(onPath, [&](const auto& path) { return path.second.contains(name); });
}

std::optional<int> ReadCommandLine(int argc, char** argv, Options& options) {
  CLI::App app("Simulated update-information server for tests, on loopback.");
  std::vector<std::string> faultNames;
  app.add_option("--catalogue", options.cataloguePath, "The catalogue, a property list")->required();
  app.add_option("--tls", options.tlsFolder, "Folder of localhost.pem/.key and elsewhere.pem/.key");
  app.add_option("--host", options.host, "Address to listen on");
  app.add_option("--port", options.port, "Port; 0 lets the system choose");
  app.add_option("--log", options.logPath, "File to which each request is added as a line");
  app.add_option("--fault", faultNames,
                 "refuse, silent, stall, drop, slow, error-page, not-utf8, fail-first, no-length, wrong-name, "
                 "redirect-home, redirect-plain, redirect-foreign, trickle, huge-list, truncated-list, "
                 "not-utf8-name, untrusted; silent, stall, drop, slow, fail-first, no-length, redirect-plain, "
                 "redirect-foreign and trickle also as NAME:PATH; not-found, zip-bomb and huge-entry only so; "
                 "status-301, -302, -304, -404, -500, -503 and -206 either way")
      ->check(CLI::Validator(CheckFault, "FAULT"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }

  for (const std::string& fault : faultNames) {
    const std::size_t colon = fault.find(':');
    if (kStatusFaults.contains(fault.substr(0, colon)) && colon == std::string::npos) {
      options.faults.status = std::stoi(fault.substr(7));
    } else if (colon != std::string::npos) {
      options.faults.onPath[fault.substr(colon + 1)].insert(fault.substr(0, colon));
    } else if (bool* flag = Flag(options.faults, fault)) {
      *flag = true;
    }
  }
  return std::nullopt;
}

}  // namespace sim::update
