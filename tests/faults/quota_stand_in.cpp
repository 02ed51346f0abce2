// Loaded into olvex-scan with LD_PRELOAD, it answers the question for a disk's quota as a kernel with quotas on would,
// for scripts on machines whose file systems keep none: every byte and file on the disk that is asked about counts
// as the user's (the disk that the script mounted for the case holds nothing else). Only the disk that holds the folder
// QUOTA_STAND_IN_DISK keeps quotas; each kind is set apart:
//
//   QUOTA_STAND_IN_USER, QUOTA_STAND_IN_GROUP   "hard=KIB soft=KIB files=N grace=past|running" or "errno=N"
//
// Other disks, and a kind that is not set or set empty, are answered as the kernel answers for quotas that are off
// (ESRCH). Every other call goes on to the C library. Like the other probes, it carries no sanitizer's runtime.
#include <dlfcn.h>
#include <linux/quota.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long Answer(int descriptor, unsigned command, void* address) {
  const unsigned kind = command & SUBCMDMASK;
  const char* setting = std::getenv(kind == USRQUOTA ? "QUOTA_STAND_IN_USER" : "QUOTA_STAND_IN_GROUP");
  const char* disk = std::getenv("QUOTA_STAND_IN_DISK");
  struct stat asked {
  }, kept{};
  if ((command >> SUBCMDSHIFT) != Q_GETQUOTA || !setting || *setting == '\0' || !disk ||
      fstat(descriptor, &asked) != 0 || stat(disk, &kept) != 0 || asked.st_dev != kept.st_dev) {
    errno = ESRCH;
    return -1;
  }
  if_dqblk reply{};
  const std::string words(setting);
  const auto field = [&](const char* name) -> const char* {
    const std::size_t at = words.find(std::string(name) + '=');
    return at == std::string::npos ? nullptr : words.c_str() + at + std::strlen(name) + 1;
  };
  if (const char* number = field("errno")) {
    errno = std::atoi(number);
    return -1;
  }
  struct statvfs room {};
  if (fstatvfs(descriptor, &room) != 0) return -1;
  if (const char* hard = field("hard")) reply.dqb_bhardlimit = std::strtoull(hard, nullptr, 10);
  if (const char* soft = field("soft")) reply.dqb_bsoftlimit = std::strtoull(soft, nullptr, 10);
  if (const char* files = field("files")) reply.dqb_ihardlimit = std::strtoull(files, nullptr, 10);
  reply.dqb_curspace = (room.f_blocks - room.f_bfree) * room.f_frsize;
  reply.dqb_curinodes = room.f_files - room.f_ffree;
  if (const char* grace = field("grace")) {
    const std::time_t now = std::time(nullptr);
    reply.dqb_btime = std::strncmp(grace, "past", 4) == 0 ? now - 60 : now + 3600;
  }
  reply.dqb_valid = QIF_ALL;
  std::memcpy(address, &reply, sizeof reply);
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long words[6];
  for (long& word : words) word = va_arg(arguments, long);
  va_end(arguments);
  if (number == SYS_quotactl_fd)
    return Answer(static_cast<int>(words[0]), static_cast<unsigned>(words[1]), reinterpret_cast<void*>(words[3]));
  using Syscall = long (*)(long, ...);
  static const auto next = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
  return next(number, words[0], words[1], words[2], words[3], words[4], words[5]);
}
