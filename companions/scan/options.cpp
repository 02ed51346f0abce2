/*
 * Reads the command line into a Job with CLI11. DescribeOptions binds each option to a variable
 * that the parse then fills; the mode and the transfer land in local strings first and become the
 * job's values afterwards. A help request ends in a status to exit with, and a line that cannot be
 * used in an exception.
 */
#include "companions/scan/options.h"

#include <CLI/CLI.hpp>

namespace {

void DescribeOptions(CLI::App& app, Job& job, bool& list, std::string& mode, std::string& transfer) {
  // The app keeps a reference to `value`, which must therefore live until the parse is done.
  const auto option = [&](const char* name, const char* form, auto& value, const char* help) {
    return app.add_option(name, value, help)->option_text(form);
  };
  app.add_flag("--list", list, "List the installed scanners");
  option("--source", "NAME", job.source, "The scanner, as --list names it");
  option("--output", "FILE", job.output,
         "A .png, .tif or .pnm file; %d stands for the page number. With --feeder or --duplex a .pdf, or a .tif "
         "without %d, takes every page of the job");
  app.add_flag("--feeder", job.feeder, "Scan the front of each sheet in the feeder; without %d, of one");
  app.add_flag("--duplex", job.duplex, "Scan both sides of each sheet in the feeder");
  option("--mode", "color|gray|bw", mode, "By default color")->check(CLI::IsMember({"color", "gray", "bw"}));
  option("--depth", "8|16", job.depth, "Bits for each sample; by default 8")->check(CLI::IsMember({8, 16}));
  option("--dpi", "N", job.dpi, "The resolution; by default 300");
  option("--area", "LEFT,TOP,WIDTH,HEIGHT", job.area, "The part to scan, in inches; by default all")->delimiter(',');
  option("--transfer", "memory|native", transfer, "In bands (the default), or as a whole picture")
      ->check(CLI::IsMember({"memory", "native"}));
  option("--cap", "ID=VALUE", job.capabilities, "Set a TWAIN capability by number, as in 0x1108=2.2 (gamma)");
  app.add_flag("--show-ui", job.showUI, "Open the scanner's own window");
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, Job& job, bool& list) {
  std::string mode = "color", transfer = "memory";
  CLI::App app("Scans into picture files.", kName);
  DescribeOptions(app, job, list, mode, transfer);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    throw std::runtime_error(error.what());
  }
  job.pixelType = mode == "color" ? TWPT_RGB : mode == "gray" ? TWPT_GRAY : TWPT_BW;
  job.native = transfer == "native";
  // Asks whether the option was given, not for its value, so even --depth 8 is refused.
  if (job.pixelType == TWPT_BW && app.count("--depth") > 0)
    throw Failure("--mode bw scans 1 bit a sample; leave out --depth.");
  return std::nullopt;
}
