// A folder of work files that a job holds for as long as it runs. A later job that finds one tells a live job's work
// from what an ended one left by the folder's lock alone, which the system lets go of only when the job's process has
// ended: a process number says nothing of a job in another process namespace or on another machine that shares the
// folder, nor of one whose number has been given to another process since.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/api/descriptor.h"

namespace platform {

class JobFolder {
 public:
  // Makes a new folder, private to the user, from `pattern`, whose name ends in "XXXXXX" as mkdtemp wants it, and
  // holds it from before any sweep could take it for an ended job's. A sweep may take away an empty folder of such a
  // name, as it is until its lock stands: it is then made anew. nullopt where it cannot be made; errno tells why.
  static std::optional<JobFolder> Make(std::string pattern);

  const std::string& Path() const { return path_; }

  // The folder stays where it lies, and is the job's no more: no sweep takes it for work files, wherever it lies and
  // whether or not its lock could be taken away (as on a disk that has become read-only meanwhile).
  void Disown();

  // Takes the folder away with all that it holds, its lock last: a kill on the way leaves one that its lock shows
  // ended, or an empty one, which any sweep may take.
  void Remove();

 private:
  static std::optional<JobFolder> MakeOnce(std::string pattern, bool& taken);

  std::string path_;
  Descriptor lock_;
};

enum class JobStanding {
  kLive,     // its job holds it
  kEnded,    // it was a job's, and nothing holds it any more
  kUnknown,  // no job's lock is there, or it cannot be tested: nothing is known of it
};

// What is known of the folder at `path`, a JobFolder's or not. Never follows a link.
JobStanding StandingOf(const std::string& path);

// Takes away the folder at `path` with all that it holds where its job surely ended and `keep`, asked then, does not
// want it kept: under its lock, held alone meanwhile, and the lock last, so that a sweep ended on the way leaves it to
// the next. True once it is gone.
bool RemoveEndedJobFolder(const std::string& path, const std::function<bool()>& keep = {});

}  // namespace platform
