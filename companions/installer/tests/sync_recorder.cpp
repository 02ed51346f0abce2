// Preloaded into a program under test: writes down each time the program makes its settings reach the desktop
// (g_settings_sync), one line in the file that OLVEX_TEST_SYNC_LOG names, and then makes the real call.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" [[gnu::visibility("default")]] void g_settings_sync();

extern "C" void g_settings_sync() {
  if (const char* log = std::getenv("OLVEX_TEST_SYNC_LOG")) {
    if (FILE* file = std::fopen(log, "a")) {
      std::fputs("sync\n", file);
      std::fclose(file);
    }
  }
  using Sync = void (*)();
  if (const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "g_settings_sync"))) real();
}
