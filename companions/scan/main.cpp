// olvex-scan: a TWAIN host for the command line.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "companions/picture/api/picture.h"
#include "companions/scan/job.h"
#include "companions/scan/terminal.h"

namespace {

constexpr char kName[] = "olvex-scan";
constexpr int kUsageStatus = 2, kInterruptedStatus = 130;

int Complain(std::string sentence, int status) {
  terminal::ClearProgress();
  if (!sentence.ends_with('.')) sentence += '.';
  std::fprintf(stderr, "%s: %s\n", kName, sentence.c_str());
  return status;
}

void DescribeOptions(CLI::App& app, Job& job, bool& list, std::string& mode, std::string& transfer) {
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

void Check(const Job& job) {
  if (job.source.empty() || job.output.empty())
    throw Failure("Give --source and --output, or --list; --help tells more.");
  const bool pdf = job.output.ends_with(".pdf") || job.output.ends_with(".PDF");
  if (pdf && !job.MultiPage()) throw Failure("A .pdf output takes the pages of --feeder or --duplex.");
  if (!pdf && !picture::CanSave(job.output))
    throw Failure("The output's name must end in .png, .tif or .pnm, or with --feeder in .pdf.");
  if (job.duplex && !job.NumbersPages() && !job.MultiPage())
    throw Failure("With --duplex the output's name needs %d for the page number, or must end in .pdf or .tif.");
  if (job.native && job.depth > 8 && job.pixelType != TWPT_BW)
    throw Failure("A native transfer carries at most 8 bits.");
  if (job.dpi <= 0) throw Failure("--dpi takes a resolution of at least 1 dpi, not " + std::to_string(job.dpi) + ".");
  const auto& area = job.area;
  if (!area.empty() && !(area.size() == 4 && area[0] >= 0 && area[1] >= 0 && area[2] > 0 && area[3] > 0))
    throw Failure("--area takes a left and top edge, a width and a height, in inches.");
  CheckReplaceable(job.MultiPage() ? job.output : PageFileName(job.output, 1));
}

// Settings live below it; a file there would leave the source manager with nothing to list.
void CheckHome() {
  const char* home = std::getenv("OLVEX_HOME");
  struct stat status {};
  if (home && *home && (stat(home, &status) != 0 || !S_ISDIR(status.st_mode)))
    throw Failure(std::string("OLVEX_HOME names ") + home + ", which is not a folder.");
}

void Scan(const Job& job) {
  twain::Host host(kName);
  const twain::Outcome opened = host.Open(job.source);
  if (opened.condition == TWCC_NODS)
    throw Failure("There is no scanner named \"" + job.source + "\"; --list shows them all.");
  if (opened.condition == TWCC_MAXCONNECTIONS) throw Failure(job.source + " is in use by another program.");
  if (!opened) throw Failure(job.source + " could not be opened; check that it is connected and switched on.");
  Negotiate(host, job);
  Acquire(host, job);
}

int Run(const Job& job) {
  // Unless its window is wanted, the source must not wait for a click, even where there is a display.
  if (!job.showUI) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  terminal::CatchInterrupts();

  std::string sentence;
  {
    terminal::HeldAlerts alerts;
    try {
      Scan(job);
      return EXIT_SUCCESS;
    } catch (const Failure& failure) {
      sentence = alerts.TakeFirst();
      if (sentence.empty()) sentence = failure.what();
    } catch (const std::exception& error) {
      alerts.TakeFirst();
      sentence = error.what();
    }
  }
  return terminal::Interrupted() ? Complain("The scan was cancelled.", kInterruptedStatus)
                                 : Complain(sentence, EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
  Job job;
  bool list = false;
  std::string mode = "color", transfer = "memory";
  CLI::App app("Scans into picture files.", kName);
  DescribeOptions(app, job, list, mode, transfer);
  try {
    app.parse(argc, argv);
    job.pixelType = mode == "color" ? TWPT_RGB : mode == "gray" ? TWPT_GRAY : TWPT_BW;
    job.native = transfer == "native";
    if (job.pixelType == TWPT_BW && app.count("--depth") > 0)
      throw Failure("--mode bw scans 1 bit a sample; leave out --depth.");
    if (!list) Check(job);
  } catch (const CLI::Success& help) {
    return app.exit(help);
  } catch (const std::runtime_error& error) {
    return Complain(error.what(), kUsageStatus);
  }

  try {
    CheckHome();
  } catch (const Failure& failure) {
    return Complain(failure.what(), EXIT_FAILURE);
  }
  if (!list) return Run(job);
  for (const std::string& name : twain::Host(kName).ListSources()) std::puts(name.c_str());
  return EXIT_SUCCESS;
}
