#include "sim/updateserver/options.h"

#include <CLI/CLI.hpp>

#include <vector>

namespace sim::update {

std::optional<int> ReadCommandLine(int argc, char** argv, Options& options) {
  CLI::App app("Simulated update-information server for tests, on loopback.");
  std::vector<std::string> faultNames;
  app.add_option("--catalogue", options.cataloguePath, "The catalogue, a property list")->required();
  app.add_option("--tls", options.tlsFolder, "Folder of localhost.pem/.key and elsewhere.pem/.key");
  app.add_option("--host", options.host, "Address to listen on");
  app.add_option("--port", options.port, "Port; 0 lets the system choose");
  app.add_option("--log", options.logPath, "File to which each request is added as a line");
  app.add_option("--fault", faultNames, "refuse, stall, drop, error-page, not-utf8, fail-first, no-length, wrong-name")
      ->check(CLI::IsMember(
          {"refuse", "stall", "drop", "error-page", "not-utf8", "fail-first", "no-length", "wrong-name"}));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }

  for (const std::string& fault : faultNames) {
    Faults& f = options.faults;
    (fault == "refuse"       ? f.refuse
     : fault == "stall"      ? f.stall
     : fault == "drop"       ? f.drop
     : fault == "error-page" ? f.errorPage
     : fault == "not-utf8"   ? f.notUtf8
     : fault == "fail-first" ? f.failFirst
     : fault == "no-length"  ? f.noLength
                             : f.wrongName) = true;
  }
  return std::nullopt;
}

}  // namespace sim::update
