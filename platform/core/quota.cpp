#include "platform/core/quota.h"

#include <linux/capability.h>
#include <linux/quota.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <string>

namespace platform {
namespace {

// Limits come in the kernel's quota blocks, used space in bytes.
constexpr std::uint64_t kQuotaBlockBytes = QIF_DQBLKSIZE;

std::optional<std::uint64_t> Least(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

std::optional<std::uint64_t> Left(std::uint64_t hard, std::uint64_t soft, std::int64_t graceEnds, std::uint64_t used,
                                  std::int64_t now) {
  std::optional<std::uint64_t> limit;
  if (hard != 0) limit = hard;
  // Past its grace, the soft limit is kept as strictly as the hard one: nothing more is written above it.
  if (soft != 0 && graceEnds != 0 && now >= graceEnds) limit = Least(limit, soft);
  if (!limit) return std::nullopt;
  return *limit > used ? *limit - used : 0;
}

// The standing of one id, or nullopt where the disk keeps no quota of that kind or will not say: quotas off (ESRCH),
// a file system without them (ENOSYS, ENOTTY, EINVAL), a kernel without the call (ENOSYS), a group that is not ours
// (EPERM). None of these may stop a job.
std::optional<QuotaStanding> AskQuota(int descriptor, int kind, std::uint32_t id) {
  if_dqblk reply{};
  if (syscall(SYS_quotactl_fd, descriptor, QCMD(Q_GETQUOTA, kind), id, &reply) != 0) return std::nullopt;
  QuotaStanding standing;
  if (reply.dqb_valid & QIF_BLIMITS) {
    standing.blockHard = reply.dqb_bhardlimit * kQuotaBlockBytes;
    standing.blockSoft = reply.dqb_bsoftlimit * kQuotaBlockBytes;
  }
  if (reply.dqb_valid & QIF_SPACE) standing.usedBytes = reply.dqb_curspace;
  if (reply.dqb_valid & QIF_BTIME) standing.blockGraceEnds = static_cast<std::int64_t>(reply.dqb_btime);
  if (reply.dqb_valid & QIF_ILIMITS) {
    standing.fileHard = reply.dqb_ihardlimit;
    standing.fileSoft = reply.dqb_isoftlimit;
  }
  if (reply.dqb_valid & QIF_INODES) standing.usedFiles = reply.dqb_curinodes;
  if (reply.dqb_valid & QIF_ITIME) standing.fileGraceEnds = static_cast<std::int64_t>(reply.dqb_itime);
  return standing;
}

// The kernel lets one who holds CAP_SYS_RESOURCE past every quota, but only as the machine's own administrator: the
// root of a user namespace of its own is held to them like anyone.
bool NotHeldToQuotas() {
  __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
  if (syscall(SYS_capget, &header, data.data()) != 0) return false;
  if ((data[CAP_TO_INDEX(CAP_SYS_RESOURCE)].effective & CAP_TO_MASK(CAP_SYS_RESOURCE)) == 0) return false;
  std::ifstream map("/proc/self/uid_map");
  std::uint64_t inside = 1, outside = 1, count = 0;
  return map >> inside >> outside >> count && inside == 0 && outside == 0 && count == 4294967295u;
}

}  // namespace

QuotaRoom RoomUnder(const QuotaStanding& standing, std::int64_t now) {
  return {.bytes = Left(standing.blockHard, standing.blockSoft, standing.blockGraceEnds, standing.usedBytes, now),
          .files = Left(standing.fileHard, standing.fileSoft, standing.fileGraceEnds, standing.usedFiles, now)};
}

QuotaRoom QuotaRoomOf(int descriptor) {
  if (NotHeldToQuotas()) return {};
  // Grace is counted on the wall clock by the kernel, not on the platform clock that tests speed up.
  const std::int64_t now = std::time(nullptr);
  QuotaRoom room;
  for (const auto& [kind, id] : {std::pair{USRQUOTA, static_cast<std::uint32_t>(geteuid())},
                                 std::pair{GRPQUOTA, static_cast<std::uint32_t>(getegid())}}) {
    const std::optional<QuotaStanding> standing = AskQuota(descriptor, kind, id);
    if (!standing) continue;
    const QuotaRoom under = RoomUnder(*standing, now);
    room = {.bytes = Least(room.bytes, under.bytes), .files = Least(room.files, under.files)};
  }
  return room;
}

}  // namespace platform
