// The helper's own copies of what it is asked to install, move, copy or run. A copy is read with the rights of the
// one who asked (so that nothing they may not read reaches the installation), through no link, and lies in a folder
// that only the helper can write, where nobody can change it between its check and its use.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/api/clock.h"
#include "platform/core/api/descriptor.h"

namespace platform::admin {

// Whether a failure was for want of room on a disk, or of the writer's quota.
inline bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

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

// One of the helper's own files below its staging base (a lock, a journal, the notes), opened with `flags` and, when
// it is made, `mode`. It is never opened through a link nor waited on: a pipe or a device in its place would keep
// every later helper waiting in open or read. It is taken only when it is a regular file of the helper's user that
// nobody else may write; anything else is not taken, and standard error says so (errno EACCES). A file that is not
// there gives no word (errno ENOENT).
Descriptor OpenOwnFile(const std::string& path, int flags, mode_t mode = 0600);

// Bounds of what one item may bring: a caller cannot fill the machine's disk or keep the helper walking.
inline constexpr std::uint64_t kMaxStagedBytes = 8ull << 30;
inline constexpr std::uint32_t kMaxStagedItems = 200'000;
inline constexpr int kMaxStagedDepth = 64;
// What one item leaves free on the staging folder's disk, besides what the file system keeps for root.
inline constexpr std::uint64_t kStagingSpareBytes = 64ull << 20;

// Why an item was not taken.
enum class Refusal {
  kUnreadable,  // the caller may not read it, a link stands on its way, or it holds a device, a pipe or a socket
  kTooLarge,    // it passes a bound of what one item may bring
  kNoRoom,      // the staging folder's disk has no room for it
};

// The name of each helper's own folder below the staging base: "run." and six characters.
inline constexpr std::string_view kRunPrefix = "run.";
// Where a helper writes down each item that it lays beside its place in the installation, before it does, so that
// what a helper that was killed left there is found again.
inline constexpr std::string_view kBesideJournal = "beside";
// Items laid beside their places are named so: the helper's run, then a count ("." + kBesidePrefix + run + "." + n).
inline constexpr std::string_view kBesidePrefix = "olvex-new.";
// A journal holds one step's lines (a step with the most items that one may bring writes some 50 MiB); one longer
// than this is not one that a helper wrote: its sweep stops there, and puts nothing back.
inline constexpr std::size_t kMaxJournalBytes = 256u << 20;
// The journal's other lines. Before a step puts its items in their places, one line for each tells what it is about
// to put where: kPutLine, then whether something was there to exchange with ("1" or "0"), the inode of the new item,
// the beside name and the place. Once all are in place, kDoneLine follows. The items of a step without it
// were interrupted while they took their places: the sweep puts back what the dead helper had put.
inline constexpr std::string_view kPutLine = "put";
inline constexpr std::string_view kDoneLine = "done";

class Staging {
 public:
  // A new folder of the helper's below `base`, which is made when missing and must be trusted. The helper holds it
  // (a lock on it) while it lives, and first sweeps away every folder that no live helper holds, with what its
  // journal says it laid beside the installation's items. It is made within a step, which holds the installation's
  // lock.
  Staging(const std::string& base, Caller caller);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  bool Ready() const { return !folder_.empty(); }
  // Whether it is not ready because its disk is full.
  bool NoRoom() const { return noRoom_; }
  const std::string& Folder() const { return folder_; }

  // Copies the file, link-free folder tree or link at `source` in, under the same name; empty when the caller may
  // not read it, a link stands on the way, it holds a device, a pipe or a socket, or it passes a bound. Set-id bits
  // are not copied.
  // `why` tells, in a sentence, what kept it out, and `refusal` its kind.
  std::string Take(const std::string& source, std::string& why, Refusal& refusal);
  // An empty folder, for what an archive unpacks to; empty when none can be made, errno telling why.
  std::string NewFolder();
  // Removes every copy, once a step is done with them.
  void Clear();

  // A new name beside `place` (in its folder) for an item that is laid there before it takes that place, written
  // down in the journal first; empty when the journal cannot be written, or cannot hold the place (a line break),
  // errno telling why.
  std::string Beside(const std::string& place);
  // Appends whole lines to the journal, in one write; on a failure, errno tells why and no part of them stays.
  bool Journal(const std::string& lines);
  // Empties the journal, once nothing that it names lies beside any more; never again after KeepJournal, which
  // tells that something it names stays beside.
  void ForgetJournal();
  void KeepJournal() { keepJournal_ = true; }

  // Removes what no live helper holds below `base`: the folders of helpers that ended without removing theirs (a
  // kill), and what each laid beside the installation's items, once it has put back what a step that was cut short
  // had put in place. It changes the installation, so it sweeps only while no other helper's step runs (the
  // installation's lock is free, or `holding` it). Answers how many folders went.
  static int Sweep(const std::string& base, bool holding = false);

 private:
  std::string Slot();

  std::string folder_;
  Descriptor held_;  // the lock on folder_, which tells the next helpers that this one lives
  Caller caller_;
  unsigned next_ = 0;
  unsigned besides_ = 0;
  bool keepJournal_ = false;
  bool noRoom_ = false;
};

// One helper at a time changes the installation: each step holds this lock, a file in the staging base that only the
// helper's user (root) can open, for as long as it runs.
class InstallationLock {
 public:
  // How long a step waits for another helper's step to end before it answers that the installation is busy.
  static constexpr Duration kWait = std::chrono::minutes(3);

  // Waits, at most `wait`, for the lock of the helpers below `base`; Held() tells whether it came, and Busy()
  // whether another held it all that time (otherwise the staging base is not there or not trusted).
  InstallationLock(const std::string& base, Duration wait);
  bool Held() const { return static_cast<bool>(held_); }
  bool Busy() const { return busy_; }
  // Whether it did not come because the staging base's disk has no room for the lock's file.
  bool NoRoom() const { return noRoom_; }

 private:
  Descriptor held_;
  bool busy_ = false;
  bool noRoom_ = false;
};

}  // namespace platform::admin
