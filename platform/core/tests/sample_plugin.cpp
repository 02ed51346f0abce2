// A plug-in for the tests: one instance type with IUnknown and a counting interface, made by two factories of
// which one makes nothing; and a class found by its name.
#include <atomic>
#include <cstring>

#include "platform/core/api/export.h"
#include "platform/core/api/plugin.h"

namespace {

using platform::Uuid;

// 5E1B0C2A-7D34-4F60-9A1E-2C4B6D8F0A13
constexpr Uuid kCounterUuid{
    {0x5E, 0x1B, 0x0C, 0x2A, 0x7D, 0x34, 0x4F, 0x60, 0x9A, 0x1E, 0x2C, 0x4B, 0x6D, 0x8F, 0x0A, 0x13}};

// The IUnknown entries come first, so a client that knows only IUnknown can read this table as its
// own.
struct CounterVTbl {
  platform::IUnknownVTbl base;
  std::uint32_t (*References)(void* self);
};

struct Instance {
  // Must stay the first member: a client finds the function table through the first word of the
  // object it is given.
  const void* table;
  // Starts at 1, the reference that the caller of the factory holds and has to release.
  std::atomic<std::uint32_t> references{1};
};

std::atomic<int> living{0};

std::uint32_t AddRef(void* self) { return ++static_cast<Instance*>(self)->references; }
std::uint32_t Release(void* self) {
  auto* instance = static_cast<Instance*>(self);
  // The result of the decrement is kept, as reading the counter again could show another thread's
  // change, or freed memory after the delete.
  const std::uint32_t left = --instance->references;
  if (left == 0) {
    delete instance;
    --living;
  }
  return left;
}
std::uint32_t References(void* self) { return static_cast<Instance*>(self)->references; }
std::int32_t QueryInterface(void* self, Uuid iid, void** out);

const CounterVTbl kTable{{nullptr, QueryInterface, AddRef, Release}, References};

// One pointer serves both interfaces, since the counter's table begins with that of IUnknown. A
// successful query adds a reference that the caller must release; an unknown interface leaves the
// count alone and sets the result to null.
std::int32_t QueryInterface(void* self, Uuid iid, void** out) {
  if (iid == platform::kIUnknownUuid || iid == kCounterUuid) {
    AddRef(self);
    *out = self;
    return 0;
  }
  *out = nullptr;
  return platform::kNoInterface;
}

}  // namespace

OLVEX_EXPORT void* MakeCounter(const Uuid*) {
  return platform::ExportGuard(static_cast<void*>(nullptr), [] {
    ++living;
    return static_cast<void*>(new Instance{&kTable});
  });
}

OLVEX_EXPORT void* MakeNothing(const Uuid*) {
  return platform::ExportGuard(static_cast<void*>(nullptr), [] { return static_cast<void*>(nullptr); });
}

OLVEX_EXPORT int LivingInstances() {
  return platform::ExportGuard(-1, [] { return living.load(); });
}

OLVEX_EXPORT const char* Sample_Create() {
  return platform::ExportGuard(static_cast<const char*>(nullptr), [] { return "sample"; });
}
