// The helper's own copies of what it is asked to install, move, copy or run. A copy is read with the rights of the
// one who asked (so that nothing they may not read reaches the installation), through no link, and lies in a folder
// that only the helper can write, where nobody can change it between its check and its use.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::admin {

// Who asked for the rights: pkexec names them. Without root rights the helper is the caller itself.
struct Caller {
  bool switches = false;  // reads change to the caller's rights
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::vector<gid_t> ownGroups;  // the helper's, given back after each read
};
Caller TheCaller(bool privileged);

// Whether nobody but root or the helper's own user can change what lies at `path`: it and every folder above it
// belong to one of them, and no other may write any of them (a shared folder with the sticky bit keeps others'
// hands off what is not theirs, so it may stand above).
bool IsTrusted(const std::string& path);

// Bounds of what one item may bring: a caller cannot fill the machine's disk or keep the helper walking.
inline constexpr std::uint64_t kMaxStagedBytes = 8ull << 30;
inline constexpr std::uint32_t kMaxStagedItems = 200'000;
inline constexpr int kMaxStagedDepth = 64;
// What one item leaves free on the staging folder's disk, besides what the file system keeps for root.
inline constexpr std::uint64_t kStagingSpareBytes = 64ull << 20;

class Staging {
 public:
  // A new folder of the helper's below `base`, which is made when missing and must be trusted.
  Staging(const std::string& base, Caller caller);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  bool Ready() const { return !folder_.empty(); }
  const std::string& Folder() const { return folder_; }

  // Copies the file, link-free folder tree or link at `source` in, under the same name; empty when the caller may
  // not read it, a link stands on the way, it holds a device, a pipe or a socket, or it passes a bound. Set-id bits
  // are not copied.
  // `why` tells, in a sentence, what kept it out.
  std::string Take(const std::string& source, std::string& why);
  // An empty folder, for what an archive unpacks to.
  std::string NewFolder();
  // Removes every copy, once a step is done with them.
  void Clear();

 private:
  std::string Slot();

  std::string folder_;
  Caller caller_;
  unsigned next_ = 0;
};

}  // namespace platform::admin
