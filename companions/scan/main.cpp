// olvex-scan: a TWAIN host for the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "companions/picture/api/picture.h"
#include "companions/scan/job.h"
#include "companions/scan/multi_page.h"
#include "companions/scan/options.h"
#include "companions/scan/terminal.h"
#include "platform/core/api/folders.h"
#include "scan/source/api/scan_source.h"

namespace {

constexpr int kUsageStatus = 2, kInterruptedStatus = 130;

int Complain(std::string sentence, int status) {
  terminal::ClearProgress();
  if (!sentence.ends_with('.')) sentence += '.';
  std::fprintf(stderr, "%s: %s\n", kName, sentence.c_str());
  return status;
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
  const std::string first = job.MultiPage() ? job.output : PageFileName(job.output, 1);
  CheckReplaceable(first);
  CheckWritable(first);
}

// The nearest folder to `path` that exists: where the rest of it would be made.
std::filesystem::path NearestFolder(std::filesystem::path path) {
  struct stat status {};
  while (stat(path.c_str(), &status) != 0 && path.has_relative_path()) path = path.parent_path();
  return path.empty() ? "." : path;
}

// "FOLDER cannot be written: REASON" for a folder that may not be written or entered; empty for one that may.
std::string Refusal(const std::filesystem::path& folder) {
  if (access(folder.c_str(), W_OK | X_OK) == 0) return {};
  return folder.string() + " cannot be written: " + std::strerror(errno);
}

// Settings and work files live below it; a file there, or a folder that may not be written, would leave the source
// manager with nothing to list. A folder that does not exist yet is made when the first setting is written, in the
// nearest one above it that exists.
void CheckHome() {
  const char* home = std::getenv("OLVEX_HOME");
  if (!home || !*home) return;
  struct stat status {};
  if (stat(home, &status) == 0 && !S_ISDIR(status.st_mode))
    throw Failure(std::string("OLVEX_HOME names ") + home + ", which is not a folder.");
  if (access(NearestFolder(home).c_str(), W_OK | X_OK) != 0)
    throw Failure(std::string("OLVEX_HOME names ") + home + ", which cannot be written: " + std::strerror(errno) + ".");
}

// A source keeps each user's settings of its scanner below the user's settings folder, and one that cannot make them
// there is listed by no source manager: to the user, a scanner that is not there. Once one is missing, the first
// folder of that tree that may not be written or entered tells why, as "FOLDER cannot be written: REASON"; empty when
// there is none. The tree is the user's own and shallow, but is walked within bounds all the same.
constexpr int kSettingsDepth = 3;
constexpr int kMostSettingsFolders = 1000;

std::string UnwritableSettings() {
  namespace fs = std::filesystem;
  // The settings folder is made where it is missing; where that failed, the nearest folder above it tells why.
  const fs::path settings = platform::FolderPath(platform::Folder::kPreferences);
  if (std::string refusal = Refusal(NearestFolder(settings)); !refusal.empty()) return refusal;

  std::error_code error;
  int folders = 0;
  for (fs::recursive_directory_iterator entry(settings, error), end; !error && entry != end; entry.increment(error)) {
    if (entry.depth() + 1 >= kSettingsDepth) entry.disable_recursion_pending();
    if (entry->is_symlink(error) || !entry->is_directory(error)) continue;
    if (std::string refusal = Refusal(entry->path()); !refusal.empty()) return refusal;
    if (++folders == kMostSettingsFolders) break;
  }
  return {};
}

// A source that cannot make the lock that it holds while it is open is not busy, and says so with one of these two
// conditions: a folder or file that may not be used, or a disk without room. The lock's folder, or the nearest one
// above it where that is missing, tells which folder it is, and why when the folder refuses to be written.
std::string UnusableLock(const std::string& source, TW_UINT16 condition) {
  const std::string locks = platform::SystemPath(kLockFolder);
  const std::filesystem::path folder = NearestFolder(locks);
  std::string refusal = Refusal(folder);
  if (refusal.empty() && condition == TWCC_FILEWRITEERROR)
    refusal = folder.string() + " cannot be written: " + std::strerror(ENOSPC);
  if (refusal.empty()) return source + " cannot be opened: its lock file in " + locks + " may not be used.";
  return source + " cannot be opened: its lock cannot be made, as " + refusal + ".";
}

// Standard output may be a full disk or a closed pipe: what could not be written there is a failure.
int Flushed(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  const int cause = errno;
  return Complain(std::string("The output could not be written: ") + std::strerror(cause), EXIT_FAILURE);
}

void Scan(const Job& job) {
  twain::Host host(kName);
  const twain::Outcome opened = host.Open(job.source);
  if (opened.condition == TWCC_NODS) {
    if (const std::string refusal = UnwritableSettings(); !refusal.empty())
      throw Failure("There is no scanner named \"" + job.source + "\" while its settings folder " + refusal + ".");
    throw Failure("There is no scanner named \"" + job.source + "\"; --list shows them all.");
  }
  if (opened.condition == TWCC_MAXCONNECTIONS) throw Failure(job.source + " is in use by another program.");
  if (opened.condition == TWCC_DENIED || opened.condition == TWCC_FILEWRITEERROR)
    throw Failure(UnusableLock(job.source, opened.condition));
  if (!opened) throw Failure(job.source + " could not be opened; check that it is connected and switched on.");
  Negotiate(host, job);
  Acquire(host, job);
}

int Run(const Job& job) {
  // Unless its window is wanted, the source must not wait for a click, even where there is a display.
  if (!job.showUI) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (terminal::Interrupted()) return Complain("The scan was cancelled.", kInterruptedStatus);
  RemoveOrphanedWorkFolders();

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
  // From the start: the checks before scanning write a draft beside the output, which a signal must not leave there.
  terminal::CatchInterrupts();
  Job job;
  bool list = false;
  try {
    if (const std::optional<int> status = ReadCommandLine(argc, argv, job, list)) return Flushed(*status);
    if (!list) Check(job);
  } catch (const DiskFull& full) {
    return Complain(full.what(), EXIT_FAILURE);
  } catch (const std::runtime_error& error) {
    return Complain(error.what(), kUsageStatus);
  }

  try {
    CheckHome();
  } catch (const Failure& failure) {
    return Complain(failure.what(), EXIT_FAILURE);
  }
  if (!list) return Run(job);
  const std::vector<std::string> names = twain::Host(kName).ListSources();
  if (const std::string refusal = names.empty() ? UnwritableSettings() : ""; !refusal.empty())
    return Complain("No scanner can be listed while the settings folder " + refusal + ".", EXIT_FAILURE);
  for (const std::string& name : names) {
    if (terminal::Interrupted()) return Complain("The list was cancelled.", kInterruptedStatus);
    std::puts(name.c_str());
  }
  return Flushed(EXIT_SUCCESS);
}
