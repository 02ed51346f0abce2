/*
 * Keeps one flipper per resource type in a process-wide table and runs it over a resource's bytes
 * on little-endian machines. Installing also records where the function's code is loaded. Each
 * lookup compares that with what is loaded there now, so a flipper whose bundle has gone counts as
 * none.
 */
#include "platform/core/flippers.h"

#include <dlfcn.h>

#include <bit>
#include <map>
#include <mutex>

#include "platform/core/api/resources.h"
#include "platform/core/posix.h"

namespace platform {
namespace {

// Where a function's code is loaded. A host can unload a bundle without telling, so this is checked at every use.
struct Home {
  std::string binary;
  const void* base = nullptr;

  // Both parts must match: another library may later be mapped at the same base.
  bool operator==(const Home&) const = default;
};

Home HomeOf(Flipper flipper) {
  Dl_info info;
  // No loaded object holds the address. The null base left here makes Living report no flipper.
  if (!dladdr(reinterpret_cast<const void*>(flipper), &info)) return {};
  return {info.dli_fname, info.dli_fbase};
}

struct Installed {
  Flipper flipper = nullptr;
  void* refCon = nullptr;
  Home home;
};

struct Flippers {
  std::mutex mutex;
  std::map<OSType, Installed> byType;
};

Installed Living(OSType type) {
  Flippers& flippers = Immortal<Flippers>();
  std::unique_lock lock(flippers.mutex);
  const auto found = flippers.byType.find(type);
  if (found == flippers.byType.end()) return {};
  const Installed installed = found->second;
  lock.unlock();  // Initialisers install flippers while the loader's lock is held.
  return installed.home.base && HomeOf(installed.flipper) == installed.home ? installed : Installed{};
}

}  // namespace

void InstallFlipper(OSType type, Flipper flipper, void* refCon) {
  // Asked before the mutex is taken, as dladdr may wait for the loader's lock.
  Installed installed{flipper, refCon, HomeOf(flipper)};
  Flippers& flippers = Immortal<Flippers>();
  const std::lock_guard lock(flippers.mutex);
  flippers.byType[type] = std::move(installed);
}

Flipper GetFlipper(OSType type) { return Living(type).flipper; }

OSErr Flip(OSType type, std::int16_t id, Bytes& data, bool native) {
  if (std::endian::native == std::endian::big || data.empty()) return kNoErr;
  const Installed installed = Living(type);
  if (!installed.flipper) return kNoErr;
  return static_cast<OSErr>(
      installed.flipper(kResourceDomain, type, id, data.data(), data.size(), native, installed.refCon));
}

}  // namespace platform
