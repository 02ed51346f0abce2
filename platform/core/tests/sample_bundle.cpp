// Built twice, under two names.
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "platform/core/api/resources.h"

extern std::string journalPath;

// Outside any unnamed namespace, so that both builds have these very symbols.
class Sample {
 public:
  static Sample& Instance() {
    static Sample instance;
    return instance;
  }
  // Kept out of line so that a call goes through the symbol, which both builds define. Inlined,
  // each build would give its own SAMPLE_NAME even if the loader had bound the two symbols
  // together.
  [[gnu::noinline]] const char* Name() const { return SAMPLE_NAME; }

  int count = 0;
};

namespace {

void Note(const char* event) {
  // The stream is a temporary, so the line is flushed and the file closed when the statement ends.
  // Appending keeps the lines of both builds and of both events in one journal.
  std::ofstream(journalPath, std::ios::app) << event << ' ' << platform::ThisBundle()->FileName() << ": "
                                            << *platform::ReadIndString(platform::BundleResFile(), 128, 1) << '\n';
}

void Start() { Note("start"); }

void End() { Note("end"); }

OSStatus Reverse(OSType, OSType, std::int16_t, void* data, std::size_t length, bool, void*) {
  std::ranges::reverse(std::span(static_cast<char*>(data), length));
  return platform::kNoErr;
}

}  // namespace

OLVEX_BUNDLE_LIFETIME(Start, End);

OLVEX_EXPORT int Count() {
  // The first call gives 1, so a count from the lambda is not mistaken for the fallback 0.
  return platform::ExportGuard(0, [&]() -> int { return ++Sample::Instance().count; });
}
OLVEX_EXPORT const char* Name() {
  return platform::ExportGuard(nullptr, [&]() -> const char* { return Sample::Instance().Name(); });
}
OLVEX_EXPORT CFBundleRef Self() {
  return platform::ExportGuard(nullptr, [&]() -> CFBundleRef { return platform::ThisBundle().Detach(); });
}
OLVEX_EXPORT CFBundleRef Find(const char* identifier) {
  return platform::ExportGuard(nullptr, [&]() -> CFBundleRef { return platform::FindBundle(identifier).Detach(); });
}
OLVEX_EXPORT void InstallOwnFlipper() {
  platform::ExportGuard([&] { platform::InstallFlipper('TEST', Reverse); });
}
OLVEX_EXPORT void NotAmongTheExports() {}

// String 128 as the chain finds it during a call.
std::string text;

OLVEX_EXPORT const char* Text() {
  return platform::ExportGuard("", [] {
    // The string is kept in a global so that the pointer outlives the call. The next call
    // overwrites it, so a caller has to copy the text first.
    text = *platform::GetIndString(128, 1);
    return text.c_str();
  });
}

// Throws what `kind` names: 0 nothing, 1 for want of memory, 2 an error, 3 a plain number.
int Failure(platform::Thrown thrown) { return thrown == platform::Thrown::kNoMemory ? -1 : -2; }

OLVEX_EXPORT int Fail(int kind) {
  return platform::ExportGuard(Failure, [kind] {
    if (kind == 1) throw std::bad_alloc();
    if (kind == 2) throw std::runtime_error("fails");
    // An int derives from no exception class, so a handler for std::exception alone would let it
    // through. Like the runtime_error it should come out as -2, while bad_alloc gives -1.
    if (kind == 3) throw kind;
    return 0;
  });
}

OLVEX_EXPORT bool FailPlainly() {
  return platform::ExportGuard(false, []() -> bool { throw std::runtime_error("fails"); });
}
